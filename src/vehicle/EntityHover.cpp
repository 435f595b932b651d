/*
 * Builds a hover vehicle, drives it, answers its contacts and kills it. Move is the physics step:
 * it senses the ground, applies gravity and support, lets Drive change the velocity, then turns
 * and places the vehicle. Support comes from hover points when the definition has them, else from
 * downward rays, or from the floor contact for a vehicle without a hover height. CollisionCallback
 * files how far each hover point is pressed in, and UpdateColliderBody spends that as lift and
 * torque and clears it. The ground contact and ground normal carry the result from one stage to
 * the next.
 */
#include "vehicle/EntityHover.h"

#include <algorithm>
#include <cmath>

#include "ai/PlayerController.h"
#include "ai/UnitMobileController.h"
#include "ai/VehicleManager.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionObjectType.h"
#include "core/VekMath.h"
#include "core/VekQuaternion.h"
#include "core/VekRandom.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionResult.h"
#include "collision/Restrictor.h"
#include "weapon/DamageDesc.h"
#include "world/VuvWater.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "render/VuvAnimation.h"
#include "render/VuvModel.h"
#include "render/VuvSkeleton.h"
#include "entity/PositionRules.h"
#include "rules/Character.h"
#include "rules/PlayerStats.h"
#include "rules/Team.h"
#include "view/FirstPerson.h"
#include "weapon/ExplosionClass.h"
#include "entity/MountedTurret.h"
#include "entity/PassengerSlot.h"
#include "vehicle/VehiclePools.h"
#include "vehicle/detail/VehicleRules.h"
#include "weapon/Aimer.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"
#include "weapon/WeaponDesc.h"

namespace {

const VuvLodData* LodDataOf(const EntityHoverClass* definition) {
  const GameModel* model = definition->GetModel();
  return model ? &model->GetLodData() : nullptr;
}

float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// What a vehicle tells the first-person view: its kind.
constexpr int kViewObjectVehicle = 3;

}  // namespace

EntityHover::EntityHover(EntityHoverClass* definition, const EntityDesc& desc)
    : VehicleEntity(definition, desc, kCollisionRigid, LodDataOf(definition)),
      mVehicleMusic(&definition->mVehicleMusicClass),
      mEngine(&definition->mVehicleEngineClass),
      mHoverClass(definition),
      mPostCollision(this) {
  GetControllables().Add(&mPositionLink, this);
  mSeats.BuildSeats(this, definition->mTurretClass, definition->mPassengerSlotClass,
                    definition->mNumPassengerSlots, &mPose);
  // A hover floats its hover height above the point it was placed on.
  VekMatrix placed = desc.matrix;
  placed.SetTranslation(placed.GetTranslation() + VekVector3{0.0f, definition->mHoverHeight, 0.0f});
  SetMatrix(placed);
  if (!IsSceneActive()) Activate();
  mSeats.BuildWeapons(*this, definition->mWeapons, &GetMatrix(), &mPose);
  mSeatCount = GetControllables().GetCount();
  GameHooks::MapAddTarget(this, true);
  ClearControllable();
  VehicleManager::Add(this);
  mLookDirection = GetMatrix().GetZAxis();
  mEyePoint = definition->mCameraTrack.CalcEyePoint(GetMatrix());
  mAimPoint = mEyePoint + mLookDirection * kAimDistance;
  // The steering animation's skeleton, posed at the idle frame with no steer.
  VuvAnimation* bank = definition->mAnimationBank;
  if (bank && bank->GetSkeleton() && mSkeleton.Open(*bank->GetSkeleton(), mStaticPose)) {
    mStaticPose.Open(mSkeleton);
    mDynPose.Open(mSkeleton);
    if (definition->mSteeringAnimation) {
      mDynPose.SetAnimation(definition->mSteeringAnimation, 30.0f);
      mDynPose.mLooping = false;
      // Frame 4 is the middle of the 3 x 3 clip, idle and straight ahead, and a blend of 0 leaves
      // the second frame out.
      PoseSteering(4.0f, 4.0f, 0.0f);
    }
  }
  SetupPose(mPose);
  OwnPoseJoints();
  mBounceLimit = mBounceOffset = definition->mSuspensionRest;
  GameHooks::NetCreated(this);
}

