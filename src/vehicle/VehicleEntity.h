#pragma once
// VehicleEntity: what every vehicle kind answers the same way. A vehicle is a geometry entity
// that is also its driver's seat (Controllable), a turn task (Thread) and a camera target
// (Trackable); it answers for itself through each of those interfaces, moves at its own
// velocity, and keeps its turrets, passenger seats, aimers and weapons in one VehicleSeats.
// KindClass is the kind's definition, the geometry class the entity was made from.
//
// The kinds add their own identity (run-time type), their speeds and turn rates where they
// differ, and everything else. Main thread only.

#include "core/Thread.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "entity/Controllable.h"
#include "entity/EntityGeometry.h"
#include "vehicle/detail/VehicleSeats.h"
#include "view/Trackable.h"

class Aimer;
class Weapon;

template <class KindClass>
class VehicleEntity : public EntityGeometry, public Controllable, public Thread, public Trackable {
 public:
  Entity* GetEntity() override { return this; }
  const Entity* GetEntity() const override { return this; }
  GameObject* GetGameObject() override { return this; }
  const GameObject* GetGameObject() const override { return this; }
  const Controllable* GetControllable() const override { return this; }
  Controllable* GetControllable() override { return this; }
  Trackable* GetTrackable() override { return this; }

  const VekMatrix& GetMatrix() const override { return EntityGeometry::GetMatrix(); }
  const VekVector3& GetVelocity() const override { return mVelocity; }
  void SetVelocity(const VekVector3& velocity) override { mVelocity = velocity; }
  float GetMaxSpeed() const override { return Definition().mMaxSpeed; }
  int GetWeaponCount() const override { return Definition().mWeapons.numWeapons; }
  int GetWeaponIndex(int channel) const override { return mSeats.GetWeaponIndex(channel); }
  Weapon* GetWeaponPtr(int section) const override { return mSeats.GetWeapon(section); }
  void SetWeaponIndex(int section, int channel) override { mSeats.SetWeaponIndex(section, channel); }
  Aimer* GetAimer(int section) const override { return mSeats.GetAimer(section); }
  const ControllableClass* GetControllableClass() const override {
    return &Definition().mControllableClass;
  }
  ControllableClass* GetControllableClass() override { return &Definition().mControllableClass; }
  // A polygon that gave one body a contact is offered to the vehicle's other bodies as well, so
  // every hull part that rests on it is held up by it.
  bool CollideTrisWithAllPrimitives() const override { return true; }
  bool GetPilotPlace(VekMatrix& place) const override {
    place = Definition().mControllableClass.PilotPlace(this->GetPose(), GetMatrix());
    return true;
  }

 protected:
  // The driver's seat takes its settings from the definition and the player from the
  // description.
  VehicleEntity(KindClass* definition, const EntityDesc& desc, CollisionObjectType collision,
                const VuvLodData* lod)
      : EntityGeometry(definition, desc, collision, lod),
        Controllable(&definition->mControllableClass, desc.playerIndex) {}

  KindClass& Definition() const { return *static_cast<KindClass*>(GetGeometryClass()); }

  VekVector3 mVelocity{0.0f, 0.0f, 0.0f};
  VehicleSeats mSeats;
};
