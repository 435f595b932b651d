/*
 * Swings a building's throwing arm through a fire and reload cycle and launches the ordnance at
 * the release angle. EnterFire works out the acceleration from the launch speed and the arm's
 * radius, UpdateFire integrates it and calls Fire as the arm reaches the end, and the reload
 * methods bring the arm back to rest. The angles are handed on: the end of the fire is the start
 * of the reload, whose end is the start of the next fire. The arm matrix lives in the weapon and
 * is filed in the building's pose, so code that turns it goes through OwnArm.
 */
#include "weapon/WeaponCatapult.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "core/VekMath.h"
#include "core/VekQuaternion.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "entity/PropertyValue.h"
#include "entity/MountedTurret.h"
#include "props/EntityBuildingArmed.h"
#include "render/VuvModel.h"
#include "render/VuvPose.h"
#include "weapon/Aimer.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/OrdnanceDesc.h"
#include "weapon/WeaponCannon.h"

namespace {

// SetProperty compares these with the property's hash; a key not listed here goes on to
// WeaponClass.
enum : uint32_t { kPayloadGeometry = 0xa6032172, kArmBoneName = 0x90491ed6, kArmRestAngle = 0x64a37d77 };

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = kPi / 2.0f;
// The fire state lasts this long beyond the swing.
constexpr float kFireHold = 1.0f;

}  // namespace

// ---- definition ---------------------------------------------------------------------------

WeaponCatapultClass::WeaponCatapultClass(uint32_t typeId) : WeaponClass("WeaponCatapultClass", typeId) {}

WeaponCatapultClass::WeaponCatapultClass(WeaponCatapultClass* base, uint32_t typeId)
    : WeaponClass(base, typeId),
      payloadModel(base->payloadModel),
      armBone(base->armBone),
      restAngle(base->restAngle) {}

WeaponClass* WeaponCatapultClass::Derive(uint32_t typeId) {
  return new (std::nothrow) WeaponCatapultClass(this, typeId);
}

Weapon* WeaponCatapultClass::Build(const WeaponDesc& desc) {
  static_assert(sizeof(WeaponCatapult) <= Weapon::kPoolBlockSize, "a catapult fits a weapon block");
  // A full pool gives null instead of a heap block, unlike the cannon's Build, so a caller has to
  // expect no weapon.
  if (Weapon::PoolFull()) return nullptr;
  return new WeaponCatapult(this, desc);
}

void WeaponCatapultClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    // Models are looked up by VekHash but bones by VekTEMPHash; the two are not interchangeable.
    case kPayloadGeometry: payloadModel = VuvModel::Find(VekHash(value).Get()); return;
    case kArmBoneName: armBone = VekTEMPHash(value); return;
    case kArmRestAngle: {
      float degrees = 0.0f;  // an unreadable angle is 0
      entity_detail::SetFloat(value, degrees);
      // A value of -45 in the data becomes -0.785 radians.
      restAngle = kPi * degrees / 180.0f;
      return;
    }
    default: WeaponClass::SetProperty(hash, value); return;
  }
}

// ---- weapon ---------------------------------------------------------------------------------

WeaponCatapult::WeaponCatapult(WeaponCatapultClass* definition, const WeaponDesc& desc)
    : Weapon(definition, desc),
      mCatapultClass(definition),
      mStartAngle(definition->restAngle),
      mEndAngle(definition->restAngle),
      mAngle(definition->restAngle) {
  // The building carries the turret (or the seat) that works the catapult.
  GameObject* object = mOwner != nullptr ? mOwner->GetGameObject() : nullptr;
  if (object != nullptr && object->IsRtti(EntityBuildingArmed::rttiHashEntityBuildingArmed)) {
    mBuilding = static_cast<EntityBuildingArmed*>(object);
    // If the pose has no arm bone yet this does nothing; OwnArm turns the arm to mAngle once it
    // finds the entry.
    SetArmAngle(mStartAngle);
  }
}

WeaponCatapult::~WeaponCatapult() {
  // The pose may still point at mArm, which dies with this weapon, so the old entry goes back. If
  // the pose has since been given another entry, that one is left in place.
  if (mBuilding == nullptr || mReplacedArm == nullptr) return;
  VuvPose& pose = mBuilding->GetPose();
  if (pose.FindJointMatrix(mCatapultClass->armBone) == &mArm) {
    pose.ReplaceJointMatrix(mCatapultClass->armBone, mReplacedArm);
  }
}

void WeaponCatapult::SetupPose(VuvPose& pose) {
  if (const VekMatrix* arm = OwnArm()) pose.ReplaceJointMatrix(mCatapultClass->armBone, arm);
}

