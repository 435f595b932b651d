// The Gorvak's turn: the main task (water, death, the fall out of the world, weapons, the
// requests and controls, the state machine, the rolling sound, falling), the post-collision
// pass (aim, falling again, dust, the drawn position), the contact response of the walking
// unit and of the rolling ball, the joint correction and the foot sounds.
#include <algorithm>
#include <cmath>

#include "ai/AIUtil.h"
#include "collision/CollisionManager.h"
#include "core/PerformanceTimer.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionResult.h"
#include "collision/Restrictor.h"
#include "core/VekMath.h"
#include "effects/SKEffectClass.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/GameObjectClass.h"
#include "render/VuvModel.h"
#include "vehicle/EntityGorvak.h"
#include "vehicle/detail/VehicleRules.h"
#include "weapon/DamageDesc.h"
#include "weapon/ExplosionClass.h"
#include "weapon/Weapon.h"
#include "world/VuvWater.h"

namespace {

// The Gorvak's update, in the developer's frame profiler.
PerformanceTimer gGorvakUpdateTimer("GorvakUpdate", 0, -1.0f, VuvColor::BLACK);

// These are compared with the y of a unit normal, which is the cosine of the slope: 0.7 is about
// 45 degrees and 0.6 about 53.
constexpr float kStandNormal = 0.7f;       // a walking unit stands on what faces up this far
constexpr float kRollGroundNormal = 0.6f;  // the rolling ball is pushed straight up above it
constexpr float kLiftBleed = 0.02f;        // of an overhang's upward push, per contact

bool HasRoom(const Restrictor* r) { return r && r->GetCount() < r->GetLimit(); }

void Append(Restrictor* r, const VekVector3& n) {
  if (HasRoom(r)) r->AddNormal(n);
}

// The owner charged for a contact with other: its driver, team and definition.
DamageOwner OwnerOf(CollisionObject* other) {
  DamageOwner owner;
  GameObject* object = other ? other->GetGameObject() : nullptr;
  if (object) {
    if (Controllable* driver = object->GetControllable()) {
      owner.character = driver->GetCharacter();
      owner.team = object->GetTeam();
      owner.objectClass = object->GetGameObjectClass();
    }
  }
  return owner;
}

}  // namespace

// Returns false after a fall out of the world, or for a finished wreck outside a client world. A
// dead unit keeps running its controls and state machine until the state is kDead.
bool EntityGorvak::Update(float dt) {
  const PerformanceTimer::Scope timed(gGorvakUpdateTimer);
  const EntityGorvakClass& c = *mGorvakClass;
  const bool client = GameHooks::ClientWorld();
  if (!mDead) {
    UpdateWater(dt);
    if (!IsAlive()) {
      Die();
    } else {
      if (!client && vehicle_detail::BelowLowestHeight(GetMatrix().GetTranslation().y)) {
        // Fallen out of the world or sunk below the level's sink plane: removed without an
        // explosion.
        Kill();
        return false;
      }
      UpdateStatus(dt);
    }
  }
  mSeats.CycleWeapons(*this, c.mWeapons, GetMatrix().GetTranslation(), true);
  UpdatePilot();
  UpdatePlayer(dt);
  float thrust = 0.0f, turn = 0.0f;
  ControlStep(dt, thrust, turn);
  if (mDead) {
    if (mState == kDead) {
      // The wreck's explosion and debris: once, also in a client world that keeps the wreck
      // until the host removes it.
      if (!mWreckDone) {
        mWreckDone = true;
        DamageOwner owner;
        owner.character = GetCharacter();
        owner.team = GetTeam();
        owner.objectClass = mGorvakClass;
        Explode(owner);
        CreateChunkCluster(1.0f);
        Kill();
      }
      if (!client) return false;
    }
    NextState(kDie);
  }
  // CollisionCallback gets no time step, so the roll friction there uses the one kept here.
  mLastDeltaTime = dt;
  if (mState == kRolled) {
    UpdateStateRolling(dt, thrust, turn);
  } else {
    UpdateState(dt, thrust, turn);
  }
  UpdateEngine(dt);
  // std::clamp needs a lower bound no higher than the upper one, so a minimum above the maximum is
  // cut down to it: with 0.5 and 0.2 the pitch is held at 0.2.
  mAimPitch = std::clamp(mAimPitch, std::min(c.mAimPitchMin, c.mAimPitchMax), c.mAimPitchMax);
  if (!mDead) {
    // Only the ball travels by its whole velocity; on foot mVelocity adds just the fall.
    // PostCollisionUpdate takes the same step again, so the two blocks belong together.
    VekVector3 p = GetMatrix().GetTranslation();
    if (mState == kRolled) {
      p += mVelocity * dt;
    } else {
      p.y += mVelocity.y * dt;
    }
    SetPosition(p);
    mVelocity.y -= kGravity * dt;
  }
  AIUtil::DrawPathingRadius(*this);
  return true;
}

