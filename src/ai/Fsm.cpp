#include "ai/Fsm.h"

void Fsm::Kill() {
  ExitState();
  mCurrentState = kDone;
}

void Fsm::ApplyPendingStates() {
  while (mNextState != kNoState) {
    ExitState();
    mCurrentState = mNextState;
    mNextState = kNoState;
    EnterState();
  }
}

void Fsm::FSMUpdate(float dt, bool noChange) {
  if (noChange) {
    if (mCurrentState != kNoState) UpdateState(dt);
    return;
  }
  do {
    ApplyPendingStates();
    if (mCurrentState != kNoState) UpdateState(dt);
  } while (mNextState != kNoState);
}
