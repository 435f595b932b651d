// The AI's driving of a flyer: where it really heads (barrier detours, landing on arrival,
// safe heights over terrain, obstacles and water) and how fast, turned into the four axes.
#include <algorithm>
#include <cmath>

#include "ai/AIUtil.h"
#include "collision/CollisionManager.h"
#include "entity/GameHooks.h"
#include "render/VuvDebug.h"
#include "vehicle/EntityFlyer.h"
#include "world/VuvTerrain.h"
#include "world/VuvWater.h"

namespace {

constexpr int32_t kObstacleMask = kCollisionRigid | kCollisionStatic;
constexpr float kClearance = 25.0f;        // m above the highest ground ahead
constexpr float kAvoidInterval = 0.1f;     // s between two barrier tests
constexpr float kAvoidMemory = 1.0f;       // s a detour outlives its last test
constexpr float kHeadingCone = 0.9f;       // cosine below which the speed is 0
constexpr float kHoldFloorSpeed = 5.0f;    // m/s the AI keeps at least
constexpr float kSlowSpeed = 20.0f;        // m/s near obstacles and targets off the nose

// Five terrain probes ahead and to the sides: angle about the vertical and share of the reach.
struct Probe {
  float angle;
  float reach;
};
constexpr Probe kProbes[] = {
    {0.0f, 1.0f}, {0.78539816f, 0.7f}, {-0.78539816f, 0.7f}, {1.5707963f, 0.5f}, {-1.5707963f, 0.5f},
};

// The AI debug message type of a flyer's way to its target point.
constexpr uint32_t kFlyerDebugType = 0x20;

VekVector3 Flat(VekVector3 v) {
  v.y = 0.0f;
  return v;
}

}  // namespace

bool EntityFlyer::UpdateIndirect(float dt) {
  if (!Controllable::UpdateIndirect(dt)) return true;
  const EntityFlyerClass& c = *mFlyerClass;
  if (mFlightState != kLanded && mFlightState != kLanding) {
    float pitch = 0.0f, turn = 0.0f, strafeScale = 0.0f, throttle = 1.0f, share = 1.0f;
    if (aiRequests.flyDirect) {
      // Told to hold: nose up, slow while upright, as slow as it may fly when inverted.
      pitch = -1.0f;
      share = DotProduct(GetMatrix().GetYAxis(), VekVector3{0.0f, 1.0f, 0.0f}) > 0.0f ? 0.5f : 0.0f;
    } else {
      Controllable::Destination goal;
      VekVector3 target, position;
      if (CalculateDest(dt, &goal, &target, &share, &position)) {
        if (AIUtil::IsDebugOutputVisible(kFlyerDebugType)) VuvDebug::DrawLine3D(position, target, VuvColor::WHITE);
        goal.steerPoint = target;
        goal.valid = true;
        pitch = GetAxis(kAxisPitch);
        turn = GetAxis(kAxisTurn);
        float axes[4] = {throttle, strafeScale, turn, pitch};
        AIUtil::UpdatePhysics(this, dt, goal, heading, c.mMaxSpeed, c.mMaxStrafe, c.mTurnRate,
                              c.mAimTurnRate, &axes[0], &axes[1], &axes[2], &axes[3]);
        throttle = axes[0];
        strafeScale = axes[1];
        turn = axes[2];
        pitch = axes[3];
      }
    }
    const float minimum = c.mMaxSpeed != 0.0f ? aiRequests.flyDirectValue / c.mMaxSpeed : 0.0f;
    share = std::max({share, minimum,
                      AIUtil::GetTargetSpeedForRealSpeed(kHoldFloorSpeed, c.mMinSpeed,
                                                         c.mMidSpeed, c.mMaxSpeed)});
    const float thrust = AIUtil::GetThrustForTargetSpeed(share, c.mMinSpeed, c.mMidSpeed, c.mMaxSpeed);
    SetAxis(kAxisThrust, throttle != 0.0f ? thrust * throttle : 0.0f);
    SetAxis(kAxisStrafe, strafeScale != 0.0f ? thrust * strafeScale : 0.0f);
    SetAxis(kAxisPitch, pitch);
    SetAxis(kAxisTurn, turn);
  }
  ProcessFire(dt, nullptr);
  return true;
}

