#pragma once
// EntityBuildingArmedClass and EntityBuildingArmed: a destructible building that carries up to
// eight mounted turrets, one per turret section of its class, built on the building's skeleton
// pose. Its turn task (kind 2) regenerates its health, so a destroyed armed building comes back
// by itself (120 s by default); its turrets are switched off while it is dead and when it is
// placed unbuilt, and back on when it respawns. It draws the turrets' joints into its model and
// is not drawn in a view whose local player sits in one of its turrets in first person.
//
// Turret keys follow a section key ("TurretSection") and go to that section's turret
// definition. A derived class starts sharing its base's turret definitions; the first time it
// addresses a section it takes a copy of that definition of its own, so its keys never change
// the base's or a sibling's turrets.
//
// EntityBuildingArmedDynamic is the same building in blocks of the pool
// "EntityBuildingArmedDynamic" (a building the network game may move); its class refuses to
// build once the pool's blocks are all in use. The others come from the current heap. Main
// thread only.

#include <cstdint>

#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "props/EntityBuilding.h"
#include "props/detail/BuildingTurrets.h"
#include "render/VuvPose.h"

class Controllable;
class MountedTurret;
class NetFieldIo;
class MountedTurretClass;
class Trackable;

class EntityBuildingArmedClass : public EntityBuildingClass {
 public:
  static constexpr uint32_t rttiHashEntityBuildingArmedClass =
      VekHash("EntityBuildingArmedClass").Get();
  static constexpr int kMaxTurrets = props_detail::TurretSections::kMax;
  static constexpr uint32_t kTurretSection = props_detail::TurretSections::kSectionKey;
  static constexpr float kDefaultRespawnTime = 120.0f;

  // The root: respawn time 120 s, no turrets.
  explicit EntityBuildingArmedClass(uint32_t typeId);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityBuildingArmedClass || EntityBuildingClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityBuildingArmedClass; }
  const char* GetDerivedRttiName() const override { return "EntityBuildingArmedClass"; }
  EntityClass* Derive(uint32_t typeId) override;
  // From the current heap: a static body of the collision manager, its physics on; null
  // without a normal model.
  Entity* Build(const EntityDesc& desc) override;
  // Section keys select a section (an unknown name none); other keys go to the selected
  // section's turret first, then to the building.
  void SetProperty(uint32_t hash, const char* value) override;

  MountedTurretClass* GetTurretClass(int i) const { return mSections.Get(i); }
  const props_detail::TurretSections& GetTurretSections() const { return mSections; }
  // The section a section value selects (0 to 7), -1 for none.
  static int SectionOf(uint32_t valueHash) {
    return props_detail::TurretSections::SectionOf(valueHash);
  }
  static int GetCurrentSection() { return sCurrentSection; }

 protected:
  EntityBuildingArmedClass(EntityBuildingArmedClass* base, uint32_t typeId);
  // Builds the instance in the block (or the current heap when null) and files it.
  Entity* Place(EntityBuilding* building);

 private:
  props_detail::TurretSections mSections;
  static inline int sCurrentSection = -1;
};

class EntityBuildingArmedDynamicClass : public EntityBuildingArmedClass {
 public:
  static constexpr uint32_t rttiHashEntityBuildingArmedDynamicClass =
      VekHash("EntityBuildingArmedDynamicClass").Get();

  explicit EntityBuildingArmedDynamicClass(uint32_t typeId) : EntityBuildingArmedClass(typeId) {}

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityBuildingArmedDynamicClass ||
           EntityBuildingArmedClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityBuildingArmedDynamicClass; }
  const char* GetDerivedRttiName() const override { return "EntityBuildingArmedDynamicClass"; }
  EntityClass* Derive(uint32_t typeId) override;
  // A block of the pool "EntityBuildingArmedDynamic"; null when all its blocks are in use.
  Entity* Build(const EntityDesc& desc) override;
  static MemoryPool& GetPool();

 private:
  EntityBuildingArmedDynamicClass(EntityBuildingArmedDynamicClass* base, uint32_t typeId)
      : EntityBuildingArmedClass(base, typeId) {}
};

