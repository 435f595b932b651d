#pragma once
// ReceiveBudget: how much of a frame the socket drain may spend. A receive pass reads every
// datagram waiting, so that a copy that was starved of the processor (a busy machine, a long
// load) reads its whole backlog at its next pass and is current again, instead of reading the
// oldest few a pass while newer ones pile up behind them. Only a flood is cut short: once a
// frame has read kFloor datagrams and spent kFrameMicros receiving, its passes read nothing
// more until the next frame, and what is left waits in the socket. The floor keeps a frame
// reading when a busy machine takes the processor away in the middle of a pass (the time
// counted is the wall clock's); the time bound keeps a flood to a fifth of the 50 ms turn the
// game plays, so that the frame still ends within its turn.
//
// A frame starts at StartFrame (the mission frame's network step), or by itself when none came
// for kFrameFallbackMicros (the launch and leave-taking loops have no such step). Times are
// microseconds of a monotonic clock (VekClock::Now in the program). Main thread only.

#include <cstdint>

class ReceiveBudget {
 public:
  static constexpr int kFloor = 128;
  static constexpr uint64_t kFrameMicros = 10000;
  static constexpr uint64_t kFrameFallbackMicros = 33333;

  void StartFrame(uint64_t now) {
    mFrameStart = now;
    mSpent = 0;
    mRead = 0;
  }

  // A pass begins: a new frame too when the last one started long enough ago.
  void BeginPass(uint64_t now) {
    if (now < mFrameStart || now - mFrameStart >= kFrameFallbackMicros) StartFrame(now);
    mPassStart = now;
  }

  // Whether the pass may read one more datagram.
  bool MayRead(uint64_t now) const {
    if (mRead < kFloor) return true;
    const uint64_t pass = now > mPassStart ? now - mPassStart : 0;
    return mSpent + pass < kFrameMicros;
  }

  // One datagram read (or dropped whole) by the pass.
  void Counted() { ++mRead; }

  void EndPass(uint64_t now) {
    if (now > mPassStart) mSpent += now - mPassStart;
    mPassStart = now;
  }

  int ReadThisFrame() const { return mRead; }
  uint64_t SpentThisFrame() const { return mSpent; }

 private:
  uint64_t mFrameStart = 0;
  uint64_t mPassStart = 0;
  uint64_t mSpent = 0;  // microseconds the frame's finished passes took
  int mRead = 0;        // datagrams the frame's passes read
};
