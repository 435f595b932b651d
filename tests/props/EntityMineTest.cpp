#include "props/EntityMine.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "collision/CollisionManager.h"
#include "entity/Controllable.h"
#include "rules/Character.h"
#include "weapon/ExplosionClass.h"
#include "weapon/StickInfo.h"
#include "ItemWorld.h"
#include "support/NetRecordImage.h"

namespace prop_test {
namespace {

using M = EntityMineClass;
using collision_world_test::WorldObject;

constexpr float kTurn = 1.0f / 30.0f;

class PropsMine : public ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    for (const char* name : {"trig", "expire", "wreck"}) {
      new ExplosionClass("ExplosionClass", VekHash(name).Get());
    }
    sBlasts.clear();
    ExplosionClass::sCreateObserver = [](const ExplosionClass& e, const VekVector3&,
                                         const DamageOwner& owner) {
      sBlasts.push_back(e.GetTypeId());
      sLastOwner = owner;
    };
    new EntityMineClass(VekHash("mine").Get());
    mine = MineClass("claymore", {});
  }
  void TearDown() override {
    for (StickInfo* record : mHeldRecords) StickInfo::Give(record);
    ExplosionClass::sCreateObserver = nullptr;
    ItemWorld::TearDown();
    mUnits.clear();
  }

  // A mine class from "mine": the pebble model, explosions "trig", "expire" and "wreck",
  // trigger radius 3, friend radius 2, a life of 30 s, countdown "tick" at factor 2, then the
  // extra keys.
  EntityMineClass* MineClass(const std::string& name, const Keys& extra) {
    Keys keys = {{EntityGeometryClass::kGeometryName, "pebble"},
                 {M::kTriggerExplosionKeys[1], "trig"},
                 {M::kExpiryExplosionKey, "expire"},
                 {M::kDestroyedExplosionKey, "wreck"},
                 {M::kTriggerRadiusKey, "3"},
                 {M::kFriendRadiusKey, "2"},
                 {EntityItemClass::kLifeTimeKey, "30"},
                 {M::kCountdownSoundKey, "tick"},
                 {M::kCountdownPitchKey, "2"},
                 {EntityItemClass::kImpactSoundKey, "clack"},
                 {EntityItemClass::kWaterSoundKey, "splash"}};
    keys.insert(keys.end(), extra.begin(), extra.end());
    return static_cast<EntityMineClass*>(Derive("mine", name, keys));
  }
  // A mine of team 1 falling onto the floor at a point.
  EntityMine* Throw(EntityMineClass* c, const VekVector3& at = {0, 0.05f, 0}) {
    EntityMine* m = Drop<EntityMine>(c, at, {0, -2, 0});
    if (m != nullptr) m->SetTeam(1);
    return m;
  }
  // A mine stuck to the floor and armed by its first update.
  EntityMine* Arm(EntityMineClass* c, const VekVector3& at = {0, 0.05f, 0}) {
    EntityMine* m = Throw(c, at);
    Touch(m, Floor(), {0, 1, 0});
    EXPECT_TRUE(m->Update(kTurn));
    EXPECT_EQ(m->GetCollisionType(), kCollisionAttached);
    return m;
  }
  // A game object of a team and target category with a body of radius 0.5 of that kind.
  struct Unit {
    TestGameObject object;
    WorldObject* body = nullptr;
  };
  Unit& MakeUnit(const VekVector3& at, int team, int category = 0,
                 CollisionObjectType kind = kCollisionSoft) {
    mUnits.push_back(std::make_unique<Unit>());
    Unit& u = *mUnits.back();
    u.object.SetMaxHealth(100.0f);
    u.object.SetCurHealth(100.0f, false, nullptr);
    u.object.SetTeam(team);
    u.object.SetPerceivedTeam(team);
    u.object.SetTargetCategory(category);
    u.object.matrix.Reset();
    u.object.matrix.SetTranslation(at);
    u.object.AddDriver();
    u.body = Make(kind, collision_world_test::Sphere(0.5f), at, 0.5f, &u.object);
    u.object.collision = u.body;
    const bool listed = kind == kCollisionSoft ? u.body->AddSoftToCollisionManager()
                                               : u.body->AddRigidToCollisionManager();
    EXPECT_TRUE(listed);
    return u;
  }
  static int Blasts(const char* name) {
    int n = 0;
    for (uint32_t id : sBlasts) n += id == VekHash(name).Get();
    return n;
  }
  static int Voices(const char* name) {
    int n = 0;
    for (uint32_t id : sVoices) n += id == VekHash(name).Get();
    return n;
  }

