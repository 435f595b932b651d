#pragma once
// EntityPropAnimated: a prop with a skeleton that loops an idle clip (slot 0), optionally
// holding at the end of each loop, and plays one-shot clips (slots 1 to 4) when a soldier,
// droid or flyer comes near one of up to three trigger bones of its model. During a one-shot
// it may seize a living soldier near a joint of its pose, carry him on that joint and kill
// him when the clip ends (a creature that snatches whoever walks by, a machine that
// crushes). It lives in the current heap and updates as a turn task of the main turn list;
// each world of a network game runs its own copy, and only the host kills and removes a
// victim. Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VekHandle.h"
#include "core/VekHash.h"
#include "entity/GameObject.h"
#include "props/EntityProp.h"
#include "props/EntityPropClass.h"
#include "props/detail/PropPosing.h"
#include "sound/GameSound.h"

class EntitySoldier;
class VuvAnimation;
class ZephyrAnim;

class EntityPropAnimatedClass : public EntityPropClass {
 public:
  static constexpr uint32_t rttiHashEntityPropAnimatedClass =
      VekHash("EntityPropAnimatedClass").Get();
  static constexpr int kAnimationCount = 5;
  static constexpr int kTriggerCount = 3;

  // Property keys.
  static constexpr uint32_t kAnimationBank = 0x98557a5e;
  static constexpr uint32_t kAnimation = 0xe145ee5d;
  static constexpr uint32_t kProximityTrigger = 0x1d56b73b;
  static constexpr uint32_t kGrabTrigger = 0x72306628;
  static constexpr uint32_t kKillSound = 0xf949d898;
  static constexpr uint32_t kSideFreeze = 0x6b014234;
  static constexpr uint32_t kIdlePause = 0xff701082;
  static constexpr uint32_t kDeathCamera = 0x0550a3b2;

  // What starts a one-shot clip.
  struct ProximityTrigger {
    uint32_t bone = 0;  // VekTEMPHash of the bone's name; 0: empty
    float radius = 0.0f;
    int32_t slot = 0;
    GameSound* sound = nullptr;  // owned; null: none
  };
  // When a soldier is seized.
  struct GrabTrigger {
    uint32_t grabJoint = 0;  // VekTEMPHash; 0: empty
    float radius = 0.0f;
    int32_t slot = 0;
    uint32_t carryJoint = 0;  // VekTEMPHash, handed to the victim's carrying
    float window = 0.0f;      // seconds into the clip
    GameSound* sound = nullptr;  // owned; null: none
  };

  explicit EntityPropAnimatedClass(uint32_t typeId) : EntityPropClass(typeId) {}
  // The prop copy with the clips, bank, triggers (each with its own copy of its sound) and
  // flags; the kill sound starts empty.
  EntityPropAnimatedClass(EntityPropAnimatedClass* base, uint32_t typeId);
  // Deletes the trigger sounds.
  ~EntityPropAnimatedClass() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityPropAnimatedClass || EntityPropClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityPropAnimatedClass; }
  const char* GetDerivedRttiName() const override { return "EntityPropAnimatedClass"; }

  EntityClass* Derive(uint32_t typeId) override;
  // A prop at the placement, filed as a static body, its task active; null without a game
  // model.
  Entity* Build(const EntityDesc& desc) override;
  void SetProperty(uint32_t hash, const char* value) override;

  ZephyrAnim* GetAnimation(int slot) const {
    return slot >= 0 && slot < kAnimationCount ? mAnimations[slot] : nullptr;
  }
  const VuvAnimation* GetAnimationBank() const { return mBank; }
  const ProximityTrigger& GetProximityTrigger(int i) const { return mProximity[i]; }
  const GrabTrigger& GetGrabTrigger(int i) const { return mGrab[i]; }
  const GameSound& GetKillSound() const { return mKillSound; }
  bool IsSideFreeze() const { return mSideFreeze; }
  float GetIdlePause() const { return mIdlePause; }
  bool IsDeathCamera() const { return mDeathCamera; }

 private:
  void AddAnimation(const char* name);
  void AddProximityTrigger(const char* value);
  void AddGrabTrigger(const char* value);
  // The first filled slot whose clip has the name; 0 when none has.
  int32_t SlotOf(const char* name) const;

  ZephyrAnim* mAnimations[kAnimationCount] = {};
  VuvAnimation* mBank = nullptr;
  ProximityTrigger mProximity[kTriggerCount];
  GrabTrigger mGrab[kTriggerCount];
  GameSound mKillSound;
  bool mSideFreeze = false;
  float mIdlePause = 0.0f;
  bool mDeathCamera = false;
};

class EntityPropAnimated : public EntityProp, public Thread {
 public:
  static constexpr uint32_t rttiHashEntityPropAnimated = VekHash("EntityPropAnimated").Get();

  // The prop at a random phase of its idle clip (0 with side freeze); not yet in the
  // collision manager and its task not active.
  EntityPropAnimated(EntityPropAnimatedClass* propClass, const EntityDesc& desc);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityPropAnimated || EntityProp::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityPropAnimated; }
  const char* GetDerivedRttiName() const override { return "EntityPropAnimated"; }
  EntityClass* GetEntityClass() override { return mClass; }
  const EntityClass* GetEntityClass() const override { return mClass; }

  // One step of the idle, one-shot and holding states; always true.
  bool Update(float dt) override;
  void Render(uint8_t level, float fade, uint32_t flags) override;
  const VuvPose* GetPose() const override { return &mPosing.GetPose(); }

  float GetTime() const { return mTime; }
  float GetBlend() const { return mBlend; }
  int32_t GetCurrentSlot() const { return mCurrentSlot; }
  bool IsLooping() const { return mLooping; }
  // The soldier held, null when none (or when he is gone).
  EntitySoldier* GetVictim();
  const props_detail::PropPosing& GetPosing() const { return mPosing; }

 private:
  void SwitchTo(int32_t slot, bool looping);
  bool Frozen() const;
  // The one-shot's end (killing a held victim) or a victim still held while idle.
  void EndOneShotOrHold();
  void CheckProximity();
  void CheckGrab();
  void Seize(EntitySoldier* soldier, const EntityPropAnimatedClass::GrabTrigger& trigger,
             const VekVector3& at);
  void AdvanceTime(float& dt);
  void Carry(float dt);
  void PlayKillSoundOnce();
  void Release();

  EntityPropAnimatedClass* mClass;
  float mTime = 0.0f;
  float mBlend = 1.0f;
  int32_t mCurrentSlot = -1;
  bool mLooping = false;
  props_detail::PropPosing mPosing;
  VekHandle<GameObject> mVictim;  // a soldier
  uint32_t mCarryJoint = 0;
  const VekMatrix* mGrabJoint = nullptr;  // in the render pose
  float mPauseAccumulator = 0.0f;
  bool mKillSoundPlayed = false;  // for the victim held now
};
