// The flyer's collision response (touch-down, refusal, crushing, impact damage, the kill of a
// dead or falling flyer, bounce and nose turn) and its post-collision step (the water
// surface, look direction, eye and aim points, the seated pilot, the drawn position).
#include <algorithm>
#include <cmath>

#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionResult.h"
#include "collision/Restrictor.h"
#include "entity/AnimationClock.h"
#include "entity/ControllableClass.h"
#include "entity/EntitySoldier.h"
#include "entity/GameHooks.h"
#include "entity/GameObjectInterpolator.h"
#include "vehicle/EntityFlyer.h"
#include "view/CameraManager.h"
#include "weapon/Aimer.h"
#include "weapon/DamageDesc.h"
#include "weapon/Weapon.h"
#include "world/VuvWater.h"

namespace {

// Landing ends only below this lift fraction, so a touch with lift still left just bounces and the
// descent goes on.
constexpr float kTouchDownLift = 0.0001f;
// Least dot product of the flyer's up axis with the contact normal for a touch-down, about 20
// degrees of tilt from the surface.
constexpr float kUprightLanding = 0.9375f;

}  // namespace

// Seats without a player have a negative index and are passed over; the hook itself may be unset.
void EntityFlyer::Rumble() const {
  const float values[6] = {0.6f, 0.3f, 0.4f, 1.5f, 0.0f, 0.0f};
  for (const Controllable* seat : GetControllables()) {
    const int player = seat->GetPlayerIndex();
    if (player >= 0 && GameHooks::rumbleFade) GameHooks::rumbleFade(player, values);
  }
}

// Pass null for other when there is no object behind the impact, as the water step does; the
// collider then gets no collidee.
void EntityFlyer::ImpactFeedback(CollisionObject* other, CollisionObjectType type) {
  const VekVector3 at = GetMatrix().GetTranslation();
  GetFoleyCollider().CollisionCallback(type, other ? &other->GetFoleyCollidee() : nullptr, &at);
  PlayImpactEffects(at, mVelocity);
  mEngine.Collision(&mFlyerClass->mVehicleEngineClass, at, mVelocity);
}

// Overwrites desc.damage and leaves the rest of desc as the caller prepared it, so whoever was
// charged there stays charged.
void EntityFlyer::ApplyImpactDamage(DamageDesc& desc, float amount) {
  desc.damage = amount;
  // No body and no place: the AI learns of the rammer, not of a source below the flyer.
  Damageable::ApplyDamage(desc, 0xffffffffu);
}

// Works in the other body's frame: d is the closing speed along n (negative), b the impulse along
// n as a speed. Removing n * d leaves the slide, which friction shortens by friction * b but never
// reverses; then b + d is the new speed along n. With d = -10, b = 14 and friction 0.125 the slide
// loses 1.75 m/s and the flyer leaves at 4 m/s. The other's velocity is added back last.
void EntityFlyer::Bounce(const VekVector3& relative, float d, const VekVector3& n, float b,
                         float friction, const VekVector3& otherVelocity) {
  mVelocity = relative - n * d;
  const float slide = Length(mVelocity);
  if (slide > 0.0f) mVelocity -= mVelocity * std::min(1.0f, friction * b / slide);
  mVelocity += n * (b + d);
  mVelocity += otherVelocity;
}

// Swings the nose toward the surface normal and the direction of travel. It reads mVelocity, so it
// must follow Bounce to turn toward the rebound and not into the obstacle. The strength s grows
// with speed: 0.51 at 20 m/s, and full from 39.6 m/s.
void EntityFlyer::NoseTurn(const VekVector3& n) {
  const float s = std::min(1.0f, Length(mVelocity) / 40.0f + 0.01f);
  if (s <= 0.0f) return;
  const VekMatrix& m = GetMatrix();
  VekVector3 forward = m.GetZAxis() * (1.0f - 0.3f * s) + n * (0.3f * s);
  if (SquaredLength(mVelocity) > 0.0f) forward += Normalize(mVelocity) * 0.3f;
  // Parallel to the up axis there is no right axis to take: the axes stay.
  const VekVector3 side = CrossProduct(m.GetYAxis(), forward);
  const float sideLength = Length(side);
  const float forwardLength = Length(forward);
  if (sideLength > 1e-6f && forwardLength > 1e-6f) {
    const VekVector3 z = forward / forwardLength;
    const VekVector3 x = side / sideLength;
    VekMatrix turned = m;
    turned.SetXAxis(x);
    // x is perpendicular to z because it came from a cross product with forward, so this product
    // has unit length and the axes stay orthonormal.
    turned.SetYAxis(CrossProduct(z, x));
    turned.SetZAxis(z);
    SetMatrix(turned);
  }
  // The velocity was bounced and the axes may have turned, so both stored speeds are taken again
  // to agree with them.
  mForwardSpeed = DotProduct(mVelocity, GetMatrix().GetZAxis());
  mStrafeSpeed = DotProduct(mVelocity, GetMatrix().GetXAxis());
  CameraManager& cameras = CameraManager::Instance();
  if (cameras.FirstViewShows(this)) {
    cameras.ApplyShake(0.8f * s, 0.7f * s);
    if (s > 0.5f) cameras.GetChaseCamera(0).SetTimeSinceChange(0.1f);
  }
}

