#include "entity/EntitySoldier.h"

#include <algorithm>
#include <cmath>

#include "ai/AIUtil.h"
#include "ai/SquadCommands.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionResult.h"
#include "collision/Restrictor.h"
#include "core/MemoryPool.h"
#include "core/PerformanceTimer.h"
#include "core/VekQuaternion.h"
#include "core/VekRandom.h"
#include "core/VekValues.h"
#include "effects/MotionBlurEffect.h"
#include "effects/WaterEffect.h"
#include "entity/ControllableClass.h"
#include "entity/EntityClass.h"
#include "entity/EntityDesc.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameModel.h"
#include "entity/AnimationClock.h"
#include "entity/GameHooks.h"
#include "entity/GameObjectInterpolator.h"
#include "view/CameraManager.h"
#include "view/CameraTrackSetting.h"
#include "view/ChaseCamera.h"
#include "view/FirstPerson.h"
#include "entity/GameObjectClass.h"
#include "entity/SoldierAnimator.h"
#include "entity/SoldierAnimatorClass.h"
#include "render/VuvPose.h"
#include "rules/Character.h"
#include "rules/PlayerStats.h"
#include "rules/TriggerRegionManager.h"
#include "sound/FoleyFX.h"
#include "sound/FoleyFXCollider.h"
#include "sound/GameSoundEngine.h"
#include "weapon/Aimer.h"
#include "weapon/ExplosionClass.h"
#include "weapon/OrdnanceGrapplingHook.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"
#include "world/VuvWater.h"

