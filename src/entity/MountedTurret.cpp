// The mounted turret's construction, weapon channels, tasks, death, camera operations and pose
// output; its turn is in MountedTurretUpdate.cpp.
#include "entity/MountedTurret.h"

#include "ai/AIUtil.h"
#include "ai/VehicleManager.h"
#include "core/VekError.h"
#include "entity/EntitySoldier.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/MountedTurretClass.h"
#include "entity/PositionRules.h"
#include "render/SKRenderer.h"
#include "render/VuvPose.h"
#include "render/VuvSkeleton.h"
#include "view/FirstPerson.h"
#include "weapon/Aimer.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"
#include "weapon/WeaponDesc.h"

using entity_detail::kNoFirstPersonModel;
using entity_detail::kViewObjectControllable;

namespace {

// Places every bone below skeleton bone i (its children and their siblings) at the point.
void HideChildren(const VuvSkeleton& skeleton, int i, VuvPose& pose, const VekVector3& at) {
  const int count = static_cast<int>(skeleton.GetBoneCount());
  // A negative or out-of-range index ends the sibling chain.
  for (int child = skeleton.GetChildBone(i); child >= 0 && child < count;
       child = skeleton.GetSiblingBone(child)) {
    if (const VekMatrix* m = pose.FindJointMatrix(skeleton.GetBone(child).nameHash)) {
      const_cast<VekMatrix*>(m)->SetTranslation(at);
    }
    // Recurses even when the child has no matrix in the pose, so that deeper bones which have one
    // are still moved.
    HideChildren(skeleton, child, pose, at);
  }
}

}  // namespace

MemoryPool MountedTurret::sMemoryPool("MountedTurret");

void* MountedTurret::operator new(size_t size) {
  const auto blockSize = static_cast<uint32_t>(sizeof(MountedTurret));
  return entity_detail::PositionBlock(sMemoryPool, blockSize, size);
}

// A separate task object lets one turret run a second update at its own priority.
bool MountedTurret::PostCollision::Update(float dt) { return mTurret->PostCollisionUpdate(dt); }

// The body dereferences owner and definition, so both must be given.
MountedTurret::MountedTurret(GameObject* owner, MountedTurretClass* definition, VuvPose* pose)
    : EntityEx(definition),
      Controllable(definition ? &definition->controllable : nullptr, -1),
      mOwner(owner),
      mClass(definition),
      mPose(pose),
      mPostCollision(this) {
  const MountedTurretClass& c = *definition;
  // The start angle is moved to the middle of the range when zero lies outside it: limits 0.2 and
  // 1.0 give 0.6, while limits -1 and 1 leave the yaw alone.
  if (c.yawLimits[0] > 0.0f || c.yawLimits[1] < 0.0f) {
    mYaw = 0.5f * (c.yawLimits[0] + c.yawLimits[1]);
  }
  if (c.pitchLimits[0] > 0.0f || c.pitchLimits[1] < 0.0f) {
    mPitch = 0.5f * (c.pitchLimits[0] + c.pitchLimits[1]);
  }
  // The owner's matrix stands in until the first turn; the forward axis and eye point are derived
  // from it, so it is set first.
  mMatrix = owner->GetMatrix();
  mBoneMatrix = mMatrix;
  mForward = mMatrix.GetZAxis();
  mEyePoint = c.camera.CalcEyePoint(mMatrix);

  for (int i = 0; i < c.numWeapons; ++i) {
    WeaponClass* weaponClass = c.weaponClasses[i];
    if (weaponClass == nullptr) continue;
    // Aimers ride on the turret when it has a bone of its own, else on the owner.
    const VekMatrix* mount = c.nodeHash != 0 ? &mMatrix : &owner->GetMatrix();
    mAimers[i] = new Aimer(&mClass->aimerClasses[i], this, mount, mPose);
    const int channel = c.weaponChannels[i];
    WeaponDesc desc;
    desc.owner = this;
    desc.aimer = mAimers[i];
    // The weapon watches the button's counter through a pointer. A channel outside the button
    // range leaves it without a trigger, and all weapons share the one reload button.
    desc.trigger = channel >= 0 && channel < kButtonCount ? &GetButton(channel).counter : nullptr;
    desc.reload = &GetButton(entity_detail::kReloadButton).counter;
    desc.ammunition = c.weaponAmmo[i];
    mWeapons[i] = weaponClass->Build(desc);
    if (mWeapons[i] != nullptr) mWeapons[i]->Select();
  }
  // The first built weapon of a channel, in definition order, becomes its current one: weapon
  // channels 0, 1, 0 give weapon 0 to channel 0 and weapon 1 to channel 1. The loop relies on the
  // entries starting out negative.
  for (int channel = 0; channel < kChannelCount; ++channel) {
    for (int i = 0; i < c.numWeapons && mChannelWeapon[channel] < 0; ++i) {
      if (mWeapons[i] != nullptr && c.weaponChannels[i] == channel) mChannelWeapon[channel] = i;
    }
  }
  // The bone is added here when the pose has no entry for it, because Render writes to existing
  // entries and adds none.
  if (!c.noTurretBone && mPose != nullptr && c.nodeHash != 0 &&
      mPose->FindJointMatrix(c.nodeHash) == nullptr) {
    WriteBone(*mPose);
  }
  if (c.registerAsVehicle) VehicleManager::Add(owner);
}