// The timer runs down while the water stands at least depth above the origin, and refills as soon
// as it does not. Once it is below zero, each update deals the damage.
void EntityGorvak::UpdateWater(float dt) {
  const EntityGorvakClass& c = *mGorvakClass;
  const float depth = mState == kFolding || mState == kRolled ? c.mDrownDepthRolled : c.mDrownDepth;
  const VekVector3& at = GetMatrix().GetTranslation();
  float surface = 0.0f;
  if (VuvWater::GetWaterHeight(at, surface) && surface >= at.y + depth) {
    mWaterTimer -= dt;
    if (mWaterTimer < 0.0f) {
      DamageDesc drown;
      drown.damage = c.mDrownDamage;
      Damageable::ApplyDamage(drown, 0xffffffffu);
    }
  } else {
    mWaterTimer = c.mDrownTime;
  }
}

// Turns the unit into a static obstacle. This blast is charged to the source of the last damage,
// while the wreck's blast in Update is charged to the unit's own character and team.
void EntityGorvak::Die() {
  mDead = true;
  RemoveFromCollisionManager();
  AddStaticToCollisionManager();
  const int count = std::min(mGorvakClass->mWeapons.numWeapons, VehicleSeats::kSections);
  for (int i = 0; i < count; ++i) {
    if (mSeats.weapons[i]) mSeats.weapons[i]->DeactivatePhysics();
  }
  const DamageOwner& last = GetLastDamageOwner();
  DamageOwner owner;
  owner.character = last.character;
  owner.team = last.team;
  owner.objectClass = mGorvakClass;
  Explode(owner);
}

void EntityGorvak::Explode(const DamageOwner& owner) {
  if (!mGorvakClass->mExplosion) return;
  ++mExplosions;
  mGorvakClass->mExplosion->CreateExplosion(GetMatrix().GetTranslation(), owner, false);
}

void EntityGorvak::UpdateEngine(float dt) {
  const EntityGorvakClass& c = *mGorvakClass;
  const VekVector3& position = GetMatrix().GetTranslation();
  // The engine belongs to the ball: it starts with the folding and stops once the unit is neither
  // folding nor rolled. The IsOn tests keep each switch to one per change.
  const bool rolling = mState == kFolding || mState == kRolled;
  const float health = GetMaxHealth() != 0.0f ? GetCurHealth() / GetMaxHealth() : 0.0f;
  if (mEngine.IsOn() && !rolling) {
    mEngine.TurnOff(&c.mVehicleEngineClass, position, mVelocity);
  } else if (!mEngine.IsOn() && rolling) {
    mEngine.TurnOn(&c.mVehicleEngineClass, position, mVelocity, health);
  }
  if (dt > 0.0f && mEngine.IsOn()) {
    const float speed = Length(mVelocity);
    // The change of speed over the update is the engine's acceleration.
    const float accel = (speed - mLastSpeed) / dt;
    mEngine.Update(&c.mVehicleEngineClass, dt, position, mVelocity, speed, accel, health, 0.0f, 0.0f, 0.0f, 0.0f);
    mLastSpeed = speed;
  }
}

// ---- the post-collision pass ----

