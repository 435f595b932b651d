#pragma once
// EntityBuildingAnimatedClass and EntityBuildingAnimated: a destructible building with a
// skeleton. It loops its idle clip while it stands, each building from its own random start
// phase; killed with a death clip it dies in two steps: state kDying at once (explosion, still
// alive-flagged and collidable) while the clip plays, with random explosions on its collision
// bodies when the class asks for them, and at the clip's end the building's own death
// (destroyed model, second explosion, debris) with effects at up to five bones where a camera
// sees them. Without a death clip it dies at once like a plain building.
//
// The turn task (kind 1) plays the clips; on the host a building that vanished on death and
// will never respawn deletes itself through the task. Clip times are seconds; the pose is set
// to time / clip length.
//
// EntityBuildingAnimatedArmedClass and EntityBuildingAnimatedArmed add up to eight mounted
// turrets on the animated pose, as armed buildings do; their task (kind 2) also regenerates.
// Instances come from the current heap. Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "props/EntityBuilding.h"
#include "props/detail/BuildingTurrets.h"
#include "props/detail/PropPosing.h"
#include "render/VuvPose.h"

class Controllable;
class MountedTurret;
class MountedTurretClass;
class NetFieldIo;
class Trackable;
class VuvAnimation;
class ZephyrAnim;

class EntityBuildingAnimatedClass : public EntityBuildingClass {
 public:
  static constexpr uint32_t rttiHashEntityBuildingAnimatedClass =
      VekHash("EntityBuildingAnimatedClass").Get();
  static constexpr int kDeathEffectSlots = 5;

  // Property keys.
  static constexpr uint32_t kAnimationBank = 0x98557a5e;
  static constexpr uint32_t kIdleClip = 0x297bc6eb;
  static constexpr uint32_t kDeathClip = 0x5fac58b5;
  static constexpr uint32_t kDeathExplosions = 0x3e4e9ba0;
  static constexpr uint32_t kDeathEffect = 0xf138015c;

  // The root: no bank, clips or death effects.
  explicit EntityBuildingAnimatedClass(uint32_t typeId);
  // A copy of base (command carriers derive through it).
  EntityBuildingAnimatedClass(EntityBuildingAnimatedClass* base, uint32_t typeId);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityBuildingAnimatedClass || EntityBuildingClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityBuildingAnimatedClass; }
  const char* GetDerivedRttiName() const override { return "EntityBuildingAnimatedClass"; }
  EntityClass* Derive(uint32_t typeId) override;
  // From the current heap: a static body of the collision manager, its task on; null without
  // a normal model.
  Entity* Build(const EntityDesc& desc) override;
  // Clip keys need the bank key first; a sixth death effect is ignored.
  void SetProperty(uint32_t hash, const char* value) override;

  ZephyrAnim* idleClip = nullptr;   // looping; null: none
  ZephyrAnim* deathClip = nullptr;  // null: the building dies at once
  const VuvAnimation* bank = nullptr;
  bool deathExplosions = false;  // random explosions while the death clip plays
  uint32_t deathEffects[kDeathEffectSlots] = {};     // effect-class name hashes; 0 = empty
  uint32_t deathEffectBones[kDeathEffectSlots] = {};  // VekTEMPHash of the bones

 protected:
  // Places the building (or nothing) as Build does.
  static Entity* Place(EntityBuilding* building);
};

class EntityBuildingAnimated : public EntityBuilding, public Thread {
 public:
  static constexpr uint32_t rttiHashEntityBuildingAnimated = VekHash("EntityBuildingAnimated").Get();
  enum AnimationState : int32_t { kClipNone = -1, kClipIdle = 0, kClipDying = 1 };
  // A death explosion every this many seconds of drawing.
  static constexpr float kExplosionInterval = 0.4f;
  // Bone effects at death need a camera within this reach (radius, extra distance).
  static constexpr float kEffectRadius = 60.0f;
  static constexpr float kEffectExtra = 70.0f;

