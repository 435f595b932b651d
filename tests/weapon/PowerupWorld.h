#pragma once
// The world of the supply, repair and close-combat tests: a collision world with units that are
// test game objects at health 100 of 100 on a team and in a target category, each with a soft
// sphere body registered with the manager, a driver position (its controllable) and an armed
// position that carries its weapons. Tear-down takes the tasks, definitions, pools, hooks and
// the regions the stations made away again.

#include <memory>
#include <vector>

#include "tests/collision/CollisionWorldFixture.h"
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "entity/EntityClass.h"
#include "entity/GameHooks.h"
#include "render/VuvRegionFactory.h"
#include "support/TestGameObject.h"
#include "weapon/WeaponClass.h"
#include "tests/weapon/WeaponTestSupport.h"

class PowerupWorld : public collision_world_test::CollisionWorld {
 protected:
  struct Unit {
    ArmedObject armed;
    collision_world_test::WorldObject* body = nullptr;
    TestGameObject& object() { return armed.object; }
    ArmedPosition& position() { return armed.position; }
    float health() const { return armed.object.GetCurHealth(); }
  };

  void SetUp() override {
    CollisionWorld::SetUp();
    WeaponClass::UnlinkAll();
    EntityClass::UnlinkAll();
  }
  void TearDown() override {
    units.clear();
    Thread::Reset();
    CollisionWorld::TearDown();
    WeaponClass::UnlinkAll();
    EntityClass::UnlinkAll();
    MemoryPool::DestroyAll();
    GameHooks::Reset();
    VuvRegionFactory::DeleteCreatedRegions();
  }

  // A unit at a point with a body of that radius, registered as a soft body.
  Unit& MakeUnit(const VekVector3& at, int team = 1, int category = 0, float radius = 0.5f) {
    units.push_back(std::make_unique<Unit>());
    Unit& u = *units.back();
    TestGameObject& o = u.object();
    o.SetMaxHealth(100.0f);
    o.SetCurHealth(100.0f, false, nullptr);
    o.SetTeam(team);
    o.SetTargetCategory(category);
    o.matrix.Reset();
    o.matrix.SetTranslation(at);
    o.AddDriver();
    u.body = Make(kCollisionSoft, collision_world_test::Sphere(radius), at, radius, &o);
    o.collision = u.body;
    EXPECT_TRUE(CollisionManager::AddSoftBody(u.body));
    return u;
  }

  std::vector<std::unique_ptr<Unit>> units;
};
