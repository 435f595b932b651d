#pragma once
// Tow cables between replicated launchers, for the tests of the cable events: a cable that
// records what a client does with it, its definition, a body to hold on to, and a flyer
// stand-in whose seat carries a rifle and a tow-cable launcher.

#include <vector>

#include "collision/CollisionObject.h"
#include "core/VekHash.h"
#include "entity/EntityDesc.h"
#include "entity/GameObjectClass.h"
#include "tests/net/game/ReplicaObject.h"
#include "tests/weapon/WeaponTestSupport.h"
#include "weapon/Ordnance.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/OrdnanceDesc.h"
#include "weapon/OrdnanceTowCable.h"
#include "weapon/WeaponTowCable.h"

namespace towcable {

// A cable that records what the client does with it: attached by Collide, taken away by
// KillOrdnance.
class RecordedCable : public Ordnance {
 public:
  RecordedCable(OrdnanceClass* definition, const OrdnanceDesc& desc) : Ordnance(definition, desc) {
    sLive.push_back(this);
  }
  ~RecordedCable() override { std::erase(sLive, this); }
  bool Collide(CollisionObject* object, const VekVector3& point, const VekVector3& normal, int body) override {
    hit = object;
    attach = point;
    up = normal;
    hitBody = body;
    return true;
  }
  void KillOrdnance() override {
    ++sKilled;
    delete this;
  }
  CollisionObject* hit = nullptr;
  VekVector3 attach{0.0f, 0.0f, 0.0f};
  VekVector3 up{0.0f, 0.0f, 0.0f};
  int hitBody = -1;
  static inline std::vector<RecordedCable*> sLive;
  static inline int sKilled = 0;
};

// The cable's definition keeps what each build was asked for.
class CableClass : public OrdnanceClass {
 public:
  CableClass() : OrdnanceClass("OrdnanceTowCableClass", VekHash("net_event_cable").Get()) {}
  Ordnance* Build(const OrdnanceDesc& desc) override {
    built.push_back(desc);
    return new RecordedCable(this, desc);
  }
  // A cable's definition while isCable holds; otherwise a definition of some other shot.
  bool IsRtti(uint32_t hash) const override {
    return (isCable && hash == OrdnanceTowCableClass::rttiHashOrdnanceTowCableClass) || OrdnanceClass::IsRtti(hash);
  }
  std::vector<OrdnanceDesc> built;
  bool isCable = true;
};

// A body for a cable to hold on to, standing where its owner stands.
class CableBody : public CollisionObject {
 public:
  explicit CableBody(GameObject& owner) : CollisionObject(kCollisionRigid, nullptr), mOwner(owner) {}
  const VekVector3& GetPosition() const override { return mOwner.GetMatrix().GetTranslation(); }
  const VekMatrix& GetMatrix() const override { return mOwner.GetMatrix(); }

 private:
  GameObject& mOwner;
};

// A replicated flyer stand-in: one seat whose second weapon is a tow-cable launcher; its
// client copies are built alike, so the weapon reference finds the copy's launcher.
class Launcher : public netupdate::Replica {
 public:
  Launcher(GameObjectClass* definition, const EntityDesc& desc, WeaponClass& rifle, WeaponClass& cable)
      : Replica(definition, desc), seat(this, -1), body(*this) {
    GetControllables().Add(&seat.mPositionLink, &seat);
    seat.Arm(rifle, 1);
    towCable = static_cast<WeaponTowCable*>(seat.Arm(cable, 1));
    collision = &body;
  }
  ArmedPosition seat;
  CableBody body;
  WeaponTowCable* towCable = nullptr;
};

class LauncherClass : public GameObjectClass {
 public:
  LauncherClass(WeaponClass& rifle, WeaponClass& cable)
      : GameObjectClass(VekHash("net_event_launcher").Get()), mRifle(rifle), mCable(cable) {}
  EntityClass* Derive(uint32_t) override { return nullptr; }
  Entity* Build(const EntityDesc& desc) override { return new Launcher(this, desc, mRifle, mCable); }

 private:
  WeaponClass& mRifle;
  WeaponClass& mCable;
};

}  // namespace towcable
