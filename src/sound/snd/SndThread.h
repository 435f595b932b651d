#pragma once
// The engine's threads and its semaphore.
//  - Semaphore: a counting semaphore with a maximum over the port layer's.
//  - ThreadBase / Thread: an operating-system thread running an entry function with one
//    argument. Priority and stack size are recorded, not applied. The thread is joinable: its
//    owner joins it when it ends.
//  - ThreadUpdate: the sound update thread. It calls UpdateObject of every registered Object in
//    passes, sleep time apart, holding its lock (a semaphore of count 0 or 1) for each pass; a
//    caller holds the same lock between a plain Pause and Resume. The first AddObject starts
//    the thread; removing the last object returns once the thread has ended and been joined.
//    Every flag the other side reads is atomic.
//
// The main thread calls AddObject, RemoveObject, Pause, Resume and Exit.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "sound/snd/SndList.h"

class BXSemaphore;

namespace Snd {

class Semaphore {
 public:
  Semaphore() = default;
  ~Semaphore() { Destroy(); }
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Deletes a semaphore that exists, then makes one; false when it cannot be made.
  bool Create(uint32_t initial, uint32_t maximum);
  // Waits without time-out; returns at once when none exists.
  void Wait();
  void Signal();  // callers test IsValid first
  bool IsValid() const { return mSemaphore != nullptr; }
  void Destroy();

  // Tests only: makes the next Create fail.
  static void FailNextCreateForTest() { smFailNextCreate = true; }

 private:
  BXSemaphore* mSemaphore = nullptr;
  static bool smFailNextCreate;
};

class ThreadBase {
 public:
  using EntryFunction = uint32_t (*)(void* argument);

  ThreadBase(EntryFunction entry, uint32_t priority, uint32_t stackSize)
      : mEntry(entry), mPriority(priority), mStackSize(stackSize) {}

  // Runs the thread object's entry function with its argument.
  static uint32_t ThreadEntry(void* thread);

 protected:
  EntryFunction mEntry;
  void* mArgument = nullptr;
  uint32_t mPriority;
  uint32_t mStackSize;
};

class Thread : public ThreadBase {
 public:
  using ThreadBase::ThreadBase;
  ~Thread();

  // Stores the argument and starts a thread running ThreadEntry on this object; false when it
  // could not be started (or one still runs).
  bool Start(void* argument);
  // Waits for the thread to end; false when none was started.
  bool Join();
  bool IsStarted() const { return mHandle != nullptr; }

 private:
  std::unique_ptr<std::thread> mHandle;
};

class ThreadUpdate : public Thread {
 public:
  class Object {
   public:
    Object() { mNode.object = this; }
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Once per pass, on the update thread.
    virtual void UpdateObject() = 0;

    ThreadUpdate* GetThreadUpdate() const { return mOwner; }
    void SetSkip(bool skip) { mSkip = skip; }
    bool GetSkip() const { return mSkip; }

   private:
    friend class ThreadUpdate;
    // The list node, which knows its object.
    struct Link : ListSingle::Node {
      Object* object = nullptr;
    };
    Link mNode;
    ThreadUpdate* mOwner = nullptr;
    std::atomic<bool> mSkip{false};
  };

  ThreadUpdate(uint32_t priority, uint32_t stackSize);
  ~ThreadUpdate();

  void AddObject(Object& object);
  void RemoveObject(Object& object);
  // Removes every object, first to last; returns when the thread has ended.
  void Exit();
  // Plain: returns between two passes holding the lock; no pass runs until Resume. Deferred:
  // the thread stops after its current or next pass; returns at once.
  void Pause(bool deferred);
  void Resume();
  void SetSleepTimeMs(uint32_t ms) { mSleepTimeMs = ms; }

  // The thread body (argument: the ThreadUpdate).
  static uint32_t UpdateObjects(void* self);
  // The default exit callback: signals the semaphore when one is given.
  static void Complete(ThreadUpdate* thread, void* semaphore);

  bool HasLock() const { return mLock.IsValid(); }
  // True while no pass can run: no thread, or a caller holds it between Pause and Resume.
  bool IsStill() const { return !mLock.IsValid() || !mRunning; }
  uint32_t GetObjectCount() const { return mObjects.GetCount(); }

  // Tests only: from now on (until switched off, with no object registered) no thread is
  // started; RunPassForTest makes exactly one pass of the
  // registered objects on the caller's thread. The product never calls these.
  void UseCallerThreadForTest(bool on = true) { mCallerThread = on; }
  void RunPassForTest();

 private:
  // One pass: every object not skipped; returns the number of objects.
  uint32_t Pass();

  ListSingle mObjects;
  Semaphore mLock;
  std::atomic<uint32_t> mSleepTimeMs{10};
  std::atomic<bool> mRunning{false};
  std::atomic<bool> mPauseRequest{false};
  void (*mExitCallback)(ThreadUpdate*, void*) = &Complete;
  std::atomic<void*> mExitArgument{nullptr};
  bool mCallerThread = false;
};

}  // namespace Snd