namespace {

constexpr VekVector3 kUp{0.0f, 1.0f, 0.0f};
constexpr float kTinyLengthSquared = 1e-12f;
constexpr float kFoliageInterval = 0.2f;  // seconds between foliage tests
PerformanceTimer gFoliageTimer("FoliageCollision");
PerformanceTimer gSoldierTimer("EntitySoldier", 0, -1.0f, VuvColor::BLACK);

// The posture tables of movement (stand, crouch, prone).
constexpr float kCollisionRadius[3] = {0.72f, 0.45f, 0.8f};
constexpr float kCollisionHeight[3] = {1.9f, 1.6f, 0.55f};
constexpr float kCollisionOffset[3] = {0.9f, 0.65f, 0.25f};

// A lengthened push out longer than this (metres) crushes the soldier when the vehicle or
// flagged model presses into him faster than the speed (metres per second along the contact
// normal); a parked one pushes him out by this much at most; anything else undoes his move.
constexpr float kCrushPush = 2.0f;
constexpr float kCrushSpeed = 1.0f;

// Bounding-sphere radius per posture.
float SphereRadiusOf(int posture) {
  const float r = kCollisionRadius[posture];
  if (posture == 2) return std::sqrt((0.3333f * r) * (0.3333f * r) + 2.56f);
  const float h = kCollisionHeight[posture] + 0.2f;
  return std::sqrt(2.0f * r * r + 0.25f * h * h);
}
// Worked out once: every move of a soldier asks for it.
const float kSphereRadius[3] = {SphereRadiusOf(0), SphereRadiusOf(1), SphereRadiusOf(2)};
float SphereRadius(int posture) { return kSphereRadius[posture]; }

// An upright matrix keeping the heading of m: X = normalize(cross(up, Z)), Y = up,
// Z = cross(X, up). When Z is vertical the cross product vanishes: the axes of m are kept.
bool MakeUpright(const VekMatrix& m, VekMatrix& out) {
  const VekVector3 x = CrossProduct(kUp, m.GetZAxis());
  if (!(SquaredLength(x) > kTinyLengthSquared)) return false;
  const VekVector3 nx = Normalize(x);
  out = VekMatrix(nx, kUp, CrossProduct(nx, kUp), m.GetTranslation());
  return true;
}

bool Finite(const VekVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Moves value toward 0 by step without crossing it.
float TowardZero(float value, float step) {
  if (value > 0.0f) return std::max(value - step, 0.0f);
  return std::min(value + step, 0.0f);
}

// Length of an action clip of the soldier animation (0 without the table).
float ClipTime(int action) {
  const SoldierAnimatorClass* anim = SoldierAnimatorClass::Get();
  return anim ? anim->GetAnimationTime(action) : 0.0f;
}
constexpr int kClipStandGetUpFront = 16;
constexpr int kClipDiveForward = 20;
constexpr int kClipStandGetDownProne = 22;
constexpr int kClipProneGetUpStand = 23;
constexpr int kClipCrouchGetDownProne = 24;

bool Pressed(const Controllable::Button& b) { return b.counter == 1; }
bool TapReleased(const Controllable::Button& b) { return b.counter == -1 && b.tap == 1; }
bool DoubleTapped(const Controllable::Button& b) { return b.counter == 1 && b.tap == 2; }

// A human's four squad buttons (squad up, down, right, left: the status display's arrow of each
// order points the button's way): dismiss the bots following or holding for him, have them
// hold, call them to follow him, stand them down. At most one order a turn, the first button
// that went down this turn.
void ShoutSquadOrder(EntitySoldier& soldier) {
  constexpr int kFirstButton = 8;
  constexpr SquadCommands::SquadCommandType kOrders[4] = {
      SquadCommands::kDismissed, SquadCommands::kHold, SquadCommands::kFollow,
      SquadCommands::kStandDown};
  for (int i = 0; i < 4; ++i) {
    if (soldier.GetButton(kFirstButton + i).counter != 1) continue;
    const SquadCommands::SquadCommandType type = kOrders[i];
    SquadCommands::SquadCommandOrder order(
        type, soldier.GetCharacter(),
        type == SquadCommands::kFollow ? VekHandle<GameObject>(&soldier) : VekHandle<GameObject>());
    SquadCommands::ShoutOrder(order);
    return;
  }
}

}  // namespace

EntitySoldier::EntitySoldier(EntitySoldierClass* soldierClass, const EntityDesc& desc)
    : EntityGeometry(soldierClass, desc, kCollisionSoft, &soldierClass->GetLodData()),
      Controllable(soldierClass->GetControllableClass(), desc.playerIndex),
      PlayableEntitySounds(soldierClass->GetPlayableSounds()),
      mClass(soldierClass),
      mJetEngine(&soldierClass->mJetEngineClass),
      mPostCollision(this) {
  // A hook this soldier fires registers with him and keeps him in his posture while it pulls.
  OrdnanceGrapplingHook::sSoldier = {
      [](GameObject* soldier, OrdnanceGrapplingHook* hook) {
        static_cast<EntitySoldier*>(soldier)->SetGrapplingHook(hook);
      },
      [](GameObject* soldier, float seconds) {
        static_cast<EntitySoldier*>(soldier)->mRecoverTime = seconds;
      },
      [](GameObject* soldier, const VekVector3& position) {
        static_cast<EntitySoldier*>(soldier)->SetPosition(position);
      }};
  VekMatrix upright;
  if (!MakeUpright(desc.matrix, upright)) upright = desc.matrix;
  SetCollisionModel(&mClass->GetPoseCollision(0));
  GetControllables().Add(&mPositionLink, this);
  SetMatrix(upright);
  SetRenderRadius(GetGridEntry().GetCollisionRadius() + 1.0f);
  if (!IsSceneActive()) Activate();
  mJetFuel = mClass->mJetFuelRechargeRate > 0.0f ? 0.5f : 0.0f;
  mDrownTime = mClass->mBreathTime;
  BuildWeapons();
  ClearControllable();
  mPrevMatrix = GetMatrix();
  // Until the first turn aims, the eye is the standing camera's and looks straight ahead.
  mEyePoint = mClass->GetCameraTrackSetting(kPostureStand, zoomed ? 1 : 0).CalcEyePoint(GetMatrix());
  mEyeDirection = GetMatrix().GetZAxis();
  GameHooks::MapAddTarget(this, true);
  GameHooks::NetCreated(this);
}

namespace {

// The strength of the motion blur while a continuous zoom steers.
constexpr float kZoomSteeringBlur = 0.6f;

// The local view of a soldier's player (-1 for a bot or a remote player).
int LocalView(const EntitySoldier& soldier) { return soldier.GetJoystickIndex(); }

// The local view of a player who sees the soldier in first person, or -1.
int FirstPersonView(const EntitySoldier& soldier) {
  return soldier.IsFirstPersonView() ? LocalView(soldier) : -1;
}

}  // namespace

EntitySoldier::~EntitySoldier() {
  GameHooks::MapRemoveTarget(this);
  GameHooks::NetDestroyed(this);
  // A player who saw the world through this soldier's eyes leaves first person.
  if (!GameHooks::ClientWorld() && GetCharacter() != nullptr) {
    if (const int view = FirstPersonView(*this); view >= 0) {
      FirstPerson::Activate(static_cast<unsigned int>(view), false);
      FirstPerson::Update(static_cast<unsigned int>(view), FirstPerson::kSoldier,
                          FirstPerson::kNoModel, nullptr, nullptr);
    }
  }
  DestroyWeapons();
  // A handle let go keeps its voice sounding: the idle and breathing loops would play on
  // where the soldier was for ever.
  for (GameSoundControllable* handle :
       {&mLowHealthSoundHandle, &mActionSoundHandle, &mIdleSoundHandle}) {
    handle->Stop(true);
  }
  mPostCollision.DeactivateThread();
  DeactivateThread();
  if (mPositionLink.IsLinked()) GetControllables().Remove(&mPositionLink);
  RemoveFromCollisionManager();
}

void EntitySoldier::operator delete(void* block) { EntitySoldierClass::GetPool().Free(block); }

int EntitySoldier::GetJoystickIndex() const {
  const int player = GetPlayerIndex();
  if (player < 0 || (GameHooks::NetworkPlay() && !GameHooks::ClientWorld())) return -1;
  return GameHooks::JoystickIndex(player);
}

float EntitySoldier::GetMaxSpeed() const { return mClass->mMaxSpeed; }
float EntitySoldier::GetMaxStrafe() const { return mClass->mMaxStrafe; }
float EntitySoldier::GetAimTurnRate() const { return mClass->mAimTurnSpeed; }
const ControllableClass* EntitySoldier::GetControllableClass() const {
  return mClass->GetControllableClass();
}
ControllableClass* EntitySoldier::GetControllableClass() {
  return mClass->GetControllableClass();
}

void EntitySoldier::GetPitchYawLimits(float& pitchMin, float& pitchMax, float& yawMin,
                                      float& yawMax) const {
  pitchMin = mClass->mPitchLimits[0];
  pitchMax = mClass->mPitchLimits[1];
  yawMin = -0.5497787f;
  yawMax = 0.5497787f;
}

float EntitySoldier::GetSoundRadius() const {
  // A shot carries half its weapon's hearing distance; footsteps carry with the speed.
  Weapon* weapon = GetWeaponInUse();
  const float gunfire = weapon != nullptr ? weapon->GetSoundRadius() * 0.5f : 0.0f;
  return std::max(gunfire, std::clamp(mClass->mNoiseFactor * Length(mVelocity), 0.0f, 50.0f));
}

void EntitySoldier::ApplyWeaponKick(float strength, float impulse) {
  if (!std::isfinite(strength) || !std::isfinite(impulse)) return;
  mKickVelocity += 10.0f * strength;
  mKickImpulse += impulse;
}

float EntitySoldier::CalcAimSpreadVal() const {
  switch (mState) {
    case SoldierState::Stand: return 0.0f;
    case SoldierState::Prone: return 0.5f;
    default: return 0.25f;
  }
}

VekVector3 EntitySoldier::GetTargetPoint(const VekVector3&, const VekVector3&, int) const {
  return GetMatrix().ApplyTransform(EntitySoldierClass::sTargetOffset[mPosture]);
}

VekVector3 EntitySoldier::GetEyePoint() const {
  return GetMatrix().ApplyTransform(EntitySoldierClass::sEyePointOffset[mPosture]);
}

void EntitySoldier::ActivatePhysics() {
  ActivateThread(kUpdatePriority, kThreadTurnMain);
  mPostCollision.ActivateThread(kPostCollisionPriority, kThreadTurnMain);
  SelectChannelWeapons(true);
}

void EntitySoldier::DeactivatePhysics() {
  SelectChannelWeapons(false);
  DeactivateThread();
  mPostCollision.DeactivateThread();
}

// --- States -------------------------------------------------------------------------------

bool EntitySoldier::SetState(SoldierState::SoldierState state) {
  // Thrown through the air a player sees himself from behind; the turn update gives him his
  // first-person view back once he is in control again.
  if (GetPlayerIndex() >= 0 && state != mState &&
      (state == SoldierState::Thrown || state == SoldierState::Tumble) && IsFirstPersonView()) {
    if (const int view = LocalView(*this); view >= 0) FirstPerson::Activate(static_cast<unsigned int>(view), false);
    mRestoreFirstPerson = true;
  }
  if (state == mState || mState == SoldierState::Dead) return false;
  if (mState != SoldierState::Stand) mLowHealthSoundHandle.Stop();
  if (mState != SoldierState::Piloting) mPilotAnimation = 0;
  mPrevState = mState;
  mState = state;
  mStateTime = 0.0f;
  return true;
}

void EntitySoldier::PlayActionFoley(int groundSound, unsigned weaponSound) {
  PlayGroundFoley(groundSound);
  if (Weapon* weapon = GetWeaponInUse()) weapon->PlayFoleyFX(weaponSound);
}

void EntitySoldier::Crouch() {
  if (SetState(SoldierState::Crouch)) PlayActionFoley(FoleyFXSoldier::kCrouch, kWeaponFoleyCrouch);
}

void EntitySoldier::Prone() {
  if (mState == SoldierState::Prone) return;
  PlayActionFoley(FoleyFXSoldier::kProne, kWeaponFoleyProne);
  const int view = LocalView(*this);
  if (mState == SoldierState::Crouch) {
    mRecoverTime = ClipTime(kClipCrouchGetDownProne);
    if (view >= 0) FirstPerson::CrouchToProne(static_cast<unsigned int>(view));
  }
  if (mState == SoldierState::Stand) {
    mRecoverTime = ClipTime(kClipStandGetDownProne);
    if (view >= 0) FirstPerson::StandToProne(static_cast<unsigned int>(view));
  }
  // Lie along the ground; on a vertical facing the axes stay.
  const VekMatrix& m = GetMatrix();
  VekVector3 x = CrossProduct(mGroundNormal, m.GetZAxis());
  x.y = 0.0f;
  if (SquaredLength(x) > kTinyLengthSquared) {
    x = Normalize(x);
    const VekVector3 z = CrossProduct(x, mGroundNormal);
    if (SquaredLength(z) > kTinyLengthSquared) {
      SetMatrix(VekMatrix(x, mGroundNormal, Normalize(z), m.GetTranslation()));
    }
  }
  SetState(SoldierState::Prone);
}

void EntitySoldier::Stand(bool) {
  const int view = LocalView(*this);
  const auto camera = [view](void (*path)(unsigned int)) {
    if (view >= 0) path(static_cast<unsigned int>(view));
  };
  switch (mState) {
    case SoldierState::Jump:
    case SoldierState::Fall:
    case SoldierState::Jet:
      // A landing: after a jump a window in which jump and crouch are ignored, after a long
      // flight a short lock of the controls.
      if (mState == SoldierState::Jump) mRecoverTime = 10.6f;
      if (mStateTime > 2.0f) mRecoverTime = 0.5f;
      PlayActionFoley(FoleyFXSoldier::kLand, kWeaponFoleyLand);
      mFoleyFlags |= kFoleyLanded;
      camera(FirstPerson::Land);
      break;
    case SoldierState::Crouch:
      PlayActionFoley(FoleyFXSoldier::kStand, kWeaponFoleyStand);
      camera(FirstPerson::CrouchToStand);
      break;
    case SoldierState::Prone:
      PlayActionFoley(FoleyFXSoldier::kStand, kWeaponFoleyStand);
      mRecoverTime = ClipTime(kClipProneGetUpStand);
      camera(FirstPerson::ProneToStand);
      break;
    case SoldierState::ThrownLand: mRecoverTime = ClipTime(kClipStandGetUpFront); break;
    default: break;
  }
  const VekMatrix& m = GetMatrix();
  if (mState == SoldierState::Prone) {
    VekMatrix upright;
    if (MakeUpright(m, upright)) SetMatrix(upright);
  } else if (m.GetYAxis().y < 1.0f) {
    VekVector3 z = m.GetZAxis();
    z.y = 0.0f;
    if (SquaredLength(z) > kTinyLengthSquared) {
      z = Normalize(z);
      const VekVector3 x = Normalize(CrossProduct(kUp, z));
      SetMatrix(VekMatrix(x, CrossProduct(z, x), z, m.GetTranslation()));
    }
  }
  SetState(SoldierState::Stand);
}

void EntitySoldier::Jump() {
  if (!SetState(SoldierState::Jump)) return;
  mVelocity.y = mClass->mJumpHeight;
  mVelocity += GetMatrix().GetZAxis() * (mClass->mJumpHeight * 0.25f * GetAxis(kAxisForward));
  PlayActionSound(FoleyFXSoldier::kJump);
  if (Weapon* weapon = GetWeaponInUse()) weapon->PlayFoleyFX(kWeaponFoleyJump);
  mFoleyFlags |= kFoleyJumped;
}

void EntitySoldier::Roll(SoldierState::SoldierState side) {
  if (SetState(side)) {
    PlayActionSound(FoleyFXSoldier::kRoll);
    if (Weapon* weapon = GetWeaponInUse()) weapon->PlayFoleyFX(kWeaponFoleyRoll);
    mFoleyFlags |= kFoleyRolled;
  }
  if (const int view = FirstPersonView(*this); view >= 0) {
    if (side == SoldierState::RollRight) {
      FirstPerson::RollRight(static_cast<unsigned int>(view));
    } else {
      FirstPerson::RollLeft(static_cast<unsigned int>(view));
    }
  }
}

void EntitySoldier::RollRight() { Roll(SoldierState::RollRight); }

void EntitySoldier::RollLeft() { Roll(SoldierState::RollLeft); }

bool EntitySoldier::JetJump() {
  if (mJetFuel < mClass->mJetFuelMinimum) return false;
  mJetFuel = std::max(mJetFuel - mClass->mJetFuelInitialCost, 0.0f);
  const VekMatrix& m = GetMatrix();
  VekVector3 direction =
      Normalize(m.GetZAxis() * std::max(GetAxis(kAxisForward), -0.1f) +
                m.GetXAxis() * (-0.1f * GetAxis(kAxisStrafe)) + VekVector3{0.0f, 1.1f, 0.0f});
  // A bot jets where its AI asks.
  const VekVector3& wanted = aiRequests.jetJumpVector;
  if (GetPlayerIndex() < 0 && SquaredLength(wanted) > kTinyLengthSquared) direction = Normalize(wanted);
  mVelocity += direction * mClass->mJetJumpSpeed;
  SetState(SoldierState::Jet);
  if (!mJetEngine.IsOn()) {
    const float max = GetMaxHealth();
    mJetEngine.TurnOn(&mClass->mJetEngineClass, GetPosition(), mVelocity,
                      max != 0.0f ? GetCurHealth() / max : 0.0f);
  }
  return true;
}

void EntitySoldier::SetGrapplingHook(OrdnanceGrapplingHook* hook) {
  if (hook != mGrapplingHook) CameraManager::Instance().EaseInViewOf(this);
  mGrapplingHook = hook;
}

bool EntitySoldier::HasHeadroom() const {
  CollisionObject* hit = nullptr;
  const VekVector3 from = GetPosition() + VekVector3{0.0f, 0.55f, 0.0f};
  const GameObject* self = this;
  const float f = CollisionManager::RayHit(from, kUp, 1.35f, hit, nullptr, &self, 1, 0, false);
  return f > 0.9999f;
}

void EntitySoldier::ClearHeldFire() {
  for (int i = 0; i < kChannelCount; ++i) {
    Button& b = GetButton(i);
    if (b.counter > 0) b = Button{};
  }
}

// --- Damage and death ---------------------------------------------------------------------

bool EntitySoldier::ApplyDamage(const DamageDesc& desc, const VekVector3& direction,
                                const VekVector3& point, int body, uint32_t flags) {
  if (!IsAlive()) return false;
  if (mAnimator && mAnimator->IsOwnedBy(&mAnimView, 0)) mAnimator->SetDamageDir(direction);
  // A head shot credits the shooter of this hit (not whoever hit the soldier before).
  if (body == kHeadBody && !GameHooks::ClientWorld()) PlayerStats::AddHeadShot(desc.owner.character);
  GameHooks::DamageArrow(GetPlayerIndex(), GetMatrix(), direction);
  if (Damageable::ApplyDamage(desc, direction, point, body, flags)) return true;
  DirectionKill(direction);
  return GameHooks::ClientWorld();
}

void EntitySoldier::ApplyRadiusDamage(const VekVector3& centre, float inner, float outer,
                                      const DamageDesc& desc) {
  // Riders of vehicles are shielded from blasts; gunners of fixed emplacements are not.
  if (const Character* character = GetCharacter()) {
    if (Controllable* position = character->GetVehicle()) {
      const GameObject* seat = position->GetGameObject();
      const CollisionObject* body = seat != nullptr ? seat->GetCollisionObject() : nullptr;
      if (body == nullptr || body->GetCollisionType() != kCollisionStatic) return;
    }
  }
  GameObject::ApplyRadiusDamage(centre, inner, outer, desc);
  if (!IsAlive()) DirectionKill(Normalize(GetPosition() - centre));
}

void EntitySoldier::ApplyRadiusPush(const VekVector3& centre, float inner, float outer,
                                    float strength) {
  switch (mState) {
    case SoldierState::Piloting:
    case SoldierState::Riding:
    case SoldierState::Thrown:
    case SoldierState::Tumble:
    case SoldierState::ThrownLand: return;
    default: break;
  }
  if (mClass->GetNumChunks() > 0) {
    const float r = VekRandom::_Sim.GetFloat();
    if (r <= mClass->mBodyBurstChance) {
      mFlags |= kFlagBlasted;
      return;
    }
    if (GetCurHealth() < -4.0f) SetCurHealth(-4.0f, true, nullptr);
  }
  const VekVector3 offset = GetGridEntry().GetCollisionCenter() - centre;
  const float distance = Length(offset);
  if (distance <= 0.0001f) return;
  const float effect = CalcRadiusEffect(distance, inner, outer);
  if (effect > 0.0f) ApplyPush(offset / distance + VekVector3{0.0f, 0.6f, 0.0f}, strength * effect);
}

void EntitySoldier::ApplyPush(const VekVector3& direction, float strength) {
  mVelocity += direction * strength;
  if (mVelocity.y > 2.0f) {
    if (IsLocalPlayer() && GameHooks::NumLocalPlayers() == 1) {
      // The mix goes deaf while the player's soldier flies (not on a shared screen, where the
      // other player still needs to hear); foley ends it.
      if (Snd::Bus::smRootBus) {
        Snd::Bus::smRootBus->Fade(mClass->mStunFadeOutTime, mClass->mStunFadeLevel, -1.0f);
      }
      mFoleyFlags |= kFoleyPushed;
      mStunTime = 0.0f;
    }
    SetState(SoldierState::Thrown);
  } else if (HorizontalSpeedSquared() > kMinTumble * kMinTumble) {
    SetState(SoldierState::Tumble);
  }
}

void EntitySoldier::DirectionKill(const VekVector3& direction) {
  if (mState != SoldierState::Piloting && mState != SoldierState::Riding) {
    mVelocity += direction * kDeathForce;
    return;
  }
  // Killed in a seat: out of the vehicle, and thrown clear where the seat says so.
  if (GameHooks::ClientWorld()) return;
  Character* character = GetCharacter();
  Controllable* position = character != nullptr ? character->GetVehicle() : nullptr;
  if (position == nullptr) return;
  const GameObject* vehicle = position->GetGameObject();
  const bool thrownOut = position->GetPilotDeathType() == 0;
  ExitVehicle(vehicle != nullptr && vehicle->IsAlive(), false);
  if (!thrownOut) return;
  const float r = VekRandom::_Sim.GetFloat();
  mVelocity = (direction + VekVector3{0.0f, 0.4f + 0.3f * r, 0.0f}) * kPilotThrowSpeed;
  SetState(SoldierState::Thrown);
}

void EntitySoldier::Kill() {
  SetAlive(false);
  // The dead put their weapons down.
  SelectChannelWeapons(false);
  if (!GameHooks::ClientWorld() && mState != SoldierState::Piloting) DropItem();
  // A player's view leaves first person and shows the death and the killer.
  if (const int player = GetPlayerIndex(); player >= 0) {
    if (GameHooks::stopIntermittentRumble) GameHooks::stopIntermittentRumble(player);
    const int view = GetJoystickIndex();
    if (view >= 0) {
      MotionBlurEffect::Stop(0, view);
      FirstPerson::Activate(static_cast<unsigned int>(view), false);
      FirstPerson::Update(static_cast<unsigned int>(view), FirstPerson::kSoldier,
                          FirstPerson::kNoModel, nullptr, nullptr);
    }
    TrackDeath(player, GetLastDamageOwner().character);
  }
  // Seated, he leaves his seat as a pilot killed there does; a soldier not running his own
  // turns just steps out of the position he holds.
  if (IsInCollisionList() && GetCollisionType() == kCollisionAttached) {
    DirectionKill(VekVector3{0.0f, 0.0f, 0.0f});
  } else if (!IsThreadActive()) {
    Character* character = GetCharacter();
    if (Controllable* position = character != nullptr ? character->GetVehicle() : nullptr) {
      const GameObject* vehicle = position->GetGameObject();
      ExitVehicle(vehicle != nullptr && vehicle->IsAlive(), false);
    }
  }
  if (mState != SoldierState::Thrown) SetState(SoldierState::Dead);
  Controllable::Kill();
  mJetEngine.DeactivateEngine();
}

void EntitySoldier::DropItem() {
  const int count = mClass->GetDropItemCount();
  if (count <= 0) return;
  float r = VekRandom::_Sim.GetFloat();
  for (int i = 0; i < count; ++i) {
    r -= mClass->GetDropItemChance(i);
    if (r >= 0.0f) continue;
    EntityClass* itemClass = mClass->GetDropItemClass(i);
    if (!itemClass) return;
    EntityDesc desc;
    VekMatrix upright;
    if (!MakeUpright(GetMatrix(), upright)) upright = GetMatrix();
    upright.SetTranslation(GetGridEntry().GetCollisionCenter());
    desc.matrix = upright;
    Entity* item = itemClass->Build(desc);
    if (GameObject* object = item ? item->GetGameObject() : nullptr) {
      constexpr float kMinItemSpeed = 3.0f;
      object->SetVelocity(Length(mVelocity) < kMinItemSpeed
                              ? GetMatrix().GetXAxis() * kMinItemSpeed
                              : mVelocity);
    }
    return;  // at most one item
  }
}

// --- Movement -----------------------------------------------------------------------------

void EntitySoldier::Move(float dt, float forward, float strafe, float turn, float traction) {
  for (float value : {dt, forward, strafe, turn, traction, mVelocity.x}) {
    VekValues::Check(kValuesHigh, value);
  }
  const bool onGround = IsOnGround();
  const int player = GetPlayerIndex();
  GameHooks::NetCheck(1, player, mVelocity.x);
  GameHooks::NetCheck(1, player, mVelocity.z);
  GameHooks::NetCheck(3, player, mVelocity.y, 0.0001f);
  GameHooks::NetCheck(3, player, onGround ? 1.0f : 2.0f, 1e-7f);
  forward *= std::fabs(mGroundNormal.y);
  strafe *= std::fabs(mGroundNormal.y);
  const VekMatrix& m = GetMatrix();
  const VekVector3 A = CrossProduct(m.GetXAxis(), mGroundNormal);
  const VekVector3 B = CrossProduct(m.GetZAxis(), mGroundNormal);

  if (onGround) {
    VekVector3 push{0.0f, -kPush * mClass->mAcceleration * dt, 0.0f};
    push -= mGroundNormal * DotProduct(push, mGroundNormal);
    mVelocity += push;
    const float into = DotProduct(mVelocity, mGroundNormal);
    if (into < 0.0f) mVelocity -= mGroundNormal * into;
  }
  float a = DotProduct(mVelocity, A);
  float b = DotProduct(mVelocity, B);
  mVelocity -= A * a;
  mVelocity -= B * b;

  const bool jet = mState == SoldierState::Jet;
  if (traction > 0.0f && ((onGround && mGroundNormal.y > kSlide) || jet)) {
    const float f = kFriction * traction * mClass->mAcceleration * dt;
    a = TowardZero(a, f);
    b = TowardZero(b, f);
  }
  float s = 1.2f * mClass->mAcceleration;
  if (jet) {
    s *= 0.3f;
  } else if (!onGround) {
    s *= 0.2f;
  } else if (mGroundNormal.y < kSlide) {
    s *= 0.01f;
  }
  s *= dt;
  const float targetA = mClass->mMaxSpeed * forward;
  if (forward > 0.0f && a < targetA) a = std::min(a + s, targetA);
  if (forward < 0.0f && a > targetA) a = std::max(a - s, targetA);
  const float targetB = mClass->mMaxStrafe * strafe;
  if (strafe > 0.0f && b < targetB) b = std::min(b + s, targetB);
  if (strafe < 0.0f && b > targetB) b = std::max(b - s, targetB);
  mVelocity += A * a + B * b;

  if (mGrapplingHook != nullptr) {
    mGrapplingHook->MoveSoldier(this, dt);
  } else if (!onGround) {
    const bool thrown = mState == SoldierState::Thrown || mState == SoldierState::ThrownLand;
    mVelocity.y += (thrown ? -13.5f : -18.0f) * dt;
  }
  SetPosition(GetPosition() + mVelocity * dt);
  VekValues::Check(kValuesHigh, GetPosition().x);

  const float angle = -turn * YawRate() * dt;
  if (angle != 0.0f) {
    const float c = std::cos(angle), sn = std::sin(angle);
    const VekVector3 rx{c, 0.0f, -sn}, rz{sn, 0.0f, c};
    const VekMatrix& cur = GetMatrix();
    // Rows of the yaw rotation times the current rotation.
    const VekVector3 x = cur.GetXAxis() * rx.x + cur.GetZAxis() * rx.z;
    const VekVector3 z = cur.GetXAxis() * rz.x + cur.GetZAxis() * rz.z;
    SetMatrix(VekMatrix(x, cur.GetYAxis(), z, cur.GetTranslation()));
  }
  GameHooks::NetCheck(1, player, mVelocity.x);
  GameHooks::NetCheck(1, player, mVelocity.z);
}

void EntitySoldier::NetChecks() const {
  const int player = GetPlayerIndex();
  if (player < 0) return;  // a bot: no check is asked of him, nor his position read for one
  GameHooks::NetCheck(0, player, GetPosition().x);
  GameHooks::NetCheck(0, player, GetPosition().z);
  GameHooks::NetCheck(1, player, mVelocity.x);
  GameHooks::NetCheck(1, player, mVelocity.z);
}

float EntitySoldier::ZoomedTurnRate(float rate) const {
  const Weapon* weapon = GetWeaponInUse();
  const float factor = zoomed && weapon != nullptr ? weapon->GetZoomTurnFactor() : 1.0f;
  return factor > 0.0f ? rate / factor : rate;
}

float EntitySoldier::YawRate() const {
  const int player = GetPlayerIndex();
  if (player < 0) return mClass->mMaxTurnSpeed;
  float rate = mClass->mMaxTurnSpeed;
  if (!GameHooks::MouseMode(player)) {
    rate = mClass->mAimTurnSpeed + GetTurnRamp() * (mClass->mMaxTurnSpeed - mClass->mAimTurnSpeed);
  }
  return ZoomedTurnRate(rate);
}

void EntitySoldier::Move(const VekMatrix& matrix, const VekVector3& velocity) {
  SetMatrix(matrix);
  mVelocity = velocity;
  Deactivate();
  Activate();
}

bool EntitySoldier::CollisionCallback(const CollisionResult& result, CollisionObject* other,
                                      Restrictor* restrictor) {
  const VekVector3 N = result.normal;
  float d = result.depth;
  VekValues::Check(kValuesHigh, N);
  VekValues::Check(kValuesHigh, mVelocity);
  GameHooks::NetCheck(2, GetPlayerIndex(), N.x);
  GameHooks::NetCheck(2, GetPlayerIndex(), N.z);
  GameHooks::NetCheck(1, GetPlayerIndex(), mVelocity.x);
  GameHooks::NetCheck(1, GetPlayerIndex(), mVelocity.z);
  const CollisionObjectType type = other->GetCollisionType();
  const CollisionModel* otherModel = other->GetCollisionModel();
  const bool flagged = otherModel && otherModel->mCountsAsStatic;
  if (type == kCollisionItem) return other->CollisionCallback(result, this, restrictor);

  GameObject* otherObject = other->GetGameObject();
  // A driven object answers for what it does to the soldier.
  DamageOwner owner;
  if (const Controllable* driver = otherObject != nullptr ? otherObject->GetControllable() : nullptr) {
    owner.character = driver->GetCharacter();
    owner.team = otherObject->GetTeam();
    owner.objectClass = otherObject->GetGameObjectClass();
  }
  VekVector3 v = mVelocity;
  if (type == kCollisionRigid) {
    v = VekVector3{0.0f, mVelocity.y, 0.0f};
    if (otherObject) v -= otherObject->GetVelocity();
  } else if (otherObject) {
    v -= otherObject->GetVelocity();
  }
  const float dv = DotProduct(v, N);
  const VekVector3& position = GetPosition();
  GetFoleyCollider().CollisionCallback(type, &other->GetFoleyCollidee(), &position);

  // Impact damage: closing speed beyond the tolerance hurts by its square.
  const float dvImpact = type == kCollisionStatic ? dv * N.y : dv;
  if (dvImpact < 0.0f && (type != kCollisionSoft || flagged)) {
    PlayImpactEffects(position, mVelocity);
    const VekMatrix& m = GetMatrix();
    const float a = DotProduct(m.GetYAxis(), N);
    const float b = DotProduct(m.GetZAxis(), N);
    const float* c = mClass->mImpactThreshold;
    const float* k = mClass->mImpactDamageScale;
    const float tolerance = c[0] + c[1] * a + c[2] * b;
    if (dvImpact < -tolerance) {
      float damage = (dvImpact + tolerance) * (dvImpact + tolerance) * (k[0] + k[1] * a + k[2] * b);
      if (otherObject && otherObject->GetGameObjectClass()) {
        damage *= otherObject->GetGameObjectClass()->GetCollisionInflict();
      }
      if (damage > 0.0f) {
        DamageDesc desc;
        desc.owner = owner;
        desc.damage = damage;
        Damageable::ApplyDamage(desc, 0xFFFFFFFFu);
      }
    }
  }
  // What a bot should walk around pushes it aside: its path follower steps away from the sum.
  if (AIUtil::ShouldSoldierDodgeThisType(type) && std::fabs(N.y) < 0.3f) aiCollisionPush += N;

  if ((type != kCollisionSoft || flagged) && type != kCollisionAttached) {
    if (mPosture == kPostureProne && N.y > kNormalMin) mProneRealign = true;
    VekVector3 D = N;
    VekVector3 R = N;
    if (otherObject) {
      const float age = GameHooks::MissionTime() - otherObject->GetCreationTime();
      if (age >= 0.0f && age <= 1.0f) d *= age;
    }
    auto flatten = [](VekVector3& vec) {
      vec.y = 0.0f;
      if (SquaredLength(vec) > kTinyLengthSquared) vec = Normalize(vec);
    };
    // A direction projected on a plane: renormalised, the depth divided by what is left. A
    // direction that vanishes (a normal straight down) gives no push at all.
    auto project = [&d](VekVector3& vec, const VekVector3& removed) {
      vec -= removed;
      const float left = Length(vec);
      if (!(left > 1e-6f)) {
        d = 0.0f;
        vec = VekVector3{0.0f, 0.0f, 0.0f};
        return;
      }
      vec /= left;
      d /= left;
    };
    const bool onGround = IsOnGround();
    if (mPosture == kPostureProne) {
      if (N.y > kNormalMin) {
        if (dv < 0.1f && !(onGround && N.y <= mGroundNormal.y)) {
          mGroundNormal = Normalize((N + mGroundNormal) * 0.5f);
          mFlags |= kFlagOnGround;
        }
      } else {
        const float into = DotProduct(D, mGroundNormal);
        if (into < 0.0f) project(D, mGroundNormal * into);
        flatten(R);
      }
    } else if (result.body == mClass->GetLowerBodyId(mPosture)) {
      if (N.y > 0.0f) {
        const float w = 1.0f / (mGroundSumCount + 1.0f);
        mGroundSum = mGroundSum * (1.0f - w) + N * w;
        if (mGroundSumCount < 255) ++mGroundSumCount;
      }
      if (N.y > kNormalMin) {
        if (dv < 0.1f && !(onGround && N.y <= mGroundNormal.y)) {
          mGroundNormal = N;
          mFlags |= kFlagOnGround;
        }
      } else {
        if (N.y < 0.0f) project(D, VekVector3{0.0f, D.y, 0.0f});
        flatten(R);
      }
    } else if (result.body == mClass->GetUpperBodyId(mPosture)) {
      if (N.y > 0.0f) {
        flatten(R);
      } else if (N.y < 0.0f && onGround) {
        project(D, mGroundNormal * DotProduct(D, mGroundNormal));
      }
    }
    const float into = DotProduct(mVelocity, R);
    if (into < 0.0f) mVelocity -= R * into;
    if (type == kCollisionRigid || flagged) mContactState = 1;
    if (std::fabs(mVelocity.x) < 0.1f) mVelocity.x = 0.0f;
    if (std::fabs(mVelocity.z) < 0.1f) mVelocity.z = 0.0f;
    // Surfaces met earlier in this sweep turn the push into a slide along them.
    if (restrictor) D = restrictor->RestrictMovement(D, d);
    // A push that the ground or the soldier's posture turned and lengthened beyond its own
    // depth, and beyond 2 m, is not made in full. Against a vehicle or flagged model met this
    // turn he is crushed when it presses into him; one at rest (a parked vehicle over his head,
    // whose push the ground under his feet turns sideways) pushes him out by the 2 m only.
    // Against anything else the turn's move is undone after the collision pass. A contact as
    // deep as its push moves him out its whole way.
    if (d > kCrushPush && d > result.depth) {
      const VekVector3 otherVelocity =
          otherObject ? otherObject->GetVelocity() : VekVector3{0.0f, 0.0f, 0.0f};
      if (mContactState == 1 && DotProduct(otherVelocity, N) > kCrushSpeed) {
        InstantDeath(owner, true);
        d = 0.0f;
      } else if (mContactState == 1) {
        d = kCrushPush;
      } else {
        mContactState = 2;
        d = 0.0f;
      }
    }
    VekVector3 move = Restrictor::GetRestrictedMovement(D, d);
    if (move.y > 0.0f) move.y = std::max(move.y - 0.02f, 0.0f);
    SetPosition(GetPosition() + move);
    VekValues::Check(kValuesHigh, GetPosition().x);
    if (restrictor) restrictor->AddNormal(N);
    mEyePoint += move;
    return true;
  }

  // Another soft body, or an attached one: stand on it without a push, never pulled down.
  if (N.y < 0.0f) return true;
  if (N.y > 0.0f && mVelocity.y <= 0.0f) {
    mVelocity.y = 0.0f;
    mGroundNormal = kUp;
    mFlags |= kFlagOnGround;
    RestrictObject(N, d, restrictor);
    return true;
  }
  const VekVector3 before = GetPosition();
  const bool handled = CollisionObject::CollisionCallback(result, other, restrictor);
  mEyePoint += GetPosition() - before;
  return handled;
}

bool EntitySoldier::PostCollision::Update(float dt) { return mSoldier->PostCollisionUpdate(dt); }

bool EntitySoldier::SkipsClientTurn(float dt) const {
  if (!GameHooks::ClientWorld()) return false;
  return (!GameHooks::LocalTurn() && GameHooks::Skipped(this)) || dt == kClientIdleTurn;
}

bool EntitySoldier::PostCollisionUpdate(float dt) {
  if (mContactState == 2) {
    mVelocity.x = 0.0f;
    mVelocity.z = 0.0f;
    SetMatrix(mPrevMatrix);
    mContactState = 0;
    return true;
  }
  mContactState = 0;
  if (SquaredLength(mGroundSum) > 0.0001f) {
    mGroundSum = Normalize(mGroundSum);
    if (mGroundSum.y > 0.6f && !IsOnGround()) {
      mGroundNormal = mGroundSum;
      mFlags |= kFlagOnGround;
    }
  }
  mGroundSum = VekVector3{0.0f, 0.0f, 0.0f};
  mGroundSumCount = 0;
  if (SkipsClientTurn(dt)) return true;
  NetChecks();

  if (mPosture == kPostureProne && mProneRealign) {
    mProneRealign = false;
    const CollisionModel& model = mClass->GetPoseCollision(kPostureProne);
    const VekMatrix& m = GetMatrix();
    const VekVector3 upper =
        model.GetWorldMatrix(mClass->GetUpperBodyId(2), m, nullptr).GetTranslation() +
        m.GetZAxis() * 0.275f;
    const VekVector3 lower =
        model.GetWorldMatrix(mClass->GetLowerBodyId(2), m, nullptr).GetTranslation() -
        m.GetZAxis() * 0.275f;
    const VekVector3 down{0.0f, -1.0f, 0.0f};
    // The nearest thing up to 10 m below each point. The ground under a body lying on it is
    // close: short rays find it without walking the terrain and the grid 10 m down, and their
    // nearest hits are the long rays' too; only a point with nothing close below casts the long
    // one. The two short rays lie side by side and read the grid's cells once.
    constexpr float kNear = 1.5f;
    constexpr float kFar = 10.0f;
    const GameObject* self = this;
    const VekVector3 points[2] = {upper, lower};
    float fractions[2] = {1.0f, 1.0f};
    CollisionManager::RayHitPair(points, down, kNear, fractions, &self, 1);
    float distances[2] = {0.0f, 0.0f};
    bool found[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
      float length = kNear;
      float f = fractions[i];
      if (!(f < 1.0f)) {
        CollisionObject* hit = nullptr;
        length = kFar;
        f = CollisionManager::RayHit(points[i], down, kFar, hit, nullptr, &self, 1, 0, false);
      }
      if (f < 1.0f) {
        distances[i] = length * f;
        found[i] = true;
      }
    }
    const float d1 = distances[0];
    const float d2 = distances[1];
    const bool hit1Found = found[0];
    const bool hit2Found = found[1];
    const VekVector3 hit1 = upper + down * d1;
    const VekVector3 hit2 = lower + down * d2;
    if (hit1Found && hit2Found && SquaredLength(hit1 - hit2) > 0.0001f) {
      const VekVector3 z = Normalize(Interpolate(m.GetZAxis(), Normalize(hit1 - hit2), 0.1f));
      const VekVector3 side = -CrossProduct(z, mGroundNormal);
      if (SquaredLength(side) > kTinyLengthSquared) {
        const VekVector3 x = Normalize(Interpolate(m.GetXAxis(), side, 0.1f));
        const VekVector3 y = Normalize(CrossProduct(z, x));
        SetMatrix(VekMatrix(x, y, z, m.GetTranslation()));
        mFlags |= kFlagOnGround;
        mGroundNormal = y;
        mVelocity.y = 0.0f;
      }
    }
  }
  // In network play without the frame lock drawing blends the turns recorded here, once the
  // copy's smoothing record has the turn's matrix.
  if (Smooth(dt) && GameHooks::NetworkPlay() && !AnimationClock::FrameLock()) {
    gameObjectInterpolator.SetNext(GetInterpolationSlot(), &GetSmoothedMatrix());
  }
  NetChecks();
  return true;
}

void EntitySoldier::RecalculateAABB() {
  const VekMatrix& m = GetMatrix();
  VekVector3 centre = m.GetTranslation();
  VekVector3 half;
  float radius;
  if (mState == SoldierState::Prone) {
    radius = SphereRadius(2);
    half = VekVector3{radius, radius, radius};
  } else {
    centre += m.GetYAxis() * (kCollisionOffset[mPosture] + 0.1f);
    radius = SphereRadius(mPosture);
    half = VekVector3{radius, 0.5f * kCollisionHeight[mPosture] + 0.1f, radius};
  }
  GetGridEntry().SetCollisionCenter(centre);
  GetGridEntry().SetCollisionRadius(radius);
  mAABBMin = centre - half;
  mAABBMax = centre + half;
}

float EntitySoldier::GetSmallestCollisionDim() const {
  if (mState == SoldierState::Prone) return 0.275f;
  if (mState == SoldierState::Crouch) return 0.9f;
  return 1.14f;
}

// --- Turn update --------------------------------------------------------------------------

bool EntitySoldier::CheckWorldLimits() {
  const VekVector3& p = GetPosition();
  return !Finite(p) || !Finite(mVelocity) || mVelocity.y < -60.0f || p.y < -500.0f ||
         p.y > 500.0f || std::fabs(p.x) > 1000.0f || std::fabs(p.z) > 1000.0f;
}

void EntitySoldier::UpdateWater(float dt) {
  float surface = 0.0f;
  const VekVector3& position = GetPosition();
  if (!VuvWater::GetWaterHeight(position, surface) || !(surface > position.y)) {
    mDrownTime = mClass->mBreathTime;
    return;
  }
  // No weapon fires from under the water.
  const VekVector3& firePoint = mAimer != nullptr ? mAimer->GetFirePos() : mFirePoint;
  if (firePoint.y < surface) {
    for (int i = 0; i < kChannelCount; ++i) GetButton(i) = Button{};
  }
  if (IsAlive() && mEyePoint.y < surface) {
    mDrownTime -= dt;
    if (mDrownTime < 0.0f) {
      mDrownTime += 1.0f;
      DamageDesc desc;
      desc.damage = 30.0f;
      Damageable::ApplyDamage(desc, 0xFFFFFFFFu);
    }
  } else {
    mDrownTime = mClass->mBreathTime;
  }
  // Wakes, paced by one timer that every soldier in the water feeds: the faster the soldier
  // being updated moves, the sooner he leaves one. A wake is a touch of the water: his foley
  // takes the water's sounds.
  sWakeTimer += dt;
  const float interval = 1.0f / (0.3f * SquaredLength(mVelocity) + 4.0f);
  if (sWakeTimer > interval) {
    VuvWater::AddWaterWake(position, mVelocity, kWakeLifetime, kWakeSize);
    GetFoleyCollider().CollisionCallback(FoleyFXCollider::kTypeWater, nullptr, &position);
    sWakeTimer = std::min(sWakeTimer - interval, interval);
  }
  // A fall into the water splashes, at most once a second whoever falls.
  sSplashTimer += dt;
  if (mVelocity.y < -kSplashSpeed && sSplashTimer > kSplashInterval) {
    WaterEffect::AddWaterEffect(mClass->mWaterSplashEffect, position);
    sSplashTimer = 0.0f;
  }
}

// Alone, the first local player standing at something to board is told how: tip 4 for a
// vehicle, tip 6 for a turret or an armed building; neither when there is nothing.
void EntitySoldier::UpdateBoardToolTips() {
  if (GameHooks::NetworkPlay() || !(GameHooks::ToolTipAlive(kTipBoardVehicle) || GameHooks::ToolTipAlive(kTipBoardTurret))) {
    return;
  }
  const Character* local = GameHooks::LocalCharacter(0);
  if (local == nullptr || local->GetUnit() != this) return;
  bool isVehicle = true;
  if (TryBoard(true, &isVehicle) == nullptr) {
    GameHooks::ToolTipStatus(kTipBoardVehicle, false);
    GameHooks::ToolTipStatus(kTipBoardTurret, false);
  } else {
    GameHooks::ToolTipStatus(kTipBoardVehicle, isVehicle);
    GameHooks::ToolTipStatus(kTipBoardTurret, !isVehicle);
  }
}

// Just seated: the tip shown closes, and the seat's own tip comes when there is one to give (a
// turret with more than one weapon; a flyer; a vehicle of more than one position).
void EntitySoldier::ShowBoardedToolTip(const GameObject& boarded, bool isVehicle) {
  GameHooks::CloseToolTip();
  const VekList<Controllable>& positions = boarded.GetControllables();
  int tip = -1;
  if (!isVehicle) {
    const Controllable* first = positions.IsEmpty() ? nullptr : *positions.begin();
    if (first != nullptr && first->GetWeaponCount() > 1) tip = kTipTurretWeapons;
  } else if (boarded.IsRtti(kFlyerRtti)) {
    tip = kTipFlyer;
  } else if (positions.GetCount() > 1) {
    tip = kTipPositions;
  }
  if (tip >= 0) GameHooks::ToolTipStatus(tip, true);
}

bool EntitySoldier::Update(float dt) {
  mPrevMatrix = GetMatrix();
  mGroundSumCount = 0;
  if (!IsOnGround()) mGroundNormal = kUp;
  if (SkipsClientTurn(dt)) return true;
  NetChecks();

  if (GetPlayerIndex() < 0) {
    if (mSkippedTurn) {
      mSkipCarryTime = dt;
      return true;
    }
    dt += mSkipCarryTime;
    mSkipCarryTime = 0.0f;
  }
  if (mRestoreFirstPerson && mState != SoldierState::Thrown && mState != SoldierState::Tumble &&
      mRecoverTime <= 0.0f) {
    if (const int view = LocalView(*this); view >= 0) FirstPerson::Activate(static_cast<unsigned int>(view), true);
    mRestoreFirstPerson = false;
  }

  // Outside the world (or at a position that is not a number): killed and gone on the host.
  if (!GameHooks::ClientWorld() && CheckWorldLimits()) {
    Kill();
    return false;
  }
  // Below the level's sink plane a soldier dies where he is.
  if (const TriggerRegionManager* regions = TriggerRegionManager::Get();
      regions != nullptr && !GameHooks::ClientWorld() && IsAlive() &&
      GetPosition().y < regions->GetSinkHeight()) {
    InstantDeath(DamageOwner(), false);
  }
  const PerformanceTimer::Scope timed(gSoldierTimer);

  // The animator is a loan: once another soldier has it, it is not ours.
  if (mAnimator && !mAnimator->IsOwnedBy(&mAnimView, 0)) mAnimator = nullptr;
  mFoleyFlags &= static_cast<uint16_t>(~(kFoleyLanded | kFoleyJumped | kFoleyRolled));
  if (mRecoverTime > 0.0f) {
    GetButton(kButtonJump) = Button{};
    GetButton(kButtonCrouch) = Button{};
  }
  // A body its character has let go of (he holds no unit now) keeps his view on his death,
  // out of first person.
  if (Character* character = GetCharacter();
      !IsAlive() && character != nullptr && character->GetUnit() == nullptr) {
    const int player = character->GetPlayerIndex();
    const bool firstPerson = IsFirstPersonView();
    TrackDeath(player, GetLastDamageOwner().character);
    const bool hostWorld = GameHooks::NetworkPlay() && !GameHooks::ClientWorld();
    const int view = player >= 0 && !hostWorld ? GameHooks::JoystickIndex(player) : -1;
    if (firstPerson && view >= 0) FirstPerson::Activate(static_cast<unsigned int>(view), false);
  }
  UpdateFoleyFX(dt);
  UpdateLoopSounds();
  // Only a soldier that is drawn up close (it holds a full animator) rustles the props it walks
  // into; five tests a second are enough for walking pace.
  if (mAnimator != nullptr && mFoliageTime > kFoliageInterval) {
    const PerformanceTimer::Scope timed(gFoliageTimer);
    FoliageCollision();
    mFoliageTime = 0.0f;
  }
  if (!GameHooks::NetworkPlay() || GameHooks::LocalTurn()) mFoliageTime += dt;

  for (float value : {GetPosition().x, GetAxis(kAxisForward), GetAxis(kAxisTurn), mVelocity.x,
                      mAimer != nullptr ? mAimer->GetFirePos().x : 0.0f,
                      mAimer != nullptr ? mAimer->GetDir().x : 0.0f}) {
    VekValues::Check(kValuesHigh, value);
  }
  const bool notInControl = mState == SoldierState::Dead || mState == SoldierState::Thrown ||
                            mState == SoldierState::Tumble ||
                            mState == SoldierState::ThrownLand;
  if (!notInControl) {
    if (!IsAlive()) {
      const float r = VekRandom::_Sim.GetFloat();
      if ((r <= mClass->mBodyBurstChance || IsBlasted()) && mClass->GetNumChunks() > 0) {
        if (mClass->mDeathExplosion != nullptr &&
            (!GameHooks::NetworkPlay() || GameHooks::LocalTurn())) {
          DamageOwner owner;
          owner.character = GetCharacter();
          owner.team = GetTeam();
          owner.objectClass = mClass;
          mClass->mDeathExplosion->CreateExplosion(GetGridEntry().GetCollisionCenter(), owner,
                                                   false);
        }
        if (!GameHooks::ClientWorld()) {
          const float health = GetCurHealth();
          CreateChunkCluster(health <= -50.0f ? 1.0f : 0.1f + 0.9f * (-health / 50.0f));
          RemoveFromCollisionManager();
          Deactivate();
        }
      }
      Kill();
    }
    UpdateStatus(dt);
    // A bot's steering as its controller left it.
    if (GetPlayerIndex() < 0 && GetController() != nullptr) {
      VekValues::Check(kValuesHigh, destination.steerPoint.x);
      VekValues::Check(kValuesHigh, destination.targetPoint.x);
      if (AIUtil::sNoAiMovements) {
        SetAxis(kAxisForward, 0.0f);
        SetAxis(kAxisStrafe, 0.0f);
      }
    }
  }

  if (mState == SoldierState::Dead || mState == SoldierState::Thrown ||
      mState == SoldierState::RollRight || mState == SoldierState::RollLeft) {
    zoomed = false;
  } else {
    // Mid-roll or thrown, the view button waits: the view switches with the zoom.
    if (IsAlive() && GetPlayerIndex() >= 0) ToggleFirstPersonView();
    CheckForZoom(dt);
  }
  if (IsAlive() && GetPlayerIndex() >= 0) ShoutSquadOrder(*this);

  const bool locked = mRecoverTime > 0.0f && mRecoverTime < 10.0f;
  // A continuous zoom takes the forward axis (and the soldier stands still while it zooms).
  const Weapon* inUse = GetWeaponInUse();
  const bool zoomSteering = zoomed && inUse != nullptr && inUse->GetClass()->zoomRate != 0.0f;
  float forward = locked || zoomSteering ? 0.0f : GetAxis(kAxisForward);
  float strafe = locked || zoomSteering ? 0.0f : GetAxis(kAxisStrafe);
  const float turn = locked ? 0.0f : GetAxis(kAxisTurn);
  const float pitch = locked ? 0.0f : GetAxis(kAxisPitch);
  const float length = std::sqrt(forward * forward + strafe * strafe);
  if (length > 1.0f) {
    forward /= length;
    strafe /= length;
  }

  mRecoverTime -= dt;
  if (mRecoverTime <= 10.0f && mRecoverTime + dt >= 10.0f) mRecoverTime = 0.0f;
  if (GetButton(0).counter > 0 || GetButton(1).counter > 0) mHasFired = true;
  UpdateWeaponChannel();

  UpdateWater(dt);

  // Aim pitch with the weapon kick.
  const float kick = std::min(mKickAmount, 1.0f);
  mAimPitch += dt * mKickVelocity * kick;
  mKickOffset += mKickVelocity * dt;
  mKickVelocity -= mKickVelocity * std::min(20.0f * dt, 1.0f);
  mKickOffset -= mKickOffset * std::min(6.0f * dt, 1.0f);
  mKickAmount = std::max(mKickAmount + mKickImpulse - 2.0f * dt, 0.0f);
  mKickImpulse = 0.0f;
  // The aim's turn rate: a mouse turns at full rate, a stick at the aiming rate; a zoomed
  // weapon slows either by its zoom's turn factor.
  const bool mouse = GetPlayerIndex() >= 0 && GameHooks::MouseMode(GetPlayerIndex());
  const float turnRate = ZoomedTurnRate(mouse ? mClass->mMaxTurnSpeed : mClass->mAimTurnSpeed);
  mAimPitch += dt * pitch * turnRate;
  if (mState == SoldierState::Prone) {
    mAimPitch = std::clamp(mAimPitch, -0.4f, 0.4f);
  } else {
    mAimPitch = std::clamp(mAimPitch, mClass->mPitchLimits[0], mClass->mPitchLimits[1]);
  }

  mJetFuel = std::min(mJetFuel + dt * mClass->mJetFuelRechargeRate, 1.0f);
  mStateTime += dt;
  mLowHealthSoundHandle.Update(GetPosition(), mVelocity);  // the breathing goes where he goes
  // The jet engine's sound follows the speed while it runs, and finishes turning off.
  if (dt > 0.0f && mJetEngine.IsOn()) {
    const float max = GetMaxHealth();
    const float speed = Length(mVelocity);
    mJetEngine.Update(&mClass->mJetEngineClass, dt, GetPosition(), mVelocity, speed,
                      mLastSpeed - speed / dt, max != 0.0f ? GetCurHealth() / max : 0.0f, 0.0f,
                      0.0f, 0.0f, 0.0f);
    mLastSpeed = speed;
  }

  if (mState == SoldierState::Dead) {
    mPosture = kPostureProne;
    ClearHeldFire();
    if (IsInCollisionList()) {
      const float f = std::min(mStateTime, 1.0f);
      Move(dt, 0.0f, 0.0f, 0.0f, f * f);
    }
    if (mStateTime > kBodyTime) {
      RemoveFromCollisionManager();
      if (!GameHooks::ClientWorld()) return false;
    }
  } else {
    UpdateState(dt, forward, strafe, turn, locked);
  }

  UpdateWeaponAndAimer(dt);
  if (IsAlive()) {
    CycleWeapons();
    UpdateBoardToolTips();
    // The use button boards what the soldier stands at; the host's world decides boarding.
    // Seated, he is the vehicle's to pose: nothing more of this turn applies to him.
    if (Pressed(GetButton(kButtonUse)) && !GameHooks::ClientWorld()) {
      bool isVehicle = false;
      if (GameObject* boarded = TryBoard(false, &isVehicle)) {
        ShowBoardedToolTip(*boarded, isVehicle);
        return true;
      }
    }
  }
  // The local player's first-person view model follows the soldier's state.
  if (const int view = LocalView(*this); view >= 0 && IsAlive()) {
    FirstPerson::SetSoldierState(static_cast<unsigned int>(view), mState);
    FirstPerson::Update(static_cast<unsigned int>(view), FirstPerson::kSoldier,
                        mClass->mFirstPersonModel, this, mAimer);
    // A continuous zoom blurs the view while it steers; otherwise the soldier's view is sharp.
    // Seated, the vehicle's own update starts and stops its blur, whichever runs first.
    if (mState != SoldierState::Piloting && mState != SoldierState::Riding) {
      MotionBlurEffect::Stop(0, view);
      if (zoomSteering) MotionBlurEffect::Start(0, kZoomSteeringBlur, view);
    }
  }
  SetCollisionModel(&mClass->GetPoseCollision(mPosture));
  RecalculateAABB();
  if (mState != SoldierState::Jet && mJetEngine.IsOn()) {
    mJetEngine.TurnOff(&mClass->mJetEngineClass, GetPosition(), mVelocity);
  }
  mFlags &= static_cast<uint8_t>(~kFlagOnGround);
  VekValues::Check(kValuesLow, GetPosition().x);
  AIUtil::DrawPathingRadius(*this);
  for (float value : {mVelocity.x, GetAxis(kAxisForward), GetAxis(kAxisTurn)}) {
    VekValues::Check(kValuesHigh, value);
  }
  NetChecks();
  return true;
}

void EntitySoldier::UpdateWeaponAndAimer(float dt) {
  if (!IsAlive()) return;
  if (Weapon* weapon = GetWeaponInUse()) {
    const int stance = mState <= SoldierState::Prone ? int(mState) : 0;
    weapon->UpdateStance(stance,
                         std::max(std::fabs(GetAxis(kAxisStrafe)), std::fabs(GetAxis(kAxisForward))),
                         zoomed);
  }
  const VekMatrix& m = GetMatrix();
  // Seated where the position aims, he looks where it looks; else along his own aim.
  const Character* character = GetCharacter();
  const Controllable* seat = character != nullptr ? character->GetVehicle() : nullptr;
  const ControllableClass* seatClass = seat != nullptr ? seat->GetControllableClass() : nullptr;
  VekVector3 seatEye;
  if (seatClass != nullptr && (seatClass->occupantAim[0] || seatClass->occupantAim[1]) &&
      seat->GetSeatEyeDirection(seatEye) && Finite(seatEye) &&
      SquaredLength(seatEye) > kTinyLengthSquared) {
    mEyeDirection = Normalize(seatEye);
  } else {
    const float pitch = mAimPitch + mKickOffset;
    mEyeDirection = m.ApplyRotation(VekVector3{0.0f, std::sin(pitch), std::cos(pitch)});
  }
  mEyePoint = GetEyePoint();
  const VekVector3& w = EntitySoldierClass::sEyePointRelativeWeaponOffset[mPosture];
  const VekVector3& x = m.GetXAxis();
  mFirePoint = mEyePoint + mEyeDirection * w.z + x * w.x + CrossProduct(mEyeDirection, x) * w.y;
  const Weapon* inUse = GetWeaponInUse();
  const bool zoomFirstPerson =
      zoomed && ((inUse != nullptr && inUse->ZoomFirstPerson()) || IsFirstPersonView());
  // Where the aim is taken from: the gun, but the crosshair's line for a player seen from behind.
  VekVector3 fireOrigin = mFirePoint;
  if (GetPlayerIndex() < 0 || GetTracker() == nullptr) {
    // A bot aims along its eye direction from the gun, with the AI's aim error; a bot of a
    // special class, and a player no camera follows, aim true.
    const bool bot = GetPlayerIndex() < 0;
    const VekVector3 aim = bot && mAimer != nullptr && !mClass->IsSpecialUnit()
                               ? AIUtil::DumbDown(this, dt, mAimer, mEyeDirection)
                               : mEyeDirection;
    mAimTarget = mFirePoint + aim * kAimTargetDistance;
  } else if (zoomFirstPerson) {
    // Zoomed in first person the eye looks down the gun: the eye sits at the fire point
    // (prone, it only moves sideways to the gun) and the shot flies straight along the eye.
    if (mPosture == kPostureProne) {
      mEyePoint += x * w.x;
    } else {
      mEyePoint = mFirePoint;
    }
    mAimTarget = mFirePoint + mEyeDirection * kAimTargetDistance;
  } else {
    // A player's shot flies from the gun to what lies under the crosshair within 60 m. Seen
    // from behind, the eye is the camera setting's and the crosshair's line runs from the
    // chase camera through it: its origin is the camera's point brought level with the eye
    // along the line. Seen in first person (not zoomed) the line starts at the gun.
    const CameraTrackSetting& setting =
        mClass->GetCameraTrackSetting(mPosture, zoomed ? 1 : 0);
    VekVector3 origin = mFirePoint;
    if (!IsFirstPersonView()) {
      mEyePoint = setting.CalcEyePoint(m);
      origin = mEyePoint;
      VekQuaternion rotation;
      if (setting.AimRotation(m, mEyeDirection, rotation)) {
        const VekVector3 camera =
            setting.CalcCameraPoint(m, VekMatrix(rotation, VekVector3{0.0f, 0.0f, 0.0f}));
        origin = camera + mEyeDirection * DotProduct(mEyePoint - camera, mEyeDirection);
      }
    }
    fireOrigin = origin;
    const VekVector3 start = origin + mEyeDirection * (setting.trackOffset.z + 2.0f);
    CollisionObject* hit = nullptr;
    const GameObject* self = this;
    const float f = CollisionManager::RayHit(start, mEyeDirection, kAimRayLength, hit, nullptr,
                                             &self, 1, 0, false);
    mAimTarget = start + mEyeDirection * (kAimRayLength * f);
  }
  aimOrigin = fireOrigin;
  SetAimPoint(mAimTarget);
  const VekVector3 toTarget = mAimTarget - fireOrigin;
  aimDirection = SquaredLength(toTarget) > kTinyLengthSquared ? Normalize(toTarget) : mEyeDirection;
  // The gun fires towards the aim target.
  const VekVector3 fromGun = mAimTarget - mFirePoint;
  const VekVector3 shot = SquaredLength(fromGun) > kTinyLengthSquared ? Normalize(fromGun) : mEyeDirection;
  if (mAimer != nullptr) mAimer->SetSoldierInfo(mFirePoint, shot);
}

void EntitySoldier::UpdateState(float dt, float forward, float strafe, float turn,
                                bool locked) {
  const bool player = GetPlayerIndex() >= 0;
  const Button& jump = GetButton(kButtonJump);
  const Button& crouch = GetButton(kButtonCrouch);
  auto roll = [&]() {
    if (strafe > 0.9f && std::fabs(forward) < std::fabs(strafe)) {
      RollRight();
      return true;
    }
    if (strafe < -0.9f && std::fabs(forward) < std::fabs(strafe)) {
      RollLeft();
      return true;
    }
    return false;
  };
  switch (mState) {
    case SoldierState::Stand:
      mPosture = kPostureStand;
      Move(dt, forward, strafe, turn, locked ? 1.7f : 1.2f);
      // The airborne timer lives in the state time: 10.3 marks a fresh leap in the first 5 s,
      // 10 a later one; past 11 the soldier falls. On the ground it settles back to 5.
      if (!IsOnGround()) {
        if (mStateTime < 5.0f) {
          mStateTime = 10.3f;
        } else if (mStateTime < 10.0f) {
          mStateTime = 10.0f;
        } else if (mStateTime > 11.0f) {
          SetState(SoldierState::Fall);
          break;
        }
      } else if (mStateTime >= 10.0f) {
        mStateTime = 5.0f;
      }
      if (mStateTime < 10.3f && player) {
        if (TapReleased(crouch)) {
          Crouch();
        } else if (DoubleTapped(crouch)) {
          Prone();
        } else if (Pressed(jump)) {
          if (!roll() && mStateTime > 0.5f) Jump();
        }
      }
      break;
    case SoldierState::Crouch:
      mPosture = kPostureCrouch;
      Move(dt, 0.7f * forward, 0.6f * strafe, turn, 1.0f);
      if (player) {
        if (TapReleased(crouch)) {
          if (HasHeadroom()) Stand(true);
        } else if (DoubleTapped(crouch)) {
          Prone();
        } else if (Pressed(jump)) {
          if (!roll() && mStateTime > 0.5f) Stand(true);
        }
      }
      break;
    case SoldierState::Prone:
      if (std::fabs(forward) > 0.1f || std::fabs(strafe) > 0.1f) ClearHeldFire();
      mPosture = kPostureProne;
      Move(dt, 0.3f * forward, 0.2f * strafe, 0.5f * turn, 1.0f);
      if (player && (TapReleased(crouch) || (Pressed(jump) && mStateTime > 0.5f))) {
        if (HasHeadroom()) Stand(true);
      }
      break;
    case SoldierState::Jump:
    case SoldierState::Thrown:
    case SoldierState::Fall: UpdateAirborne(dt, forward, strafe, turn); break;
    case SoldierState::Jet: {
      mPosture = kPostureStand;
      float traction = 0.0f;
      bool end = false;
      if (!mClass->mJetHover) {
        forward *= 0.7f;
        strafe *= 0.7f;
        mVelocity.y += mClass->mJetAcceleration * dt;
      } else {
        const VekVector3 eye = GetMatrix().ApplyRotation(
            VekVector3{0.0f, std::sin(mAimPitch + mKickOffset), std::cos(mAimPitch + mKickOffset)});
        mVelocity.y += dt * (13.0f - 2.5f * (mVelocity.y - 2.0f));
        mVelocity.y += dt * forward * (eye.y * mClass->mJetAcceleration * 4.0f);
        forward = forward * DotProduct(eye, GetMatrix().GetZAxis()) * 2.0f;
        strafe *= 2.0f;
        traction = 0.3f;
        mJetFuel -= mClass->mJetFuelCost * dt;
        if (mJetFuel < 0.0f) {
          mJetFuel = 0.0f;
          end = true;
        }
        if (Pressed(GetButton(kButtonJump))) end = true;
      }
      if (end) {
        SetState(SoldierState::Fall);
      } else {
        Move(dt, forward, strafe, turn, traction);
      }
      PushDownFromCeiling(dt);
      if (IsOnGround()) Stand(false);
      break;
    }
    case SoldierState::Tumble:
      mPosture = kPostureCrouch;
      ClearHeldFire();
      Move(dt, 0.0f, 0.0f, 0.1f * turn, 0.2f);
      if (mStateTime > 0.5f && (HorizontalSpeedSquared() < 16.0f || mStateTime >= 2.5f)) {
        SetState(SoldierState::ThrownLand);
        PlayGroundFoley(FoleyFXSoldier::kBodyFall);
      }
      break;
    case SoldierState::ThrownLand:
      mPosture = kPostureCrouch;
      ClearHeldFire();
      if (IsOnGround() && (HorizontalSpeedSquared() < 0.36f || mStateTime > 1.0f)) {
        Stand(false);
      }
      Move(dt, 0.0f, 0.0f, 0.1f * turn, 0.4f);
      break;
    case SoldierState::RollRight:
    case SoldierState::RollLeft: {
      mPosture = kPostureCrouch;
      ClearHeldFire();
      Move(dt, 0.1f * forward, mState == SoldierState::RollRight ? 1.7f : -1.7f, 0.6f * turn,
           1.0f);
      if (mStateTime > 0.75f * ClipTime(kClipDiveForward)) SetState(mPrevState);
      break;
    }
    case SoldierState::Piloting:
    case SoldierState::Riding: Move(dt, forward, strafe, turn, 1.0f); break;
    case SoldierState::Dead: break;
  }
}

void EntitySoldier::PushDownFromCeiling(float dt) {
  const float below = AIUtil::gMaxFlyHeight - GetPosition().y;
  if (below < kCeilingMargin) mVelocity.y -= (kCeilingMargin - below) * kCeilingPush * dt;
}

void EntitySoldier::UpdateAirborne(float dt, float forward, float strafe, float turn) {
  mPosture = kPostureStand;
  ClearHeldFire();
  if (!IsAlive()) {
    Move(dt, 0.0f, 0.0f, 0.0f, 0.0f);
  } else {
    Move(dt, 0.2f * forward, 0.2f * strafe, 0.5f * turn, 0.0f);
  }
  PushDownFromCeiling(dt);
  if (mStateTime <= 0.3f || !IsOnGround()) {
    if (Pressed(GetButton(kButtonJump)) &&
        (mState == SoldierState::Jump || mState == SoldierState::Fall)) {
      JetJump();
    }
    return;
  }
  if (mState == SoldierState::Thrown) {
    const float speed2 = HorizontalSpeedSquared();
    if (speed2 > 36.0f || (speed2 > 9.0f && VekRandom::_Sim.GetFloat() > 0.3f)) {
      SetState(SoldierState::Tumble);
    } else {
      SetState(SoldierState::ThrownLand);
      PlayGroundFoley(FoleyFXSoldier::kBodyFall);
    }
  } else {
    Stand(false);
  }
}

// --- Foley --------------------------------------------------------------------------------

void EntitySoldier::PlayGroundFoley(int sound) const {
  const FoleyFXSoldier* foley = GetFoleyCollider().GetFoleyFX<FoleyFXSoldier>();
  if (foley == nullptr) return;
  if (const GameSound* played = foley->GetSound(sound)) played->Play(&GetPosition(), &mVelocity, false, true);
}

void EntitySoldier::PlayActionSound(int sound) {
  const FoleyFXSoldier* foley = GetFoleyCollider().GetFoleyFX<FoleyFXSoldier>();
  const GameSound* played = foley != nullptr ? foley->GetSound(sound) : nullptr;
  if (played == nullptr) return;
  // The voice plays the soldier's own copy: the foley record may go before the voice ends.
  mActionSound = *played;
  mActionSoundHandle.Play(mActionSound, GetPosition(), mVelocity);
}

void EntitySoldier::PlayFootstep(float speed, int foot, const VekVector3& position,
                                 const VekVector3& velocity) {
  // With animated feet the clip tells: runforward, runbackward, runright, runleft.
  if (mAnimator) {
    const int clip = mAnimator->GetMovement();
    mLastStepRunning = clip == 7 || clip == 8 || clip == 11 || clip == 12;
  } else {
    mLastStepRunning = speed >= mClass->mRunFootstepSpeed;
  }
  // Walk left, walk right, run left, run right: the order of the ground's footsteps and of the
  // weapon's rattle.
  const unsigned sound = (mLastStepRunning ? 2u : 0u) + (foot != 0 ? 1u : 0u);
  if (const FoleyFXSoldier* foley = GetFoleyCollider().GetFoleyFX<FoleyFXSoldier>()) {
    foley->GetSound(int(sound))->Play(&position, &velocity, false, true);
  }
  if (Weapon* weapon = GetWeaponInUse()) weapon->PlayFoleyFX(sound);
  ++mFootsteps;
}

void EntitySoldier::PlayVoice(int voice) const {
  mClass->mVoices[voice].Play(&GetPosition(), nullptr, false, true);
}

void EntitySoldier::AcquiredTarget() { PlayVoice(EntitySoldierClass::kAcquiredTarget); }
void EntitySoldier::Hiding() { PlayVoice(EntitySoldierClass::kHiding); }
void EntitySoldier::ApproachingTarget() { PlayVoice(EntitySoldierClass::kApproachingTarget); }
void EntitySoldier::Flee() { PlayVoice(EntitySoldierClass::kFlee); }
void EntitySoldier::PreparingForDamage() { PlayVoice(EntitySoldierClass::kPreparingForDamage); }
void EntitySoldier::HeardEnemy() { PlayVoice(EntitySoldierClass::kHeardEnemy); }
void EntitySoldier::Charge() { PlayVoice(EntitySoldierClass::kCharge); }

// A gain effect follows the soldier; a new one waits until the last has ended.
static void ShowGainEffect(const EntitySoldier& soldier, uint32_t effectName, SKEffectHandle& handle) {
  if (effectName == 0 || handle.Get() != nullptr) return;
  SKEffectClass* effectClass = SKEffectClass::Find(effectName);
  handle = effectClass != nullptr ? effectClass->BuildEffect() : nullptr;
  if (SKEffectObject* effect = handle.Get()) effect->AttachEffectToObject(&soldier, nullptr, true);
}

void EntitySoldier::HealthChangeCallback(bool instantDeath, float healthLost) {
  if (healthLost < 0.0f) ShowGainEffect(*this, mClass->mHealthGainEffect, mHealthEffect);
  Damageable::HealthChangeCallback(instantDeath, healthLost);
}

void EntitySoldier::TriggerAmmoGainEffect() { ShowGainEffect(*this, mClass->mAmmoGainEffect, mAmmoEffect); }

void EntitySoldier::UpdateFoleyFX(float dt) {
  // A jump or landing sound still playing goes where the soldier goes.
  mActionSoundHandle.Update(GetPosition(), mVelocity);
  if (mFoleyFlags & kFoleyPushed) mStunTime += dt;
  if (!IsOnGround()) return;
  if (!GameHooks::MakesLocalEffects()) return;
  const VekVector3& position = GetPosition();
  if (mFoleyFlags & kFoleyPushed) {
    mClass->mStunSound.Play(&position, &mVelocity, false, true);
    // The deafening ends when its fade-out time has passed, whatever level the mix reached
    // (at the default level 1.0 it never goes silent), then the mix fades back.
    if (mStunTime >= mClass->mStunFadeOutTime) {
      mFoleyFlags &= static_cast<uint16_t>(~kFoleyPushed);
      if (Snd::Bus::smRootBus) Snd::Bus::smRootBus->Fade(mClass->mStunFadeBackTime, 1.0f, -1.0f);
    }
  }
  // Animated feet step by themselves (the drawn pose), except in the soldier's own first
  // person view, where they are not drawn.
  const bool animatedFeet = mAnimator && !IsFirstPersonView();
  if (GetPlayerIndex() < 0 || animatedFeet || !(dt > 0.0f) || mState == SoldierState::RollLeft ||
      mState == SoldierState::RollRight) {
    return;
  }
  const float speed = Length(mVelocity);
  const float stride = mClass->mStrideLength;
  mFoleyFlags &= static_cast<uint16_t>(~(kFoleyStepLeft | kFoleyStepRight));
  mStrideDistance += speed > 0.0001f ? speed * dt : std::fabs(GetAxis(kAxisTurn)) * dt * 0.0005f;
  // Lifts a foot, the left and the right in turn, with the foot-lift sound.
  auto lift = [&]() {
    mClass->mStepSound.Play(&position, &mVelocity, false, true);
    if (mFlags & kFlagLeftFootNext) {
      mFlags &= static_cast<uint8_t>(~kFlagLeftFootNext);
      mFoleyFlags |= kFoleyLiftLeft;
    } else {
      mFlags |= kFlagLeftFootNext;
      mFoleyFlags |= kFoleyLiftRight;
    }
  };
  if (!(mFoleyFlags & (kFoleyLiftLeft | kFoleyLiftRight))) {
    if (mStrideDistance > 0.5f * stride) lift();
    return;
  }
  const bool still = speed < 0.0001f;
  if (!(mStrideDistance > stride || (still && mStrideDistance > 0.0001f))) return;
  if (still) {
    mStrideDistance = 0.0f;
    lift();
  } else if (mStrideDistance > stride) {
    // Whole strides off, at once: a stride far shorter than one turn's walk would never be
    // taken off one at a time.
    mStrideDistance = std::fmod(mStrideDistance, stride);
    if (mStrideDistance == 0.0f) mStrideDistance = stride;
  }
  int foot;
  if (mFoleyFlags & kFoleyLiftLeft) {
    mFoleyFlags = static_cast<uint16_t>((mFoleyFlags & ~kFoleyLiftLeft) | kFoleyStepLeft);
    foot = 0;
  } else {
    mFoleyFlags = static_cast<uint16_t>((mFoleyFlags & ~kFoleyLiftRight) | kFoleyStepRight);
    foot = 1;
  }
  PlayFootstep(speed, foot, position, mVelocity);
}
