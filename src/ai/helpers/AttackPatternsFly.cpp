// The flyer states of the attack pattern machine: strafing runs, the direct attack with its
// loops, circling and following.
#include <algorithm>

#include "ai/AIUtil.h"
#include "ai/agents/UnitCombatAgent.h"
#include "ai/helpers/AttackHelper.h"
#include "ai/helpers/AttackPatterns.h"
#include "ai/helpers/GotoHelper.h"
#include "ai/path/AIPath.h"
#include "core/VekRandom.h"
#include "core/VuvColor.h"
#include "entity/Controllable.h"
#include "entity/GameObject.h"
#include "render/VuvDebug.h"
#include "vehicle/EntityFlyer.h"

namespace {

constexpr uint32_t kDebugFlyer = 0x20;  // the AI debug type bit of these patterns
constexpr float kFireAhead = 0.5f;     // m the target must lie ahead of a strafing flyer
constexpr float kFollowSpeed = 0.5f;   // share of the maximum speed while attacking
constexpr float kLeadTime = 1.0f;      // s of target motion led by a direct attack
constexpr float kCircleTight = 25.0f;  // m, the signed radius's size
constexpr float kTightAhead = 8.75f;   // m ahead of a tethered walker
constexpr float kWideAhead = 25.0f;    // m ahead of the target
constexpr float kWideSide = 12.5f;     // m to its side
constexpr float kWideRatio = 2.5f;     // ellipse stretch along the target's forward axis

VekVector3 CapHeight(VekVector3 v, float top) {
  v.y = std::min(v.y, top);
  return v;
}

// One draw of the general generator: the inverse of bit 16 of its first step.
bool GlobalCoin() { return (VekRandom::_Global.GetUInt32() & 1u) == 0u; }

}  // namespace

float AttackPatterns::StrafeRunIn(float maxSpeed) { return std::max(4.0f * maxSpeed, 160.0f); }
float AttackPatterns::StrafeAttack(float maxSpeed) { return std::max(maxSpeed, 40.0f); }

float AttackPatterns::FlyerMaxSpeed() const {
  const Controllable* me = GetMe();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  return self != nullptr ? self->GetMaxSpeed() : 0.0f;
}

void AttackPatterns::GenerateStrafePath() {
  GotoHelper* helper = GetGotoHelper();
  if (helper == nullptr || GetMe() == nullptr) return;
  // The distances come from this flyer's own class on every run.
  const float v = FlyerMaxSpeed();
  const float runIn = StrafeRunIn(v), attack = StrafeAttack(v);
  const VekVector3 p = Position();
  const VekVector3 t = GetLastSeenTargetPos();
  const VekVector3 d = AIUtil::GetSafeNormalXZ(t - p);
  const float top = AIUtil::gMaxFlyHeight;
  AIPath* path = AIPath::Create();
  if (path == nullptr) return;
  path->Append(p);
  path->Append(CapHeight(t - d * runIn + VekVector3{0.0f, kRunInHeight, 0.0f}, top));
  path->Append(CapHeight(t - d * attack, top));
  path->Append(CapHeight(t + d * attack + VekVector3{0.0f, kPullOutHeight, 0.0f}, top));
  helper->HELPERSetPath(path, false, false);
  path->Release();
}

void AttackPatterns::FireAhead() {
  if (Controllable* me = GetMe()) me->SetFireRequest(true, false);
  mFiredThisUpdate = true;
}

void AttackPatterns::DoFlyStrafe() {
  Controllable* me = GetMe();
  if (me == nullptr) return;
  const VekVector3 p = Position();
  const GameObject* target = GetAttackHelper().GetTarget();
  if (target != nullptr) {
    const VekVector3 at = target->GetMatrix().GetTranslation();
    if (AIUtil::IsDebugOutputVisible(kDebugFlyer)) VuvDebug::DrawLine3D(p, at, VuvColor::BLUE);
    if (DotProduct(me->GetMatrix().GetZAxis(), at - p) > kFireAhead) FireAhead();
  }
  GotoHelper* helper = GetGotoHelper();
  if (helper != nullptr && helper->HELPERIsAtDest()) {
    GenerateStrafePath();
  } else {
    me->aiRequests.flyDirectValue = kFollowSpeed * FlyerMaxSpeed();
  }
}

