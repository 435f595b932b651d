/*
 * Turns the sound engine's callback-driven files into ones a caller can poll or briefly wait on.
 * An operation clears the completion flag and hands over to the base class; the callback then
 * stores the result and byte count and sets the flag.
 */
#include "ui/VuvFileAsync.h"

#include <thread>

#include "platform/PlatformClock.h"

VuvFileAsync::VuvFileAsync() { SetCallback(&VuvFileAsync::FileOpComplete, this); }

VuvFileAsync::~VuvFileAsync() {
  // A read still queued leaves the queue with the file; one being served is waited for.
  WaitComplete(10000000);
}

bool VuvFileAsync::Open(const char* name, uint32_t priorityRank, bool buffered) {
  // Cleared before the operation starts: a completion that comes inside the base call would
  // otherwise be wiped out.
  mComplete.store(false, std::memory_order_relaxed);
  // Rank 0x80000000 gives 0.5; float(0xFFFFFFFF) rounds up to 2^32, so the lowest rank gives
  // exactly 0.
  SetPriority(1.0f - float(priorityRank) / 4294967296.0f);
  Snd::File::Open(name, kRead, buffered ? 2048 : 0, 2048, 1);
  return WaitComplete(5000000) && mResult;
}

void VuvFileAsync::Read(void* dest, uint32_t size) {
  mComplete.store(false, std::memory_order_relaxed);
  Snd::File::Read(dest, size);
}

void VuvFileAsync::Close() { Snd::File::Close(); }

bool VuvFileAsync::WaitComplete(uint64_t microseconds) const {
  if (FileOperationComplete()) return true;
  const uint64_t end = PlatformClock::Microseconds() + microseconds;
  while (!FileOperationComplete()) {
    if (PlatformClock::Microseconds() >= end) return false;
    std::this_thread::yield();
  }
  return true;
}

void VuvFileAsync::FileOpComplete(Snd::File* file, void* data, bool success) {
  VuvFileAsync* self = static_cast<VuvFileAsync*>(data);
  self->mResult = success;
  self->mTransferred = file->GetRequestCount();
  self->mComplete.store(true, std::memory_order_release);
}
