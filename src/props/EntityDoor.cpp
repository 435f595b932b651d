/*
 * Opens and closes doors by running one clip forward or backward. The class reads the bank, clip,
 * triggers and sounds from property keys, and its doors read them back through mClass. Each turn
 * Update asks SomeoneNear, moves mTime one step, plays a sound if the answer has changed and poses
 * the skeleton; Render then draws that pose.
 */
#include "props/EntityDoor.h"

#include <algorithm>
#include <new>

#include "core/PerformanceTimer.h"
#include "entity/PropertyValue.h"
#include "anim/ZephyrAnimBank.h"
#include "render/VuvAnimation.h"

using props_detail::ClipLength;

namespace {

PerformanceTimer sDoorUpdateTimer("DoorUpdate", 0, -1.0f);

constexpr size_t kWordSize = 64;

}  // namespace

EntityDoorClass::EntityDoorClass(EntityDoorClass* base, uint32_t typeId)
    : EntityPropClass(base, typeId), mAnimation(base->mAnimation), mBank(base->mBank) {
  // Copied triggers keep their slots, so a derived class adds to its base's: with one inherited,
  // two are left.
  std::copy(std::begin(base->mTriggers), std::end(base->mTriggers), mTriggers);
}

EntityClass* EntityDoorClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntityDoorClass(this, typeId);
}

void EntityDoorClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kAnimationBank: mBank = VuvAnimation::Find(VekHash(value).Get()); return;
    // The bank key has to come first, as without a loaded bank this key is dropped. The first clip
    // found stays, an inherited one included.
    case kAnimation:
      // An unknown name leaves the clip unset, so a later key may try again.
      if (mBank != nullptr && mBank->GetBank() != nullptr && mAnimation == nullptr) {
        mAnimation = mBank->GetBank()->Find(VekTEMPHash(value));
      }
      return;
    case kTrigger: {
      // A bone of 0 marks a free slot; once all three are taken, further triggers are ignored.
      Trigger* free = std::find_if(std::begin(mTriggers), std::end(mTriggers),
                                   [](const Trigger& t) { return t.bone == 0; });
      if (free == std::end(mTriggers)) return;
      char bone[kWordSize] = {};
      const char* text = value;
      // The slot is written only after a word has been read, so an empty value leaves it free.
      if (!entity_detail::ReadWord(text, bone)) return;
      free->bone = VekTEMPHash(bone);
      entity_detail::ReadFloat(text, free->radius);
      return;
    }
    case kOpenSound: mOpenSound.SetID(value); return;
    case kCloseSound: mCloseSound.SetID(value); return;
    default: EntityPropClass::SetProperty(hash, value); return;
  }
}

Entity* EntityDoorClass::Build(const EntityDesc& desc) {
  if (GetGameModel() == nullptr) return nullptr;  // the prop part needs one
  auto* door = new (std::nothrow) EntityDoor(this, desc);
  if (door == nullptr) return nullptr;
  door->AddStaticToCollisionManager();
  door->ActivateThread(0, kThreadTurnMain);
  return door->GetEntity();
}

EntityDoor::EntityDoor(EntityDoorClass* doorClass, const EntityDesc& desc)
    : EntityProp(doorClass, desc), mClass(doorClass) {
  DeactivateShadowProxy();
  mPosing.Open(doorClass->GetAnimationBank());
  // mTime is still 0 here, so the Pose call below puts the door at the clip's start.
  mPosing.Start(doorClass->GetAnimation(), false);
  Pose();
}

bool EntityDoor::SomeoneNear() const {
  for (int i = 0; i < EntityDoorClass::kTriggerCount; ++i) {
    const EntityDoorClass::Trigger& trigger = mClass->GetTrigger(i);
    if (trigger.bone == 0) continue;
    VekVector3 at;
    // A trigger whose bone has no world position is passed over, and the remaining ones still
    // count.
    if (!props_detail::BoneWorldPosition(*this, trigger.bone, &at)) continue;
    if (props_detail::OneSoftBodyNear(at, trigger.radius) != nullptr) return true;
  }
  return false;
}

void EntityDoor::Pose() {
  // mTime drives the clip: it is set before each Advance, whose step is zero.
  mPosing.SetTime(mTime);
  mPosing.Advance(0.0f, 1.0f);
}

bool EntityDoor::Update(float dt) {
  sDoorUpdateTimer.Start();
  const bool near = SomeoneNear();
  if (near) {
    // The time is clamped to the clip: with a 2 s clip, 1.95 plus 0.1 gives 2. Someone leaving
    // halfway makes the door turn back from where it is, not from the end.
    mTime = std::min(mTime + dt, ClipLength(mClass->GetAnimation()));
    if (!mOpen) mClass->GetOpenSound().Play(&GetPosition(), nullptr, false, true);
  } else {
    mTime = std::max(mTime - dt, 0.0f);
    if (mOpen) mClass->GetCloseSound().Play(&GetPosition(), nullptr, false, true);
  }
  // Stored after the sound tests, which compare it with this turn's answer. It tells that someone
  // is near, not that the leaves are fully open.
  mOpen = near;
  Pose();
  sDoorUpdateTimer.Stop();
  return true;
}

void EntityDoor::Render(uint8_t level, float fade, uint32_t flags) {
  props_detail::RenderPosed(*this, mPosing.GetPose(), level, fade, flags);
}