  static inline std::vector<uint32_t> sBlasts;
  static inline DamageOwner sLastOwner;
  EntityMineClass* mine = nullptr;
  std::vector<std::unique_ptr<Unit>> mUnits;
  std::vector<StickInfo*> mHeldRecords;
};

// Each way a mine ends picks its own explosion; the host deletes it in that update, a client
// keeps its copy.
TEST_F(PropsMine, DetonationsPickTheirExplosions) {
  Character thrower;
  struct Case {
    const char* name;
    void (*act)(EntityMine* m);
    bool client;
    const char* blast;  // null: none
    bool kept;
  };
  const Case cases[] = {
      {"life exactly dt expires", [](EntityMine* m) { m->SetLifeLeft(kTurn); }, false, "expire", false},
      {"Kill uses the trigger explosion", [](EntityMine* m) { m->Kill(); }, false, "trig", false},
      {"damage uses the destroyed explosion",
       [](EntityMine* m) { m->InstantDeath(DamageOwner{}, false); }, false, "wreck", false},
      {"a client keeps a detonated mine", [](EntityMine* m) { m->Kill(); }, true, "trig", true},
      {"lost below the world: no explosion", [](EntityMine* m) { m->SetPosition({0, -501, 0}); },
       false, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.client) NetworkClient(); else Offline();
    sBlasts.clear();
    EntityMine* m = Throw(mine, {0, 5, 0});
    m->SetOwnerCharacter(&thrower);
    c.act(m);
    EXPECT_EQ(m->Update(kTurn), c.kept);
    ASSERT_EQ(sBlasts.size(), c.blast ? 1u : 0u);
    if (c.blast) {
      EXPECT_EQ(Blasts(c.blast), 1);
      EXPECT_TRUE(m->IsExploded());
      // The damage owner: the thrower, the mine's team and definition.
      EXPECT_EQ(sLastOwner.character, &thrower);
      EXPECT_EQ(sLastOwner.team, 1);
      EXPECT_EQ(sLastOwner.objectClass, mine);
    }
    // Exploded, it does nothing more while it waits for the host.
    if (c.kept) {
      EXPECT_TRUE(m->Update(kTurn));
      EXPECT_EQ(sBlasts.size(), 1u);
    }
    Remove(m);
  }
}

