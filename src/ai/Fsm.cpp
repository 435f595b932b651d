/*
 * Drives the state changes of an Fsm. FSMUpdate keeps one transition count for all its rounds of
 * changes and updates, so the cap holds per call rather than per round.
 */
#include "ai/Fsm.h"

#include "core/VekError.h"

void Fsm::Kill() {
  ExitState();
  mCurrentState = kDone;
}

bool Fsm::ApplyPendingStates(int& transitions) {
  while (mNextState != kNoState) {
    if (transitions >= kMaxTransitions) {
      // A state that keeps requesting states would hold the turn forever.
      VEK_WARN("Fsm: %d state changes in one update, stopped in state %d (next %d)",
               kMaxTransitions, mCurrentState, mNextState);
      return false;
    }
    ++transitions;
    ExitState();
    mCurrentState = mNextState;
    // Cleared before EnterState, so a state requested there survives for the next pass; one
    // requested in ExitState replaces the state about to be entered.
    mNextState = kNoState;
    EnterState();
  }
  return true;
}

void Fsm::ApplyPendingStates() {
  int transitions = 0;
  ApplyPendingStates(transitions);
}

void Fsm::FSMUpdate(float dt, bool noChange) {
  if (noChange) {
    if (mCurrentState != kNoState) UpdateState(dt);
    return;
  }
  int transitions = 0;
  do {
    if (!ApplyPendingStates(transitions)) return;
    if (mCurrentState != kNoState) UpdateState(dt);
  } while (mNextState != kNoState);
}