// Gives this vehicle its own copies of the joints that still point into the model's bind matrices,
// so posing it does not write through to the model its class shares. At most kPoseJoints are
// copied; joints past that keep the shared matrix.
void EntityHover::OwnPoseJoints() {
  const VuvModel* model = mHoverClass->GetRenderModel();
  const VuvSkeleton* skeleton = model ? model->GetSkeleton() : nullptr;
  if (!skeleton) return;
  const uint32_t count = std::min<uint32_t>(skeleton->GetBoneCount(), kPoseJoints);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t key = skeleton->GetBone(i).nameHash;
    // Joints an aimer filed (its own matrix) stay the aimer's.
    const VekMatrix* shared = key ? mPose.FindJointMatrix(key) : nullptr;
    if (shared != &skeleton->GetBone(i).bind) continue;
    mJoints[i] = *shared;
    mPose.ReplaceJointMatrix(key, &mJoints[i]);
  }
}

// Both frames are taken from the one dynamic pose, so the first must be in the static pose before
// the second is set. Update gets 0, so no time runs on between them.
void EntityHover::PoseSteering(float steerFrame, float driveFrame, float driveBlend, bool basePose) {
  mDynPose.SetFrameNumFloat(steerFrame);
  mDynPose.Update(0.0f);
  // Joints the clip lacks keep their value, or take the skeleton's base pose with basePose.
  mStaticPose.Set(mDynPose, basePose);
  if (driveBlend > 0.0f) {
    mDynPose.SetFrameNumFloat(driveFrame);
    mDynPose.Update(0.0f);
    mStaticPose.Blend(mDynPose, driveBlend);
  }
  mSkeleton.BuildWorldMatrices(gMatrixIdentity);
  mPose.ConvertFromZephyrPose(mStaticPose);
}

void EntityHover::Init() {
  mSeats.Init(mHoverClass->mWeapons.numWeapons, GetControllables().GetCount() > 1);
}

// A negative player index marks a bot. In a client world a bot gets no controller here, yet
// ClearControllable still runs; without a pilot nothing happens at all.
void EntityHover::SetupController() {
  Controllable* pilot = GetPilot();
  if (!pilot) return;
  Controller* controller = nullptr;
  const bool bot = pilot->GetPlayerIndex() < 0;
  if (!bot) {
    controller = new PlayerController(this);
    Track(GetPlayerIndex());
  } else if (!GameHooks::ClientWorld()) {
    controller = new UnitMobileController(this);
  }
  if (controller) AddController(controller, bot);
  ClearControllable();
}

EntityHover::~EntityHover() {
  // The wake follows a point of this vehicle: switched off, it follows no more before the point
  // goes (an emitter still showing particles lets them run out).
  if (SKEffectObject* wake = mWaterEffect.Get()) wake->DeactivateEffect();
  GameHooks::NetDestroyed(this);
  // The tasks stop before the poses and the skeleton close, so no update can work on a closed
  // skeleton.
  DeactivatePhysics();
  mDynPose.Close();
  mStaticPose.Close();
  mSkeleton.Close();
  if (mPositionLink.IsLinked()) GetControllables().Remove(&mPositionLink);
  mSeats.Destroy(*this);
  GameHooks::MapRemoveTarget(this);
  VehicleManager::Remove(this);
  RemoveFromCollisionManager();
}

void EntityHover::operator delete(void* block) { VehiclePools::Hover().Free(block); }

// ---- placement and tasks ----

void EntityHover::SetMatrix(const VekMatrix& matrix) { PlaceCollision(matrix); }

void EntityHover::SetPosition(const VekVector3& position) {
  VekMatrix matrix = GetMatrix();
  matrix.SetTranslation(position);
  PlaceCollision(matrix);
}

void EntityHover::ActivatePhysics() {
  ActivateThread(kUpdatePriority, kThreadTurnMain);
  mPostCollision.ActivateThread(kPostCollisionPriority, kThreadTurnMain);
  mSeats.ActivatePhysics(mHoverClass->mWeapons.numWeapons);
}

void EntityHover::DeactivatePhysics() {
  mSeats.DeactivatePhysics();
  mPostCollision.DeactivateThread();
  DeactivateThread();
}

// Acts once, guarded by mKilled, which HandleDeath also reads to tell a death by lost health from
// an earlier Kill.
void EntityHover::Kill() {
  if (mKilled) return;
  SetAlive(false);
  mKilled = true;
  const int view = LocalFirstPersonView();
  if (view >= 0) {
    FirstPerson::Activate(static_cast<unsigned int>(view), false);
    FirstPerson::Update(static_cast<unsigned int>(view), kViewObjectVehicle,
                        entity_detail::kNoFirstPersonModel, nullptr, nullptr);
  }
  mSeats.KillSeats();
  Controllable::Kill();
  mEngine.DeactivateEngine();
}