  // Draws the idle start phase (a global random draw when the class has an idle clip) and
  // opens the skeleton on the class's bank.
  EntityBuildingAnimated(EntityBuildingAnimatedClass* definition, const EntityDesc& desc);
  ~EntityBuildingAnimated() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityBuildingAnimated || EntityBuilding::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityBuildingAnimated; }
  const char* GetDerivedRttiName() const override { return "EntityBuildingAnimated"; }

  // The render pose from the model; the scene sphere stretched over a stencil shadow; no
  // shadow proxy.
  void Init() override;
  // The turn task (kind 1).
  void ActivatePhysics() override;
  void DeactivatePhysics() override;
  const VuvPose* GetPose() const override { return &mPosing.GetPose(); }
  // With a death clip: dying (explosion, state kDying) until the clip ends; else, or when
  // already dying, the building's death at once.
  void Kill() override;
  // As a building; a building that starts dying keeps its alive flag until its clip ends.
  void HealthChangeCallback(bool instantDeath, float healthLost) override;
  // Death explosions while dying, then drawn as a building in the animated pose.
  void Render(uint8_t level, float alpha, uint32_t flags) override;
  // Plays the clips; false (delete me) on the host once the building vanished for good.
  bool Update(float dt) override;

  EntityBuildingAnimatedClass* GetAnimatedClass() const { return mClass; }
  int32_t GetAnimationState() const { return mAnimState; }
  float GetClipTime() const { return mClipTime; }
  float GetEffectTimer() const { return mEffectTimer; }
  const ZephyrAnim* GetCurrentClip() const { return mPosing.GetClip(); }
  // The dynamic pose's position in its clip (0..1).
  float GetClipPosition() const { return mPosing.GetDynamicPose().mPosition; }

 protected:
  VuvPose& RenderPose() { return mPosing.GetPose(); }
  // The animated part of Update (the armed kind adds regeneration around it).
  bool Animate(float dt);

 private:
  // The bone effects of a finished death, each where a camera sees its bone.
  void FireDeathEffects() const;
  // One random explosion on a random collision body.
  void DeathExplosion() const;

  EntityBuildingAnimatedClass* mClass;
  float mClipTime = 0.0f;     // seconds into the current clip; first the start phase
  float mEffectTimer = 0.0f;  // seconds since the last death explosion
  int32_t mAnimState = kClipNone;
  const VuvAnimation* mBank;
  props_detail::PropPosing mPosing;  // skeleton, poses and the render pose
};

class EntityBuildingAnimatedArmedClass : public EntityBuildingAnimatedClass {
 public:
  static constexpr uint32_t rttiHashEntityBuildingAnimatedArmedClass =
      VekHash("EntityBuildingAnimatedArmedClass").Get();
  static constexpr uint32_t kTurretSection = props_detail::TurretSections::kSectionKey;
  static constexpr float kDefaultRespawnTime = 120.0f;

  // The root: respawn time 120 s, no turrets.
  explicit EntityBuildingAnimatedArmedClass(uint32_t typeId);
  EntityBuildingAnimatedArmedClass(EntityBuildingAnimatedArmedClass* base, uint32_t typeId);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityBuildingAnimatedArmedClass ||
           EntityBuildingAnimatedClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityBuildingAnimatedArmedClass; }
  const char* GetDerivedRttiName() const override { return "EntityBuildingAnimatedArmedClass"; }
  EntityClass* Derive(uint32_t typeId) override;
  Entity* Build(const EntityDesc& desc) override;
  // Turret sections and their keys first, as armed buildings read them.
  void SetProperty(uint32_t hash, const char* value) override;

  MountedTurretClass* GetTurretClass(int i) const { return mSections.Get(i); }
  const props_detail::TurretSections& GetTurretSections() const { return mSections; }

 private:
  props_detail::TurretSections mSections;
  static inline int sCurrentSection = -1;
};

class EntityBuildingAnimatedArmed : public EntityBuildingAnimated {
 public:
  static constexpr uint32_t rttiHashEntityBuildingAnimatedArmed =
      VekHash("EntityBuildingAnimatedArmed").Get();
  static constexpr uint32_t GetRtti() { return rttiHashEntityBuildingAnimatedArmed; }

  EntityBuildingAnimatedArmed(EntityBuildingAnimatedArmedClass* definition, const EntityDesc& desc);
  ~EntityBuildingAnimatedArmed() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityBuildingAnimatedArmed || EntityBuildingAnimated::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityBuildingAnimatedArmed; }
  const char* GetDerivedRttiName() const override { return "EntityBuildingAnimatedArmed"; }
  int GetGameObjectType() override { return 3; }
  int GetEntityType() const override { return 14; }

  void Init() override;
  // The turn task (kind 2); the turrets only while the building stands.
  void ActivatePhysics() override;
  void DeactivatePhysics() override;
  // Kills and switches off the turrets, then dies as an animated building.
  void Kill() override;
  // Switches the turrets on, then respawns as a building.
  void Respawn() override;
  void Render(uint8_t level, float alpha, uint32_t flags) override;
  // Regenerates, then animates.
  bool Update(float dt) override;

  // The network record (EntityBuildingArmedNet.cpp): the health and shield blocks, then per
  // turret its pilot's character and its state; no building state and no transition. The
  // pilots move as the seat pilots of vehicles do, so a unit never sits in two seats.
  void WriteObject(NetPktGroup& group, NetObjState* baseline) override;
  void ReadObject(NetPktGroup& group, NetObjState* baseline) override;
  void NetFields(NetFieldIo& io);
  // The seat pilots of the turrets travel with the building.
  void AddSends(void (*callback)(GameObject*, int), int position) override;

  virtual Trackable* GetTrackable() const { return mTurrets.GetTrackable(); }
  virtual int GetTurretCount() const { return mTurrets.Count(); }
  // Turret i's controllable; null outside 0 to count - 1.
  virtual Controllable* GetTurretPtr(int i) const { return mTurrets.GetPtr(i); }
  MountedTurret* GetTurret(int i) const { return mTurrets.Get(i); }

 private:
  props_detail::TurretSet mTurrets;
};
