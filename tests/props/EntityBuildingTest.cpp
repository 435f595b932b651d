// Destructible buildings: the state table of the three geometries, the damage callbacks on host
// and client, sounds, the explosion's owner, the regeneration rate, rays against the current
// mesh, scene bounds and the reflected scene sphere.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "collision/CollisionManager.h"
#include "entity/GameHooks.h"
#include "entity/GameObjectClass.h"
#include "props/EntityBuilding.h"
#include "props/EntityHologram.h"
#include "render/SKRenderer.h"
#include "render/VuvSceneObject.h"
#include "weapon/DamageDesc.h"
#include "weapon/ExplosionClass.h"
#include "BuildingWorld.h"

namespace {

using prop_test::Keys;
using B = EntityBuildingClass;
using G = GameObjectClass;
using State = EntityBuilding::State;

class BuildingTest : public prop_test::BuildingWorld {
 protected:
  void TearDown() override {
    GameHooks::Reset();
    ExplosionClass::sCreateObserver = nullptr;
    SKRenderer::sReflectionStandIn = nullptr;
    BuildingWorld::TearDown();
  }
  // The sounds and health every building class of these tests has.
  static Keys Common(Keys more) {
    Keys keys = {{B::kGeometry, "x"},          {G::kMaxHealth, "600"},
                 {G::kDeathSound, "die"},      {G::kHurtSound, "ouch"},
                 {B::kRespawnSound, "again"},  {B::kAmbientSound, "hum"}};
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
  }
  static constexpr uint32_t kFlags = Damageable::kDamageShield | Damageable::kDamageHealth;
  static void Hit(EntityBuilding* b, float damage) {
    DamageDesc d;
    d.damage = damage;
    d.owner.team = 1;  // another team's
    b->ApplyDamage(d, VekVector3{0, 0, 1}, b->GetPosition(), -1, kFlags);
  }
  // What a ray straight down onto the building hits first (fraction of 10 m from y = 10), or 1.
  static float DropRay(EntityBuilding* b) {
    CollisionObject* hit = nullptr;
    const VekVector3 top = b->GetPosition() + VekVector3{0.5f, 10.0f, 0.5f};
    const float f = CollisionManager::RayHit(top, top - VekVector3{0, 10, 0}, hit, nullptr,
                                             nullptr, 0, 0, false);
    return hit == b ? f : 1.0f;
  }
};

// The three geometries decide how a building starts and how it dies.
TEST_F(BuildingTest, StateTableOfTheGeometries) {
  Derive("hologram", "holo", {});
  struct Case {
    const char* name;
    Keys keys;
    State start;
    bool hologram;
    State killed;
    const char* killedModel;  // null: no model shown (vanished)
    bool hologramOnAfterKill;
  };
  const Case cases[] = {
      {"plain", {}, EntityBuilding::kAlive, false, EntityBuilding::kDestroyed, nullptr, false},
      {"wreck", {{B::kDestroyedGeometry, "dead"}}, EntityBuilding::kAlive, false,
       EntityBuilding::kDestroyed, "dead", false},
      {"site", {{B::kUnbuiltGeometry, "shell"}, {B::kHologram, "holo"}},
       EntityBuilding::kUnbuilt, true, EntityBuilding::kUnbuilt, "shell", true},
      {"both", {{B::kDestroyedGeometry, "dead"}, {B::kUnbuiltGeometry, "shell"}, {B::kHologram, "holo"}},
       EntityBuilding::kUnbuilt, true, EntityBuilding::kDestroyed, "dead", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sPlays.clear();
    EntityBuildingClass* cls = BuildingClass(c.name, Common(c.keys));
    ASSERT_NE(cls, nullptr);
    EntityBuilding* b = PlaceBuilding(cls, VekVector3{10, 0, 0});
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetBuildingState(), c.start);
    EXPECT_EQ(b->GetHologram() != nullptr, c.hologram);
    if (c.start == EntityBuilding::kUnbuilt) {
      // Unbuilt: health 0, not alive, category 6, the hologram at "hp_hologram".
      EXPECT_EQ(b->GetCurHealth(), 0.0f);
      EXPECT_FALSE(b->IsAlive());
      EXPECT_EQ(b->GetTargetCategory(), EntityBuilding::kCategoryUnbuilt);
      EXPECT_EQ(b->GetModel(), GameModel::Find(VekHash("shell").Get()));
      EXPECT_EQ(b->GetHologram()->GetStoredMatrix().GetTranslation(), (VekVector3{10, 4, 0}));
      // Raised to full health it comes up with its hologram off.
      b->SetCurHealth(600.0f, true, nullptr);
      EXPECT_EQ(b->GetBuildingState(), EntityBuilding::kAlive);
      EXPECT_FALSE(b->GetHologram()->IsOn());
      EXPECT_EQ(Plays("again"), 1);
    }
    EXPECT_TRUE(b->IsAlive());
    EXPECT_EQ(b->GetTargetCategory(), EntityBuilding::kCategoryAlive);
    b->Render(0, 1.0f, 0);
    EXPECT_TRUE(b->GetAmbientVoice().IsPlaying());

    Hit(b, 1000.0f);
    EXPECT_EQ(b->GetBuildingState(), c.killed);
    EXPECT_FALSE(b->IsAlive());
    EXPECT_EQ(b->GetCurHealth(), 0.0f);
    EXPECT_EQ(Plays("ouch"), 0);  // the killing hit is not a hurt
    if (c.killedModel == nullptr) {
      // Vanished: out of the scene and the collision manager, silent, death sound once.
      EXPECT_FALSE(b->IsSceneActive());
      EXPECT_FALSE(b->IsInCollisionList());
      EXPECT_FALSE(b->GetAmbientVoice().IsPlaying());
      EXPECT_EQ(Plays("die"), 1);
      EXPECT_EQ(b->GetTargetCategory(), EntityBuilding::kCategoryDestroyed);
    } else {
      EXPECT_EQ(b->GetModel(), GameModel::Find(VekHash(c.killedModel).Get()));
      EXPECT_TRUE(b->IsInCollisionList());
      EXPECT_EQ(Plays("die"), 0);
    }
    if (b->GetHologram()) {
      EXPECT_EQ(b->GetHologram()->IsOn(), c.hologramOnAfterKill);
    }
  }
}

// Kill on a destroyed or unbuilt building and Respawn on a standing one change nothing.
TEST_F(BuildingTest, KillAndRespawnOutOfTurnDoNothing) {
  EntityBuilding* b = PlaceBuilding(BuildingClass("wreck", Common({{B::kDestroyedGeometry, "dead"}})),
                                    VekVector3{0, 0, 0});
  ASSERT_NE(b, nullptr);
  b->Respawn();
  EXPECT_EQ(Plays("again"), 0);
  EXPECT_EQ(b->GetCurHealth(), 600.0f);
  b->Kill();
  const float time = b->GetStateTime();
  const float rate = b->GetAddHealth();
  sPlays.clear();
  b->Kill();
  EXPECT_EQ(b->GetBuildingState(), EntityBuilding::kDestroyed);
  EXPECT_EQ(b->GetStateTime(), time);
  EXPECT_EQ(b->GetAddHealth(), rate);
  EXPECT_TRUE(sPlays.empty());

  EntityBuilding* site = PlaceBuilding(BuildingClass("site", Common({{B::kUnbuiltGeometry, "shell"}})),
                                       VekVector3{5, 0, 0});
  site->Kill();
  EXPECT_EQ(site->GetBuildingState(), EntityBuilding::kUnbuilt);
  EXPECT_EQ(site->GetAddHealth(), 0.0f);  // no regeneration set: it was never killed
}

// A building's time stamp is the mission time it was placed, then the time it was destroyed,
// then the time it respawned (the network counts an empty building idle a second after it).
TEST_F(BuildingTest, DeathAndRespawnStampTheBuildingsTime) {
  static float sNow = 0.0f;
  sNow = 3.0f;
  GameHooks::missionTime = [] { return sNow; };
  EntityBuilding* b = PlaceBuilding(BuildingClass("wreck", Common({{B::kDestroyedGeometry, "dead"}})),
                                    VekVector3{0, 0, 0});
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetCreationTime(), 3.0f);
  sNow = 10.0f;
  Hit(b, 1000.0f);
  ASSERT_EQ(b->GetBuildingState(), EntityBuilding::kDestroyed);
  EXPECT_EQ(b->GetCreationTime(), 10.0f);
  sNow = 25.0f;
  b->SetCurHealth(599.0f, false, nullptr);  // repaired to full: it stands again
  b->SetCurHealth(600.0f, true, nullptr);
  ASSERT_EQ(b->GetBuildingState(), EntityBuilding::kAlive);
  EXPECT_EQ(b->GetCreationTime(), 25.0f);
}