MountedTurret::~MountedTurret() {
  if (mClass->registerAsVehicle) VehicleManager::Remove(mOwner);
  for (int i = 0; i < kMaxWeapons; ++i) {
    // Each weapon was given a pointer to its aimer at construction, so the weapon goes first.
    delete mWeapons[i];
    delete mAimers[i];  // the first aimer of a ring takes its siblings
  }
  mPitchSound.voice.Stop();
  mYawSound.voice.Stop();
}

// Two passes, so that every weapon is initialised before the first one is selected.
void MountedTurret::Init() {
  for (Weapon* weapon : mWeapons) {
    if (weapon != nullptr) weapon->Init();
  }
  for (Weapon* weapon : mWeapons) {
    if (weapon != nullptr) weapon->Select();
  }
}

void MountedTurret::ActivatePhysics() {
  // Each step of depth lowers the priority by one, which sets turrets of different depth apart in
  // the turn's order.
  ActivateThread(kPriority - mClass->depth, kThreadTurnMain);
  mPostCollision.ActivateThread(kPostCollisionPriority, kThreadTurnMain);
  for (Aimer* aimer : mAimers) {
    if (aimer != nullptr) aimer->ActivatePhysics();
  }
}

// Undoes ActivatePhysics in reverse order.
void MountedTurret::DeactivatePhysics() {
  for (Aimer* aimer : mAimers) {
    if (aimer != nullptr) aimer->DeactivatePhysics();
  }
  mPostCollision.DeactivateThread();
  DeactivateThread();
}

void MountedTurret::Kill() {
  const int view = LocalFirstPersonView();
  // A negative view means there is no local first-person view; the check also keeps it from
  // becoming a huge index in the unsigned casts.
  if (view >= 0) {
    FirstPerson::Activate(static_cast<unsigned int>(view), false);
    FirstPerson::Update(static_cast<unsigned int>(view), kViewObjectControllable,
                        kNoFirstPersonModel, nullptr, nullptr);
  }
  mPitchSound.voice.Stop();
  mYawSound.voice.Stop();
  Controllable::Kill();
}

bool MountedTurret::UpdateIndirect(float dt) {
  if (Controllable::UpdateIndirect(dt)) {
    // A copy, so that ProcessFire can change the aim without altering the stored heading.
    Heading aim = heading;
    ProcessFire(dt, &aim);
    // The current axis values go in through pointers and are written back after
    // CalculateHeadingControls has had them.
    float yaw = GetAxis(entity_detail::kYawAxis);
    float pitch = GetAxis(entity_detail::kPitchAxis);
    AIUtil::CalculateHeadingControls(this, dt, destination, aim, mClass->turnRate, &yaw,
                                     mClass->pitchRate, &pitch, false);
    SetAxis(entity_detail::kYawAxis, yaw);
    SetAxis(entity_detail::kPitchAxis, pitch);
  }
  return true;
}

bool MountedTurret::PostCollisionUpdate(float) {
  Entity* pilot = GetPilot() ? GetPilot()->GetEntity() : nullptr;
  // The type check is what makes the cast below valid; other pilots are left as they are.
  if (pilot != nullptr && pilot->IsRtti(EntitySoldier::rttiHashEntitySoldier)) {
    auto* soldier = static_cast<EntitySoldier*>(pilot);
    soldier->SetRenderPos(soldier->GetMatrix().GetTranslation());
  }
  return true;
}