bool EntityGorvak::PostCollisionUpdate(float dt) {
  const EntityGorvakClass& c = *mGorvakClass;
  float sp = 0.0f, cp = 1.0f;
  VekMath::SinCos(&sp, &cp, mAimPitch);
  // A pitch of 0 gives (0, 0, 1), one of 30 degrees about (0, 0.5, 0.87). The eye and aim points
  // follow from the matrix before this pass moves the unit.
  mLookDirection = GetMatrix().ApplyRotation(VekVector3{0.0f, sp, cp});
  const CameraTrackSetting& camera = *GetCameraTrackSettings();
  mEyePoint = camera.CalcEyePoint(GetMatrix());
  mAimPoint = vehicle_detail::FindAimPoint(*this, *this, this, camera, GetMatrix(), mLookDirection, mEyePoint,
                                           Primary(), mSeats.aimers, VehicleSeats::kSections, true);
  if (!mDead) {
    VekVector3 p = GetMatrix().GetTranslation();
    if (mState == kRolled) {
      p += mVelocity * dt;
    } else {
      p.y += mVelocity.y * dt;
    }
    SetPosition(p);
    mVelocity.y -= kGravity * dt;
  }
  if (Controllable* pilot = GetPilot(); pilot && pilot != this) {
    c.mControllableClass.UpdatePilotAnimation(pilot, &mPose, GetMatrix(), mVelocity, dt, -1.0f, -1.0f, -1.0f);
  }
  UpdateDust();
  if (Smooth(dt)) {
    const VekMatrix& smoothed = GetSmoothedMatrix();
    SetRenderPos(GetGridEntry().GetCollisionCenter() + (smoothed.GetTranslation() - GetMatrix().GetTranslation()));
  }
  return true;
}

void EntityGorvak::UpdateDust() {
  const EntityGorvakClass& c = *mGorvakClass;
  // A null dust effect doubles as the off switch: outside kRolled it sends each running emitter to
  // the shutdown branch below.
  SKEffectClass* dust = mState == kRolled ? SKEffectClass::Find(c.mRollDustEffect) : nullptr;
  const bool driven = std::fabs(GetAxis(kAxisStrafe)) + std::fabs(GetAxis(kAxisThrust)) > 0.01f;
  const CollisionModel* model = GetCollisionModel();
  for (int i = 0; i < EntityGorvakClass::kMaxDustBodies; ++i) {
    SKEffectHandle& handle = mDustEmitters[i];
    SKEffectObject* emitter = handle.Get();
    if (emitter && !emitter->IsActive()) {
      handle.Clear();
      emitter = nullptr;
    }
    if (i < c.mNumDustBodies && dust && driven && model) {
      if (emitter) continue;
      emitter = dust->BuildEffect();
      if (!emitter) continue;  // a full pool: tried again next update
      handle = emitter;
      const GameModel* game = GetModel();
      const VuvModel* render = game ? game->GetVuvModel() : nullptr;
      const VekVector3 local = model->GetLocalMatrix(c.mDustBody[i], &mPose).GetTranslation();
      // It follows the ball, under the dust body at the bottom of the model.
      VekMatrix offset = GetMatrix();
      offset.SetTranslation(VekVector3{local.x, render ? render->GetBoxMin().y : 0.0f, local.z});
      emitter->AttachEffectToObject(this, nullptr, offset, true);
    } else if (emitter) {
      emitter->DeactivateEffect();
      handle.Clear();
    }
  }
}

// ---- collision response ----

