/*
 * Turns property lines into clips and triggers held by a class, and runs props of that class
 * through an idle loop, one-shot clips and the seizing of a soldier. Lines are resolved as they
 * are read, so the bank comes before its animations and the animations before the triggers that
 * name them. Build files the prop for collision and starts its task; Update then drives one state
 * made of slot, clip time, blend and victim. A proximity trigger starts a one-shot, a grab trigger
 * may seize a soldier early in a clip, and the one-shot's end kills him and returns to slot 0.
 */
#include "props/EntityPropAnimated.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/PerformanceTimer.h"
#include "core/VekRandom.h"
#include "entity/EntitySoldier.h"
#include "entity/GameHooks.h"
#include "entity/PropertyValue.h"
#include "view/Tracker.h"
#include "anim/ZephyrAnim.h"
#include "anim/ZephyrAnimBank.h"
#include "props/PropNetwork.h"
#include "render/VuvAnimation.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "view/FirstPerson.h"
#include "weapon/DamageDesc.h"

using props_detail::ClipLength;

namespace {

PerformanceTimer sAnimatedPropUpdateTimer("AnimatedPropUpdate", 0, -1.0f);

constexpr size_t kWordSize = 64;
// The idle loop's end is found by its frames at this many seconds each.
constexpr float kSecondsPerFrame = 0.033333335f;
// Blend gained per second on the idle loop and on a one-shot.
constexpr float kIdleBlendRate = 0.2f;
// A proximity trigger fires only once the pose shows this much of the idle.
constexpr float kTriggerBlend = 0.5f;
// Side codes of team 1 that freeze props that ask for it.
constexpr int kFrozenSides[] = {3, 4};

// The caller owns the result; null when the allocation fails, which PlayAt treats as no sound.
GameSound* MakeSound(const char* name) {
  auto* sound = new (std::nothrow) GameSound();
  if (sound != nullptr) sound->SetID(name);
  return sound;
}

GameSound* CopySound(const GameSound* sound) {
  return sound != nullptr ? new (std::nothrow) GameSound(*sound) : nullptr;
}

void PlayAt(const GameSound* sound, const VekVector3& at) {
  if (sound != nullptr && sound->GetID() != 0) sound->Play(&at, nullptr, false, true);
}

}  // namespace

// --- Definition ------------------------------------------------------------------------

EntityPropAnimatedClass::EntityPropAnimatedClass(EntityPropAnimatedClass* base, uint32_t typeId)
    : EntityPropClass(base, typeId),
      mBank(base->mBank),
      mSideFreeze(base->mSideFreeze),
      mIdlePause(base->mIdlePause),
      mDeathCamera(base->mDeathCamera) {
  // Clips are shared with the base class by pointer and are not deleted here; only the trigger
  // sounds are owned.
  std::copy(std::begin(base->mAnimations), std::end(base->mAnimations), mAnimations);
  // Each class releases its trigger sounds: a derived class gets its own copies.
  for (int i = 0; i < kTriggerCount; ++i) {
    mProximity[i] = base->mProximity[i];
    mProximity[i].sound = CopySound(base->mProximity[i].sound);
    mGrab[i] = base->mGrab[i];
    mGrab[i].sound = CopySound(base->mGrab[i].sound);
  }
}

EntityPropAnimatedClass::~EntityPropAnimatedClass() {
  for (int i = 0; i < kTriggerCount; ++i) {
    delete mProximity[i].sound;
    delete mGrab[i].sound;
  }
}

EntityClass* EntityPropAnimatedClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntityPropAnimatedClass(this, typeId);
}

// An unknown name gives the idle slot. A proximity trigger left with slot 0 does not fire, because
// CheckProximity skips a trigger whose slot is already current.
int32_t EntityPropAnimatedClass::SlotOf(const char* name) const {
  const uint32_t hash = VekTEMPHash(name);
  for (int32_t i = 0; i < kAnimationCount; ++i) {
    if (mAnimations[i] != nullptr && mAnimations[i]->GetNameHash() == hash) return i;
  }
  return 0;
}

