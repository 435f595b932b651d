/*
 * Carries an animated building from class setup to its final removal. Build hands each new
 * instance to Place, which registers it and starts its task; Update then drives Animate, while
 * damage enters through HealthChangeCallback and Kill. Two variables track a death: the building
 * state, and mAnimState, which tells Animate and Render that the death clip is running. Kill sets
 * both, and Animate completes the death through EntityBuilding::Kill once the clip time has run
 * out. The armed kind wraps the same path and switches its turrets around it.
 */
#include "props/EntityBuildingAnimated.h"

#include <cmath>
#include <limits>
#include <new>

#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "core/VekRandom.h"
#include "effects/SKEffectClass.h"
#include "entity/AnimationClock.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/PropertyValue.h"
#include "anim/ZephyrAnim.h"
#include "props/PropNetwork.h"
#include "render/VuvAnimation.h"
#include "render/VuvModel.h"
#include "render/VuvShadowProxy.h"

namespace {

using props_detail::ClipLength;

// The three sizes of a death explosion, chosen by a random draw.
constexpr const char* kExplosionNames[] = {"explosion", "med_explosion", "small_explosion"};

bool OnNetworkClient() { return PropNetwork::OnNetworkClient(); }

}  // namespace

EntityBuildingAnimatedClass::EntityBuildingAnimatedClass(uint32_t typeId)
    : EntityBuildingClass(typeId) {}

// Filled effect slots are copied too, so deriving from a class with two effects leaves three free.
EntityBuildingAnimatedClass::EntityBuildingAnimatedClass(EntityBuildingAnimatedClass* base,
                                                         uint32_t typeId)
    : EntityBuildingClass(base, typeId),
      idleClip(base->idleClip),
      deathClip(base->deathClip),
      bank(base->bank),
      deathExplosions(base->deathExplosions) {
  for (int i = 0; i < kDeathEffectSlots; ++i) {
    deathEffects[i] = base->deathEffects[i];
    deathEffectBones[i] = base->deathEffectBones[i];
  }
}

EntityClass* EntityBuildingAnimatedClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntityBuildingAnimatedClass(this, typeId);
}

// ActivatePhysics is virtual, so an armed building also starts its turrets here. A failed nothrow
// allocation arrives as null and is passed on.
Entity* EntityBuildingAnimatedClass::Place(EntityBuilding* building) {
  if (!building) return nullptr;
  building->AddStaticToCollisionManager();
  building->ActivatePhysics();
  return building;
}

Entity* EntityBuildingAnimatedClass::Build(const EntityDesc& desc) {
  if (!GetModel()) return nullptr;
  return Place(new (std::nothrow) EntityBuildingAnimated(this, desc));
}

void EntityBuildingAnimatedClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kAnimationBank: bank = VuvAnimation::Find(VekHash(value).Get()); return;
    case kIdleClip:
      if (bank) idleClip = props_detail::FindClip(bank, value);
      return;
    case kDeathClip:
      if (bank) deathClip = props_detail::FindClip(bank, value);
      return;
    case kDeathExplosions: {
      int n = 0;
      const char* text = value;
      if (entity_detail::ReadDecimal(text, n)) deathExplosions = n != 0;
      return;
    }
    case kDeathEffect: {
      // Inherited effects keep their slots and new ones go after them. With all slots taken the
      // key is still consumed and does not reach the base class.
      int slot = 0;
      while (slot < kDeathEffectSlots && deathEffects[slot] != 0) ++slot;
      if (slot == kDeathEffectSlots) return;
      char effect[64] = {};
      char bone[64] = {};
      const char* text = value;
      // Both words must be read before the slot is written, so a value without a bone leaves the
      // slot free for the next key.
      if (!entity_detail::ReadWord(text, effect) || !entity_detail::ReadWord(text, bone)) return;
      deathEffects[slot] = VekHash(effect).Get();
      deathEffectBones[slot] = VekTEMPHash(bone);
      return;
    }
    default: EntityBuildingClass::SetProperty(hash, value); return;
  }
}

EntityBuildingAnimated::EntityBuildingAnimated(EntityBuildingAnimatedClass* c,
                                               const EntityDesc& desc)
    : EntityBuilding(c, desc), mClass(c), mBank(c->bank) {
  mPosing.GetPose().ClearJoints();
  if (c->idleClip) {
    // The phase is not wrapped here; Animate does that when it first shows the clip.
    mClipTime = VekRandom::GetGlobalFloat() * float(c->idleClip->GetFrameCount()) *
                props_detail::kFramesPerSecond;
  }
  if (mBank) {
    mPosing.Open(mBank);
    mPosing.Advance(0.0f, 1.0f);
  }
}

// Stops the task before mPosing, which its turns use, is destroyed.
EntityBuildingAnimated::~EntityBuildingAnimated() { DeactivateThread(); }

void EntityBuildingAnimated::Init() {
  SetupPose(mPosing.GetPose());
  StretchSceneOverShadow();
  if (VuvShadowProxy* proxy = const_cast<VuvShadowProxy*>(GetShadowProxy())) proxy->Deactivate();
}

