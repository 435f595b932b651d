// The flyer's lifecycle (construction, Init, Kill, damage, controller, tow cable, destruction),
// its accessors and placement, and the requests other code makes of it: take-off, landing,
// full flight, thrust and dust effects.
#include "vehicle/EntityFlyer.h"

#include <algorithm>
#include <cmath>

#include "ai/PlayerController.h"
#include "ai/UnitFlyController.h"
#include "ai/VehicleManager.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionObjectType.h"
#include "effects/SKEffectClass.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/PositionRules.h"
#include "render/VuvAnimation.h"
#include "render/VuvModel.h"
#include "sound/snd/SndSoundParameterized.h"
#include "vehicle/VehiclePools.h"
#include "view/CameraManager.h"
#include "view/FirstPerson.h"
#include "world/VuvTerrain.h"

namespace {

// Called while the base class is still being constructed, so it reads the definition and not the
// flyer. Null when the definition has no model.
const VuvLodData* LodDataOf(const EntityFlyerClass* definition) {
  const GameModel* model = definition->GetModel();
  return model ? &model->GetLodData() : nullptr;
}

// What a vehicle tells the first-person view: its kind.
constexpr int kViewObjectVehicle = 1;
constexpr uint32_t kDustEffect = VekHash("flyerspray").Get();
constexpr int32_t kDustMask = kCollisionStatic | kCollisionTerrain;

}  // namespace

EntityFlyer::EntityFlyer(EntityFlyerClass* definition, const EntityDesc& desc)
    : VehicleEntity(definition, desc, kCollisionRigid, LodDataOf(definition)),
      mFlyerClass(definition),
      mEngine(&definition->mVehicleEngineClass),
      mVehicleMusic(&definition->mVehicleMusicClass),
      mPostCollision(this) {
  // Enters the flyer in the shared list of controllables. The destructor must unlink it, or the
  // list would keep a link inside freed memory.
  GetControllables().Add(&mPositionLink, this);
  mSeats.BuildSeats(this, definition->mTurretClass, definition->mPassengerSlotClass,
                    definition->mNumPassengerSlots, &mPose);
  mLookDirection = GetMatrix().GetZAxis();
  mEyePoint = definition->mCameraTrack.CalcEyePoint(GetMatrix());
  mAimPoint = mEyePoint + mLookDirection * kAimDistance;
  if (!IsSceneActive()) Activate();
  // The flyer stands its landed height above the point it was placed on.
  SetPosition(GetMatrix().GetTranslation() + VekVector3{0.0f, definition->mLandedHeight, 0.0f});
  mLandedHeight = definition->mLandedHeight;
  // Weapons and seats are given the addresses of the flyer's own matrix and pose, so these have to
  // stay where they are for as long as the seats exist.
  mSeats.BuildWeapons(*this, definition->mWeapons, &GetMatrix(), &mPose);
  GameHooks::MapAddTarget(this, true);
  ClearControllable();
  VehicleManager::Add(this);
  // The landing gear's skeleton, posed at the clip's first frame (on the ground).
  VuvAnimation* bank = definition->mAnimationBank;
  // Without an animation bank or skeleton this is skipped, and SetupPose gets the pose as it
  // stands.
  if (bank && bank->GetSkeleton() && mSkeleton.Open(*bank->GetSkeleton(), mStaticPose)) {
    mStaticPose.Open(mSkeleton);
    mDynPose.Open(mSkeleton);
    if (definition->mTakeOffAnimation) {
      mDynPose.SetAnimation(definition->mTakeOffAnimation, 30.0f);
      mDynPose.mLooping = false;
      mDynPose.SetFrameNumFloat(0.0f);
      // An update of zero time works out frame 0 without moving the clip on. The result then
      // passes through the static pose and the skeleton's world matrices before mPose can be
      // filled from it.
      mDynPose.Update(0.0f);
      mStaticPose.Set(mDynPose, true);
      mSkeleton.BuildWorldMatrices(gMatrixIdentity);
      mPose.ConvertFromZephyrPose(mStaticPose);
    }
  }
  SetupPose(mPose);
  // Announced last, when seats, weapons and pose are complete; the destructor takes the flyer back
  // first, before it dismantles any of them.
  GameHooks::NetCreated(this);
}

// Tasks and effects stop before the things they work on go. The seats are destroyed while the pose
// and skeleton are still open, and the flyer leaves the collision manager at the end.
EntityFlyer::~EntityFlyer() {
  GameHooks::NetDestroyed(this);
  DeactivatePhysics();
  DeactivateThrustEffects();
  if (mPositionLink.IsLinked()) GetControllables().Remove(&mPositionLink);
  mSeats.Destroy(*this);
  GameHooks::MapRemoveTarget(this);
  VehicleManager::Remove(this);
  mDynPose.Close();
  mStaticPose.Close();
  mSkeleton.Close();
  RemoveFromCollisionManager();
}