// The clip goes to the first null slot, so the first one read becomes the idle. A derived class
// starts with its base's slots filled: with two inherited clips its own first one lands in slot 2.
// When all five are taken the line is ignored.
void EntityPropAnimatedClass::AddAnimation(const char* name) {
  if (mBank == nullptr || mBank->GetBank() == nullptr) return;
  ZephyrAnim** free = std::find(std::begin(mAnimations), std::end(mAnimations), nullptr);
  if (free == std::end(mAnimations)) return;
  *free = mBank->GetBank()->Find(VekTEMPHash(name));
}

void EntityPropAnimatedClass::AddProximityTrigger(const char* value) {
  ProximityTrigger* record = std::find_if(std::begin(mProximity), std::end(mProximity),
                                          [](const ProximityTrigger& t) { return t.bone == 0; });
  if (record == std::end(mProximity)) return;
  // "animation bone radius sound"; a short line fills what was read and makes no sound.
  char animation[kWordSize] = {}, bone[kWordSize] = {}, sound[kWordSize] = {};
  const char* text = value;
  int fields = 0;
  // The count rises only after a successful read and the chain stops at the first failure, so it
  // tells how far the line got. "snap jaw 2.5" gives 3: bone, radius and slot are set, and there
  // is no sound.
  if (entity_detail::ReadWord(text, animation) && ++fields &&
      entity_detail::ReadWord(text, bone) && ++fields &&
      entity_detail::ReadFloat(text, record->radius) && ++fields &&
      entity_detail::ReadWord(text, sound)) {
    ++fields;
  }
  if (fields >= 2) record->bone = VekTEMPHash(bone);  // unread, the record stays empty
  // The slot is fixed now, so an animation added later under this name does not change the
  // trigger.
  record->slot = SlotOf(animation);
  if (fields == 4) record->sound = MakeSound(sound);
}

// Works like AddProximityTrigger, but the joint comes first and marks the record as used. The
// radius and window go straight into the record, the two words before the sound are read and
// dropped, and a sound needs all eight fields.
void EntityPropAnimatedClass::AddGrabTrigger(const char* value) {
  GrabTrigger* record = std::find_if(std::begin(mGrab), std::end(mGrab),
                                     [](const GrabTrigger& t) { return t.grabJoint == 0; });
  if (record == std::end(mGrab)) return;
  // "grabjoint radius animation carryjoint window word word sound".
  char grab[kWordSize] = {}, animation[kWordSize] = {}, carry[kWordSize] = {};
  char unused[kWordSize] = {}, sound[kWordSize] = {};
  const char* text = value;
  int fields = 0;
  if (entity_detail::ReadWord(text, grab) && ++fields &&
      entity_detail::ReadFloat(text, record->radius) && ++fields &&
      entity_detail::ReadWord(text, animation) && ++fields &&
      entity_detail::ReadWord(text, carry) && ++fields &&
      entity_detail::ReadFloat(text, record->window) && ++fields &&
      entity_detail::ReadWord(text, unused) && ++fields &&
      entity_detail::ReadWord(text, unused) && ++fields &&
      entity_detail::ReadWord(text, sound)) {
    ++fields;
  }
  if (fields >= 1) record->grabJoint = VekTEMPHash(grab);  // unread, the record stays empty
  if (fields >= 4) record->carryJoint = VekTEMPHash(carry);
  record->slot = SlotOf(animation);
  if (fields == 8) record->sound = MakeSound(sound);
}

void EntityPropAnimatedClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kAnimationBank: mBank = VuvAnimation::Find(VekHash(value).Get()); return;
    case kAnimation: AddAnimation(value); return;
    case kProximityTrigger: AddProximityTrigger(value); return;
    case kGrabTrigger: AddGrabTrigger(value); return;
    case kKillSound: mKillSound.SetID(value); return;
    case kSideFreeze: {
      int n = 0;
      entity_detail::SetDecimal(value, n);
      mSideFreeze = n != 0;
      return;
    }
    case kIdlePause: entity_detail::SetFloat(value, mIdlePause); return;
    case kDeathCamera: {
      int n = 0;
      entity_detail::SetDecimal(value, n);
      mDeathCamera = n != 0;
      return;
    }
    default: EntityPropClass::SetProperty(hash, value); return;
  }
}

// Does not go through EntityPropClass::Build, so attachments and the ambient sound are not built
// here. The task is activated last, when the prop is complete and filed.
Entity* EntityPropAnimatedClass::Build(const EntityDesc& desc) {
  if (GetGameModel() == nullptr) return nullptr;  // the prop part needs one
  auto* prop = new (std::nothrow) EntityPropAnimated(this, desc);
  if (prop == nullptr) return nullptr;
  prop->AddStaticToCollisionManager();
  prop->ActivateThread(0, kThreadTurnMain);
  return prop->GetEntity();
}

// --- Instance --------------------------------------------------------------------------

EntityPropAnimated::EntityPropAnimated(EntityPropAnimatedClass* propClass,
                                       const EntityDesc& desc)
    : EntityProp(propClass, desc), mClass(propClass) {
  // After the tint's draws: the start phase is part of the simulation.
  if (const ZephyrAnim* idle = propClass->GetAnimation(0); idle && !propClass->IsSideFreeze()) {
    // Spreads props of one class over the loop: a draw of 0.25 on a 4-second clip starts at 1
    // second. A prop with side freeze or without an idle clip draws no number, which matters to
    // the order of the global random sequence.
    mTime = VekRandom::_Global.GetFloat() * ClipLength(idle);
  }
  DeactivateShadowProxy();
  // No clip is started yet; the slot stays -1 until the first Update.
  mPosing.Open(propClass->GetAnimationBank());
}

// The cast holds because only Seize sets the handle, and CheckGrab has tested the type before
// calling it.
EntitySoldier* EntityPropAnimated::GetVictim() {
  return static_cast<EntitySoldier*>(mVictim.Get());
}

// Keeps the current time and blend, so a caller that wants the clip from its start zeroes both
// first. The zero-length Advance poses the new clip at once.
void EntityPropAnimated::SwitchTo(int32_t slot, bool looping) {
  mLooping = looping;
  if (ZephyrAnim* clip = mClass->GetAnimation(slot)) {
    const float length = ClipLength(clip);
    // Brings a time beyond the clip back by whole lengths: 7.5 seconds in a 3-second clip becomes
    // 1.5.
    if (mTime > length) mTime -= std::trunc(mTime / length) * length;
    mPosing.Start(clip, looping);
    mPosing.SetTime(mTime);
    mPosing.Advance(0.0f, mBlend);
  }
  mCurrentSlot = slot;
}

// Asked on each update, so the prop stops and resumes as the side code of team 1 changes. Without
// a spawn manager or that team it runs.
bool EntityPropAnimated::Frozen() const {
  if (!mClass->IsSideFreeze()) return false;
  SpawnManager* spawns = SpawnManager::Instance();
  const Team* team = spawns != nullptr ? spawns->GetTeamPtr(1) : nullptr;
  return team != nullptr && std::ranges::find(kFrozenSides, team->GetSideCode()) !=
                                std::end(kFrozenSides);
}

// The flag is needed because a victim held during the idle passes through here on each update.
void EntityPropAnimated::PlayKillSoundOnce() {
  if (mKillSoundPlayed) return;
  mKillSoundPlayed = true;
  PlayAt(&mClass->GetKillSound(), GetPosition());
}

void EntityPropAnimated::Release() {
  mVictim.Clear();
  mCarryJoint = 0;
  mGrabJoint = nullptr;
  mKillSoundPlayed = false;
}