// On a network client health at the maximum respawns nothing, while health 0 still kills.
TEST_F(BuildingTest, ClientWorldKillsButDoesNotRespawn) {
  EntityBuilding* b = PlaceBuilding(BuildingClass("wreck", Common({{B::kDestroyedGeometry, "dead"}})),
                                    VekVector3{0, 0, 0});
  ASSERT_NE(b, nullptr);
  static bool sClient = false;
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return sClient; };

  sClient = false;
  b->SetCurHealth(0.0f, false, nullptr);  // as the host's copy arrives
  sClient = true;
  b->HealthChangeCallback(false, 600.0f);
  EXPECT_EQ(b->GetBuildingState(), EntityBuilding::kDestroyed);

  b->SetCurHealth(600.0f, true, nullptr);
  EXPECT_EQ(b->GetBuildingState(), EntityBuilding::kDestroyed);
  sClient = false;
  b->SetCurHealth(599.0f, false, nullptr);
  b->SetCurHealth(600.0f, true, nullptr);
  EXPECT_EQ(b->GetBuildingState(), EntityBuilding::kAlive);
}

// A surviving hit plays the hurt sound; the explosion names the last attacker and the class.
TEST_F(BuildingTest, HurtSoundAndTheExplosionsOwner) {
  static DamageOwner sOwner;
  static int sExplosions = 0;
  sExplosions = 0;
  ExplosionClass::sCreateObserver = [](const ExplosionClass&, const VekVector3&,
                                       const DamageOwner& owner) {
    sOwner = owner;
    ++sExplosions;
  };
  EntityBuildingClass* c = BuildingClass("bang", Common({{B::kExplosion, "boom"}}));
  ASSERT_EQ(c->explosionClass, mExplosion);
  EntityBuilding* b = PlaceBuilding(c, VekVector3{0, 0, 0});
  DamageDesc d;
  d.damage = 100.0f;
  d.owner.team = 2;
  EXPECT_TRUE(b->ApplyDamage(d, VekVector3{0, 0, 1}, b->GetPosition(), -1, kFlags));
  EXPECT_EQ(Plays("ouch"), 1);
  d.damage = 1000.0f;
  EXPECT_FALSE(b->ApplyDamage(d, VekVector3{0, 0, 1}, b->GetPosition(), -1, kFlags));
  EXPECT_EQ(Plays("ouch"), 1);
  EXPECT_EQ(sExplosions, 1);
  EXPECT_EQ(sOwner.team, 2);
  EXPECT_EQ(sOwner.objectClass, c);
  EXPECT_EQ(sOwner.weaponClass, nullptr);

  // Names: an empty value or an unknown explosion gives none.
  for (const char* name : {"", "nothing"}) {
    c->SetProperty(B::kExplosionAlso, name);
    EXPECT_EQ(c->explosionClass, nullptr);
  }
}

