/*
 * Runs the updates of registered objects in passes on one worker thread, started for the first
 * object and ended after the last. While that thread exists, mLock guards the list and each pass,
 * and mRunning tells the thread whether to try for the lock. A pass that finds no object ends the
 * thread: it destroys the lock, then signals the semaphore on which RemoveObject waits before
 * joining. The lock does not nest, so a caller resumes from a plain Pause before adding or
 * removing objects.
 */
#include "sound/snd/SndThread.h"

#include <chrono>
#include <new>
#include <system_error>

#include "core/VekError.h"
#include "port/BXSemaphore.h"
#include "sound/snd/SndGlobals.h"

namespace Snd {

namespace {

// Start-up failures of the update thread: the engine cannot go on without it.
[[noreturn]] void FailThread(const char* text) {
  PrintDebugMessage("%s", text);
  VekFatal("%s", text);
}


}  // namespace

bool Semaphore::smFailNextCreate = false;

bool Semaphore::Create(uint32_t initial, uint32_t maximum) {
  Destroy();
  if (smFailNextCreate) {
    smFailNextCreate = false;
    return false;
  }
  mSemaphore = new (std::nothrow) BXSemaphore(int(maximum), int(initial));
  return mSemaphore != nullptr;
}

void Semaphore::Wait() {
  if (mSemaphore) mSemaphore->Wait(kBXWaitForever);
}

void Semaphore::Signal() {
  if (mSemaphore) mSemaphore->Signal();
}

void Semaphore::Destroy() {
  delete mSemaphore;
  mSemaphore = nullptr;
}

uint32_t ThreadBase::ThreadEntry(void* thread) {
  auto* self = static_cast<ThreadBase*>(thread);
  return self->mEntry ? self->mEntry(self->mArgument) : 0;
}

Thread::~Thread() { Join(); }

bool Thread::Start(void* argument) {
  // A thread whose entry function has returned still counts as started until Join clears the
  // handle.
  if (mHandle) return false;
  mArgument = argument;
  try {
    // The cast matters: ThreadEntry turns the void pointer back into a ThreadBase, so exactly that
    // type must go in.
    mHandle = std::make_unique<std::thread>(&ThreadBase::ThreadEntry, static_cast<ThreadBase*>(this));
  } catch (const std::system_error&) {
    mHandle.reset();
    return false;
  } catch (const std::bad_alloc&) {
    mHandle.reset();
    return false;
  }
  return true;
}

bool Thread::Join() {
  if (!mHandle) return false;
  if (mHandle->joinable()) mHandle->join();
  mHandle.reset();
  return true;
}


ThreadUpdate::Object::~Object() {
  if (mOwner) mOwner->RemoveObject(*this);
  if (mNode.IsAttached()) mNode.Remove();
}

ThreadUpdate::ThreadUpdate(uint32_t priority, uint32_t stackSize)
    : Thread(&ThreadUpdate::UpdateObjects, priority, stackSize) {}

ThreadUpdate::~ThreadUpdate() {
  if (IsStarted()) Exit();
  mLock.Destroy();
  mObjects.Reset();
}

uint32_t ThreadUpdate::Pass() {
  uint32_t count = 0;
  for (ListSingle::Node* n = mObjects.GetFirst(); n != mObjects.GetTerminator(); n = n->GetNext()) {
    Object* object = static_cast<Object::Link*>(n)->object;
    if (!object->mSkip) object->UpdateObject();
    // Skipped objects count too; otherwise a list with every object skipped would give 0 and end
    // the thread.
    ++count;
  }
  return count;
}

uint32_t ThreadUpdate::UpdateObjects(void* argument) {
  auto* self = static_cast<ThreadUpdate*>(argument);
  uint32_t count = 1;
  while (count != 0) {
    if (self->mRunning) {
      self->mLock.Wait();
      count = self->Pass();
      if (self->mPauseRequest) {
        self->mPauseRequest = false;
        self->mRunning = false;
      }
      self->mLock.Signal();
    }
    // The thread sleeps after the empty pass as well, so removing the last object takes at least
    // one sleep time.
    std::this_thread::sleep_for(std::chrono::milliseconds(self->mSleepTimeMs.load()));
  }
  self->mLock.Destroy();
  self->mExitCallback(self, self->mExitArgument.load());
  return 0;
}

void ThreadUpdate::Complete(ThreadUpdate*, void* semaphore) {
  if (semaphore) static_cast<Semaphore*>(semaphore)->Signal();
}

void ThreadUpdate::AddObject(Object& object) {
  if (mLock.IsValid()) {
    mLock.Wait();
    mRunning = false;
    mPauseRequest = false;
  }
  if (mObjects.IsEmpty() && !mCallerThread) {
    mRunning = false;
    // The lock is made already taken and mRunning is false, so the new thread cannot pass over the
    // still empty list and end before the object is linked below.
    if (!mLock.Create(0, 1)) FailThread("Unable to create semaphore : out of system resources!");
    Join();  // a thread that ended after its last object went is joined already; be sure
    if (!Start(this)) FailThread("Unable to start thread : out of system resources!");
  }
  mObjects.AddTail(object.mNode);
  object.mOwner = this;
  if (mLock.IsValid()) {
    mRunning = true;
    mLock.Signal();
  }
}

void ThreadUpdate::RemoveObject(Object& object) {
  if (object.mOwner != this) return;
  if (mLock.IsValid()) {
    mLock.Wait();
    mRunning = false;
    mPauseRequest = false;
  }
  object.mNode.Remove();
  object.mOwner = nullptr;
  if (!mObjects.IsEmpty() || mCallerThread || !IsStarted()) {
    if (mLock.IsValid()) {
      mRunning = true;
      mLock.Signal();
    }
    return;
  }
  // The last object: the thread's next pass finds none and ends.
  Semaphore done;
  if (!done.Create(0, 1)) FailThread("Unable to create semaphore out of system resources!");
  // Set before the lock is released: the thread may then end at any moment, and with a null
  // argument Complete would signal nothing and the wait below would not return.
  mExitArgument = &done;
  if (mLock.IsValid()) {
    mRunning = true;
    mLock.Signal();
  }
  done.Wait();
  // The signal comes before the thread function returns; joining here keeps the local semaphore
  // alive until the thread is done with it.
  Join();
  mExitArgument = nullptr;
}

void ThreadUpdate::Exit() {
  while (!mObjects.IsEmpty()) {
    RemoveObject(*static_cast<Object::Link*>(mObjects.GetFirst())->object);
  }
  Join();
}

void ThreadUpdate::Pause(bool deferred) {
  if (!mLock.IsValid()) return;
  if (deferred) {
    mPauseRequest = true;
    return;
  }
  mLock.Wait();
  mRunning = false;
  mPauseRequest = false;
}

void ThreadUpdate::Resume() {
  if (!mLock.IsValid()) return;
  mRunning = true;
  mLock.Signal();
}

void ThreadUpdate::RunPassForTest() { Pass(); }

}  // namespace Snd