// Settles the flight state first, then answers the impact, and last asks the base class, whose
// result is returned even when the flyer has just died.
bool EntityFlyer::CollisionCallback(const CollisionResult& result, CollisionObject* other,
                                    Restrictor* restrictor) {
  const VekVector3 n = result.normal;
  const CollisionModel* otherModel = other->GetCollisionModel();
  GameObject* otherObject = other->GetGameObject();
  // 1. Landing: a no-landing surface sends the flyer up again; a crushable object under it
  // dies. Taking off into something above turns to landing.
  if (mFlightState == kLanding && otherModel) {
    if (otherModel->mOwnerFlag0) {
      // The new state already counts below: this contact now gets feedback, rumble and a nose
      // turn, which a landing flyer is spared.
      mFlightState = kTakingOff;
    } else if (otherModel->mOwnerFlag1 && n.y > 0.6f && otherObject) {
      DamageOwner owner;
      owner.character = GetCharacter();
      owner.team = GetTeam();
      otherObject->InstantDeath(owner, true);
    }
  } else if (mFlightState == kTakingOff && n.y < -0.7f) {
    mFlightState = kLanding;
  }
  const CollisionObjectType type = other->GetCollisionType();
  const CollisionObjectType ownType = GetCollisionType();
  // Used as a block that can be left early: each path through it ends in a break, so it runs at
  // most once. Objects of a lower collision type than the flyer's do not push or damage it.
  while (type >= ownType) {
    const VekVector3 otherVelocity =
        otherObject ? otherObject->GetVelocity() : VekVector3{0.0f, 0.0f, 0.0f};
    const VekVector3 relative = mVelocity - otherVelocity;
    const float d = DotProduct(relative, n);
    // The bodies are already parting or sliding along each other; answering again would damage and
    // bounce the flyer twice for one hit.
    if (d >= 0.0f) break;
    const EntityFlyerClass& c = *mFlyerClass;
    const VekMatrix& m = GetMatrix();
    const float u = DotProduct(m.GetYAxis(), n);
    const float f = DotProduct(m.GetZAxis(), n);
    if (mFlightState != kLanding) {
      ImpactFeedback(other, type);
      Rumble();
    }
    DamageDesc desc;
    vehicle_detail::ChargeToDriver(other, desc);
    float damage = vehicle_detail::CollisionDamage(d, u, f, c.mCollisionThreshold,
                                                   c.mCollisionDamage, other, desc);
    // A head-on hit in flight costs up to half the maximum health.
    if (mFlightState == kFlying) {
      // Scales with how squarely the nose meets the surface, not with speed: straight in adds half
      // the maximum health, 60 degrees off adds a quarter, and a surface behind the nose adds
      // nothing.
      damage += std::max(0.0f, -DotProduct(n, m.GetZAxis())) * 0.5f * GetMaxHealth();
    }
    if (damage > 0.0f) ApplyImpactDamage(desc, damage);
    // Tested after the damage, so a hit that kills ends here too. A falling flyer dies at its
    // first closing contact however little damage it took, and no bounce follows.
    if (!IsAlive() || mFlightState == kFalling) {
      mFlightState = kCrashed;
      Rumble();
      InstantDeath(DamageOwner{}, false);
      break;
    }
    float b = -1.4f * d;
    if (type == ownType) {
      // A zero mass counts as immovable: it takes none of the impulse.
      const float own = GetMass(), them = other->GetMass();
      if (own <= 0.0f) {
        // With b at zero Bounce puts back the normal part it removed, so the velocity comes out
        // unchanged.
        b = 0.0f;
      } else if (them > 0.0f) {
        // The lighter body takes the larger share: masses of 1000 against 3000 give this flyer
        // 0.75 of the impulse. When only the other mass is zero, the flyer keeps all of it.
        b *= (1.0f / own) / (1.0f / own + 1.0f / them);
      }
    }
    Bounce(relative, d, n, b, 0.125f, otherVelocity);
    if (mFlightState == kLanding) {
      // Touch-down needs a fairly level surface, a flyer upright to it and the lift used up. If
      // one is missing the state stays landing and a later contact tries again.
      if (n.y > 0.7f && u > kUprightLanding && mLiftFraction < kTouchDownLift) {
        DeactivateThrustEffects();
        mFlightState = kLanded;
      }
      break;
    }
    NoseTurn(n);
    break;
  }
  const bool r = CollisionObject::CollisionCallback(result, other, restrictor);
  if (r && restrictor) {
    if (restrictor->GetCount() < restrictor->GetLimit()) restrictor->AddNormal(n);
    if (mFlightState == kFlying || mFlightState == kFalling || mFlightState == kCrashed) {
      ImpactFeedback(other, type);
    }
  }
  return r;
}