// Kill sets the regeneration to maximum health / respawn time; a respawn time of 0 or less
// fills the health at the next regeneration step without an infinite rate.
TEST_F(BuildingTest, RegenerationRateAfterDeath) {
  struct Case {
    const char* name;
    const char* respawn;  // null: the default
    float rate;           // NaN: check by filling
  };
  const Case cases[] = {
      {"r120", "120", 5.0f},
      {"rdefault", nullptr, 600.0f / std::numeric_limits<float>::max()},
      {"rzero", "0", std::numeric_limits<float>::max()},
      {"rnegative", "-3", std::numeric_limits<float>::max()},
      {"rtiny", "1e-40", std::numeric_limits<float>::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Keys keys = Common({{B::kDestroyedGeometry, "dead"}});
    if (c.respawn) keys.push_back({B::kRespawnTime, c.respawn});
    EntityBuilding* b = PlaceBuilding(BuildingClass(c.name, keys), VekVector3{0, 0, 0});
    ASSERT_NE(b, nullptr);
    b->SetCurShield(3.0f);
    Hit(b, 1000.0f);
    EXPECT_FLOAT_EQ(b->GetAddHealth(), c.rate);
    EXPECT_TRUE(std::isfinite(b->GetAddHealth()));
    EXPECT_EQ(b->GetCurShield(), 0.0f);
    b->UpdateStatus(0.1f);
    EXPECT_EQ(b->GetBuildingState(), c.rate >= 1e30f ? EntityBuilding::kAlive
                                                     : EntityBuilding::kDestroyed);
    if (c.rate >= 1e30f) {
      EXPECT_EQ(b->GetCurHealth(), 600.0f);
    }
  }
}

// Rays meet the normal mesh while the building stands and the destroyed mesh after.
TEST_F(BuildingTest, RaysHitTheCurrentMesh) {
  EntityBuilding* b = PlaceBuilding(BuildingClass("wreck", Common({{B::kDestroyedGeometry, "dead"}})),
                                    VekVector3{0, 0, 0});
  ASSERT_NE(b, nullptr);
  EXPECT_NEAR(DropRay(b), 0.8f, 1e-4f);  // top of "x" at 2 m
  Hit(b, 1000.0f);
  EXPECT_NEAR(DropRay(b), 0.9f, 1e-4f);  // top of "dead" at 1 m
  b->SetCurHealth(600.0f, true, nullptr);
  EXPECT_NEAR(DropRay(b), 0.8f, 1e-4f);
}

// Radius 10 keeps scene flag 2 clear, above it the box fits the building into the scene tree;
// a building without alternate models has a shadow proxy, one that changes model none.
TEST_F(BuildingTest, SceneFlagsAndShadowProxy) {
  EntityBuilding* ten = PlaceBuilding(BuildingClass("ten", {{B::kGeometry, "ten"}}), VekVector3{});
  EntityBuilding* wide = PlaceBuilding(BuildingClass("wide", {{B::kGeometry, "wide"}}), VekVector3{});
  EntityBuilding* wreck = PlaceBuilding(
      BuildingClass("wreck", {{B::kGeometry, "x"}, {B::kDestroyedGeometry, "dead"}}), VekVector3{});
  ASSERT_TRUE(ten && wide && wreck);
  EXPECT_FLOAT_EQ(ten->GetRenderRadius(), 10.0f);
  EXPECT_EQ(ten->GetRenderFlags() & VuvSceneObject::SCENEOBJECT_ORIENTEDBOX, 0u);
  EXPECT_NE(wide->GetRenderFlags() & VuvSceneObject::SCENEOBJECT_ORIENTEDBOX, 0u);
  EXPECT_NE(ten->GetShadowProxy(), nullptr);
  EXPECT_EQ(wreck->GetShadowProxy(), nullptr);
  // The class without a normal model builds nothing.
  EXPECT_EQ(Place(BuildingClass("none", {}), gMatrixIdentity), nullptr);
}

// A reflected building: within 2r of its image the sphere holds both, beyond it the sphere of
// radius 2r is shifted by r toward the image.
TEST_F(BuildingTest, ReflectedSceneSphere) {
  SKRenderer::sReflectionStandIn = [](const VekVector3&, float, VekMatrix* out, bool) {
    *out = VekMatrix(gVectorUnitX, VekVector3{0, -1, 0}, gVectorUnitZ, gVectorZero);  // y = 0
    return true;
  };
  EntityBuildingClass* c = BuildingClass("pool", {{B::kGeometry, "x"}});
  EntityBuilding* low = PlaceBuilding(c, VekVector3{0, -0.5f, 0});   // centre y 0.5, image -0.5
  EntityBuilding* high = PlaceBuilding(c, VekVector3{0, 5.0f, 0});   // centre y 6, image -6
  ASSERT_TRUE(low && high);
  const float r = low->GetGridEntry().GetCollisionRadius();
  EXPECT_EQ(low->GetRenderPos(), (VekVector3{0, 0, 0}));
  EXPECT_FLOAT_EQ(low->GetRenderRadius(), 0.5f + r);
  EXPECT_EQ(high->GetRenderPos(), (VekVector3{0, 6.0f - r, 0}));
  EXPECT_FLOAT_EQ(high->GetRenderRadius(), 2.0f * r);
}

}  // namespace