void EntityBuildingAnimated::ActivatePhysics() {
  if (!IsThreadActive()) ActivateThread(0, kThreadTurn);
}

void EntityBuildingAnimated::DeactivatePhysics() { DeactivateThread(); }

bool EntityBuildingAnimated::Update(float dt) { return Animate(dt); }

bool EntityBuildingAnimated::Animate(float dt) {
  if (mBank) {
    // Nothing is showing on the first turn and again after a death clip, which leaves mClipTime at
    // 0, so idling then restarts from the clip's beginning.
    if (mAnimState == kClipNone && mClass->idleClip) {
      float t = mClipTime;
      const float length = ClipLength(mClass->idleClip);
      // Folds the start phase into one loop: 5 s in a 2 s clip gives trunc(2.5) = 2 whole loops,
      // leaving 1 s. The length test avoids dividing by zero.
      if (length > 0.0f && t > length) t -= std::trunc(t / length) * length;
      mPosing.Show(mClass->idleClip, true, t);
      mAnimState = kClipIdle;
    }
    if (mAnimState == kClipDying && mClipTime > ClipLength(mClass->deathClip)) {
      mAnimState = kClipNone;
      mClipTime = 0.0f;
      // The effects come first because they look up bones on the current model, which
      // EntityBuilding::Kill may replace. That call is qualified on purpose: with mAnimState back
      // at kClipNone, the virtual Kill would start the death clip again.
      FireDeathEffects();
      EntityBuilding::Kill();
    }
    float step = 0.0f;
    if (mAnimState != kClipNone) {
      mClipTime += dt;
      step = dt;
    }
    mPosing.Advance(step, 1.0f);
  }
  if (OnNetworkClient()) return true;
  // A building that vanished on death and will not come back goes for good.
  const bool gone = GetBuildingState() == kDestroyed && !IsSceneActive() && !IsInCollisionList() &&
                    GetAddHealth() < std::numeric_limits<float>::epsilon();
  // The default respawn time makes the regeneration rate practically zero: 1000 health over about
  // 3.4e38 s is far below epsilon, about 1.2e-7. With 120 s the rate is about 8.3, so the building
  // stays.
  return !gone;
}

void EntityBuildingAnimated::FireDeathEffects() const {
  const GameModel* model = GetModel();
  const VuvModel* render = model ? model->GetVuvModel() : nullptr;
  for (int i = 0; i < EntityBuildingAnimatedClass::kDeathEffectSlots; ++i) {
    if (mClass->deathEffects[i] == 0) continue;
    VekMatrix bone;
    if (!render || !render->GetBoneMatrix(mClass->deathEffectBones[i], bone)) continue;
    // The bone matrix is relative to the building, so it is multiplied by the building's matrix to
    // reach the world.
    const VekMatrix at = bone * GetMatrix();
    if (!GameHooks::InsideAnyCamera(at.GetTranslation(), kEffectRadius, kEffectExtra)) continue;
    SKEffectClass* effectClass = SKEffectClass::Find(mClass->deathEffects[i]);
    SKEffectObject* effect = effectClass ? effectClass->BuildEffect() : nullptr;
    if (effect) effect->AttachEffectToMatrix(at, false);
  }
}

void EntityBuildingAnimated::Kill() {
  if (mAnimState == kClipDying || !mClass->deathClip) {
    EntityBuilding::Kill();
    return;
  }
  // EntityBuilding::Kill ignores destroyed and unbuilt buildings but not dying ones, so its call
  // at the clip's end still takes effect.
  SetBuildingState(EntityBuilding::kDying);
  mClipTime = 0.0f;
  if (mBank) {
    mPosing.Show(mClass->deathClip, false, 0.0f);
    mAnimState = kClipDying;
  }
  Explode();
}

void EntityBuildingAnimated::HealthChangeCallback(bool instantDeath, float healthLost) {
  EntityBuilding::HealthChangeCallback(instantDeath, healthLost);
  // The damage part clears the flag at 0 health; the death clip's end clears it for good.
  if (GetBuildingState() == kDying) SetAlive(true);
}

void EntityBuildingAnimated::DeathExplosion() const {
  // The remainder picks the name: a draw of 7 gives 7 % 3 = 1, "med_explosion". The draw advances
  // the global generator even when no explosion follows.
  const uint32_t v = VekRandom::_Global.GetUInt32();
  SKEffectClass* effectClass = SKEffectClass::Find(VekHash(kExplosionNames[v % 3]).Get());
  const CollisionModel* bodies = GetCollisionModel();
  // Bodies are checked first: a model without any has nowhere to put an explosion.
  if (!effectClass || !bodies || bodies->GetNumBodies() <= 0) return;
  SKEffectObject* effect = effectClass->BuildEffect();
  if (!effect) return;
  // With 4 bodies a draw of 10 picks body 2. The body count was checked above, so the remainder
  // never divides by zero.
  const uint32_t w = VekRandom::_Global.GetUInt32();
  effect->AttachEffectToMatrix(
      bodies->GetWorldMatrix(int(w % uint32_t(bodies->GetNumBodies())), GetMatrix(), GetPose()),
      false);
}

