#include "weapon/OrdnanceBeacon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VekHash.h"
#include "tests/weapon/OrdnanceWorld.h"
#include "rules/Character.h"
#include "support/LogCapture.h"
#include "weapon/StickInfo.h"
#include "weapon/WeaponCannon.h"
#include "tests/weapon/WeaponTestSupport.h"

namespace {

using namespace collision_world_test;
using namespace ordnance_world_test;

constexpr uint32_t kBeaconLifeSpan = 0x7C7C544B;
constexpr uint32_t kBeaconSalvoCount = 0x9260EA63;
constexpr uint32_t kBeaconSalvoDelay = 0xD76F37DB;
constexpr uint32_t kBeaconOrdnance = 0x399BF05D;
constexpr uint32_t kDisableTime = 0x1C1694FA;

// Ordnance that records the shots called in and builds nothing.
class CalledIn : public OrdnanceClass {
 public:
  CalledIn() : OrdnanceClass("OrdnanceBulletClass", VekHash("strike_shell").Get()) {}
  Ordnance* Build(const OrdnanceDesc& desc) override {
    shots.push_back(desc);
    turns.push_back(turn);
    return nullptr;
  }
  std::vector<OrdnanceDesc> shots;
  std::vector<int> turns;
  int turn = 0;
};

class BeaconWorld : public OrdnanceWorld {
 protected:
  void SetUp() override {
    OrdnanceWorld::SetUp();
    new OrdnanceShellClass(VekHash("shell").Get());
    new OrdnanceStickyClass(VekHash("sticky").Get());
    mBeacon = new OrdnanceBeaconClass(VekHash("beacon").Get());
    mHaywire = new OrdnanceHaywireClass(VekHash("haywire").Get());
    mCalled = new CalledIn;
    ground = Make(kCollisionTerrain, Box(50.0f, 0.5f, 50.0f), VekVector3(0, -0.5f, 0), 50.0f);
  }
  template <class Kind>
  Kind* Land(OrdnanceClass* definition, CollisionObject* on, const VekVector3& point, const VekVector3& normal) {
    auto* charge = static_cast<Kind*>(definition->Build(Shot(point + normal, normal * -1.0f)));
    charge->Collide(on, point, normal, 0);
    return charge;
  }
  OrdnanceBeaconClass* mBeacon = nullptr;
  OrdnanceHaywireClass* mHaywire = nullptr;
  CalledIn* mCalled = nullptr;
  WorldObject* ground = nullptr;
};

// SalvoCount 3 and SalvoDelay 0.5 on a life of 1 s: the first shot in the turn the life falls
// below the turn, then one every 0.5 s from 100 m straight above, then the beacon ends.
TEST_F(BeaconWorld, CallsInItsSalvoAndThenExplodes) {
  mBeacon->SetProperty(kBeaconLifeSpan, "1.0");
  mBeacon->SetProperty(kBeaconSalvoCount, "3");
  mBeacon->SetProperty(kBeaconSalvoDelay, "0.5");
  mBeacon->SetProperty(kBeaconOrdnance, "strike_shell");
  ASSERT_EQ(mBeacon->dropOrdnance, mCalled);
  auto* beacon = Land<OrdnanceBeacon>(mBeacon, ground, VekVector3(4, 0, 2), VekVector3(0, 1, 0));
  ASSERT_NE(beacon->GetStickInfo(), nullptr);
  EXPECT_EQ(beacon->GetRemaining(), 3);
  int ended = -1;
  for (int turn = 1; turn <= 40 && ended < 0; ++turn) {
    mCalled->turn = turn;
    Turn(0.1f);
    if (Flying<OrdnanceBeacon>().empty()) ended = turn;
  }
  // Life 1.0 - 0.1 per turn: below 0.1 in turn 10 or 11, then 5 turns apart.
  ASSERT_EQ(mCalled->turns.size(), 3u);
  const int first = mCalled->turns[0];
  EXPECT_TRUE(first == 10 || first == 11) << first;
  EXPECT_EQ(mCalled->turns[1], first + 5);
  EXPECT_EQ(mCalled->turns[2], first + 10);
  EXPECT_EQ(ended, first + 15);  // each shot, the last too, lengthens the life by the delay
  for (const OrdnanceDesc& shot : mCalled->shots) {
    EXPECT_NEAR(shot.position.x, 4.0f, 1e-4f);
    EXPECT_NEAR(shot.position.y, 100.0f, 1e-3f);
    EXPECT_NEAR(shot.position.z, 2.0f, 1e-4f);
    EXPECT_NEAR(shot.direction.y, -1.0f, 1e-6f);
    EXPECT_EQ(shot.team, 2);
    EXPECT_EQ(shot.weapon, nullptr);
  }
}

// A SalvoCount read from a level's class chunk is held within 0 to 63, with a warning: a beacon
// with a huge count and no delay calls in 63 shots in one turn and ends, its loop never spinning.
TEST_F(BeaconWorld, ASalvoCountFromDataIsHeldWithinItsRange) {
  struct Case {
    const char* text;
    int count;
  } cases[] = {{"4", 4}, {"2147483647", 63}, {"-2147483647", 0}};
  LogCapture log;
  int type = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string name = "flood_beacon_" + std::to_string(type++);
    ReadClassChunk<OrdnanceClass>("ordc", {Base("beacon"), Type(name), Prop(kBeaconLifeSpan, "0.25"),
                                           Prop(kBeaconSalvoCount, c.text), Prop(kBeaconSalvoDelay, "0"),
                                           Prop(kBeaconOrdnance, "strike_shell")});
    auto* definition = static_cast<OrdnanceBeaconClass*>(OrdnanceClass::Find(VekHash(name.c_str()).Get()));
    ASSERT_NE(definition, nullptr);
    ASSERT_EQ(definition->dropCount, c.count);
    mCalled->shots.clear();
    Land<OrdnanceBeacon>(definition, ground, VekVector3(0, 0, 0), VekVector3(0, 1, 0));
    for (int turn = 0; turn < 10; ++turn) Turn(0.1f);
    EXPECT_EQ(mCalled->shots.size(), size_t(c.count));
    EXPECT_TRUE(Flying<OrdnanceBeacon>().empty());
  }
  EXPECT_EQ(log.CountOf("SalvoCount"), 2);
}