bool EntityHover::ApplyDamage(const DamageDesc& desc, const VekVector3& direction, const VekVector3& point,
                              int body, uint32_t flags) {
  GameHooks::DamageArrow(GetPlayerIndex(), GetMatrix(), direction);
  return Damageable::ApplyDamage(desc, direction, point, body, flags);
}

bool EntityHover::HandleDeath() {
  const bool network = GameHooks::NetworkPlay();
  if (!mKilled) {
    const int view = LocalFirstPersonView();
    if (view >= 0) FirstPerson::Activate(static_cast<unsigned int>(view), false);
    // The kill is counted outside client worlds only, so a network game does not score it again on
    // the clients. The explosion below is charged to the hover's own character and team, not to
    // the killer.
    if (!GameHooks::ClientWorld()) {
      if (Character* killer = GetLastDamageOwner().character) {
        if (PlayerStats* stats = killer->GetPlayerStats()) stats->AddVehicleKill();
      }
    }
    if (const ExplosionClass* explosion = mHoverClass->mDeathExplosion) {
      DamageOwner owner;
      owner.character = GetCharacter();
      owner.team = GetTeam();
      owner.objectClass = mHoverClass;
      explosion->CreateExplosion(GetMatrix().GetTranslation(), owner, false);
    }
  }
  // Outside network play the debris always flies (also after an early Kill, which acts once);
  // in network play only for a hover that died by its health.
  if (!network || !mKilled) {
    CreateChunkCluster(1.0f);
    Kill();
  }
  // A client world keeps the wreck updating until the network layer removes it.
  return network && GameHooks::ClientWorld();
}

int EntityHover::LocalFirstPersonView() const {
  return entity_detail::LocalFirstPersonView(*this, *this);
}

// ---- physics ----

float EntityHover::GroundRay(const VekVector3& origin, const VekVector3& direction, float length,
                             VekVector3& normal, int32_t mask) const {
  // Returns the hit as a fraction of length, 1 meaning none: 0.25 of 20 is 5 away. On a miss
  // normal keeps its value, so a caller sets its default first.
  const GameObject* ignore[1] = {this};
  CollisionObject* hit = nullptr;
  VekVector3 n = normal;
  const float f =
      CollisionManager::RayHit(origin, direction, length, hit, &n, ignore, 1, mask, false);
  if (f < 1.0f) normal = n;
  return f;
}

void EntityHover::Drive(float dt, float thrust, float strafe, float m, const VekVector3& ax,
                        const VekVector3& ay, const VekVector3& az, const VekMatrix& physics) {
  const EntityHoverClass& c = *mHoverClass;
  // No ground contact, or a vehicle on its side or upside down, makes g zero, and with it the
  // drive and the braking.
  const float g = dt * mGroundContact * std::max(0.0f, physics.GetYAxis().y);
  const float accel = g * (c.mCoastDeceleration + m * (c.mDriveAcceleration - c.mCoastDeceleration));
  const float grip = g * c.mTraction;
  const float limit = thrust >= 0.0f ? c.mMaxSpeed : c.mMaxReverseSpeed;
  // The asked speed less the present one along the forward axis: thrust -0.5 with a reverse
  // maximum of 10 asks for -5. The clamp below then limits the change per step, so the speed eases
  // in.
  const float forwardError = thrust * limit - DotProduct(mVelocity, az);
  const float sideError = -strafe * c.mMaxStrafe - DotProduct(mVelocity, ax);
  mVelocity += az * Clamp(forwardError, -accel, accel);
  if (-c.mMaxStrafe < 0.0001f) {
    mVelocity += ax * Clamp(sideError, -grip, grip);
    return;
  }
  mVelocity += ax * Clamp(sideError, -accel, accel);
  if (m > 0.0001f) {
    VekVector3 w = CrossProduct(ay * mAngularVelocity.y, mVelocity) * dt;
    const float room = grip - accel;
    if (SquaredLength(w) > room * room) w = w * (room / Length(w));
    mVelocity += w * m;
  }
}

