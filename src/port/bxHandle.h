#pragma once
// bxHandle: the base of the Win32-style handle objects; bxThreadH: the handle of one thread
// of the port layer. A thread is started on bxThreadFunc with its handle, which calls the
// start routine with the argument and keeps its result. The handle must outlive the thread;
// the code that made it owns it.

#include <pthread.h>

#include <cstdint>

class bxHandle {
 public:
  virtual ~bxHandle();
  uint32_t mKind = 0;  // what the handle stands for
};

class bxThreadH : public bxHandle {
 public:
  using StartRoutine = uint32_t (*)(void* argument);

  pthread_t mThread{};
  StartRoutine mStart = nullptr;
  void* mArgument = nullptr;
  uint32_t mResult = 0;  // valid once the thread has ended

  // Starts a thread that runs bxThreadFunc on this handle. False when it cannot start.
  bool Start(StartRoutine start, void* argument);
  // Waits for the thread to end; true when it was joined.
  bool Join();

 private:
  bool mStarted = false;
};

// Thread entry for a bxThreadH (the argument is the handle): runs its start routine and
// stores the result in the handle.
extern "C" void* bxThreadFunc(void* handle);
