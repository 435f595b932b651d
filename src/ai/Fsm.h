#pragma once
// Fsm: the small state-machine base of the AI's command queues, unit agents and helpers, and
// of the save machine. A state is an integer chosen by the subclass; the base knows only 0
// (no state; as the next state: no change requested) and 100 (done).
//
// SetNextState only records a request. FSMUpdate applies pending requests one after another
// (ExitState of the old state, the state becomes current, EnterState of the new one, which
// may request a further state) and then updates the current state; when that update requested
// a state, the cycle repeats, so a chain of immediate states runs within one call. One call
// makes at most kMaxTransitions changes: a state that keeps requesting states is stopped there
// with a warning, its request left pending for the next call.

#include <cstdint>

class Fsm {
 public:
  static constexpr int32_t kNoState = 0;
  static constexpr int32_t kDone = 100;
  static constexpr int kMaxTransitions = 16;

  Fsm() = default;
  virtual void EnterState() = 0;  // current already holds the new state
  virtual void ExitState() = 0;   // current still holds the old state
  virtual void UpdateState(float dt) = 0;  // dt: frame time in seconds
  virtual ~Fsm() = default;
  // Leaves the current state and ends the machine; a pending request stays pending.
  virtual void Kill();
  virtual bool IsDone() const { return mCurrentState == kDone; }
  // noChange: only update the current state, apply no request.
  virtual void FSMUpdate(float dt, bool noChange);
  virtual void SetNextState(int32_t state) { mNextState = state; }

  int32_t GetCurrentState() const { return mCurrentState; }
  int32_t GetNextState() const { return mNextState; }

 protected:
  // Applies pending requests until none is left; runs no update.
  void ApplyPendingStates();
  // The same, counting changes against the cap; false (with a warning) when it was reached.
  bool ApplyPendingStates(int& transitions);

  int32_t mCurrentState = kNoState;
  int32_t mNextState = kNoState;
};