void EntityHover::Move(float dt, float thrust, float strafe, float turn) {
  const EntityHoverClass& c = *mHoverClass;
  // 1. Preparation: the physics frame is the world matrix without the visual lean.
  if (c.mMaxStrafe < 0.0001f) strafe = 0.0f;
  const VekMatrix world = GetMatrix();
  VekMatrix rollBack, pitchBack;
  rollBack.SetRotateZ(-mLeanRoll);
  pitchBack.SetRotateX(-mLeanPitch);
  // Takes the lean off in the reverse order to the one it was put on in, pitch * roll * frame.
  // mLeanPitch and mLeanRoll must still be the values used for the current matrix, so they change
  // only further down.
  const VekMatrix physics = rollBack * pitchBack * world;
  const float m = std::max(std::fabs(thrust), std::fabs(strafe));
  const VekVector3 sphereCentre = GetGridEntry().GetCollisionCenter();
  const float sphereRadius = GetGridEntry().GetCollisionRadius();

  if (c.mNumSpringBodies > 0) {
    // 2. Hover points: gravity (the scale applies while airborne), righting toward world up.
    mVelocity.y += -kGravity * (mGroundContact * (1.0f - c.mGravityScale) + c.mGravityScale) * dt;
    const float k = std::min(1.0f, c.mRightingRate * dt);
    const float zy = physics.GetZAxis().y, xy = physics.GetXAxis().y;
    // The tilt is squared with its sign kept, so small tilts are hardly corrected and large ones
    // strongly: 0.1 gives 0.01 and 0.5 gives 0.25, times k.
    mAngularVelocity.x += k * zy * std::fabs(zy);
    mAngularVelocity.z -= k * xy * std::fabs(xy);
    Drive(dt, thrust, strafe, m, physics.GetXAxis(), physics.GetYAxis(), physics.GetZAxis(),
          physics);
  } else {
    const float h = c.mHoverHeight;
    float d = 0.0f;
    VekVector3 up{0.0f, 1.0f, 0.0f};
    if (h > 0.0f) {
      // 3. Single-ray sensing.
      const float length = sphereRadius + 10.0f * h;
      VekVector3 n{0.0f, 1.0f, 0.0f};
      const int32_t mask = kCollisionStatic | kCollisionTerrain | kCollisionWater;
      const float f = GroundRay(sphereCentre, {0.0f, -1.0f, 0.0f}, length, n, mask);
      // Height of the vehicle's origin above the hit: with the centre at 12, the origin at 11 and
      // a hit 6 below the centre, d is 5. A miss leaves f at 1 and d near the full length.
      d = physics.GetTranslation().y + length * f - sphereCentre.y;
      mGroundNormal = n;
      if (mVelocity.x * mVelocity.x + mVelocity.z * mVelocity.z > 25.0f) {
        // Above a level speed of 5 a second ray leans forward by one second of travel, to meet
        // rising ground early. Its distance is measured square to the surface hit, and the nearer
        // of the two counts.
        const VekVector3 v = VekVector3{0.0f, -length, 0.0f} + mVelocity;
        const float length2 = Length(v);
        const VekVector3 u = v / length2;
        const float f2 = GroundRay(sphereCentre, u, length2, n, mask);
        if (f2 < 1.0f) {
          d = std::min(d, -DotProduct(u * (f2 * length2), n));
          if (n.y > 0.0f) {
            // A close hit on flat ground turns the normal most: f2 at 0.4 and n.y at 0.9 blend in
            // 0.54 of it.
            mGroundNormal = Normalize(mGroundNormal + (n - mGroundNormal) * ((1.0f - f2) * n.y));
          }
        }
      }
      // Full contact up to the hover height, none from ten times it: with h at 1, a d of 5.5 gives
      // 0.5. The ray is made long enough to cover this range.
      mGroundContact = Clamp(1.0f - (d - h) / (9.0f * h), 0.0f, 1.0f);
      const float contact = mGroundContact;
      up = Normalize(VekVector3{contact * mGroundNormal.x, mGroundNormal.y + 0.1f,
                                contact * mGroundNormal.z});
    } else if (mGroundContact == 1.0f) {
      // 4. Ground contact: the floor under the vehicle.
      GroundRay(physics.GetTranslation() + VekVector3{0.0f, sphereRadius, 0.0f},
                {0.0f, -1.0f, 0.0f}, 32.0f, mGroundNormal, kCollisionStatic | kCollisionTerrain);
      up = mGroundNormal;
    }
    // The aligned frame; with the ground normal along the forward axis there is no X axis to
    // take, so the physics frame's is kept.
    const VekVector3 ay = Normalize(mGroundNormal);
    const VekVector3 side = CrossProduct(ay, physics.GetZAxis());
    const float sideLength = Length(side);
    const VekVector3 ax = sideLength > 1e-6f ? side / sideLength : physics.GetXAxis();
    const VekVector3 az = CrossProduct(ax, ay);
    const float contact = mGroundContact;
    // The scale works the other way round than for hover points: here it applies at full contact,
    // and free fall has full gravity.
    mVelocity.y += -kGravity * (contact * (c.mGravityScale - 1.0f) + 1.0f) * dt;
    if (h > 0.0f) {
      // Support is gravity's share, a spring toward the hover height and a damper along the
      // normal. Only a positive force is used, so support cannot pull the vehicle down onto the
      // ground.
      const float force = kGravity * contact + c.mHoverSpring * (h - d) -
                          c.mHoverDamping * DotProduct(mVelocity, mGroundNormal);
      if (force > 0.0f) mVelocity += mGroundNormal * (force * dt);
    }
    const float damp = std::min(1.0f, c.mTiltDamping * dt);
    mAngularVelocity.x *= 1.0f - damp;
    mAngularVelocity.z *= 1.0f - damp;
    const float k = std::min(1.0f, c.mRightingRate * dt);
    mAngularVelocity.x += k * DotProduct(physics.GetZAxis(), up);
    mAngularVelocity.z -= k * DotProduct(physics.GetXAxis(), up);
    Drive(dt, thrust, strafe, m, ax, ay, az, physics);
  }

  // 6. Turning.
  const float base = c.mIdleTurnRate + m * (c.mDrivingTurnRate - c.mIdleTurnRate);
  // A game-pad driver's turn blends from the aim rate up to the drive's as he holds the turn.
  const int player = GetPlayerIndex();
  const float rate = player >= 0 && !GameHooks::MouseMode(player)
                         ? GetTurnRamp() * (base - c.mAimTurnRate) + c.mAimTurnRate
                         : base;
  const float k = std::min(1.0f, c.mTurnResponse * dt);
  mAngularVelocity.y += k * (-rate * turn - mAngularVelocity.y);

  // 7. Integration: the orientation turns by the angular velocity about the body axes.
  VekQuaternion q(world);
  VekVector3 p = world.GetTranslation();
  const float w = Length(mAngularVelocity);
  if (w > 0.0001f) {
    const VekVector3 axis = mAngularVelocity / w;
    float s = 0.0f, co = 1.0f;
    // A quaternion holds half the angle: 2 radians a second over 0.05 turns by 0.1, so the sine is
    // of 0.05. The test on w keeps the axis from dividing by zero.
    VekMath::SinCos(&s, &co, w * dt * 0.5f);
    q = q * VekQuaternion(axis.x * s, axis.y * s, axis.z * s, co);
  }
  p += mVelocity * dt;
  // The lean follows its targets; without a maximum speed there is no turning term.
  const VekVector3 bodyVelocity = physics.GetInverse().ApplyRotation(mVelocity);
  // In a turn this is the sideways pull as a share of the top speed: a yaw rate of 1 at a forward
  // speed of 10 and a maximum of 20 gives t.x 0.5, which moves the roll target by half of
  // mBankFactor.
  const VekVector3 t = c.mMaxSpeed != 0.0f
                           ? CrossProduct(mAngularVelocity, bodyVelocity) / c.mMaxSpeed
                           : VekVector3{0.0f, 0.0f, 0.0f};
  const float lean = c.mTiltResponse * dt;
  mLeanPitch += lean * (thrust * c.mThrustPitch + c.mBankFactor * t.z - mLeanPitch);
  mLeanRoll += lean * (strafe * c.mStrafeRoll - c.mBankFactor * t.x - mLeanRoll);
  VekMatrix pitch, roll;
  pitch.SetRotateX(mLeanPitch);
  roll.SetRotateZ(mLeanRoll);
  SetMatrix(pitch * roll * VekMatrix(q, p));

  // 8. Contact sound state.
  if (mPrevGroundContact < mGroundContact && mGroundContact <= c.mContactSoundLevel &&
      !mContactSoundPlayed) {
    // Heard once per rise: only while contact is growing and still at or below the sound level,
    // and not again until contact has fallen.
    const VekVector3 at = GetMatrix().GetTranslation();
    c.mContactSound.Play(&at, &mVelocity, false, true);
    mContactSoundPlayed = true;
  } else if (mGroundContact < mPrevGroundContact) {
    mContactSoundPlayed = false;
  }
  mPrevGroundContact = mGroundContact;

  // 9. Engine and music: the speed ratio, its rate of change and the strain of a drive that
  // does not get the speed it asks for.
  if (dt > 0.0f) {
    const float limit = thrust > 0.0f ? c.mMaxSpeed : c.mMaxReverseSpeed;
    const float d = limit != 0.0f ? limit : 1.0f;
    const float ratio = DotProduct(GetMatrix().GetZAxis(), mVelocity) / d;
    const float target = thrust * limit / d;
    const float speed = std::fabs(ratio);
    const float rate = (speed - mPrevSpeedRatio) / dt;
    // There is strain when the speed ratio does not move toward its target: asking for 1 at 0.4
    // with no gain gives 0.6. Both smoothed values below move by a fixed share per step, whatever
    // dt is.
    const float strain =
        (rate <= 0.0f && target > ratio) || (rate >= 0.0f && target < ratio) ? std::fabs(target - ratio)
                                                                              : 0.0f;
    mEngineStrain += 0.1f * (strain - mEngineStrain);
    mEngineAccel += 0.01f * (rate - mEngineAccel);
    const float health = GetMaxHealth() != 0.0f ? GetCurHealth() / GetMaxHealth() : 0.0f;
    mEngine.Update(&c.mVehicleEngineClass, dt, GetMatrix().GetTranslation(), mVelocity, speed,
                   mEngineAccel, health, 0.0f, 0.0f, mGroundContact, mEngineStrain);
    mPrevSpeedRatio = speed;
    const Controllable* pilot = GetPilot();
    // One player at this machine only: a split screen plays no vehicle music.
    const bool local = pilot && pilot->GetPlayerIndex() >= 0 && GameHooks::NumLocalPlayers() == 1;
    const Character* character = pilot ? pilot->GetCharacter() : nullptr;
    const Team* team = character ? character->GetTeam() : nullptr;
    mVehicleMusic.Update(&c.mVehicleMusicClass, dt, local, ratio, team ? team->GetSideCode() : 0);
  }

  // 10. Steering animation: the driver's inputs, smoothed, pick the frames of the 3 x 3 clip
  // (rows forward, idle, reverse; columns left, centre, right).
  if (GetPilot() && c.mSteeringAnimation && mSkeleton.GetShared()) {
    const float ks = 5.0f * dt;
    mSmoothThrust += ks * (thrust - mSmoothThrust);
    mSmoothSteer += ks * (Clamp(turn - strafe, -1.0f, 1.0f) - mSmoothSteer);
    // Steer runs from -1 to 1, so the idle row covers frames 3 to 5, forward 0 to 2 and reverse 6
    // to 8. Steer 0.5 with thrust 0.8 blends frame 4.5 with frame 1.5 by 0.8.
    mSteerFrame = mSmoothSteer + 4.0f;
    mDriveBlend = std::fabs(mSmoothThrust);
    mDriveFrame = mSmoothThrust > 0.0f ? mSmoothSteer + 1.0f : mSmoothSteer + 7.0f;
    PoseSteering(mSteerFrame, mDriveFrame, mDriveBlend);
  }

  // 11. Ground model: the treads scroll; the floor contact is sensed again next step.
  if (c.mHoverHeight <= 0.0f) {
    const float f = DotProduct(mVelocity, GetMatrix().GetZAxis());
    const float y = mAngularVelocity.y;
    const float ks = -13.0f * dt / 25.132742f;
    mTreadScroll[0] += ks * (f + 2.75f * y);
    mTreadScroll[1] += ks * (f - 2.75f * y);
    for (float& scroll : mTreadScroll) {
      // One correction per step keeps the scroll between 0 and 1 only while a step moves it by
      // less than 1.
      if (scroll < 0.0f) {
        scroll += 1.0f;
      } else if (scroll > 1.0f) {
        scroll -= 1.0f;
      }
    }
    mGroundContact = 0.0f;
  }
}