// The block returns to the flyer pool, so a flyer must have been allocated from that pool.
void EntityFlyer::operator delete(void* block) { VehiclePools::Flyer().Free(block); }

void EntityFlyer::Init() {
  mSeats.Init(mFlyerClass->mWeapons.numWeapons, GetControllables().GetCount() > 1);
}

// The alive flag is cleared on every call, but the rest runs once, however often the flyer is
// killed. The first-person view is left before the seats and the controllable are shut down.
void EntityFlyer::Kill() {
  SetAlive(false);
  if (mKilled) return;
  mKilled = true;
  entity_detail::LeaveFirstPerson(*this, *this);
  mSeats.KillSeats();
  Controllable::Kill();
  mEngine.DeactivateEngine();
}

void EntityFlyer::HealthChangeCallback(bool instantDeath, float healthLost) {
  // Set before the base class reacts, so whatever it triggers already finds the flyer crashed.
  if (instantDeath) mFlightState = kCrashed;
  Damageable::HealthChangeCallback(instantDeath, healthLost);
}

bool EntityFlyer::ApplyDamage(const DamageDesc& desc, const VekVector3& direction,
                              const VekVector3& point, int body, uint32_t flags) {
  // A local pilot's view shows where the hit came from; then the damage applies.
  if (const Controllable* pilot = GetPilot()) GameHooks::DamageArrow(pilot->GetPlayerIndex(), GetMatrix(), direction);
  return Damageable::ApplyDamage(desc, direction, point, body, flags);
}

// Needs a pilot and does nothing without one. A pilot with a player index gets a player controller
// and the camera. A bot gets a flying controller, except in a client world, where none is made
// here.
void EntityFlyer::SetupController() {
  Controllable* pilot = GetPilot();
  if (!pilot) return;
  Controller* controller = nullptr;
  const bool bot = pilot->GetPlayerIndex() < 0;
  if (!bot) {
    controller = new PlayerController(this);
    Track(GetPlayerIndex());
  } else if (!GameHooks::ClientWorld()) {
    controller = new UnitFlyController(this);
  }
  if (controller) AddController(controller, bot);
  ClearControllable();
}

void EntityFlyer::SetTowCableWalker(GameObject* walker) {
  // Setting the walker already held returns early; otherwise a repeated call would start the
  // camera's ease again. Letting go, with null, eases the view just as attaching does.
  if (walker == mTowCableWalker.Get()) return;
  // The camera moves beside the flyer while it tows: the view that shows it eases in again.
  CameraManager::Instance().EaseInViewOf(this);
  mTowCableWalker = walker;
}

// ---- accessors ----

float EntityFlyer::GetSoundRadius() const {
  // Heard while the engine's loop plays: an engine switched on that names no loop is silent.
  const bool playing = mEngine.HasEngineSound() &&
                       mEngine.GetLoop().transport.GetPlayState() == Snd::SourceTransport::kPlaying;
  return playing ? mFlyerClass->mSoundRadius : 0.0f;
}

SKEffectObject* EntityFlyer::GetThrustEmitter(int i) const {
  return i >= 0 && i < kMaxThrustEffects ? mThrustEmitters[i].Get() : nullptr;
}

float EntityFlyer::HealthRatio() const {
  // A maximum of 0 gives a ratio of 0 instead of a division by zero.
  return GetMaxHealth() != 0.0f ? GetCurHealth() / GetMaxHealth() : 0.0f;
}

// ---- placement and tasks ----

void EntityFlyer::SetMatrix(const VekMatrix& matrix) { PlaceCollision(matrix); }

void EntityFlyer::SetPosition(const VekVector3& position) {
  VekMatrix matrix = GetMatrix();
  matrix.SetTranslation(position);
  PlaceCollision(matrix);
}

// Starts the flyer's main task, then its post-collision task, then the seats; DeactivatePhysics
// stops them in the reverse order.
void EntityFlyer::ActivatePhysics() {
  ActivateThread(kUpdatePriority, kThreadTurnMain);
  mPostCollision.ActivateThread(kPostCollisionPriority, kThreadTurnMain);
  mSeats.ActivatePhysics(mFlyerClass->mWeapons.numWeapons);
}

void EntityFlyer::DeactivatePhysics() {
  mSeats.DeactivatePhysics();
  mPostCollision.DeactivateThread();
  DeactivateThread();
}

int EntityFlyer::LocalFirstPersonView() const {
  return entity_detail::LocalFirstPersonView(*this, *this);
}

// ---- requests ----

