/*
 * Keeps a count under a mutex: Wait takes one, sleeping on the condition variable while there is
 * none, and Signal gives one back and wakes a sleeper.
 */
#include "port/BXSemaphore.h"

#include <algorithm>
#include <chrono>

BXSemaphore::BXSemaphore(int maximum, int initial)
    : mCount(std::clamp(initial, 0, std::max(maximum, 1))), mMaximum(std::max(maximum, 1)) {}

BXSemaphore::~BXSemaphore() = default;

int32_t BXSemaphore::Wait(BXTIMEOUT timeout) {
  std::unique_lock<std::mutex> lock(mMutex);
  auto available = [this] { return mCount > 0; };
  if (timeout == kBXWaitForever) {
    mAvailable.wait(lock, available);
  } else {
    // 5 becomes 5000 microseconds and -250 becomes 250; widening to 64 bits first keeps the
    // product and the negation from overflowing.
    std::chrono::microseconds limit =
        timeout >= 0 ? std::chrono::microseconds(int64_t(timeout) * 1000)
                     : std::chrono::microseconds(-int64_t(timeout));
    if (!mAvailable.wait_for(lock, limit, available)) return kTimedOut;
  }
  // The lock is held again here, so no other waiter can take the same count.
  --mCount;
  return kOK;
}

int32_t BXSemaphore::Signal() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mCount >= mMaximum) return kAlreadyFull;
    ++mCount;
  }
  mAvailable.notify_one();
  return kOK;
}

int BXSemaphore::Count() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mCount;
}