// Only a one-shot can run past its length, since AdvanceTime wraps looping time. A victim held
// while looping was seized by a trigger on slot 0; he is killed where he hangs and stays held
// until his handle empties.
void EntityPropAnimated::EndOneShotOrHold() {
  if (!mLooping) {
    const ZephyrAnim* clip = mClass->GetAnimation(mCurrentSlot);
    if (clip == nullptr || !(ClipLength(clip) < mTime)) return;
    // The idle restarts from blend 0 and gains 0.2 per second, so no proximity trigger can fire
    // for the next 2.5 seconds.
    mTime = 0.0f;
    mBlend = 0.0f;
    if (EntitySoldier* victim = GetVictim()) {
      victim->InstantDeath(DamageOwner{}, true);
      PlayKillSoundOnce();
      // A network client shows the host's decision; only the host removes the victim.
      if (!PropNetwork::OnNetworkClient()) {
        victim->Kill();
        delete victim;
      }
    }
    Release();
    if (mCurrentSlot != 0) SwitchTo(0, true);
    return;
  }
  if (EntitySoldier* victim = GetVictim()) {
    victim->InstantDeath(DamageOwner{}, true);
    PlayKillSoundOnce();
  }
}

void EntityPropAnimated::CheckProximity() {
  for (int i = 0; i < EntityPropAnimatedClass::kTriggerCount; ++i) {
    const auto& trigger = mClass->GetProximityTrigger(i);
    // Tested again for each trigger because SwitchTo ends the looping state: once one trigger has
    // fired, the rest are skipped.
    if (!mLooping || GetVictim() != nullptr || trigger.bone == 0 ||
        mCurrentSlot == trigger.slot || mBlend < kTriggerBlend) {
      continue;
    }
    VekVector3 at;
    if (!props_detail::BoneWorldPosition(*this, trigger.bone, &at)) continue;
    if (props_detail::OneSoftBodyNear(at, trigger.radius) == nullptr) continue;
    mTime = 0.0f;
    mBlend = 0.0f;
    if (trigger.slot != mCurrentSlot) SwitchTo(trigger.slot, false);
    PlayAt(trigger.sound, at);
  }
}

// Runs after CheckProximity, so a one-shot started in this update can already seize at time 0. The
// window is measured from the start of the clip: with 0.5, nobody is seized later than half a
// second in.
void EntityPropAnimated::CheckGrab() {
  if (GetVictim() != nullptr) return;
  for (int i = 0; i < EntityPropAnimatedClass::kTriggerCount; ++i) {
    const auto& trigger = mClass->GetGrabTrigger(i);
    if (trigger.grabJoint == 0 || mCurrentSlot != trigger.slot || mTime > trigger.window) {
      continue;
    }
    // Kept after the search: the pointer leads into the pose, so Carry follows the joint as the
    // clip plays.
    mGrabJoint = mPosing.GetPose().FindJointMatrix(trigger.grabJoint);
    if (mGrabJoint == nullptr) continue;
    const VekVector3 at = GetMatrix().ApplyTransform(mGrabJoint->GetTranslation());
    GameObject* found = props_detail::OneSoftBodyNear(at, trigger.radius);
    // One body is looked at per trigger; if it is not a living soldier, this trigger seizes nobody
    // in this update.
    if (found == nullptr || !found->IsRtti(EntitySoldier::rttiHashEntitySoldier) ||
        !found->IsAlive()) {
      continue;
    }
    Seize(static_cast<EntitySoldier*>(found), trigger, at);
    return;
  }
}

