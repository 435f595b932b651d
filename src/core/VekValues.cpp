/*
 * Writes checkpoint values to files in one run and compares them with those files in another.
 * Begin opens a stream per type, Check sends a value through Record and RecordLow, and a
 * difference or an early end adds a report entry and closes that stream alone. End closes the
 * streams and raises the cycle number used in the file names, so a replay must go through the same
 * sequence of Begin and End as its recording.
 */
#include "core/VekValues.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/VekError.h"
#include "core/VekReplayReport.h"
#include "core/VekStateFolder.h"

namespace {

VekValues sStreams[VekValues::kTypeCount];
int sCycle = 0;

constexpr char kLetters[VekValues::kTypeCount] = {'f', 'l', 'h'};

}  // namespace

void VekValues::SetMode(VekValuesMode mode) {
  // Counts only changes between off and on: off to write adds 1, write to compare adds 0, and
  // closing a closed stream adds 0.
  sOpenCount += int(mode != kValuesOff) - int(mMode != kValuesOff);
  mMode = mode;
}

void VekValues::Open(char letter, VekValuesMode mode) {
  mRecordCount = 0;
  SetMode(mode);
  if (mode == kValuesOff) {
    mFile.Close();
    return;
  }
  char name[64];
  std::snprintf(name, sizeof name, "values_%c_%d.dat", letter, sCycle);
  char path[1024];
  // Only writing creates the folder; a comparison leaves the disk as it is.
  const bool havePath = VekStateFolder::MakePath(name, path, sizeof path, mode == kValuesWrite);
  const bool opened = havePath && mFile.Open(path, mode == kValuesCompare);
  if (opened) return;
  // Takes back the mode set above, so that a stream without a file does not count as open.
  SetMode(kValuesOff);
  if (mode == kValuesCompare) VekReplayReport::Add(VekReplayReport::Kind::kMissing, havePath ? path : name, 0);
}

void VekValues::Close() {
  mFile.Close();
  SetMode(kValuesOff);
}

void VekValues::Begin(VekValuesMode full, VekValuesMode low, VekValuesMode high) {
  sStreams[kValuesFull].Open(kLetters[kValuesFull], full);
  sStreams[kValuesHigh].Open(kLetters[kValuesHigh], high);
  sStreams[kValuesLow].Open(kLetters[kValuesLow], low);
}

void VekValues::End() {
  for (VekValues& stream : sStreams) stream.Close();
  ++sCycle;
}

VekValues* VekValues::Get(int type) {
  if (type < 0 || type >= kTypeCount) return nullptr;
  return &sStreams[type];
}

int VekValues::Cycle() { return sCycle; }

bool VekValues::HandleError(int type) {
  VekValues* stream = Get(type);
  if (!stream) return false;
  stream->Close();
  return true;
}

void VekValues::RecordLow(void* p, int n) {
  if (mMode == kValuesWrite) {
    mFile.WriteData(p, n);
  } else if (mMode == kValuesCompare && !mFile.ReadData(p, n)) {
    // A replay reads exactly what its recording wrote: values that run out were cut short.
    VekReplayReport::Add(VekReplayReport::Kind::kCut, mFile.Path(), mRecordCount);
    Close();
  }
  // Counted after the report above, so a cut entry carries the zero-based number of the checkpoint
  // that was missing.
  ++mRecordCount;
}

bool VekValues::Record(int type, const void* value, void* recorded, int n) {
  VekValues* stream = Get(type);
  if (!stream || stream->mMode == kValuesOff) return false;
  // A suspended checkpoint is neither written nor read, so both runs must suspend at the same
  // points or later records shift.
  if (stream->mSuspendCount > 0) return false;
  VEK_ASSERT(n >= 0 && n <= VekFileZ::kPayloadSize);
  // Check reads into a buffer of kPayloadSize bytes, so a larger n must not reach RecordLow.
  if (n < 0 || n > VekFileZ::kPayloadSize) return false;
  if (stream->mMode == kValuesWrite) {
    stream->RecordLow(const_cast<void*>(value), n);
    return false;
  }
  stream->RecordLow(recorded, n);
  return stream->IsActive();  // off when the recording ran out: nothing to compare
}

void VekValues::ReportMismatch(int type) {
  VekValues* stream = Get(type);
  // RecordLow has already counted this checkpoint: after the third one the count is 3 and the
  // record is 2.
  int record = stream->mRecordCount - 1;  // the checkpoint that found the difference
  const std::string file = stream->mFile.Path();
  if (HandleError(type)) {
    ++stream->mMismatchCount;
    // Keeps the first mismatch since Reset; -1 means none yet.
    if (stream->mMismatchRecord < 0) stream->mMismatchRecord = record;
    VekReplayReport::Add(VekReplayReport::Kind::kMismatch, file, record);
    VekTraceP("%s\n", VekReplayReport::Describe(VekReplayReport::Entries().back()).c_str());
  }
}

void VekValues::Check(int type, const void* value, int n) {
  if (sOpenCount == 0) return;
  uint8_t recorded[VekFileZ::kPayloadSize];
  if (!Record(type, value, recorded, n)) return;
  // Compares bytes, not values: 0.0f and -0.0f differ, and so would padding inside a struct.
  if (std::memcmp(recorded, value, static_cast<size_t>(n)) != 0) ReportMismatch(type);
}

void VekValues::Reset() {
  VekReplayReport::Reset();
  for (VekValues& stream : sStreams) {
    // Closing goes through SetMode, which keeps sOpenCount in step.
    stream.Close();
    stream.mRecordCount = 0;
    stream.mMismatchCount = 0;
    stream.mMismatchRecord = -1;
    stream.mSuspendCount = 0;
  }
  sCycle = 0;
}