// ---- collision response ----

bool EntityHover::CollisionCallback(const CollisionResult& result, CollisionObject* other,
                                    Restrictor* restrictor) {
  // Contacts with a type below the hover's own go straight to the base class. For the rest, a
  // hover point acts as a spring first and as a solid body only beyond its length; other bodies
  // bounce at once.
  const EntityHoverClass& c = *mHoverClass;
  const CollisionObjectType type = other->GetCollisionType();
  const CollisionObjectType ownType = GetCollisionType();
  if (type >= ownType) {
    const VekVector3& n = result.normal;
    const float p = result.depth;
    GameObject* otherObject = other->GetGameObject();
    const VekVector3 otherVelocity =
        otherObject ? otherObject->GetVelocity() : VekVector3{0.0f, 0.0f, 0.0f};
    const VekVector3 relative = mVelocity - otherVelocity;
    const float vn = DotProduct(relative, n);
    if (type == ownType) {
      ApplyCollisionImpact(vn, n, other);
    } else {
      int point = -1;
      for (int i = 0; i < c.mNumSpringBodies; ++i) {
        if (c.mSpringBodies[i].mBodyIndex == result.body) {
          point = i;
          break;
        }
      }
      if (point >= 0) {
        const HoverSpringBody& spring = c.mSpringBodies[point];
        const float up = DotProduct(n, GetMatrix().GetYAxis());
        if (up > 0.5f && n.y > 0.5f && spring.mSpringLength > 0.0f) {
          // Share of the spring used, from 0 to 1: a depth of 0.3 with up at 0.8 and a length of
          // 0.6 gives 0.4. The deepest contact is kept for UpdateColliderBody.
          const float s = std::min(up * p, spring.mSpringLength) / spring.mSpringLength;
          mCompression[point] = std::max(mCompression[point], s);
        }
        // Within its length the spring alone carries the point, so the contact is not solid and
        // nothing is pushed out.
        if (p <= spring.mSpringLength) return false;
        ApplyCollisionImpact(vn, n, other);
        if (vn < 0.0f && IsAlive()) {
          mVelocity -= n * vn;
          // vn is negative, so this adds a tenth of the impact speed along the level part of the
          // normal, pushing the vehicle off a wall.
          VekVector3 h = n * (0.1f * vn);
          h.y = 0.0f;
          mVelocity -= h;
        }
        RestrictObject(n, p - spring.mSpringLength, restrictor);
        if (restrictor && restrictor->GetCount() < restrictor->GetLimit()) restrictor->AddNormal(n);
        return true;
      }
    }
    if (vn < 0.0f && IsAlive()) {
      float mu = 0.25f;
      if (c.mHoverHeight == 0.0f) {
        // The more squarely a ground model stands on the surface, the less it is braked, or
        // driving over a floor would drag: u at 1 gives 0, at 0.5 about 0.234.
        const float u = std::max(0.0f, DotProduct(GetMatrix().GetYAxis(), n));
        mu = 0.25f * (1.0f - u * u * u * u);
      }
      // Leaves an eighth of the impact speed: vn at -8 gives j 9 and a speed of 1 away from the
      // surface. Against another of the same type j shrinks to the mass share: 1000 against 3000
      // takes 0.75.
      float j = -1.125f * vn;
      if (type == ownType) {
        // A zero mass counts as immovable: it takes none of the impulse.
        const float own = GetMass(), them = other->GetMass();
        if (own <= 0.0f) {
          j = 0.0f;
        } else if (them > 0.0f) {
          j *= (1.0f / own) / (1.0f / own + 1.0f / them);
        }
      }
      mVelocity = relative - n * vn;
      const float slide = Length(mVelocity);
      if (slide > 0.0f) mVelocity -= mVelocity * std::min(1.0f, mu * j / slide);
      mVelocity += n * (j + vn);
      mVelocity += otherVelocity;
      // The suspension bounces with the blow: up from the terrain bodies, down from the others.
      if (c.mSuspensionBone != 0 &&
          SquaredLength(mVelocity) > 0.0001f * c.mMaxSpeed * c.mMaxSpeed) {
        const float u = DotProduct(GetMatrix().GetYAxis(), n);
        const CollisionModel* model = GetCollisionModel();
        const bool terrainBody =
            model && model->GetCollisionMask(kCollisionTerrain).Test(int(result.otherBody));
        mBounceVelocity += terrainBody ? vn * u : -vn * u;
        // The limit follows the sign of the bounce: the minimum for zero or below, otherwise its
        // mirror about the rest length, so rest 0.3 and minimum 0.1 give 0.5.
        mBounceLimit = mBounceVelocity <= 0.0f ? c.mSuspensionMin
                                               : 2.0f * c.mSuspensionRest - c.mSuspensionMin;
      }
    }
    if (c.mHoverHeight <= 0.0f && n.y > 0.5f) {
      mGroundNormal = n;
      mGroundContact = 1.0f;
    }
  }
  const bool r = CollisionObject::CollisionCallback(result, other, restrictor);
  if (restrictor && r && restrictor->GetCount() < restrictor->GetLimit()) {
    restrictor->AddNormal(result.normal);
  }
  return r;
}