VekMatrix* WeaponCatapult::OwnArm() {
  if (mBuilding == nullptr) return nullptr;
  VuvPose& pose = mBuilding->GetPose();
  const VekMatrix* entry = pose.FindJointMatrix(mCatapultClass->armBone);
  if (entry == nullptr) return nullptr;
  if (entry != &mArm) {
    // The building sets its pose up after its turrets' weapons: the arm is taken when first
    // met, at the angle it stands at.
    mArm = *entry;
    mReplacedArm = entry;
    pose.ReplaceJointMatrix(mCatapultClass->armBone, &mArm);
    TurnArm(mArm, mAngle);
  }
  return &mArm;
}

VekMatrix* WeaponCatapult::ArmBone() const {
  if (mBuilding == nullptr) return nullptr;
  return const_cast<VekMatrix*>(mBuilding->GetPose().FindJointMatrix(mCatapultClass->armBone));
}

bool WeaponCatapult::Pivot(VekVector3& pivot, float& radius) const {
  const VekMatrix* bone = ArmBone();
  // ArmBone is null without a building, so past this test mBuilding can be used.
  if (bone == nullptr || mAimer == nullptr) return false;
  pivot = bone->GetTranslation() + mBuilding->GetMatrix().GetTranslation();
  radius = Length(pivot - mAimer->GetFirePos());
  return true;
}

bool WeaponCatapult::CheckFire() {
  if (mTrigger == nullptr) return false;
  // A trigger value of 2 fires an automatic catapult but not a single-shot one.
  return mCurClass->IsSingleShot() ? *mTrigger == 1 : *mTrigger > 0;
}

void WeaponCatapult::EnterFire() {
  // Unless a mounted turret sets another angle, the end equals the start: the swing time comes out
  // as 0 and the state lasts kFireHold with the arm still and no shot.
  mEndAngle = mStartAngle;
  const Entity* seat = mOwner != nullptr ? mOwner->GetEntity() : nullptr;
  if (seat != nullptr && seat->IsRtti(MountedTurret::rttiHashMountedTurret)) {
    mEndAngle = static_cast<const MountedTurret*>(seat)->GetPitch() + kHalfPi;
  }
  mAngularVel = 0.0f;
  mAngle = mStartAngle;
  mStateTimer = 0.0f;
  mStateTimeLimit = kFireHold;
  VekVector3 pivot;
  float r = 0.0f;
  // The radius divides the speed below, so it must be above zero. The early returns leave the arm
  // still only because mAngularAccel is zero, as EnterReload sets it.
  if (!Pivot(pivot, r) || !(r > 0.0f)) return;
  const float speed = mCurClass->ordnance != nullptr ? mCurClass->ordnance->GetVelocity() : 0.0f;
  const float omega = speed / r;
  if (omega == 0.0f) return;
  // From rest with acceleration omega / T the arm covers the swing in T and reaches omega at
  // its end.
  const float t = 2.0f * (mEndAngle - mStartAngle) / omega;
  if (t == 0.0f) return;
  mStateTimeLimit += std::fabs(t);
  // For a swing from -30 to 90 degrees (2.094 rad) at a launch speed of 40 and a radius of 4,
  // omega is 10, t is 0.419 and the acceleration 23.9; half of 23.9 times 0.419 squared gives the
  // 2.094 back.
  mAngularAccel = omega / t;
  mAngularVel = 0.0f;
}

bool WeaponCatapult::UpdateFire(float dt) {
  mAngularVel += mAngularAccel * dt;
  const float previous = mAngle;
  mAngle += mAngularVel * dt;
  if (mAngle > mEndAngle) {
    mAngle = mEndAngle;
    // Only the step that crosses the end fires. Afterwards the clamped angle makes previous equal
    // to the end, so the hold time brings no second shot.
    if (previous < mEndAngle) Fire();
  }
  SetArmAngle(mAngle);
  mStateTimer += dt;
  return Weapon::UpdateFire(dt);
}

