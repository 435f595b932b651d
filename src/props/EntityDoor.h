#pragma once
// EntityDoor: a prop with one clip that opens it. While a soldier, droid or flyer stands near
// one of up to three trigger bones of its model the door's time runs toward the clip's end,
// otherwise back toward its start; a sound plays when it starts to open and when it starts to
// close. Bodies of the class that name a node of the door's skeleton follow that node, so the
// leaves block the way while closed. Doors have no owner, no team and no lock; each world of a
// network game runs its own copy, opened by its own soft bodies. They live in the current
// heap and update as turn tasks of the main turn list. Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "props/EntityProp.h"
#include "props/EntityPropClass.h"
#include "props/detail/PropPosing.h"
#include "sound/GameSound.h"

class VuvAnimation;
class ZephyrAnim;

class EntityDoorClass : public EntityPropClass {
 public:
  static constexpr uint32_t rttiHashEntityDoorClass = VekHash("EntityDoorClass").Get();
  static constexpr int kTriggerCount = 3;

  // Property keys.
  static constexpr uint32_t kAnimationBank = 0x98557a5e;
  static constexpr uint32_t kAnimation = 0xe145ee5d;
  static constexpr uint32_t kTrigger = 0x1d56b73b;
  static constexpr uint32_t kOpenSound = 0x323f7450;
  static constexpr uint32_t kCloseSound = 0x4fcf4562;

  struct Trigger {
    uint32_t bone = 0;  // VekTEMPHash of the bone's name; 0: empty
    float radius = 0.0f;
  };

  explicit EntityDoorClass(uint32_t typeId) : EntityPropClass(typeId) {}
  // The prop copy with the clip, bank and triggers; the sounds start empty.
  EntityDoorClass(EntityDoorClass* base, uint32_t typeId);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityDoorClass || EntityPropClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityDoorClass; }
  const char* GetDerivedRttiName() const override { return "EntityDoorClass"; }

  EntityClass* Derive(uint32_t typeId) override;
  // A door at the placement, filed as a static body, its task active; null without a game
  // model.
  Entity* Build(const EntityDesc& desc) override;
  void SetProperty(uint32_t hash, const char* value) override;

  ZephyrAnim* GetAnimation() const { return mAnimation; }
  const VuvAnimation* GetAnimationBank() const { return mBank; }
  const Trigger& GetTrigger(int i) const { return mTriggers[i]; }
  const GameSound& GetOpenSound() const { return mOpenSound; }
  const GameSound& GetCloseSound() const { return mCloseSound; }

 private:
  ZephyrAnim* mAnimation = nullptr;
  VuvAnimation* mBank = nullptr;
  Trigger mTriggers[kTriggerCount];
  GameSound mOpenSound;
  GameSound mCloseSound;
};

class EntityDoor : public EntityProp, public Thread {
 public:
  static constexpr uint32_t rttiHashEntityDoor = VekHash("EntityDoor").Get();

  // A closed door; not yet in the collision manager and its task not active.
  EntityDoor(EntityDoorClass* doorClass, const EntityDesc& desc);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityDoor || EntityProp::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityDoor; }
  const char* GetDerivedRttiName() const override { return "EntityDoor"; }
  EntityClass* GetEntityClass() override { return mClass; }
  const EntityClass* GetEntityClass() const override { return mClass; }

  // One step toward open (someone near a trigger) or closed; always true.
  bool Update(float dt) override;
  void Render(uint8_t level, float fade, uint32_t flags) override;
  const VuvPose* GetPose() const override { return &mPosing.GetPose(); }

  bool IsOpen() const { return mOpen; }
  float GetTime() const { return mTime; }
  EntityDoorClass* GetDoorClass() const { return mClass; }

 private:
  // Whether a soft body is near a trigger bone; the first trigger that finds one decides.
  bool SomeoneNear() const;
  void Pose();

  bool mOpen = false;
  EntityDoorClass* mClass;
  float mTime = 0.0f;
  props_detail::PropPosing mPosing;
};