// Only a closing contact strong enough to yield damage has any effect: below that there is neither
// sound nor harm.
void EntityHover::ApplyCollisionImpact(float vn, const VekVector3& n, CollisionObject* other) {
  if (vn >= 0.0f) return;
  const EntityHoverClass& c = *mHoverClass;
  const float u = DotProduct(GetMatrix().GetYAxis(), n);
  const float f = DotProduct(GetMatrix().GetZAxis(), n);
  DamageDesc desc;
  if (vehicle_detail::CollisionDamage(vn, u, f, c.mCollisionThreshold, c.mCollisionDamage, other, desc) <= 0.0f) {
    return;
  }
  const VekVector3 at = GetMatrix().GetTranslation();
  if (other) {
    GetFoleyCollider().CollisionCallback(other->GetCollisionType(), &other->GetFoleyCollidee(), &at);
  }
  PlayImpactEffects(at, mVelocity);
  mEngine.Collision(&c.mVehicleEngineClass, at, mVelocity);
  // A ram has no place of its own: no damage arrow for the driver, no source for the AI.
  Damageable::ApplyDamage(desc, 0xffffffffu);
}

void EntityHover::UpdateColliderBody(int i, float dt) {
  const EntityHoverClass& c = *mHoverClass;
  const HoverSpringBody& spring = c.mSpringBodies[i];
  if (!GetCollisionModel() || !GetCollisionModel()->GetBody(spring.mBodyIndex)) return;
  float s = mCompression[i];
  // Water carries a hover point like ground: its depth under the surface compresses the spring;
  // sunk deeper than the spring, the hover is slowed.
  const CollisionBody* body = GetCollisionModel()->GetBody(spring.mBodyIndex);
  const VekVector3 centre = body->GetWorldMatrix(GetMatrix(), nullptr).GetTranslation();
  const auto* sphere = dynamic_cast<const CollisionBodyPrimitive*>(body);
  const float radius = sphere ? sphere->GetRadius() : 0.0f;
  float surface = 0.0f;
  if (spring.mSpringLength > 0.0f && VuvWater::GetWaterHeight(centre, surface)) {
    const float depth = surface - (centre.y - radius);
    if (depth > 0.0f) {
      const float ratio = depth / spring.mSpringLength;
      // Ground and water do not add up: the stronger one counts, capped at full compression. A
      // surface 0.7 above the lowest point with a spring of 1.4 gives 0.5.
      s = std::max(s, std::min(ratio, 1.0f));
      if (ratio > 1.0f && mVelocity.y < 0.0f) {
        // This is applied by each sunk point while the vehicle still falls, so the losses
        // multiply: two points leave 0.81 of the level speed.
        mVelocity = VekVector3{mVelocity.x * 0.9f, mVelocity.y * 0.5f, mVelocity.z * 0.9f};
        mAngularVelocity = mAngularVelocity * 0.9f;
      }
    }
  }
  if (s > 0.0f) {
    if (c.mSpringJitter) s *= 0.9f + 0.1f * VekRandom::GetGlobalFloat();
    mGroundContact = 1.0f;
    const VekVector3& y = GetMatrix().GetYAxis();
    const float down = std::min(0.0f, mVelocity.y);
    // The spring grows with s while the damper fades, and the damper acts only against sinking: at
    // s 0.25 there is a quarter of the spring and three quarters of the damping. A vehicle that is
    // rising gets no damping.
    const float force = c.mSpringForce * s * spring.mForceScale -
                        c.mSpringDamping * (1.0f - s) * spring.mDampingScale * down;
    mVelocity += y * (force * dt);
    mAngularVelocity.x += (c.mSpringPitchTorque * s * spring.mPitchSign -
                           c.mSpringPitchDamping * spring.mPitchDampingScale * (1.0f - s) *
                               mAngularVelocity.x) * dt;
    mAngularVelocity.z += (c.mSpringRollTorque * s * spring.mRollSign -
                           c.mSpringRollDamping * spring.mRollDampingScale * (1.0f - s) *
                               mAngularVelocity.z) * dt;
  }
  // CollisionCallback keeps a maximum, so without this reset a point would stay pressed in after
  // leaving the ground.
  mCompression[i] = 0.0f;
}
