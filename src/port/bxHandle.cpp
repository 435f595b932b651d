/*
 * Runs a start routine on a POSIX thread, whose entry function stores the result in the handle.
 */
#include "port/bxHandle.h"

bxHandle::~bxHandle() = default;

bool bxThreadH::Start(StartRoutine start, void* argument) {
  if (mStarted || !start) return false;
  // Set before pthread_create, because the new thread reads these fields immediately.
  mStart = start;
  mArgument = argument;
  mResult = 0;
  mStarted = pthread_create(&mThread, nullptr, &bxThreadFunc, this) == 0;
  return mStarted;
}

bool bxThreadH::Join() {
  if (!mStarted) return false;
  mStarted = false;
  return pthread_join(mThread, nullptr) == 0;
}

void* bxThreadFunc(void* handle) {
  auto* thread = static_cast<bxThreadH*>(handle);
  if (thread && thread->mStart) thread->mResult = thread->mStart(thread->mArgument);
  return nullptr;
}