// A client world's beacon calls in nothing: the host's events bring its shots.
TEST_F(BeaconWorld, AClientWorldsBeaconCallsInNothing) {
  mBeacon->SetProperty(kBeaconLifeSpan, "0.25");  // below one turn of life in the third turn
  mBeacon->SetProperty(kBeaconOrdnance, "strike_shell");
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  Land<OrdnanceBeacon>(mBeacon, ground, VekVector3(0, 0, 0), VekVector3(0, 1, 0));
  for (int turn = 0; turn < 10; ++turn) Turn(0.1f);
  EXPECT_TRUE(mCalled->shots.empty());
  EXPECT_TRUE(Flying<OrdnanceBeacon>().empty());
}

// The host sends a beacon's shots to the players as its owner's own and not to his machine:
// his client world calls them in itself, any other client world waits for the host's events.
TEST_F(BeaconWorld, TheOwnersClientWorldCallsInTheShotsItIsNotSent) {
  mBeacon->SetProperty(kBeaconLifeSpan, "0.25");
  mBeacon->SetProperty(kBeaconOrdnance, "strike_shell");
  static int sEvents = 0;
  WeaponCannon::sCreateOrdnanceEvent = [](OrdnanceClass*, const OrdnanceDesc&) { ++sEvents; };
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  struct Case {
    const char* name;
    int player;  // the owner: a player of this machine (0), another machine's (1), a bot (-1)
    size_t called;
  };
  const Case cases[] = {{"the owner plays here", 0, 1u},
                        {"the owner plays at another machine", 1, 0u},
                        {"the owner is a bot", -1, 0u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mCalled->shots.clear();
    sEvents = 0;
    Character owner;
    owner.Init(2, "owner", c.player);
    OrdnanceDesc shot = Shot(VekVector3(0, 1, 0), VekVector3(0, -1, 0));
    shot.character = &owner;
    auto* beacon = static_cast<OrdnanceBeacon*>(mBeacon->Build(shot));
    ASSERT_NE(beacon, nullptr);
    beacon->Collide(ground, VekVector3(0, 0, 0), VekVector3(0, 1, 0), 0);
    for (int turn = 0; turn < 10; ++turn) Turn(0.1f);
    EXPECT_TRUE(Flying<OrdnanceBeacon>().empty());
    ASSERT_EQ(mCalled->shots.size(), c.called);
    if (c.called != 0) {
      EXPECT_EQ(mCalled->shots[0].character, &owner);
    }
    EXPECT_EQ(sEvents, 0);  // only the host sends them
  }
  WeaponCannon::sCreateOrdnanceEvent = nullptr;
}

// A haywire charge disables only the object it is stuck to when it goes off.
TEST_F(BeaconWorld, AHaywireChargeDisablesWhatItSticksTo) {
  mHaywire->SetProperty(kBeaconLifeSpan, "0.3");
  mHaywire->SetProperty(kDisableTime, "7");
  TestGameObject* walker = Target(kCollisionSoft, Sphere(1.0f), VekVector3(0, 1, 10), 1.0f);
  TestGameObject* bystander = Target(kCollisionSoft, Sphere(1.0f), VekVector3(3, 1, 3), 1.0f);
  Land<OrdnanceHaywire>(mHaywire, walker->collision, VekVector3(0, 1, 9), VekVector3(0, 0, -1));
  Land<OrdnanceHaywire>(mHaywire, ground, VekVector3(3, 0, 2), VekVector3(0, 1, 0));
  for (int turn = 0; turn < 5; ++turn) Turn(0.1f);
  EXPECT_TRUE(Flying<OrdnanceHaywire>().empty());
  EXPECT_EQ(walker->GetDisableTime(), 7.0f);
  EXPECT_EQ(bystander->GetDisableTime(), 0.0f);
}

}  // namespace
