#pragma once
// NetClientCollision: fills the client world's collision manager once per mission from the
// level's static content, which level loading put into the host world. Buildings and props are
// shared: the host object itself is drawn in the client scene, and a NetCollisionObject (a
// shadow that borrows the host object's shape and place) stands for it in the client collision
// world. Animated props and doors get a second instance of their class in the client world;
// command buildings, armed buildings, supply stations and traps get a copy and a record of the
// static registry (NetStaticObjects), through which the update names them. The water gets its
// own client instance and the terrain's holes are copied into the client collision grid.
//
// Without a network session the same walk makes one shadow per such object and registers none
// of them. The shadows, the copies of animated props and doors, the hole copies and the client
// water belong to this module; Destroy lets them go with the client world. Main thread only.

#include "collision/CollisionObject.h"
#include "world/VuvTerrain.h"

class EntityProp;
class EntityWater;
class GameObject;

// A collision object that stands for one of the host world in another collision world. It
// answers with its source's position and matrix, moves its source, and takes its source's
// sphere and box; it has no entity and no game object. The source is not owned.
class NetCollisionObject final : public CollisionObject {
 public:
  // Of the source's collision type, model and foley classes; its bounds taken at once.
  explicit NetCollisionObject(CollisionObject* source);

  const VekVector3& GetPosition() const override { return mSource->GetPosition(); }
  void SetPosition(const VekVector3& position) override { mSource->SetPosition(position); }
  const VekMatrix& GetMatrix() const override { return mSource->GetMatrix(); }
  // The source's bounds after its own recalculation: its grid sphere (from its grid entry when
  // filed) and its world box.
  void RecalculateAABB() override;
  CollisionObject* GetCollisionObject() { return this; }

  CollisionObject* GetSource() const { return mSource; }

 private:
  CollisionObject* mSource;
};

class NetClientCollision {
 public:
  // Walks the host collision manager's objects in list order and mirrors the static ones into
  // the client world (see above); singlePlayer: shadows only, registered nowhere. Called with
  // the host world current, which it leaves current.
  static void CreateClientCollision(bool singlePlayer);
  // A shadow of the source, added to the current collision manager as a static body; whether
  // it was added. The shadow is kept until Destroy either way.
  static bool AddNetCollision(CollisionObject* source);
  // A copy of a host terrain hole (sphere and planes) filed in the client collision grid at its
  // centre with twice its radius, as the terrain files its own.
  static void AddHoleToClient(VuvTerrain::Hole* hole);

  // The shared pattern of buildings: the host object leaves the host scene and map for the
  // client world's, and a shadow of its collision part joins the client collision world.
  static void ShareBuilding(GameObject* building, CollisionObject* collision);
  // The same for a prop (which has no map target); the objects and effects its class attaches
  // at its bones, except the animated ones, are built in the client world.
  static void ShareProp(EntityProp* prop);

  // What the walk made, for the client world's owner and for tests.
  static int GetShadowCount();
  static NetCollisionObject* GetShadow(int index);
  static int GetCopyCount();  // client instances of animated props and doors
  static int GetHoleCount();
  static const VuvTerrain::Hole* GetHole(int index);
  static EntityWater* GetClientWater();

  // Lets the shadows, the prop and door copies, the hole copies and the client water go. Called with the client world
  // current in a session (they leave its collision manager), with the only world otherwise.
  static void Destroy();
};