bool EntityGorvak::CollisionCallback(const CollisionResult& result, CollisionObject* other, Restrictor* restrictor) {
  // A closing contact with a type at or above the unit's own makes noise and may cost health. Then
  // solid contacts are resolved here, one way for the ball and another on foot; other types are
  // ignored by the ball and go to the base class on foot.
  const EntityGorvakClass& c = *mGorvakClass;
  if (mState == kRolled && int(result.body) != c.mBallBody) return false;
  const CollisionObjectType type = other->GetCollisionType();
  if (type == kCollisionItem) return false;
  const VekVector3& n = result.normal;
  GameObject* otherObject = other->GetGameObject();
  if (type >= GetCollisionType()) {
    VekVector3 v = mVelocity;
    if (otherObject) v = v - otherObject->GetVelocity();
    // The normal points toward this unit, so a negative value means the two are closing. Sounds
    // and effects need only that; damage also needs a positive result from CollisionDamage.
    const float a = DotProduct(v, n);
    if (a < 0.0f) {
      const float u = DotProduct(GetMatrix().GetYAxis(), n);
      const float f = DotProduct(GetMatrix().GetZAxis(), n);
      const VekVector3 at = GetMatrix().GetTranslation();
      GetFoleyCollider().CollisionCallback(type, &other->GetFoleyCollidee(), &at);
      PlayImpactEffects(at, mVelocity);
      mEngine.Collision(&c.mVehicleEngineClass, at, mVelocity);
      DamageDesc desc;
      if (vehicle_detail::CollisionDamage(a, u, f, c.mCollisionThreshold, c.mCollisionDamage, other, desc) > 0.0f) {
        Damageable::ApplyDamage(desc, 0xffffffffu);
      }
    }
  }
  const bool solid = type == kCollisionRigid || type == kCollisionStatic || type == kCollisionTerrain;
  float d = result.depth;
  if (mState == kRolled) {
    if (!solid) return false;
    VekVector3 p = GetMatrix().GetTranslation();
    // A lift of h clears h * n.y of depth, so d / n.y frees the ball without sliding it sideways:
    // a depth of 0.09 at n.y 0.9 needs a lift of 0.1. Steeper contacts push along the normal.
    p += n.y > kRollGroundNormal ? VekVector3{0.0f, d / n.y, 0.0f} : n * d;
    SetPosition(p);
    const float w = DotProduct(mVelocity, n);
    if (w < 0.0f) mVelocity -= n * (2.0f * w);
    if (n.y > c.mMaxRollSlopeCos) {
      // Flat enough: the spin becomes ground speed (none without a spin-to-speed ratio).
      if (c.mRollSpeedFactor != 0.0f) {
        // Replaces the mirrored velocity by one along the surface. On level ground with the X axis
        // at (1, 0, 0), a radius of 2, a factor of 1 and a spin of 3 give 6 along +Z.
        mVelocity = CrossProduct(n * (-c.mBallRadius / c.mRollSpeedFactor), GetMatrix().GetXAxis() * mRollSpeed);
      }
      mGroundNormal = n;
    }
    if (n.y < 0.0f) {
      const VekVector3& g = mGroundNormal;
      // Under an overhang the push is laid into the plane of the last ground, so it does not press
      // the ball into the floor. With the ground normal straight up and n (0.8, -0.6, 0), m has
      // length 0.8 and a depth of 0.4 becomes 0.5 along X.
      VekVector3 m = n - g * DotProduct(g, n);
      const float len = Length(m);
      if (len > 0.0f) {
        m = m * (1.0f / len);
        d /= len;
      }
      if (restrictor) {
        const VekVector3 dir = restrictor->RestrictMovement(m, d);
        if (d > kCrushDepth) {
          d = 0.0f;
          InstantDeath(OwnerOf(other), true);
        }
        VekVector3 move = Restrictor::GetRestrictedMovement(dir, d);
        if (move.y > 0.0f) move.y = std::max(0.0f, move.y - kLiftBleed);
        SetPosition(GetMatrix().GetTranslation() + move);
      }
      Append(restrictor, m);
    } else if (n.y <= c.mMaxRollSlopeCos) {
      Append(restrictor, n);
    }
    const float loss = c.mRollFriction * mLastDeltaTime;
    // Friction stops the spin at zero and cannot reverse it: a loss of 0.1 takes a spin of -0.04
    // to 0.
    mRollSpeed = mRollSpeed > 0.0f ? std::max(0.0f, mRollSpeed - loss) : std::min(0.0f, mRollSpeed + loss);
    return true;
  }
  if (solid) {
    VekVector3 p = GetMatrix().GetTranslation();
    if (n.y > kStandNormal) {
      mVelocity.y = 0.0f;
      SetPosition(p + VekVector3{0.0f, d / n.y, 0.0f});
      Append(restrictor, n);
    } else if (n.y > 0.0f) {
      // Too steep to stand on: only the level part of the normal pushes, so the unit is not lifted
      // up the slope. With n (0.8, 0.6, 0) and a depth of 0.4 it moves 0.5 along X. k cannot be
      // zero, since n.y is at most 0.7 here.
      VekVector3 h{n.x, 0.0f, n.z};
      const float k = Length(h);
      h = h * (1.0f / k);
      SetPosition(p + h * (d / k));
      Append(restrictor, h);
    } else {
      if (restrictor) {
        const VekVector3 dir = restrictor->RestrictMovement(n, d);
        if (d > kCrushDepth) {
          d = 0.0f;
          InstantDeath(OwnerOf(other), true);
        }
        SetPosition(p + Restrictor::GetRestrictedMovement(dir, d));
      }
      Append(restrictor, n);
    }
    return true;
  }
  return CollisionObject::CollisionCallback(result, other, restrictor);
}

