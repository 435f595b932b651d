#pragma once
// HelperFsm: the state machine of the AI's movement helpers and attack patterns. It starts
// in a given state with a first request pending (no EnterState runs for the initial state),
// and its operations change state at once through FSMChangeState instead of waiting for the
// next update.

#include "ai/Fsm.h"

class HelperFsm : public Fsm {
 public:
  HelperFsm(int32_t current, int32_t next) {
    mCurrentState = current;
    mNextState = next;
  }
  void SetNextState(int32_t state) override { mNextState = state; }
  // Applies pending requests now; no update runs.
  void FSMChangeState() { ApplyPendingStates(); }
};