namespace {

// Every building shows on the map from its placement to its end, never hidden by the sensor
// rules: the map's hooks hear of it once each way.
TEST_F(BuildingTest, ABuildingIsAMapTargetWhileItStands) {
  static std::vector<std::pair<const GameObject*, bool>> sAdded;
  static std::vector<const GameObject*> sRemoved;
  sAdded.clear();
  sRemoved.clear();
  GameHooks::mapAddTarget = [](const GameObject* o, bool hideable) { sAdded.emplace_back(o, hideable); };
  GameHooks::mapRemoveTarget = [](const GameObject* o) { sRemoved.push_back(o); };

  EntityBuilding* plain = PlaceBuilding(BuildingClass("hut", {{B::kGeometry, "x"}}), VekVector3{});
  EntityBuilding* site = PlaceBuilding(
      BuildingClass("site", {{B::kGeometry, "x"}, {B::kUnbuiltGeometry, "shell"}}), VekVector3{});
  ASSERT_TRUE(plain && site);
  ASSERT_EQ(sAdded.size(), 2u);
  EXPECT_EQ(sAdded[0], (std::pair<const GameObject*, bool>{plain, false}));
  EXPECT_EQ(sAdded[1], (std::pair<const GameObject*, bool>{site, false}));
  EXPECT_TRUE(sRemoved.empty());

  // Destroyed and brought back, it stays on the map.
  plain->SetCurHealth(0.0f, false, nullptr);
  plain->SetCurHealth(plain->GetMaxHealth(), false, nullptr);
  EXPECT_TRUE(sRemoved.empty());

  std::erase(mPlaced, static_cast<Entity*>(plain));
  delete plain;
  ASSERT_EQ(sRemoved.size(), 1u);
  EXPECT_EQ(sRemoved[0], plain);
}

}  // namespace
