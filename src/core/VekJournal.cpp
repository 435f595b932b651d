/*
 * Replaces or captures bytes in the caller's own variable through two file-scope streams that
 * share one cycle number. Begin opens both under that number, PassThrough sends values to the
 * frame stream, and callers reach either stream through Get. End closes both and then advances the
 * number, so a playback finds a recording only when it reaches the same cycle. A failed open or
 * refused replay switches its stream off, and values then stay as they are.
 */
#include "core/VekJournal.h"

#include <cmath>
#include <cstdio>

#include "core/VekError.h"
#include "core/VekReplayReport.h"
#include "core/VekStateFolder.h"
#include "core/VekValues.h"

namespace {

VekJournal sStreams[VekJournal::kTypeCount];
int sCycle = 0;

}  // namespace

void VekJournal::Open(char letter, VekJournalMode mode) {
  mRecordCount = 0;
  mMode = mode;
  if (mode == kJournalOff) {
    mFile.Close();
    return;
  }
  char name[64];
  std::snprintf(name, sizeof name, "journal_%c_%d.dat", letter, sCycle);
  char path[1024];
  const bool havePath = VekStateFolder::MakePath(name, path, sizeof path, mode == kJournalRecord);
  const bool opened = havePath && mFile.Open(path, mode == kJournalPlayback);
  if (opened) {
    // Preset so that recording can write it as it stands; in playback the read overwrites it and
    // the comparison below judges what came from the file.
    uint32_t format = kFormat;
    if (mode == kJournalRecord) {
      mFile.WriteData(&format, sizeof format);
      return;
    }
    const bool read = mFile.ReadData(&format, sizeof format);
    if (read && format == kFormat) return;
    // Nothing of a recording of another layout can be trusted: none of it is replayed.
    mFile.Close();
    mMode = kJournalOff;
    // A short read means the file ended inside the format word; a complete but different word
    // means another layout.
    VekReplayReport::Add(read ? VekReplayReport::Kind::kOtherFormat : VekReplayReport::Kind::kCut, path, 0);
    return;
  }
  mMode = kJournalOff;
  // Only a playback reports a failed open; a recording that cannot open its file just stays off.
  if (mode == kJournalPlayback) {
    VekReplayReport::Add(VekReplayReport::Kind::kMissing, havePath ? path : name, 0);
  }
}

void VekJournal::Close() {
  mFile.Close();
  mMode = kJournalOff;
}

void VekJournal::Begin(VekJournalMode frame, VekJournalMode moves) {
  sStreams[kJournalFrame].Open('f', frame);
  sStreams[kJournalMoves].Open('m', moves);
}

void VekJournal::End() {
  for (VekJournal& stream : sStreams) stream.Close();
  ++sCycle;
}

VekJournal* VekJournal::Get(int type) {
  if (type < 0 || type >= kTypeCount) return nullptr;
  return &sStreams[type];
}

int VekJournal::Cycle() { return sCycle; }

void VekJournal::RecordLow(void* p, int n) {
  if (mMode == kJournalPlayback) {
    // A replay reads exactly what its recording wrote: a journal that runs out was cut short.
    // Later values are live again.
    if (!mFile.ReadData(p, n)) {
      VekReplayReport::Add(VekReplayReport::Kind::kCut, mFile.Path(), mRecordCount);
      mMode = kJournalOff;
    }
  } else if (mMode == kJournalRecord) {
    mFile.WriteData(p, n);
  }
  // Counting after the transfer makes reported numbers zero-based: if three records succeed and
  // the fourth runs out, the report says 3.
  ++mRecordCount;
}

void VekJournal::PassThrough(void* p, int n) {
  VekJournal& frame = sStreams[kJournalFrame];
  if (frame.IsActive()) frame.RecordLow(p, n);
  VekValues::Check(kValuesFull, p, n);
}

void VekJournal::PassThrough(bool& flag) {
  VekJournal& frame = sStreams[kJournalFrame];
  uint8_t byte = flag ? 1 : 0;
  if (frame.IsActive()) {
    // Taken before RecordLow, which advances the count past this record.
    const int record = frame.mRecordCount;
    frame.RecordLow(&byte, 1);
    if (byte > 1) {
      VEK_WARN("journal: %s holds the byte %u at record %d where a flag is 0 or 1; the rest of it "
               "is not replayed",
               frame.mFile.Path().c_str(), unsigned(byte), record);
      frame.Refuse(VekReplayReport::Kind::kBadFlag, record);
      byte = flag ? 1 : 0;
    }
  }
  flag = byte != 0;
  VekValues::Check(kValuesFull, flag);
}

template <class T>
void VekJournal::PassThroughNumber(T& value) {
  VekJournal& frame = sStreams[kJournalFrame];
  if (frame.IsActive()) {
    const T live = value;
    const int record = frame.mRecordCount;
    // Saved beforehand because RecordLow turns the mode off when the file runs out; that case is
    // already reported as cut, so the IsActive test below prevents a second report.
    const bool replaying = frame.mMode == kJournalPlayback;
    frame.RecordLow(&value, static_cast<int>(sizeof value));
    if (replaying && frame.IsActive() && !std::isfinite(value)) {
      VEK_WARN("journal: %s holds a number at record %d that is not finite; the rest of it is not "
               "replayed",
               frame.mFile.Path().c_str(), record);
      frame.Refuse(VekReplayReport::Kind::kBadNumber, record);
      value = live;
    }
  }
  VekValues::Check(kValuesFull, value);
}

// The header's inline overloads call this template, whose body is visible only here, so both types
// are instantiated explicitly.
template void VekJournal::PassThroughNumber(float&);
template void VekJournal::PassThroughNumber(double&);

void VekJournal::Refuse(VekReplayReport::Kind kind, int record) {
  VekReplayReport::Add(kind, mFile.Path(), record);
  Close();
}

void VekJournal::Reset() {
  VekReplayReport::Reset();
  for (VekJournal& stream : sStreams) {
    stream.Close();
    // Close leaves the count readable, so it is cleared separately.
    stream.mRecordCount = 0;
  }
  sCycle = 0;
}