void EntityFlyer::TakeOff() {
  // Tested before the state changes below: only a start from the ground raises dust, not a landing
  // that is broken off.
  if (mFlightState == kLanded) PlayDustEffect();
  if (mFlightState == kLanded || mFlightState == kLanding) {
    TurnOnThrustEffects();
    mFlightState = kTakingOff;
    // The flyer is constructed as a rigid collider. It has to leave the manager before it is
    // entered again as a soft one for flight.
    RemoveFromCollisionManager();
    AddSoftToCollisionManager();
  }
  // Winds up unless the engine is purely winding up already, so a repeated request does not
  // restart it. Land has the mirrored test.
  if (!(mEngine.IsWindingUp() && !mEngine.IsWindingDown())) {
    mEngine.WindUp(&mFlyerClass->mVehicleEngineClass, GetMatrix().GetTranslation(), mVelocity);
  }
}

void EntityFlyer::Land() {
  // A landed or crashed flyer keeps its state: only one that is off the ground can begin to land.
  if (mFlightState == kTakingOff || mFlightState == kFlying || mFlightState == kLanding) {
    mFlightState = kLanding;
  }
  if (!(mEngine.IsWindingDown() && !mEngine.IsWindingUp())) {
    mEngine.WindDown(GetMatrix().GetTranslation(), mVelocity);
  }
  mHeightAboveGround = 0.0f;
}

// Puts the flyer straight into flight, without the take-off. Velocity and forward speed are two
// records of the same motion, so both are set to the minimum speed, and the lift is complete from
// the start.
void EntityFlyer::InitAsFlying() {
  SetAxis(kAxisThrust, -1.0f);
  mVelocity = GetMatrix().GetZAxis() * mFlyerClass->mMinSpeed;
  mForwardSpeed = mFlyerClass->mMinSpeed;
  mStrafeSpeed = 0.0f;
  TurnOnThrustEffects();
  mFlightState = kFlying;
  mLiftFraction = 1.0f;
}

void EntityFlyer::TurnOnThrustEffects() {
  // The records and the emitter slots share an index, so the count must stay within
  // kMaxThrustEffects.
  const int count = mFlyerClass->GetThrustEffectCount();
  for (int i = 0; i < count; ++i) {
    const FlyerThrustEffect& record = mFlyerClass->mThrustEffects[i];
    SKEffectObject* running = mThrustEmitters[i].Get();
    // A running effect is kept, so calling this again does not double it. A finished one is
    // released and built anew.
    if (running && running->IsActive()) continue;
    mThrustEmitters[i].Clear();
    SKEffectClass* effect = SKEffectClass::Find(record.mEffect);
    SKEffectObject* emitter = effect ? effect->BuildEffect() : nullptr;
    // An effect that is unknown or cannot be built leaves its slot empty, and the remaining slots
    // are still tried.
    if (!emitter) continue;
    mThrustEmitters[i] = emitter;
    emitter->ScaleSet(record.mScaleMin);
    VekMatrix offset = gMatrixIdentity;
    offset.SetTranslation(record.mOffset);
    // The effect follows the flyer, on its node when the pose has it, offset in that frame.
    const VekMatrix* node = record.mAttachNode ? mPose.FindJointMatrix(record.mAttachNode) : nullptr;
    emitter->AttachEffectToObject(this, node, offset, true);
  }
}

void EntityFlyer::DeactivateThrustEffects() {
  for (SKEffectHandle& handle : mThrustEmitters) {
    SKEffectObject* emitter = handle.Get();
    if (emitter && emitter->IsActive()) emitter->DeactivateEffect();
    handle.Clear();
  }
}

void EntityFlyer::PlayDustEffect() {
  // The ray starts 1 above the flyer's origin, so that it does not begin in the ground the flyer
  // stands on.
  const VekVector3 p = GetMatrix().GetTranslation() + VekVector3{0.0f, 1.0f, 0.0f};
  const GameObject* ignore[1] = {this};
  CollisionObject* hit = nullptr;
  const float t = CollisionManager::RayHit(p, {0.0f, -1.0f, 0.0f}, kGroundRayLength, hit, nullptr,
                                           ignore, 1, kDustMask, false);
  if (!hit) return;
  // Dust rises from the terrain only (from anything while the terrain is switched off).
  if (hit->GetCollisionType() != kCollisionTerrain && VuvTerrain::_bEnable) return;
  SKEffectClass* effect = SKEffectClass::Find(kDustEffect);
  SKEffectObject* dust = effect ? effect->BuildEffect() : nullptr;
  if (!dust) return;
  VekMatrix at = gMatrixIdentity;
  // t is the fraction of the ray that was travelled, so this is the point on the ground that was
  // hit.
  at.SetTranslation(p - VekVector3{0.0f, kGroundRayLength * t, 0.0f});
  // Fixed to a place in the world and not to the flyer, so the dust stays on the ground as the
  // flyer climbs away.
  dust->AttachEffectToMatrix(at, false);
}
