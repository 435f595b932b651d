#include "weapon/PowerupItem.h"

#include <gtest/gtest.h>

#include "collision/CollisionResult.h"
#include "core/VekHash.h"
#include "tests/weapon/PowerupWorld.h"

namespace {

enum : uint32_t {
  kSoldierHealth = 0xF33B41DF, kDroidHealth = 0x9622C73B, kBuildingHealth = 0xA6C59E9F,
  kPersonAmmo = 0x738F412E, kVehicleAmmo = 0xE728D955, kPowerupSound = 0xA2A034EA,
  kAmbientSound = 0x65A920BA, kPowerupItemRoundsPerClip = 0x7BFF9EC9,
};

class Pickups : public PowerupWorld {
 protected:
  void SetUp() override {
    PowerupWorld::SetUp();
    root = new PowerupItemClass(VekHash("powerupitem").Get());
    medkit = static_cast<PowerupItemClass*>(root->Derive(VekHash("medkit").Get()));
    medkit->SetLifeTime(10.0f);
    medkit->SetProperty(kSoldierHealth, "50");   // persons and droids 50...
    medkit->SetProperty(kDroidHealth, "30");     // ...then droids their own 30
    medkit->SetProperty(kBuildingHealth, "70");
    medkit->SetProperty(kPersonAmmo, "1");
    medkit->SetProperty(kPowerupSound, "pickup");
    medkit->SetProperty(kAmbientSound, "hum");
  }
  // A medkit at a point, age seconds old.
  PowerupItem* Drop(const VekVector3& at, float age) {
    EntityDesc desc;
    desc.matrix.SetTranslation(at);
    auto* item = static_cast<PowerupItem*>(medkit->Build(desc));
    if (item != nullptr) item->SetLifeLeft(medkit->GetLifeTime() - age);
    return item;
  }
  bool Touch(PowerupItem* item, Unit& unit) {
    return item->CollisionCallback(CollisionResult{}, unit.body, nullptr);
  }

  PowerupItemClass* root = nullptr;
  PowerupItemClass* medkit = nullptr;
};

TEST_F(Pickups, DefinitionsAndRegistration) {
  EXPECT_EQ(medkit->amounts.health[0], 50.0f);
  EXPECT_EQ(medkit->amounts.health[2], 30.0f);
  EXPECT_EQ(medkit->amounts.health[4], 70.0f);
  EXPECT_EQ(medkit->amounts.ammo[0], 1.0f);
  // SoldierHealth alone reaches persons and droids, not vehicles.
  auto* plain = static_cast<PowerupItemClass*>(root->Derive(VekHash("plainkit").Get()));
  plain->SetProperty(kSoldierHealth, "50");
  const float want[weapon_detail::PowerupAmounts::kCategories] = {50, 0, 50, 0, 0, 0, 0};
  for (int c = 0; c < weapon_detail::PowerupAmounts::kCategories; ++c) EXPECT_EQ(plain->amounts.health[c], want[c]) << c;
  auto* copy = static_cast<PowerupItemClass*>(medkit->Derive(VekHash("medkit2").Get()));
  EXPECT_EQ(copy->amounts.health[2], 30.0f);
  EXPECT_EQ(copy->ambientSound.GetID(), medkit->ambientSound.GetID());
  EXPECT_EQ(copy->GetLifeTime(), 10.0f);
  for (const char* kind : {"PowerupItemClass", "EntityItemClass", "EntityGeometryClass", "GameObjectClass"}) {
    EXPECT_TRUE(copy->IsRtti(VekHash(kind).Get())) << kind;
  }

  // The pool of one block builds one item and then nothing.
  ASSERT_TRUE(PowerupItemClass::GetPool().SetCount(1));
  PowerupItem* item = Drop(VekVector3(0, 1, 0), 0.0f);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Drop(VekVector3(0, 1, 0), 0.0f), nullptr);
  EXPECT_EQ(item->GetCollisionType(), kCollisionItem);
  EXPECT_TRUE(item->IsInCollisionList());
  EXPECT_EQ(item->GetThreadList(), &Thread::HostTurnList());
  EXPECT_EQ(item->GetEntityType(), 9);
  EXPECT_FALSE(item->AddToTeamManager());
  delete item;
}