void EntityPropAnimated::Seize(EntitySoldier* soldier,
                               const EntityPropAnimatedClass::GrabTrigger& trigger,
                               const VekVector3& at) {
  mVictim = soldier;
  mCarryJoint = trigger.carryJoint;
  mKillSoundPlayed = false;
  // The victim moves with the joint from now on: an attached body, not a free one.
  soldier->RemoveFromCollisionManager();
  soldier->AddAttachedToCollisionManager();
  soldier->SetHeld(true);
  // A local player's view leaves first person while he is carried.
  const int player = soldier->GetPlayerIndex();
  // An index of -1 means there is no local view to change, either because no player controls him
  // or because the player has no joystick here.
  const int view = player >= 0 ? GameHooks::JoystickIndex(player) : -1;
  if (view >= 0) FirstPerson::Activate(static_cast<unsigned int>(view), false);
  // The player whose camera follows him watches his death through the death camera.
  if (mClass->IsDeathCamera()) {
    const Tracker* record = soldier->GetTracker();
    if (record != nullptr && record->GetPlayer() >= 0) soldier->TrackDeath(record->GetPlayer(), nullptr);
    soldier->SetDeathTracked(true);
  }
  PlayAt(trigger.sound, at);
}

// The step is passed by reference: setting it to 0 during the pause also stills the pose, the
// blend and the carrying in Update.
void EntityPropAnimated::AdvanceTime(float& dt) {
  const ZephyrAnim* idle = mClass->GetAnimation(0);
  const float frames = idle != nullptr ? static_cast<float>(idle->GetFrameCount()) : 0.0f;
  if (mLooping && frames * kSecondsPerFrame <= mTime + dt) {
    // At the idle loop's end: hold there for the idle pause, then wrap.
    mPauseAccumulator += dt;
    // With a 60-frame idle (2 seconds), a pause of 1.5 and steps of 0.5 from time 1.6, three steps
    // fill the accumulator to 0.5, 1.0 and 1.5 and time stands still. The fourth makes it 2.0,
    // clears it and moves the time to 2.1.
    if (mPauseAccumulator <= mClass->GetIdlePause()) {
      dt = 0.0f;
    } else {
      mPauseAccumulator = 0.0f;
    }
  }
  mTime += dt;
  const float length = ClipLength(idle);
  if (mLooping && mTime > length) mTime -= length;
}

void EntityPropAnimated::Carry(float dt) {
  EntitySoldier* victim = GetVictim();
  if (victim == nullptr || mGrabJoint == nullptr) return;
  // The joint is in model space, so it is applied first and the prop's placement second.
  VekMatrix m = *mGrabJoint * GetMatrix();
  // The victim's root joint, not his origin, sits at the grab joint.
  VuvPose joints;
  victim->SetupPose(joints);
  if (const VekMatrix* root = joints.FindJointMatrix(VekTEMPHash("bone_root"))) {
    // Cancels the root's own offset: root * inverse(root) * m leaves the root exactly at m.
    // Without that bone his origin sits at the joint.
    m = root->GetInverse() * m;
  }
  victim->SetPilotInfo(m, VekVector3{0.0f, 0.0f, 0.0f}, mCarryJoint, true, -1.0f, -1.0f, -1.0f,
                       dt);
}

// The order matters. A finished clip is closed before triggers are tested, time moves before the
// pose is made, and Carry comes last so that it reads the joint of the new pose.
bool EntityPropAnimated::Update(float dt) {
  sAnimatedPropUpdateTimer.Start();
  // Done before the freeze test, so that a prop frozen from the beginning still shows the idle's
  // first pose at full blend.
  if (mCurrentSlot == -1) {
    SwitchTo(0, true);
    mPosing.Advance(0.0f, 1.0f);
  }
  if (Frozen()) {
    sAnimatedPropUpdateTimer.Stop();
    return true;
  }
  EndOneShotOrHold();
  CheckProximity();
  CheckGrab();
  AdvanceTime(dt);
  mPosing.Advance(dt, mBlend);
  mBlend += mCurrentSlot == 0 ? dt * kIdleBlendRate : dt;
  Carry(dt);
  sAnimatedPropUpdateTimer.Stop();
  return true;
}

// Draws the pose left by the last Update; nothing advances here.
void EntityPropAnimated::Render(uint8_t level, float fade, uint32_t flags) {
  props_detail::RenderPosed(*this, mPosing.GetPose(), level, fade, flags);
}