// Proximity and contact: who sets an armed mine off, who holds it.
TEST_F(PropsMine, EnemiesSetItOffFriendsHoldIt) {
  EntityMineClass* noFriendCheck = MineClass("nofriend", {{M::kFriendRadiusKey, "0"}});
  EntityMineClass* contactOnly =
      MineClass("contact", {{M::kTriggerRadiusKey, "0"}, {M::kContactTriggerKey, "1"}});
  struct Who {
    int team;
    VekVector3 at;
    VekVector3 velocity;
  };
  struct Case {
    const char* name;
    EntityMineClass* c;
    std::vector<Who> units;  // registered in this order
    bool detonates;          // at the next update
  };
  const VekVector3 still{0, 0, 0};
  const Case cases[] = {
      {"an enemy standing still inside", mine, {{2, {2, 0.5f, 0}, still}}, true},
      {"an enemy moving away inside", mine, {{2, {2, 0.5f, 0}, {1, 0, 0}}}, true},
      {"an enemy running at it", mine, {{2, {2, 0.5f, 0}, {-5, 0, 0}}}, false},
      {"an enemy outside", mine, {{2, {4, 0.5f, 0}, still}}, false},
      {"a friend alone", mine, {{1, {1, 0.5f, 0}, still}}, false},
      {"a friend on the left holds it", mine,
       {{1, {-1.5f, 0.5f, 0}, still}, {2, {1.5f, 0.5f, 0}, still}}, false},
      {"a friend on the right holds it", mine,
       {{2, {-1.5f, 0.5f, 0}, still}, {1, {1.5f, 0.5f, 0}, still}}, false},
      {"a friend beyond its radius does not", mine,
       {{1, {-2.7f, 0.5f, 0}, still}, {2, {2, 0.5f, 0}, still}}, true},
      {"friend radius 0: no friend check", noFriendCheck,
       {{1, {-1, 0.5f, 0}, still}, {2, {2, 0.5f, 0}, still}}, true},
      {"trigger radius 0: no proximity", contactOnly, {{2, {1, 0.5f, 0}, still}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sBlasts.clear();
    mUnits.clear();
    objects.clear();
    EntityMine* m = Arm(c.c);
    for (const Who& w : c.units) MakeUnit(w.at, w.team).object.velocity = w.velocity;
    EXPECT_EQ(m->Update(kTurn), !c.detonates);
    EXPECT_EQ(Blasts("trig"), c.detonates ? 1 : 0);
    Remove(m);
  }

  // The friend on either side comes first in the candidates once and last once.
  std::vector<int> firstTeams;
  for (float friendX : {-1.5f, 1.5f}) {
    mUnits.clear();
    objects.clear();
    MakeUnit({friendX, 0.5f, 0}, 1);
    MakeUnit({-friendX, 0.5f, 0}, 2);
    GameObject* found[2] = {};
    ASSERT_EQ(CollisionManager::GetObjectsInRange({0, 0, 0}, 3.0f, found, 2, nullptr,
                                                  EntityMine::kCandidateMask), 2);
    firstTeams.push_back(found[0]->GetTeam());
  }
  EXPECT_NE(firstTeams[0], firstTeams[1]);
}

// An enemy running at the mine does not set it off until it stops.
TEST_F(PropsMine, ARunningEnemySetsItOffWhenItStops) {
  EntityMine* m = Arm(mine);
  Unit& enemy = MakeUnit({2, 0.5f, 0}, 2);
  enemy.object.velocity = {-5, 0, 0};
  EXPECT_TRUE(m->Update(kTurn));
  EXPECT_TRUE(m->Update(kTurn));
  enemy.object.velocity = {0, 0, 0};
  EXPECT_FALSE(m->Update(kTurn));
  EXPECT_EQ(Blasts("trig"), 1);
}

// A friend inside the safety radius holds off the proximity trigger only: a mine killed beside
// it still goes off.
TEST_F(PropsMine, AFriendDoesNotCancelAKill) {
  EntityMine* m = Arm(mine);
  MakeUnit({1, 0.5f, 0}, 1);
  MakeUnit({-2, 0.5f, 0}, 2);
  EXPECT_TRUE(m->Update(kTurn));
  m->Kill();
  EXPECT_FALSE(m->Update(kTurn));
  EXPECT_EQ(Blasts("trig"), 1);
}

// With the contact trigger, an enemy's touch sets a resting mine off at once (one explosion);
// a friend's touch does not.
TEST_F(PropsMine, AnEnemyTouchSetsOffAContactMine) {
  EntityMineClass* contactOnly =
      MineClass("contact", {{M::kTriggerRadiusKey, "0"}, {M::kContactTriggerKey, "1"}});
  EntityMine* m = Arm(contactOnly);
  Unit& pal = MakeUnit({1, 0.5f, 0}, 1);
  EXPECT_FALSE(Touch(m, pal.body, {-1, 0, 0}));
  EXPECT_TRUE(m->Update(kTurn));
  EXPECT_EQ(sBlasts.size(), 0u);
  Unit& enemy = MakeUnit({1, 0.5f, 0}, 2);
  EXPECT_TRUE(Touch(m, enemy.body, {-1, 0, 0}));
  EXPECT_EQ(Blasts("trig"), 1);
  EXPECT_FALSE(m->IsAlive());
  // The host deletes it at its next update without a second explosion.
  EXPECT_FALSE(m->Update(kTurn));
  EXPECT_EQ(sBlasts.size(), 1u);
  // Touching what it is stuck to changes nothing.
  EntityMine* other = Arm(contactOnly, {5, 0.05f, 0});
  EXPECT_TRUE(Touch(other, Floor(), {0, 1, 0}));
  EXPECT_TRUE(other->IsAtRest());
}

// What a flying mine sticks to, and what it bounces off.
TEST_F(PropsMine, ItSticksToTerrainAndBigThingsAndBouncesOffSoldiers) {
  struct Case {
    const char* name;
    int category;  // -1: the floor, which has no game object
    bool fullStickPool;
    bool sticks;
  };
  const Case cases[] = {
      {"the floor", -1, false, true},
      {"a vehicle of category 3", 3, false, true},
      {"a building of category 4", 4, false, true},
      {"a soldier", 0, false, false},
      {"a droid", 2, false, false},
      {"the floor with a full StickInfo pool", -1, true, false},
  };
  ASSERT_TRUE(StickInfo::sMemoryPool.SetCount(2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sPlays.clear();
    if (c.fullStickPool) {
      mHeldRecords.push_back(StickInfo::Take());  // builds the pool
      while (!StickInfo::PoolFull() && mHeldRecords.size() < 1000) {
        mHeldRecords.push_back(StickInfo::Take());
      }
      ASSERT_TRUE(StickInfo::PoolFull());
    }
    EntityMine* m = Throw(mine, {0, 1.05f, 0});
    CollisionObject* other =
        c.category < 0 ? Floor() : MakeUnit({0, 0.5f, 0}, 2, c.category, kCollisionRigid).body;
    Touch(m, other, {0, 1, 0});
    EXPECT_EQ(m->IsAtRest(), c.sticks);
    EXPECT_EQ(m->GetStickInfo() != nullptr, c.sticks);
    // Stuck: still and no longer tested against what holds it; bounced: up at 0.3 of the speed.
    EXPECT_EQ(m->GetVelocity(), c.sticks ? VekVector3(0, 0, 0) : VekVector3(0, 2 * 0.3f, 0));
    EXPECT_EQ(m->GetIgnoredCollider(), c.sticks ? other : nullptr);
    EXPECT_EQ(Plays("clack"), 1);
    if (c.sticks) {
      // Its Y axis stands on the surface.
      EXPECT_EQ(m->GetMatrix().GetYAxis(), VekVector3(0, 1, 0));
    }
    Remove(m);
  }
}

// A mine rides the body it stuck to; when that body's object is deleted it falls, lands and
// sticks again, still with one mine-display marker.
TEST_F(PropsMine, ItRidesAMovingBodyAndFallsWhenItGoes) {
  auto carrier = std::make_unique<TestGameObject>();
  carrier->SetTeam(0);  // neither friend nor enemy
  carrier->SetTargetCategory(3);
  WorldObject* body = Make(kCollisionRigid, collision_world_test::Sphere(0.5f), {0, 0.5f, 0}, 0.5f,
                           carrier.get());
  carrier->collision = body;
  ASSERT_TRUE(body->AddRigidToCollisionManager());
  EntityMine* m = Throw(mine, {0, 1.05f, 0});
  Touch(m, body, {0, 1, 0});
  ASSERT_TRUE(m->Update(kTurn));
  EXPECT_EQ(m->GetCollisionType(), kCollisionAttached);
  ASSERT_EQ(sDisplay.size(), 1u);
  EXPECT_TRUE(sDisplay[0].add);
  EXPECT_EQ(sDisplay[0].mine, m);

  body->SetPosition({1, 0.5f, 0});
  ASSERT_TRUE(m->Update(kTurn));
  EXPECT_NEAR(m->GetPosition().x, 1.0f, 1e-5f);
  EXPECT_NEAR(m->GetPosition().y, 1.05f, 1e-5f);
  EXPECT_NEAR(m->GetVelocity().x, 30.0f, 1e-2f);
  // No time, no new velocity.
  ASSERT_TRUE(m->Update(0.0f));
  EXPECT_NEAR(m->GetVelocity().x, 30.0f, 1e-2f);

  // The carrier goes, as a deleted object does, with its body out of the manager.
  body->RemoveFromCollisionManager();
  carrier.reset();
  ASSERT_TRUE(m->Update(kTurn));
  EXPECT_FALSE(m->IsAtRest());
  EXPECT_EQ(m->GetStickInfo(), nullptr);
  EXPECT_EQ(m->GetIgnoredCollider(), nullptr);
  // Back among the items, where the collision step moves and tests it.
  EXPECT_EQ(m->GetCollisionType(), kCollisionItem);
  EXPECT_TRUE(m->IsInCollisionList());
  m->SetVelocity({0, -2, 0});
  Touch(m, Floor(), {0, 1, 0});
  ASSERT_TRUE(m->Update(kTurn));
  EXPECT_EQ(m->GetCollisionType(), kCollisionAttached);
  EXPECT_EQ(sDisplay.size(), 1u);
  Remove(m);
  ASSERT_EQ(sDisplay.size(), 2u);
  EXPECT_FALSE(sDisplay[1].add);
}

// In water a mine sinks slowly, with one water sound.
TEST_F(PropsMine, ItSinksInWater) {
  WorldObject* water = Make(kCollisionWater, collision_world_test::Sphere(1.0f), gVectorZero, 1.0f);
  EntityMine* m = Throw(mine);
  for (int i = 0; i < 3; ++i) {
    Touch(m, water, {0, 1, 0});
    EXPECT_EQ(m->GetVelocity(), VekVector3(0, -0.2f, 0));
    m->Update(kTurn);
  }
  EXPECT_EQ(Plays("splash"), 1);
  EXPECT_FALSE(m->IsAtRest());
}

// The countdown ticks at each new whole second, its pitch rising toward the end of the life.
TEST_F(PropsMine, TheCountdownRisesInPitch) {
  EntityMineClass* endless = MineClass("endless", {{EntityItemClass::kLifeTimeKey, "3.4028235e38"}});
  EntityMine* forever = Throw(endless, {0, 5, 0});
  for (int i = 0; i < 10; ++i) forever->Update(kTurn);
  EXPECT_EQ(Voices("tick"), 1);  // once, at the first update
  Remove(forever);

  sVoices.clear();
  sPitches.clear();
  EntityMine* m = Throw(mine, {0, 5, 0});
  m->SetLifeLeft(15.0f);  // halfway through 30 s
  m->Update(kTurn);
  ASSERT_EQ(sPitches.size(), 1u);
  EXPECT_FLOAT_EQ(sPitches[0], 1.5f);  // (1 - 0.5) x 2 + 0.5, times the sound's own pitch
  EXPECT_EQ(Voices("tick"), 1);
  m->Update(kTurn);  // 14.97 s: a new whole second
  EXPECT_EQ(Voices("tick"), 2);
  m->Update(kTurn);  // 14.93 s: the same one
  EXPECT_EQ(Voices("tick"), 2);
}

// For half a second a mine passes through the soldier who threw it.
TEST_F(PropsMine, ItPassesThroughItsThrowerAtFirst) {
  Character thrower;
  Unit& soldier = MakeUnit({0, 0.5f, 0}, 1, 0);
  soldier.object.GetControllable()->SetCharacter(&thrower);
  EntityMine* m = Throw(mine, {0, 1.05f, 0});
  m->SetOwnerCharacter(&thrower);
  m->SetLifeLeft(30.0f - 0.4f);
  Touch(m, soldier.body, {0, 1, 0});
  EXPECT_EQ(m->GetVelocity(), VekVector3(0, -2, 0));
  m->SetLifeLeft(30.0f - 0.6f);
  Touch(m, soldier.body, {0, 1, 0});
  EXPECT_EQ(m->GetVelocity(), VekVector3(0, 2 * 0.3f, 0));  // bounced off
}

TEST_F(PropsMine, AFullPoolGivesNoMine) {
  ASSERT_TRUE(EntityMineClass::GetPool().SetCount(1));
  EntityMine* m = Throw(mine);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetThreadList(), &Thread::HostTurnList());
  EXPECT_EQ(m->GetEntityType(), 8);
  EXPECT_EQ(Throw(mine), nullptr);
  Remove(m);
  EXPECT_NE(Throw(mine), nullptr);  // its block came back
}

}  // namespace
// A mine's record: the item's matrix, velocity, life left (8 bits over -1 to the class's life)
// and at-rest flag, then the triggered flag and the owner (2 bits for none). The reader stores
// them and clears the exploded flag; a record cut anywhere is refused.
TEST_F(PropsMine, NetRecordRoundTripClearsTheExplodedFlag) {
  EntityMine* host = Throw(mine, {12.0f, 3.0f, -6.0f});
  EntityMine* copy = Throw(mine);
  ASSERT_TRUE(host && copy);
  host->SetVelocity({1.5f, -2.0f, 0.25f});
  host->SetLifeLeft(14.5f);
  host->SetAtRest(true);
  copy->Kill();  // triggered: it blows at its next update
  copy->Update(kTurn);
  ASSERT_TRUE(copy->IsExploded());
  int bits = 0;
  const std::vector<uint8_t> bytes = net_record_image::Write(*host, &bits);
  EXPECT_EQ(bits, 162 + 63 + 8 + 1 + 1 + 2);
  ASSERT_TRUE(net_record_image::Read(bytes, *copy));
  const float step = 20480.0f / float((1u << 21) - 1);
  EXPECT_NEAR(copy->GetMatrix().GetTranslation().x, 12.0f, step);
  EXPECT_NEAR(copy->GetMatrix().GetTranslation().z, -6.0f, step);
  EXPECT_NEAR(copy->GetVelocity().y, -2.0f, 0.01f);
  EXPECT_NEAR(copy->GetLifeLeft(), 14.5f, 31.0f / 255.0f);
  EXPECT_TRUE(copy->IsAtRest());
  EXPECT_FALSE(copy->IsTriggered());
  EXPECT_FALSE(copy->IsExploded());
  EXPECT_EQ(copy->GetOwnerCharacter(), nullptr);
  EXPECT_TRUE(net_record_image::EveryCutRefused(bytes, bits, [&] { return Throw(mine); }));

  // A triggered mine's record over an exploded copy: triggered, and no longer exploded.
  copy->Kill();
  copy->Update(kTurn);
  ASSERT_TRUE(copy->IsExploded());
  host->Kill();
  ASSERT_TRUE(host->IsTriggered());
  ASSERT_TRUE(net_record_image::Read(net_record_image::Write(*host), *copy));
  EXPECT_TRUE(copy->IsTriggered());
  EXPECT_FALSE(copy->IsExploded());
}

}  // namespace prop_test