const ControllableClass* MountedTurret::GetControllableClass() const {
  return &mClass->controllable;
}

ControllableClass* MountedTurret::GetControllableClass() { return &mClass->controllable; }

bool MountedTurret::GetPilotPlace(VekMatrix& place) const {
  // Without an owner, place is left unchanged.
  if (mOwner == nullptr) return false;
  place = mClass->controllable.PilotPlace(mPose, mOwner->GetMatrix());
  return true;
}

float MountedTurret::GetAimTurnRate() const { return mClass->pitchRate; }

int MountedTurret::GetWeaponCount() const { return mClass->numWeapons; }

int MountedTurret::GetWeaponIndex(int channel) const {
  return channel >= 0 && channel < kChannelCount ? mChannelWeapon[channel] : -1;
}

// An index of -1 gives null, so callers can pass a channel's entry straight in and test just the
// pointer.
Weapon* MountedTurret::GetWeaponPtr(int index) const {
  return index >= 0 && index < mClass->numWeapons ? mWeapons[index] : nullptr;
}

Aimer* MountedTurret::GetAimer(int index) const {
  return index >= 0 && index < mClass->numWeapons ? mAimers[index] : nullptr;
}

// Index -1 clears the channel. An index with no weapon behind it is refused and the channel keeps
// its current one.
void MountedTurret::SetWeaponIndex(int index, int channel) {
  if (channel < 0 || channel >= kChannelCount) return;
  if (index != -1 && GetWeaponPtr(index) == nullptr) return;
  mChannelWeapon[channel] = index;
}

int MountedTurret::GetPilotDeathType() { return mClass->controllable.pilotDeath; }

void MountedTurret::GetPitchYawLimits(float& pitchMin, float& pitchMax, float& yawMin,
                                      float& yawMax) const {
  pitchMin = mClass->pitchLimits[0];
  pitchMax = mClass->pitchLimits[1];
  yawMin = mClass->yawLimits[0];
  yawMax = mClass->yawLimits[1];
}

void MountedTurret::SetupController() { entity_detail::SetupPositionController(*this, *this); }

int MountedTurret::GetFirstPersonMode() const { return mClass->controllable.integer1; }

bool MountedTurret::OwnerAlive() const { return mOwner != nullptr && mOwner->IsAlive(); }

int MountedTurret::LocalFirstPersonView() const {
  return entity_detail::LocalFirstPersonView(*this, *this);
}

// The turret is hidden in the viewport of the player who is zoomed through a first-person weapon;
// the other viewports go on to the usual rule.
bool MountedTurret::RenderTrackable(unsigned int player) const {
  const Weapon* weapon = GetWeaponPtr(mChannelWeapon[0]);
  if (zoomed && weapon != nullptr && weapon->ZoomFirstPerson() &&
      GameHooks::JoystickIndex(static_cast<int>(player)) ==
          static_cast<int>(SKRenderer::GetCurrentViewport())) {
    return false;
  }
  return Trackable::RenderTrackable(player);
}

const CameraTrackSetting* MountedTurret::GetCameraTrackSettings() const { return &mClass->camera; }

void MountedTurret::SetupCameraZoomFactor(float& zoom) const {
  const Weapon* weapon = GetWeaponPtr(mChannelWeapon[0]);
  // The weapon on channel 0 decides the zoom; without one, or when not zoomed, the factor is 1.
  zoom = zoomed && weapon != nullptr ? weapon->GetZoom() : 1.0f;
}

void MountedTurret::SetupCameraFOV(float& fov) const {
  const ControllableClass& c = mClass->controllable;
  // The condition groups as (zoomed || IsFirstPersonView()), so zooming from third person also
  // takes the first-person field of view.
  fov = zoomed || IsFirstPersonView() ? c.firstPersonFOV : c.thirdPersonFOV;
}

