#pragma once
// VekValues: value checks. Checkpoints spread through the frame write chosen values (state
// letters, positions, random seeds) into one of three streams, or, in compare mode, read
// the values of an earlier run back and compare; the first difference closes that stream
// for the rest of its cycle, so the checkpoint where two runs (or two machines) part is the
// last one compared. The next Begin compares again (a later state's own difference is
// reported too), and every departure, missing file and file that runs out is added to the
// replay report (core/VekReplayReport.h).
//
// Streams: full (letter f), low (l) and high (h), files "values_%c_%d.dat" in the state
// folder (core/VekStateFolder.h) with the value cycle number, which starts at 0 and
// increases at every End. A stream whose file cannot be opened is off. Recording never
// changes the game. Main thread only.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/VekFileZ.h"

enum VekValuesMode : int {
  kValuesOff = 0,
  kValuesWrite = 1,
  kValuesCompare = 2,
};

enum VekValuesType : int {
  kValuesFull = 0,
  kValuesLow = 1,
  kValuesHigh = 2,
};

class VekValues {
 public:
  static constexpr int kTypeCount = 3;

  // Opens the full, high and low streams in that order with their modes; a compare stream
  // whose file is missing is off and reported. Mismatch counts are kept: they count every
  // cycle in which the stream parted from its recording.
  static void Begin(VekValuesMode full, VekValuesMode low, VekValuesMode high);
  // Closes every stream (flushing write streams), switches them off, next cycle.
  static void End();
  // The stream of a type, null for any other number.
  static VekValues* Get(int type);
  static int Cycle();

  // Reports a mismatch of a stream: closes it as End does and switches it off. True, also
  // when the stream was already off; false for an unknown type.
  static bool HandleError(int type);

  // The checkpoint: in write mode records n bytes of value, in compare mode reads the
  // recorded bytes and compares them byte for byte; the first difference closes the stream
  // until the next Begin and counts one mismatch. Nothing while a stream is off. n is 0 to
  // 2,048.
  static void Check(int type, const void* value, int n);
  // The same for one value; floating-point values compare with floating-point equality.
  template <class T>
  static void Check(int type, const T& value) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= VekFileZ::kPayloadSize);
    if (sOpenCount == 0) return;  // every stream off: the usual run, asked at every checkpoint
    T recorded = value;
    if (!Record(type, &value, &recorded, static_cast<int>(sizeof value))) return;
    bool equal;
    if constexpr (std::is_floating_point_v<T>) {
      equal = recorded == value;
    } else {
      equal = std::memcmp(&recorded, &value, sizeof value) == 0;
    }
    if (!equal) ReportMismatch(type);
  }

  // Write mode writes n bytes of p, compare mode reads n recorded bytes into p; counts the
  // record. Compare data that runs out switches the stream off (p unchanged) and is reported
  // as cut short.
  void RecordLow(void* p, int n);

  // While the suspend count is above 0 the stream neither records nor compares (work that
  // one run does and another need not, such as a client's prediction). Pairs nest.
  void Suspend() { ++mSuspendCount; }
  void Resume() {
    if (mSuspendCount > 0) --mSuspendCount;
  }
  int SuspendCount() const { return mSuspendCount; }

  VekValuesMode Mode() const { return mMode; }
  bool IsActive() const { return mMode != kValuesOff; }
  int RecordCount() const { return mRecordCount; }
  int MismatchCount() const { return mMismatchCount; }
  // The record count at the run's first mismatch (the checkpoint that found it), -1 for none.
  int MismatchRecord() const { return mMismatchRecord; }

  // Program start state: every stream off, counts and cycle 0, an empty replay report. For
  // tests and tools.
  static void Reset();

 private:
  // Write mode: writes value, returns false. Compare mode: reads the recorded bytes into
  // recorded and returns true. False when the stream is off (also after a mismatch in this
  // cycle) or its recording has just run out.
  static bool Record(int type, const void* value, void* recorded, int n);
  static void ReportMismatch(int type);

  void Open(char letter, VekValuesMode mode);
  void Close();
  void SetMode(VekValuesMode mode);

  static inline int sOpenCount = 0;  // streams whose mode is not off

  VekFileZ mFile;
  VekValuesMode mMode = kValuesOff;
  int mRecordCount = 0;
  int mMismatchCount = 0;
  int mMismatchRecord = -1;
  int mSuspendCount = 0;
};