bool EntityFlyer::PostCollisionUpdate(float dt) {
  if (GameHooks::ClientWorld() && !GameHooks::LocalTurn() && GameHooks::Skipped(this)) {
    return true;
  }
  const EntityFlyerClass& c = *mFlyerClass;
  // The water surface holds the flyer up like ground, but no flyer lands on it.
  float surface = 0.0f;
  const VekVector3 position = GetMatrix().GetTranslation();
  // Acts only when the origin is under the surface. The flyer is lifted out even while rising;
  // damage and bounce need a downward speed.
  if (VuvWater::GetWaterHeight(position, surface) && position.y < surface) {
    SetPosition(VekVector3{position.x, surface, position.z});
    const float vy = mVelocity.y;
    if (vy < 0.0f) {
      // The normal here is straight up, so the y components of the axes are their dot products
      // with it.
      const float u = GetMatrix().GetYAxis().y, f = GetMatrix().GetZAxis().y;
      if (mFlightState != kLanding) {
        ImpactFeedback(nullptr, kCollisionWater);
        Rumble();
      }
      DamageDesc desc;
      const float damage = vehicle_detail::CollisionDamage(vy, u, f, c.mCollisionThreshold,
                                                           c.mCollisionDamage, nullptr, desc);
      if (damage > 0.0f) ApplyImpactDamage(desc, damage);
      if (!IsAlive() || mFlightState == kFalling) {
        mFlightState = kCrashed;
        Rumble();
        InstantDeath(DamageOwner{}, false);
      } else {
        const VekVector3 up{0.0f, 1.0f, 0.0f};
        // A sinking speed of 8 m/s gives b = 9, so the flyer leaves the water at 1 m/s.
        Bounce(mVelocity, vy, up, -1.125f * vy, 0.25f, VekVector3{0.0f, 0.0f, 0.0f});
        if (mFlightState != kLanding) NoseTurn(up);
      }
    }
    // Comes after the impact, which relies on the landing state to leave out feedback and nose
    // turn. A flyer that just crashed is not affected.
    if (mFlightState == kLanding) mFlightState = kTakingOff;
  }

  VekMatrix lean;
  // Both tilts are negated to take the visual lean back out, on a copy: the look direction stays
  // steady while the body banks. FindAimPoint reads the look direction and the eye point, so both
  // are set before it.
  lean.SetRotateZ(-mBankTilt);
  lean.RotateX(-mPitchTilt);
  const VekMatrix leaned = lean * GetMatrix();
  mLookDirection = leaned.GetZAxis();
  mEyePoint = c.mCameraTrack.CalcEyePoint(GetMatrix());
  FindAimPoint();

  if (Controllable* pilot = GetPilot()) {
    c.mControllableClass.UpdatePilotAnimation(pilot, &mPose, GetMatrix(), mVelocity, dt, -1.0f,
                                              -1.0f, -1.0f);
  }
  // The drawn position follows the smoothed matrix (outside network play the matrix itself);
  // in network play without frame lock drawing blends the turns recorded here.
  const bool place = Smooth(dt);
  const VekMatrix& smoothed = GetSmoothedMatrix();
  if (place) {
    // Shifts the collision centre by the gap between smoothed and real matrix: if smoothing trails
    // by half a metre, the drawn position trails by the same.
    SetRenderPos(GetGridEntry().GetCollisionCenter() +
                 (smoothed.GetTranslation() - GetMatrix().GetTranslation()));
  }
  if (place && RecordsTurns()) gameObjectInterpolator.SetNext(GetInterpolationSlot(), &smoothed);
  vehicle_detail::PlaceDrawnPilot(*this, GetMatrix(), smoothed);
  return true;
}

// Aims with the weapon selected in slot 0, from the look direction and eye point of this step.
void EntityFlyer::FindAimPoint() {
  mAimPoint = vehicle_detail::FindAimPoint(*this, *this, this, mFlyerClass->mCameraTrack, GetMatrix(),
                                           mLookDirection, mEyePoint, GetWeaponPtr(GetWeaponIndex(0)),
                                           mSeats.aimers, kSections, false);
}
