#pragma once
// BXSemaphore: a counting semaphore with a maximum count, and BXWaitAndSignal, the scope
// guard that waits on construction and signals on destruction. The sound buffers use them
// to share sample data between the game and the audio thread. Any thread may wait and
// signal; the semaphore must outlive every thread that uses it.

#include <condition_variable>
#include <cstdint>
#include <mutex>

// Time-out of BXSemaphore::Wait: positive values are milliseconds, negative values
// microseconds (their magnitude), 0 does not wait, kBXWaitForever waits without limit.
using BXTIMEOUT = int32_t;
inline constexpr BXTIMEOUT kBXWaitForever = 0x7FFFFFFF;

class BXSemaphore {
 public:
  // Results of Wait and Signal.
  static constexpr int32_t kOK = 0;
  static constexpr int32_t kTimedOut = -29296;      // Wait: the time-out ran out first
  static constexpr int32_t kAlreadyFull = -29298;  // Signal: the count is at its maximum

  // maximum >= 1; initial is clamped to 0..maximum.
  BXSemaphore(int maximum, int initial);
  virtual ~BXSemaphore();
  BXSemaphore(const BXSemaphore&) = delete;
  BXSemaphore& operator=(const BXSemaphore&) = delete;

  // Takes one count, waiting up to the time-out for one. kOK when taken, else kTimedOut.
  int32_t Wait(BXTIMEOUT timeout);
  // Returns one count and wakes one waiter. kAlreadyFull (count unchanged) at the maximum.
  int32_t Signal();

  int Count() const;

 private:
  mutable std::mutex mMutex;
  std::condition_variable mAvailable;
  int mCount;
  int mMaximum;
};

class BXWaitAndSignal {
 public:
  explicit BXWaitAndSignal(BXSemaphore& semaphore) : mSemaphore(semaphore) {
    mSemaphore.Wait(kBXWaitForever);
  }
  ~BXWaitAndSignal() { mSemaphore.Signal(); }
  BXWaitAndSignal(const BXWaitAndSignal&) = delete;
  BXWaitAndSignal& operator=(const BXWaitAndSignal&) = delete;

 private:
  BXSemaphore& mSemaphore;
};
