/*
 * Runs a small state machine that walks a soldier to a jump hint and then jumps along the hint's
 * direction. The caller finds a hint and passes it to HELPERInit; EnterState then gives the orders
 * to the owner's GotoHelper, and UpdateState only watches for arrival and landing.
 */
#include "ai/helpers/JetJumpHintHelper.h"

#include "ai/AIUtil.h"
#include "ai/BaseHint.h"
#include "ai/HintManager.h"
#include "ai/helpers/AttackPatterns.h"
#include "ai/helpers/GotoHelper.h"
#include "core/VekValues.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"

namespace {

float Now() { return GameHooks::MissionTime(); }
float SquaredXZ(const VekVector3& v) { return v.x * v.x + v.z * v.z; }

}  // namespace

JetJumpHintHelper::JetJumpHintHelper(AttackPatterns* owner)
    : HelperFsm(kIdle, kIdle), mOwner(owner) {}

const BaseHint* JetJumpHintHelper::HELPERFindHint() const {
  const Controllable* me = mOwner->GetMe();
  if (me == nullptr) return nullptr;
  const VekVector3 u = me->GetMatrix().GetTranslation();
  const BaseHint* hints[kRequest];
  int count = HintManager::RequestJetJumpHints(mOwner->GetCtrl(), u, kRange, kRequest, hints);
  const BaseHint* best = nullptr;
  float bestD2 = 0.0f;
  while (count > 0) {
    // Draws the hints in random order, filling each gap with the last entry. The strict comparison
    // keeps the first one drawn, so equally near hints are chosen by chance.
    const int i = AIUtil::GetRandomInt(0, count - 1);
    const BaseHint* hint = hints[i];
    hints[i] = hints[--count];
    const float d2 = SquaredXZ(hint->GetPosition() - u);
    if (best == nullptr || d2 < bestD2) {
      best = hint;
      bestD2 = d2;
    }
  }
  return best;
}

void JetJumpHintHelper::HELPERInit(const BaseHint* hint) {
  mHint = hint;
  // A null hint goes straight to done, and the change is applied at once without waiting for an
  // update.
  SetNextState(hint != nullptr ? kToHint : kDone);
  FSMChangeState();
}

void JetJumpHintHelper::EnterState() {
  GotoHelper* go = mOwner->GetGotoHelper();
  if (go == nullptr || mHint == nullptr) return;
  switch (GetCurrentState()) {
    case kToHint:
      go->HELPERSetDest(mHint->GetPosition());
      return;
    case kJumping: {
      const Controllable* me = mOwner->GetMe();
      const VekVector3 u = me != nullptr ? me->GetMatrix().GetTranslation() : VekVector3{};
      // The direct destination lies 80 m ahead of where the soldier stands now, not of the hint.
      go->HELPERSetDestDirect(u + mHint->GetForward() * kJumpReach);
      go->HELPERDoJetJump(mHint->GetForward());
      mJumpStart = Now();
      return;
    }
    default:
      return;
  }
}

void JetJumpHintHelper::UpdateState(float) {
  const int32_t state = GetCurrentState();
  if (state != kToHint && state != kJumping) return;
  const float now = Now();
  VekValues::Check(kValuesHigh, now);
  if (state == kToHint) {
    GotoHelper* go = mOwner->GetGotoHelper();
    if (go == nullptr || go->HELPERIsAtDest()) SetNextState(kJumping);
    return;
  }
  // The jump latch: a jump from the jump control is still in progress.
  const Controllable* me = mOwner->GetMe();
  const bool latched = me != nullptr && me->aiRequests.soldierFlags[0];
  // Both conditions are needed: the minimum time covers the moments before the latch is set.
  if (now > mJumpStart + kMinJumpTime && !latched) SetNextState(kDone);
}