void MountedTurret::SetupCameraTrackMatrix(VekMatrix& out, float dt) const {
  // Once the owner is dead the outside camera is used, even if the turret is still zoomed.
  if (OwnerAlive() && (zoomed || IsFirstPersonView())) {
    out = Aimer::DirectionMatrix(-mForward, mMatrix.GetYAxis(), mEyePoint);
    const int view = LocalFirstPersonView();
    // Skipped while zoomed, which leaves the camera exactly at the eye point.
    if (view >= 0 && !zoomed) FirstPerson::UpdateCamera(static_cast<unsigned int>(view), out);
    return;
  }
  // The base may be the owner's matrix, but the direction passed below is the turret's z axis in
  // both cases.
  const VekMatrix& base = mClass->cameraOnOwner ? mOwner->GetMatrix() : mMatrix;
  mClass->camera.SetupCameraTrackMatrix(out, dt, base, mMatrix.GetZAxis(), 1.0f, 1.0f, mOwner);
}

void MountedTurret::SetupInterpolatedCameraTrackMatrix(VekMatrix& camera) const {
  const int view = LocalFirstPersonView();
  // In all other cases the camera matrix is left as it came in.
  if (OwnerAlive() && !zoomed && view >= 0) {
    FirstPerson::UpdateAimer(static_cast<unsigned int>(view), camera);
  }
}

void MountedTurret::Pivot(VekVector3& position, VekVector3& up) const {
  // The definition's pivot is relative to the parent bone; if that bone is not found, the values
  // are returned untransformed.
  position = mClass->pivotOffset;
  up = mClass->pivotUp;
  const VekMatrix* parent = mPose != nullptr && mClass->parentHash != 0
                                ? mPose->FindJointMatrix(mClass->parentHash)
                                : nullptr;
  if (parent != nullptr) {
    position = parent->ApplyTransform(position);
    // The up vector is a direction, so it takes the rotation without the translation.
    up = parent->ApplyRotation(up);
  }
}

void MountedTurret::WriteBone(VuvPose& pose) const {
  const uint32_t bone = mClass->nodeHash;
  if (const VekMatrix* entry = pose.FindJointMatrix(bone)) {
    // The table can hold the address of mBoneMatrix itself, in which case the entry is already
    // current and needs no copy.
    if (entry != &mBoneMatrix) *const_cast<VekMatrix*>(entry) = mBoneMatrix;
    return;
  }
  // A full bone table keeps what it has: the turret then writes no bone.
  if (!pose.SetJointMatrix(bone, &mBoneMatrix)) {
    VEK_WARN("turret: the pose's bone table is full; bone 0x%08x not added", bone);
  }
}

void MountedTurret::Render(const VekMatrix&, const VekMatrix& worldToModel, VuvPose& pose, unsigned int) {
  const uint32_t bone = mClass->nodeHash;
  // Two paths: a hidden turret has its bones moved away and returns early, while a visible one
  // writes its bone, poses its aimers and moves its sounds.
  if (!RenderTrackable(static_cast<unsigned int>(GetPlayerIndex()))) {
    const VekMatrix* entry = bone != 0 ? pose.FindJointMatrix(bone) : nullptr;
    if (entry == nullptr) return;
    const VekVector3 hidden{0.0f, 0.0f, kHiddenDepth};
    const_cast<VekMatrix*>(entry)->SetTranslation(hidden);
    if (const VuvSkeleton* skeleton = pose.GetSkeleton()) {
      // The children have matrices of their own in the pose, so moving the turret bone alone would
      // leave them in view. The bone's index is needed to walk them and is searched by name hash.
      for (uint32_t i = 0; i < skeleton->GetBoneCount(); ++i) {
        if (skeleton->GetBone(i).nameHash == bone) {
          HideChildren(*skeleton, static_cast<int>(i), pose, hidden);
          break;
        }
      }
    }
    return;
  }
  const VekMatrix* entry = bone != 0 ? pose.FindJointMatrix(bone) : nullptr;
  if (!mClass->noTurretBone && entry != nullptr && entry != &mBoneMatrix) {
    *const_cast<VekMatrix*>(entry) = mBoneMatrix;
  }
  for (int i = 0; i < mClass->numWeapons; ++i) {
    if (mAimers[i] != nullptr) mAimers[i]->SetupPose(worldToModel, pose, true);
  }
  if (entry != nullptr) {
    // The entry is relative to the owner, so the owner's matrix takes it to the world position the
    // voices need. A turret without a bone entry does not get here, and its sounds are not moved.
    mSoundPos = mOwner->GetMatrix().ApplyTransform(VekVector3(entry->GetTranslation()));
    mPitchSound.voice.Update(mSoundPos, mOwner->GetVelocity());
    mYawSound.voice.Update(mSoundPos, mOwner->GetVelocity());
  }
}
