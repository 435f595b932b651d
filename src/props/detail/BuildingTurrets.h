#pragma once
// What the armed building kinds share: the turret sections of their classes and the turrets
// of their instances.
//
// TurretSections holds one turret definition per section (eight). A section key selects a
// section (creating its definition when the slot is empty); keys that follow go to that
// section's definition. A derived class starts sharing its base's definitions and takes a
// copy of a section's definition the first time it selects that section, so its keys never
// change the base's or a sibling's turrets.
//
// TurretSet holds an instance's turrets, packed from index 0, each linked into its owner's
// list of controllables and built on the owner's pose; it switches, kills, draws and unlinks
// them together. Main thread only.

#include <cstdint>

#include "core/VekMatrix.h"

class Controllable;
class GameObject;
class MountedTurret;
class MountedTurretClass;
class Trackable;
class VuvModel;
class VuvPose;

namespace props_detail {

class TurretSections {
 public:
  static constexpr int kMax = 8;
  static constexpr uint32_t kSectionKey = 0xd89b1a5c;

  // A derived class's sections: the base's definitions, shared until selected.
  void ShareFrom(const TurretSections& base);
  // The section a section value selects (0 to 7), -1 for none.
  static int SectionOf(uint32_t valueHash);
  // Takes a section key (current becomes the section, -1 for an unknown name) or a key of the
  // selected section's turret; false for every other key. typeId is the owning class's type.
  bool SetProperty(uint32_t hash, const char* value, int& current, uint32_t typeId,
                   const VuvModel* model);
  MountedTurretClass* Get(int i) const { return i >= 0 && i < kMax ? mTurrets[i] : nullptr; }

 private:
  MountedTurretClass* mTurrets[kMax] = {};
  bool mOwn[kMax] = {};  // made for this class (not shared with the base)
};

class TurretSet {
 public:
  static constexpr int kMax = TurretSections::kMax;

  TurretSet() = default;
  TurretSet(const TurretSet&) = delete;
  TurretSet& operator=(const TurretSet&) = delete;

  // One turret per defined section in slot order, on the pose, linked into the owner's list.
  void Build(GameObject* owner, const TurretSections& sections, VuvPose* pose);
  // Unlinks and deletes the turrets, last first.
  void Destroy(GameObject* owner);

  void Init();
  void Activate();
  void Deactivate();
  // Kills every turret (its occupants with it) and switches it off.
  void KillAndDeactivate();
  // Each turret writes its aim joints into the pose for the world matrix.
  void Render(const VekMatrix& world, VuvPose& pose, uint32_t flags) const;

  int Count() const { return mCount; }
  MountedTurret* Get(int i) const { return i >= 0 && i < mCount ? mTurrets[i] : nullptr; }
  // Turret i's controllable; null outside 0 to count - 1.
  Controllable* GetPtr(int i) const;
  // The first turret (in index order) whose pilot is a local player; null when none.
  Trackable* GetTrackable() const;
  // False when a local player sits in one of the turrets and that view must not show the
  // owner (first person).
  bool OwnerDrawnInView() const;

 private:
  MountedTurret* mTurrets[kMax] = {};
  int32_t mCount = 0;
};

}  // namespace props_detail
