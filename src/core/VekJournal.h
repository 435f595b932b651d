#pragma once
// VekJournal: record and playback. Everything the game takes from outside that is not
// deterministic (measured frame times, tick rates, the random seed, moves) passes through
// a journal: while recording its bytes are written, while playing back they are replaced by
// the recorded ones, so a played-back run repeats the recorded run step by step. A recording
// that is missing or runs out (a replay reads exactly what was written, so only a cut file
// runs out) is added to the replay report (core/VekReplayReport.h); after running out,
// playback ends and later values are live again.
//
// Streams: frame data (letter f) and moves (m), files "journal_%c_%d.dat" in the state
// folder (core/VekStateFolder.h) with the journal cycle number, which starts at 0 and
// increases at every End. A stream whose file cannot be opened is off. Each file starts with
// the format word kFormat: a recording whose first word differs (one made by a build whose
// records had another layout) is refused whole, added to the replay report and its stream is
// off, rather than read out of step. Main thread only.

#include <cstdint>
#include <type_traits>

#include "core/VekFileZ.h"
#include "core/VekReplayReport.h"
#include "core/VekValues.h"

enum VekJournalMode : int {
  kJournalOff = 0,
  kJournalRecord = 1,
  kJournalPlayback = 2,
};

enum VekJournalType : int {
  kJournalFrame = 0,
  kJournalMoves = 1,
};

class VekJournal {
 public:
  static constexpr int kTypeCount = 2;
  // The first word of every journal file: the bytes 'K', 'J', then the layout's number (3: the
  // session's settings are recorded too, so that a replay runs the recorded session; 2 added
  // the free pointer's position to the mouse's records).
  static constexpr uint32_t kFormat = 0x00034A4Bu;

  static void Begin(VekJournalMode frame, VekJournalMode moves);
  // Closes both streams (flushing recordings), switches them off, next cycle.
  static void End();
  // The stream of a type, null for any other number.
  static VekJournal* Get(int type);
  static int Cycle();

  // Passes n bytes (0 to 2,048) at p through this stream; counts the record in every mode.
  void RecordLow(void* p, int n);

  // The journalled value: passes n bytes through the frame journal when it is active, then
  // checks them in the full value-check stream (core/VekValues.h).
  static void PassThrough(void* p, int n);
  // A flag, journalled as one byte. A recording whose byte is neither 0 nor 1 (damaged, or
  // made by hand) is refused: a warning and the replay report name its file, the stream is off
  // from there on, and the flag keeps its live value.
  static void PassThrough(bool& flag);
  // A floating-point value. A recording whose value is not a finite number (damaged, or made by
  // hand) is refused as a flag's bad byte is: a warning and the replay report name its file,
  // the stream is off from there on, and the value keeps its live one.
  static void PassThrough(float& value) { PassThroughNumber(value); }
  static void PassThrough(double& value) { PassThroughNumber(value); }
  // One value of another kind.
  template <class T>
  static void PassThrough(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    VekJournal* frame = Get(kJournalFrame);
    if (frame->IsActive()) frame->RecordLow(&value, static_cast<int>(sizeof value));
    VekValues::Check(kValuesFull, value);
  }

  VekJournalMode Mode() const { return mMode; }
  bool IsActive() const { return mMode != kJournalOff; }
  int RecordCount() const { return mRecordCount; }

  // Program start state: both streams off, cycle 0, an empty replay report. For tests and
  // tools.
  static void Reset();

 private:
  void Open(char letter, VekJournalMode mode);
  void Close();
  template <class T>
  static void PassThroughNumber(T& value);
  // A replayed value that no recording of ours holds: reported at its record, and the rest of
  // the recording is not read.
  void Refuse(VekReplayReport::Kind kind, int record);

  VekFileZ mFile;
  VekJournalMode mMode = kJournalOff;
  int mRecordCount = 0;
};