void EntityBuildingAnimated::Render(uint8_t level, float alpha, uint32_t flags) {
  if (mAnimState == kClipDying && mClass->deathExplosions) {
    // Only drawn frames add time, so an undrawn building sets off none. At 0.03 s a frame the
    // limit of 0.4 s is passed on the 14th frame.
    mEffectTimer += AnimationClock::DeltaTime();
    if (mEffectTimer > kExplosionInterval) {
      mEffectTimer = 0.0f;
      DeathExplosion();
    }
  }
  // The look drawn now (unbuilt, standing or destroyed) casts its own shadow, if it has one.
  RenderWithShadowOf(level, alpha, flags, CurrentRenderModel());
}

EntityBuildingAnimatedArmedClass::EntityBuildingAnimatedArmedClass(uint32_t typeId)
    : EntityBuildingAnimatedClass(typeId) {
  respawnTime = kDefaultRespawnTime;
  // The section cursor is shared by all armed classes. Resetting it keeps a new class's turret
  // keys from landing in the section the previous class ended on.
  sCurrentSection = -1;
}

EntityBuildingAnimatedArmedClass::EntityBuildingAnimatedArmedClass(
    EntityBuildingAnimatedArmedClass* base, uint32_t typeId)
    : EntityBuildingAnimatedClass(base, typeId) {
  mSections.ShareFrom(base->mSections);
  sCurrentSection = -1;
}

EntityClass* EntityBuildingAnimatedArmedClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntityBuildingAnimatedArmedClass(this, typeId);
}

Entity* EntityBuildingAnimatedArmedClass::Build(const EntityDesc& desc) {
  if (!GetModel()) return nullptr;
  return Place(new (std::nothrow) EntityBuildingAnimatedArmed(this, desc));
}

void EntityBuildingAnimatedArmedClass::SetProperty(uint32_t hash, const char* value) {
  const GameModel* model = GetModel();
  if (mSections.SetProperty(hash, value, sCurrentSection, GetTypeId(),
                            model ? model->GetVuvModel() : nullptr)) {
    return;
  }
  EntityBuildingAnimatedClass::SetProperty(hash, value);
}

EntityBuildingAnimatedArmed::EntityBuildingAnimatedArmed(EntityBuildingAnimatedArmedClass* c,
                                                         const EntityDesc& desc)
    : EntityBuildingAnimated(c, desc) {
  // The turrets are given the address of the render pose, which lives in the base part and so
  // outlives mTurrets.
  mTurrets.Build(this, c->GetTurretSections(), &RenderPose());
  // Unlike the plain kind, which both worlds share, the armed kind has client copies that its
  // records keep up to date.
  GameHooks::NetCreated(this);
}

EntityBuildingAnimatedArmed::~EntityBuildingAnimatedArmed() {
  GameHooks::NetDestroyed(this);
  // The task must stop before the turrets go, since a turn can respawn the building and so reach
  // them.
  DeactivateThread();
  mTurrets.Destroy(this);
}

void EntityBuildingAnimatedArmed::Init() {
  EntityBuildingAnimated::Init();
  mTurrets.Init();
  if (VuvShadowProxy* proxy = const_cast<VuvShadowProxy*>(GetShadowProxy())) proxy->Deactivate();
}

void EntityBuildingAnimatedArmed::ActivatePhysics() {
  if (!IsThreadActive()) ActivateThread(0, kThreadTurnMain);
  if (GetBuildingState() == kAlive) mTurrets.Activate();
}

void EntityBuildingAnimatedArmed::DeactivatePhysics() {
  if (GetBuildingState() == kAlive) mTurrets.Deactivate();
  DeactivateThread();
}

void EntityBuildingAnimatedArmed::Kill() {
  // A dying building's turrets went off when it started dying.
  if (GetBuildingState() != kDestroyed && GetBuildingState() != kDying) {
    // Runs before the base call, which changes the state tested above. At the clip's end Animate
    // calls EntityBuilding::Kill directly and does not come through here.
    mTurrets.KillAndDeactivate();
  }
  EntityBuildingAnimated::Kill();
}

void EntityBuildingAnimatedArmed::Respawn() {
  // A standing building's turrets are on already (activating them again would warn).
  if (GetBuildingState() == kAlive) return;
  mTurrets.Activate();
  EntityBuilding::Respawn();
}

bool EntityBuildingAnimatedArmed::Update(float dt) {
  // Regeneration goes first, so Animate already sees the state left by a respawn in the same turn.
  UpdateStatus(dt);
  return Animate(dt);
}

void EntityBuildingAnimatedArmed::Render(uint8_t level, float alpha, uint32_t flags) {
  // The lighting flag is settled here because the turrets are drawn with it before the building
  // itself.
  flags = GetBuildingClass()->IsDynamic() ? flags & ~kFlagStaticLighting
                                          : flags | kFlagStaticLighting;
  mTurrets.Render(GetMatrix(), RenderPose(), flags);
  EntityBuildingAnimated::Render(level, alpha, flags);
}