class EntityBuildingArmed : public EntityBuilding, public Thread {
 public:
  static constexpr uint32_t rttiHashEntityBuildingArmed = VekHash("EntityBuildingArmed").Get();
  static constexpr int kMaxTurrets = EntityBuildingArmedClass::kMaxTurrets;

  // One turret per turret definition of the class, packed from index 0; the pose from the
  // current model.
  EntityBuildingArmed(EntityBuildingArmedClass* definition, const EntityDesc& desc);
  // Unlinks and deletes the turrets, last first.
  ~EntityBuildingArmed() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityBuildingArmed || EntityBuilding::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityBuildingArmed; }
  const char* GetDerivedRttiName() const override { return "EntityBuildingArmed"; }
  int GetGameObjectType() override { return 3; }
  int GetEntityType() const override { return 14; }

  // The turrets' Init; the scene sphere stretched over a stencil shadow; no shadow proxy.
  void Init() override;
  // The turn task; the turrets only while the building stands.
  void ActivatePhysics() override;
  void DeactivatePhysics() override;
  const VuvPose* GetPose() const override { return &mPose; }
  // The pose the turrets and other mounted weapons move joints of.
  VuvPose& GetPose() { return mPose; }
  // Kills and switches off the turrets (even on an unbuilt building), then dies as a building.
  void Kill() override;
  // Switches the turrets on, then respawns as a building.
  void Respawn() override;
  void Render(uint8_t level, float alpha, uint32_t flags) override;
  // Regenerates health and shield; always true.
  bool Update(float dt) override;

  // The network record (EntityBuildingArmedNet.cpp): the building state in 2 bits, the health
  // block, then, unless the state is 2 (unbuilt), the shield block, the seat pilots and every
  // turret's state. The reader stores health and alive without reactions and follows the
  // host's state: 2 kills a copy that is not unbuilt, 0 respawns and 1 kills one in another
  // state, 3 makes no transition.
  void WriteObject(NetPktGroup& group, NetObjState* baseline) override;
  void ReadObject(NetPktGroup& group, NetObjState* baseline) override;
  void NetFields(NetFieldIo& io);
  // The seat pilots of the turrets travel with the building.
  void AddSends(void (*callback)(GameObject*, int), int position) override;

  // The first turret (in index order) whose pilot is a local player; null when none.
  virtual Trackable* GetTrackable() const;
  virtual int GetTurretCount() const { return mTurrets.Count(); }
  // Turret i's controllable; null outside 0 to count - 1.
  virtual Controllable* GetTurretPtr(int i) const { return mTurrets.GetPtr(i); }
  MountedTurret* GetTurret(int i) const { return mTurrets.Get(i); }

 private:
  VuvPose mPose;
  props_detail::TurretSet mTurrets;
};

class EntityBuildingArmedDynamic : public EntityBuildingArmed {
 public:
  static constexpr uint32_t rttiHashEntityBuildingArmedDynamic =
      VekHash("EntityBuildingArmedDynamic").Get();

  using EntityBuildingArmed::EntityBuildingArmed;
  // The block goes back to the pool "EntityBuildingArmedDynamic".
  static void operator delete(void* block);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityBuildingArmedDynamic || EntityBuildingArmed::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityBuildingArmedDynamic; }
  const char* GetDerivedRttiName() const override { return "EntityBuildingArmedDynamic"; }
  int GetEntityType() const override { return 10; }
  // The matrix first (the reader moves the building and re-files its scene object there),
  // then the armed building's record.
  void WriteObject(NetPktGroup& group, NetObjState* baseline) override;
  void ReadObject(NetPktGroup& group, NetObjState* baseline) override;
};