bool EntityFlyer::CalculateDest(float dt, Controllable::Destination* out, VekVector3* target,
                                float* speed, VekVector3* position) {
  const EntityFlyerClass& c = *mFlyerClass;
  const float now = GameHooks::MissionTime();
  Controllable::Destination goal = destination;
  float s = goal.b;
  const VekVector3 p = GetMatrix().GetTranslation();
  if (now > mNextAvoidTime + kAvoidMemory || (HasPath() && pathFlags[0])) mAvoiding = false;
  if (mAvoiding) {
    const VekVector3 a = Flat(mAvoidPoint - mAvoidStart);
    const VekVector3 b = Flat(p - mAvoidPoint);
    if (DotProduct(a, b) > 0.0f) {
      mAvoiding = false;  // passed the avoidance point
    } else {
      goal.valid = true;
      goal.steerPoint = goal.targetPoint = mAvoidPoint;
      goal.facing = AIUtil::GetSafeNormal(mAvoidPoint - p);
      goal.safeHeight = 0;
    }
  }
  if (!mAvoiding) {
    UpdatePathFollower(dt);
    if (IsAtDest() && aiRequests.landAtDestination) {
      Land();
      return false;
    }
    goal = destination;
    s = goal.b;
  }
  VekVector3 t = goal.steerPoint;
  if ((!HasPath() || !pathFlags[0]) && now > mNextAvoidTime) {
    mNextAvoidTime = now + kAvoidInterval;
    VekVector3 moved = t;
    if (AIUtil::AvoidBarriers(this, p, &moved)) {
      t = moved;
      mAvoiding = true;
      mAvoidPoint = t;
      mAvoidStart = p;
    }
  }
  const int mode = goal.safeHeight;
  const bool keepsHeight = mode != 0 && mode != 1 && mode != 3 &&
                           (GetCircleTarget().Get() != nullptr || (HasPath() && pathFlags[1]));
  if (!keepsHeight) {
    RaiseHeight(p, mode == 1 || mode == 3, &t, &s, mode == 3 ? goal.a : -1.0f);
    t.y = std::min(t.y, AIUtil::gMaxFlyHeight);
  }
  // Slower when the target lies off the nose, or close with the wrong facing.
  const float before = s;
  const VekVector3& forward = GetMatrix().GetZAxis();
  const VekVector3 toTarget = t - p;
  const float along =
      SquaredLength(toTarget) > 0.0f ? DotProduct(Normalize(toTarget), forward) : 1.0f;
  s *= (std::max(kHeadingCone, along) - kHeadingCone) / (1.0f - kHeadingCone);
  if (c.mMaxSpeed > 0.0f) {
    const float distance = std::clamp(Length(toTarget), c.mMaxSpeed, 3.0f * c.mMaxSpeed);
    const float k = 0.3f + 0.7f * (distance - c.mMaxSpeed) / (2.0f * c.mMaxSpeed);
    const float g = std::max(0.5f, DotProduct(forward, goal.facing));
    s *= (2.0f * g - 1.0f) * (1.0f - k) + k;
  }
  if (s < before) {
    s = std::max(s, AIUtil::GetTargetSpeedForRealSpeed(kSlowSpeed, c.mMinSpeed, c.mMidSpeed,
                                                       c.mMaxSpeed));
  }
  *out = goal;
  *target = t;
  *speed = s;
  *position = p;
  return true;
}

void EntityFlyer::RaiseHeight(const VekVector3& p, bool blend, VekVector3* target, float* speed,
                              float fixedBlend) {
  const EntityFlyerClass& c = *mFlyerClass;
  const VekVector3& forward = GetMatrix().GetZAxis();
  const float toTarget = Length(*target - p);
  const float look = std::max(1.0f, 1.5f * mForwardSpeed);
  // The highest ground of five probes ahead and to the sides.
  float h = -kNoHeight;
  for (const Probe& probe : kProbes) {
    VekMatrix turn;
    turn.SetRotateY(probe.angle);
    const VekVector3 at = p + turn.ApplyRotation(forward) * (probe.reach * look);
    h = std::max(h, std::max(VuvTerrain::GetInterpolatedHeight(at.x, at.z), AIUtil::gMinFlyHeight));
  }
  // Something ahead at the flyer's lower side: climb over its top, the steeper the nearer.
  const float radius = GetGridEntry().GetCollisionRadius();
  const VekVector3 from = p - VekVector3{0.0f, 1.5f * radius, 0.0f};
  const GameObject* ignore[1] = {this};
  CollisionObject* hit = nullptr;
  const float fraction = CollisionManager::RayHit(from, forward, look, hit, nullptr, ignore, 1,
                                                  kObstacleMask, false);
  if (hit && fraction < 1.0f) {
    const float top =
        hit->GetGridEntry().GetCollisionCenter().y + hit->GetGridEntry().GetCollisionRadius();
    const float rise = top - p.y;
    const float clear = rise > 0.0f && fraction > 0.0f ? p.y + rise / fraction : top;
    h = std::max(h, clear);
    *speed = AIUtil::GetTargetSpeedForRealSpeed(kSlowSpeed, c.mMinSpeed, c.mMidSpeed, c.mMaxSpeed);
  }
  float ground = VuvTerrain::GetInterpolatedHeight(p.x, p.z);
  float water = 0.0f;
  if (VuvWater::GetWaterHeight(p, water) && water > ground) ground = water;
  const float base = std::max(ground, h);
  const float climb = base + kClearance - p.y;
  float wanted = p.y + Length(Flat(*target - p)) * climb / look;
  if (blend) {
    float w = fixedBlend;
    if (w < 0.0f) {
      const float most = std::max(2.0f, c.mTurnRate != 0.0f ? 2.0f * mForwardSpeed / c.mTurnRate : 2.0f);
      w = (std::clamp(toTarget, 1.0f, most) - 1.0f) / (most - 1.0f);
    }
    wanted = target->y + w * (wanted - target->y);
  }
  if (wanted > target->y) target->y = wanted;
}