// ---- joints ----

void EntityGorvak::CorrectJoints() {
  // Bends the pose for one matrix build: each joint is saved before it is changed, and
  // RestoreJoints puts it back. Both must see the same mState and joint numbers. Joints outside
  // the skeleton, or from 32 up, are left alone.
  const EntityGorvakClass& c = *mGorvakClass;
  const int count = mSkeleton.GetShared() ? mSkeleton.GetShared()->GetJointCount() : 0;
  auto valid = [count](int j) { return j >= 0 && j < count && j < 32; };
  if (mState == kRolled) {
    if (!valid(c.mCenterJoint)) return;
    ZephyrTransform& j = mStaticPose.GetTransform(c.mCenterJoint);
    mSavedCenter = j.rotation;
    mSavedCenterT = j.translation;
    j.rotation = j.rotation * VekQuaternion(0.0f, 0.0f, mLeanRotation.sine, mLeanRotation.cosine);
    j.rotation = j.rotation * VekQuaternion(mRollRotation.sine, 0.0f, 0.0f, mRollRotation.cosine);
    const VekVector3 p = VekVector3{0.0f, c.mBallRadius, 0.0f} - j.translation;
    // Turns the joint about the ball's centre instead of its own origin. With the joint at height
    // 1, a radius of 1.5 and half a turn, p goes from 0.5 up to 0.5 down, so the joint moves up by
    // 1 and the centre stays at 1.5.
    mPivotOffset = p - j.rotation.RotateVector(p);
    j.translation += mPivotOffset;
    return;
  }
  const float pc = mPendingTurn.cosine, ps = mPendingTurn.sine;
  if (valid(c.mRootJoint)) {
    VekQuaternion& q = mStaticPose.GetTransform(c.mRootJoint).rotation;
    mSavedRoot = q;
    // These are the triple-angle forms of sine and cosine, so the root turns three times the
    // pending turn about Y: parts 0.5 and 0.866 (60 degrees) become 1 and 0 (180 degrees). Each
    // spine joint turns once, with the opposite sign, about its own X.
    q = q * VekQuaternion(0.0f, ps * (4.0f * pc * pc - 1.0f), 0.0f, pc * (4.0f * pc * pc - 3.0f));
  }
  for (int i = 0; i < EntityGorvakClass::kSpineJoints; ++i) {
    if (!valid(c.mSpineJoint[i])) continue;
    VekQuaternion& q = mStaticPose.GetTransform(c.mSpineJoint[i]).rotation;
    mSavedSpine[i] = q;
    q = q * VekQuaternion(-ps, 0.0f, 0.0f, pc);
  }
}