bool WeaponCatapult::Fire() {
  // Clearing the flag stops the payload from being drawn and makes CheckReload ask for a reload.
  mLoaded = false;
  mClipFill -= mCurClass->clipPerShot;
  OrdnanceDesc desc;
  if (mAimer != nullptr) {
    desc.position = mAimer->GetFirePos();
    desc.direction = mAimer->GetDir();
  }
  desc.charge = 1.0f;
  GameObject* object = mOwner != nullptr ? mOwner->GetGameObject() : nullptr;
  desc.ownerObject = object;
  desc.character = mOwner != nullptr ? mOwner->GetCharacter() : nullptr;
  desc.team = object != nullptr ? object->GetTeam() : 0;
  desc.ownerClass = object != nullptr ? object->GetGameObjectClass() : nullptr;
  desc.weaponClass = mCurClass;
  desc.target = GetLockTarget();
  desc.targetBody = mLockBody;
  OrdnanceClass* ordnance = mCurClass->ordnance;
  // As the cannon: the host queues the shot for the clients, and a client world builds only
  // its own player's predicted shot (the host's event brings the others).
  bool build = true;
  if (GameHooks::NetworkPlay()) {
    if (GameHooks::ClientWorld()) {
      build = WeaponCannon::sIsLocalTurn != nullptr && WeaponCannon::sIsLocalTurn();
    } else if (ordnance != nullptr && WeaponCannon::sCreateOrdnanceEvent != nullptr &&
               ordnance->GetIndex() < OrdnanceClass::kNetworkIndexLimit &&
               mCurClass->GetIndex() < OrdnanceClass::kNetworkIndexLimit &&
               (desc.ownerClass == nullptr || desc.ownerClass->GetIndex() < OrdnanceClass::kNetworkIndexLimit)) {
      // An index at or above the limit keeps the event from being queued, yet the host still
      // builds the shot for itself.
      WeaponCannon::sCreateOrdnanceEvent(ordnance, desc);
    }
  }
  if (build && ordnance != nullptr) ordnance->Build(desc);
  return true;
}

void WeaponCatapult::EnterReload() {
  mStartAngle = mEndAngle;
  mEndAngle = mCatapultClass->restAngle;
  const float t = mCurClass->reloadTime;
  // Going back 120 degrees in a reload of 2 seconds takes -60 degrees per second. Without a reload
  // time the arm covers a quarter of the way each second.
  mAngularVel = t > 0.0f ? (mEndAngle - mStartAngle) / t : (mEndAngle - mStartAngle) * 0.25f;
  mAngle = mStartAngle;
  mAngularAccel = 0.0f;
  Weapon::EnterReload();
}

bool WeaponCatapult::UpdateReload(float dt) {
  mAngularVel += mAngularAccel * dt;
  mAngle += mAngularVel * dt;
  // The arm comes down to its rest angle, so the clamp is the reverse of the one in UpdateFire and
  // removes the overshoot of the last step.
  if (mAngle < mEndAngle) mAngle = mEndAngle;
  SetArmAngle(mAngle);
  return Weapon::UpdateReload(dt);
}

void WeaponCatapult::ExitReload() {
  mLoaded = true;
  // EnterFire starts its swing at mStartAngle, so this has to be the rest angle again.
  mStartAngle = mEndAngle;
  Weapon::ExitReload();
}

void WeaponCatapult::SetArmAngle(float a) {
  if (VekMatrix* bone = OwnArm()) TurnArm(*bone, a);
}

// Y and Z are rebuilt from the up vector and the bone's X axis on each call, so the angle is
// absolute and repeated calls do not add up; turning about X leaves X itself unchanged.
void WeaponCatapult::TurnArm(VekMatrix& bone, float a) {
  const VekVector3 translation = bone.GetTranslation();
  const VekVector3 x = bone.GetXAxis();
  bone.SetYAxis(CrossProduct(gVectorUnitY, x));
  bone.SetZAxis(gVectorUnitY);
  VekQuaternion q(bone);
  const float angle = std::fabs(a);
  // Below this limit the bone stays untilted, which also keeps a / angle from dividing by zero. At
  // -30 degrees a / angle is -1, so r.x is -0.259 and r.w is 0.966.
  if (angle > 0.0001f) {
    float s = 0.0f, c = 1.0f;
    VekMath::SinCos(&s, &c, angle / 2.0f);
    VekQuaternion r;
    r.x = (a / angle) * s;
    r.y = 0.0f;
    r.z = 0.0f;
    r.w = c;
    q = q * r;
  }
  bone = VekMatrix(q, translation);
}

void WeaponCatapult::Render(const VekMatrix& matrix, VuvColor colour, uint32_t flags, bool) {
  VekVector3 pivot;
  float r = 0.0f;
  if (mCatapultClass->payloadModel != nullptr && mLoaded && Pivot(pivot, r)) {
    // Pivot returned true, so the bone and the building both exist. The payload sits at radius r
    // along the arm's Y axis, the same radius EnterFire uses for the launch speed.
    VekMatrix w = *ArmBone() * mBuilding->GetMatrix();
    w.SetTranslation(w.GetTranslation() + r * VekVector3(w.GetYAxis()));
    mCatapultClass->payloadModel->Render(w, nullptr, colour, flags, nullptr);
  }
  Weapon::Render(matrix, colour, flags, false);
}