void AttackPatterns::DoFlyDirect() {
  Controllable* me = GetMe();
  if (me == nullptr) return;
  const VekMatrix& m = me->GetMatrix();
  const VekVector3 p = m.GetTranslation();
  const VekVector3 t = GetLastSeenTargetPos();
  const float v = FlyerMaxSpeed();
  if (DotProduct(m.GetZAxis(), t - p) > 0.0f || AIUtil::GetRandomIntPerSecond(1, 3) == 1) {
    FireAhead();
  }
  if (!mLooping && AIUtil::GetRandomIntPerSecond(1, 13) == 1) mLooping = true;
  if (mLooping) {
    const float up = m.GetYAxis().y;
    if (up < 0.0f) {
      mLoopInverted = true;
    } else if (mLoopInverted && up > 0.0f) {
      mLooping = mLoopInverted = false;  // upright again: the loop is over
    }
  }
  if (!mLooping) {
    if (GotoHelper* helper = GetGotoHelper()) {
      if (SquaredLength(t - p) > 4.0f * v * v) {
        const GameObject* target = GetAttackHelper().GetTarget();
        const VekVector3 lead = target != nullptr ? target->GetVelocity() * kLeadTime : VekVector3{};
        helper->HELPERSetSlide(CapHeight(t + lead, AIUtil::gMaxFlyHeight));
      } else {
        // Close: fly on past the target.
        helper->HELPERSetSlide(CapHeight(p + m.GetZAxis() * (5.0f * v),
                                         0.5f * (AIUtil::gMinFlyHeight + AIUtil::gMaxFlyHeight)));
      }
    }
  }
  me->aiRequests.flyDirect = mLooping;
  me->aiRequests.flyDirectValue = kFollowSpeed * v;
}

void AttackPatterns::InitFlyCircle() {
  if (GotoHelper* helper = GetGotoHelper()) helper->HELPERStop();
  mCircleSide = GlobalCoin();
  mCircleSense = GlobalCoin();
  if (Controllable* me = GetMe()) {
    const VekVector3 offset{mCircleSide ? kWideSide : -kWideSide, 0.0f, kWideAhead};
    me->SetCircleTarget(VekHandle<const GameObject>(GetAttackHelper().GetTarget()), offset,
                        mCircleSense ? kCircleTight : -kCircleTight, kWideRatio);
  }
  GetAttackHelper().SetWaitDelay(kFlyWait);
}

void AttackPatterns::DoFlyCircle() {
  Controllable* me = GetMe();
  GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  if (self == nullptr) return;
  // The tow cable's weak handle answers null once its walker is gone.
  const GameObject* walker = self->IsRtti(EntityFlyer::rttiHashEntityFlyer)
                                 ? static_cast<EntityFlyer*>(self)->GetTowCableWalker()
                                 : nullptr;
  const VekHandle<const GameObject> target(GetAttackHelper().GetTarget());
  const float radius = mCircleSense ? kCircleTight : -kCircleTight;
  if (walker != nullptr) {
    me->SetCircleTarget(target, VekVector3{0.0f, 0.0f, kTightAhead}, radius, 1.0f);
  } else {
    const VekVector3 offset{mCircleSide ? kWideSide : -kWideSide, 0.0f, kWideAhead};
    me->SetCircleTarget(target, offset, radius, kWideRatio);
  }
}

void AttackPatterns::DoFlyFollow() {
  const GameObject* target = GetAttackHelper().GetTarget();
  GotoHelper* helper = GetGotoHelper();
  if (target != nullptr && helper != nullptr)
    helper->HELPERSetDest(target->GetMatrix().GetTranslation());
}