void EntityGorvak::RestoreJoints() {
  // The exact joints come back (multiplying by conjugates would drift by rounding).
  const EntityGorvakClass& c = *mGorvakClass;
  const int count = mSkeleton.GetShared() ? mSkeleton.GetShared()->GetJointCount() : 0;
  auto valid = [count](int j) { return j >= 0 && j < count && j < 32; };
  if (mState == kRolled) {
    if (!valid(c.mCenterJoint)) return;
    ZephyrTransform& j = mStaticPose.GetTransform(c.mCenterJoint);
    j.rotation = mSavedCenter;
    j.translation = mSavedCenterT;
    return;
  }
  // Undone in the reverse order of the saves, so a joint named twice ends with the value it had
  // first.
  for (int i = EntityGorvakClass::kSpineJoints - 1; i >= 0; --i) {
    if (valid(c.mSpineJoint[i])) mStaticPose.GetTransform(c.mSpineJoint[i]).rotation = mSavedSpine[i];
  }
  if (valid(c.mRootJoint)) mStaticPose.GetTransform(c.mRootJoint).rotation = mSavedRoot;
}

void EntityGorvak::BuildWorldMatrices() {
  if (!mSkeleton.GetShared()) return;
  mStaticPose.Set(mDynamicPose, false);
  CorrectJoints();
  mSkeleton.BuildWorldMatrices(gMatrixIdentity);
  RestoreJoints();
}

// ---- foot sounds ----

void EntityGorvak::PlayWalkerFoley(int foot, const VekVector3& at) const {
  const FoleyFXWalker* foley = GetFoleyCollider().GetFoleyFX<FoleyFXWalker>();
  if (const GameSound* step = foley ? foley->GetSound(foot) : nullptr) step->Play(&at, nullptr, false, true);
}

void EntityGorvak::DoFootImpactEffects() {
  const EntityGorvakClass& c = *mGorvakClass;
  const VekVector3 at = GetMatrix().GetTranslation();
  // In first person the bones are not read: a step sounds whenever more than 0.1 has gathered in
  // mStateTime, which is then reset.
  if (GetTracker() && EffectiveFirstPerson()) {
    if (mStateTime > 0.1f) {
      PlayWalkerFoley(0, at);
      c.mFootStepSound[0].Play(&at, nullptr, false, true);
      mStateTime = 0.0f;
    }
    return;
  }
  for (int i = 0; i < EntityGorvakClass::kMaxFeet; ++i) {
    const VekMatrix* bone = mPose.FindJointMatrix(kFootBones[i]);
    const float h = bone ? bone->GetTranslation().y : 0.0f;
    const float p = mFootHeight[i];
    // Bit i marks a foot that has just stepped down, bit 8 + i one whose lift has sounded: foot 1
    // uses 0x2 and 0x200. The lift bit stays until the foot stops rising, so each rise sounds
    // once.
    const uint32_t lift = 1u << (8 + i);
    if (h > p) {
      if (h > c.mFootLiftHeight && !(mFootSoundFlags & lift)) {
        c.mFootLiftSound.Play(&at, nullptr, false, true);
        mFootSoundFlags |= lift;
      }
    } else {
      mFootSoundFlags &= ~lift;
    }
    mFootHeight[i] = h;
    // Only the crossing counts: from above kFootDownHeight last time to below it now. The bit
    // lasts until the next pass over the feet, and GetSoundRadius reads it.
    if (h < kFootDownHeight && p > kFootDownHeight) {
      PlayWalkerFoley(i, at);
      c.mFootStepSound[i].Play(&at, nullptr, false, true);
      mFootSoundFlags |= 1u << i;
    } else {
      mFootSoundFlags &= ~(1u << i);
    }
  }
}

// The farthest reach among the steps just made and the engine, so between steps the radius comes
// from the engine alone.
float EntityGorvak::GetSoundRadius() const {
  const EntityGorvakClass& c = *mGorvakClass;
  float best = 0.0f;
  for (int k = 0; k < std::min<int>(c.mNumFeet, EntityGorvakClass::kMaxFeet); ++k) {
    if (mFootSoundFlags & (1u << k)) best = std::max(best, c.mFootStepSound[k].GetMuteDistance());
  }
  best = std::max(best, mEngine.GetMuteDistance());
  return best * c.mSoundRadiusFactor;
}