// Who takes an item: it must be at rest or older than half a second, and the toucher must take
// some of its category's amounts.
TEST_F(Pickups, TakenByCategoryAgeAndNeed) {
  struct Case {
    const char* name;
    float age;
    bool atRest;
    int category;
    float health;    // of 100
    float reserve;   // clips of a rifle holding 4, its clip empty; -1: no rifle
    bool taken;
    float healthAfter;
  };
  const Case cases[] = {
      {"dropped 0.3 s ago, moving", 0.3f, false, 0, 40, -1, false, 40},
      {"dropped 0.3 s ago, at rest", 0.3f, true, 0, 40, -1, true, 90},
      {"older than 0.5 s, moving", 0.6f, false, 0, 40, -1, true, 90},
      {"a full soldier leaves it", 1, true, 0, 100, 4, false, 100},
      {"a full soldier short of ammunition", 1, true, 0, 100, 2, true, 100},
      {"a droid takes its own", 1, true, 2, 40, -1, true, 70},
      {"a vehicle takes nothing", 1, true, 3, 40, -1, false, 40},
      {"a building takes its own", 1, true, 4, 20, -1, true, 90},
  };
  WeaponClass rifle("WeaponCannonClass", VekHash("rifle").Get());
  rifle.SetProperty(kPowerupItemRoundsPerClip, "10");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit& unit = MakeUnit(VekVector3(0, 0, 0), 1, c.category);
    unit.object().SetCurHealth(c.health, false, nullptr);
    Weapon* gun = nullptr;
    if (c.reserve >= 0.0f) {
      gun = unit.position().Arm(rifle, 4);
      gun->SetClipFill(0.0f);
      gun->SetReserveClips(c.reserve);
    }
    PowerupItem* item = Drop(VekVector3(0, 0.3f, 0), c.age);
    ASSERT_NE(item, nullptr);
    item->SetAtRest(c.atRest);
    // Not taken, the item answers as items do: a resting one takes every contact as handled.
    EXPECT_EQ(Touch(item, unit), c.taken || c.atRest);
    EXPECT_EQ(item->IsAlive(), !c.taken);
    EXPECT_EQ(unit.health(), c.healthAfter);
    if (gun != nullptr) {
      EXPECT_EQ(gun->GetReserveClips(), c.taken ? c.reserve + 1.0f : c.reserve);
    }
    // A taken item ends at its next update.
    EXPECT_EQ(item->Update(0.05f), !c.taken);
    delete item;
  }
}

TEST_F(Pickups, ADeadTouchesNothing) {
  Unit& unit = MakeUnit(VekVector3(0, 0, 0));
  unit.object().SetCurHealth(40.0f, false, nullptr);
  unit.object().SetAlive(false);
  PowerupItem* item = Drop(VekVector3(0, 0.3f, 0), 1.0f);
  EXPECT_FALSE(Touch(item, unit));
  EXPECT_TRUE(item->IsAlive());
  delete item;
}

// Below y = -500 the host kills the item; a client leaves it to the host's update.
TEST_F(Pickups, FallingOutOfTheWorld) {
  PowerupItem* item = Drop(VekVector3(0, -501.0f, 0), 1.0f);
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  EXPECT_TRUE(item->Update(0.05f));
  EXPECT_TRUE(item->IsAlive());
  GameHooks::isClientWorld = [] { return false; };
  EXPECT_FALSE(item->Update(0.05f));
  EXPECT_FALSE(item->IsAlive());
  delete item;
}

// The ambient sound starts at the item and follows it down.
TEST_F(Pickups, TheAmbientSoundFollowsAFallingItem) {
  PowerupItem* item = Drop(VekVector3(0, 10.0f, 0), 0.0f);
  item->SetVelocity(VekVector3(0, -5.0f, 0));
  EXPECT_FALSE(item->GetAmbientSound().IsPlaying());
  for (float y : {10.0f, 9.0f, 8.0f}) {
    VekMatrix m = item->GetMatrix();
    m.SetTranslation(VekVector3(0, y, 0));
    item->SetMatrix(m);
    ASSERT_TRUE(item->Update(0.2f));
    EXPECT_EQ(item->GetAmbientSound().GetPlayingID(), medkit->ambientSound.GetID());
    EXPECT_EQ(item->GetAmbientSound().GetPosition().y, y);
  }
  delete item;
}

}  // namespace
