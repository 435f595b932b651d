#include "weapon/PowerupStation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/VekHash.h"
#include "render/VuvRegion.h"
#include "support/LogCapture.h"
#include "support/NetRecordImage.h"
#include "net/transport/NetFieldIo.h"
#include "entity/GameObjectClass.h"
#include "tests/weapon/PowerupWorld.h"

namespace {

enum : uint32_t {
  kPowerupDelay = 0x299ACABA, kPowerupStationSoldierHealth = 0xF33B41DF, kIdleRotateSpeed = 0xEDE68C8B,
  kIdleWaitTime = 0x044894AB, kIdleWobbleNode = 0x1B5B62EA, kActiveRotateNode = 0x2C70CF18,
  kRadius = 0x0DBA4CB3, kRegionName = 0xA4F267B8,
};

// Whether the cameras see the stations: set by each test.
bool sSeen = false;

class Stations : public PowerupWorld {
 protected:
  void SetUp() override {
    PowerupWorld::SetUp();
    sSeen = false;
    GameHooks::isInsideAnyCamera = [](const VekVector3&, float, float) { return sSeen; };
    root = new PowerupStationClass(VekHash("powerupstation").Get());
    medbay = static_cast<PowerupStationClass*>(root->Derive(VekHash("medbay").Get()));
    medbay->SetProperty(kPowerupDelay, "0.5");
    medbay->SetProperty(kPowerupStationSoldierHealth, "5");
  }
  // A station of the medbay at the origin, on team 1, with the instance properties.
  PowerupStation* Place(std::initializer_list<std::pair<uint32_t, const char*>> properties) {
    EntityDesc desc;
    desc.nameHash = VekHash("bay").Get();
    auto* station = static_cast<PowerupStation*>(medbay->Build(desc));
    station->SetTeam(1);
    for (const auto& [key, value] : properties) station->SetProperty(key, value);
    stations.emplace_back(station);
    return station;
  }
  static void Run(float seconds, float dt) {
    for (int n = int(std::lround(seconds / dt)); n > 0; --n) Thread::UpdateAll(dt, false, false);
  }

  PowerupStationClass* root = nullptr;
  PowerupStationClass* medbay = nullptr;
  std::vector<std::unique_ptr<PowerupStation>> stations;

  void TearDown() override {
    stations.clear();
    PowerupWorld::TearDown();
  }
};

TEST_F(Stations, DefinitionKeys) {
  EXPECT_EQ(medbay->amounts.health[0], 5.0f);
  EXPECT_EQ(medbay->amounts.health[2], 5.0f);
  EXPECT_EQ(medbay->amounts.health[3], 0.0f);
  const char* names[] = {"arm_a", "arm_b", "arm_c", "arm_d", "arm_e"};
  for (const char* name : names) medbay->SetProperty(kActiveRotateNode, name);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(medbay->rotateNodes[k], VekTEMPHash(names[k])) << k;
  {
    // Read before the definition has a model: the node is kept, its rest matrix stays the
    // identity.
    LogCapture log;
    medbay->SetProperty(kIdleWobbleNode, "dish");
    EXPECT_TRUE(log.Contains("IdleWobbleNode"));
  }
  EXPECT_EQ(medbay->wobbleNode, VekTEMPHash("dish"));
  EXPECT_EQ(medbay->wobbleMatrix.GetTranslation(), gVectorZero);
  auto* copy = static_cast<PowerupStationClass*>(medbay->Derive(VekHash("medbay2").Get()));
  EXPECT_EQ(copy->interval, 0.5f);
  EXPECT_EQ(copy->rotateNodes[3], VekTEMPHash("arm_d"));
  EXPECT_EQ(copy->wobbleNode, medbay->wobbleNode);
  EXPECT_TRUE(copy->IsRtti(VekHash("EntityBuildingClass").Get()));
}

TEST_F(Stations, RegionsFromRadiusOrName) {
  PowerupStation* none = Place({{kRadius, "0"}});
  EXPECT_EQ(none->GetRegion(), nullptr);
  PowerupStation* sphere = Place({{kRadius, "3"}, {kRadius, "9"}});
  ASSERT_NE(sphere->GetRegion(), nullptr);
  EXPECT_EQ(sphere->GetRegion()->GetShape(), uint32_t(VuvRegion::REGION_SPHERE));
  EXPECT_EQ(sphere->GetRegion()->GetSize().w, 3.0f);  // the first radius makes it
  EXPECT_EQ(sphere->GetRegion()->GetName(), VekHash("bay").Get());
  VuvRegionDesc box;
  box.size = VekVector4(2.0f, 2.0f, 2.0f, 3.5f);
  box.typeHash = VuvRegion::kBoxHash;
  box.nameHash = VekHash("pad").Get();
  ASSERT_EQ(VuvRegionFactory::Default().Create(box, "box"), 1);
  EXPECT_EQ(Place({{kRegionName, "pad"}})->GetRegion(), VuvRegion::Find(VekHash("pad").Get()));
  EXPECT_EQ(Place({{kRegionName, "nowhere"}})->GetRegion(), nullptr);
}

// PowerupDelay 0.5 serves twice per simulated second at any turn length up to the interval;
// a turn serves once at most, however much time it covers.
TEST_F(Stations, ServesTwicePerSecondAtOneTickATurn) {
  PowerupStation* station = Place({{kRadius, "3"}});
  Unit& unit = MakeUnit(VekVector3(1, 0, 0));
  for (float dt : {0.5f, 0.25f, 0.1f, 0.05f, 1.0f / 30.0f, 1.0f / 60.0f}) {
    SCOPED_TRACE(dt);
    unit.object().SetCurHealth(10.0f, false, nullptr);
    Run(2.0f, dt);
    // Four ticks, give or take one from rounding of the sum of turns at the end.
    EXPECT_NEAR(unit.health(), 30.0f, 5.0f);
    Run(8.0f, dt);
    EXPECT_EQ(unit.health(), 100.0f);  // no further than the maximum
  }
  // Exactly: at 1/20 s a turn, the ticks fall ten turns apart.
  unit.object().SetCurHealth(10.0f, false, nullptr);
  int ticks = 0;
  float last = unit.health();
  for (int turn = 0; turn < 100; ++turn) {
    Thread::UpdateAll(0.05f, false, false);
    if (unit.health() != last) ++ticks;
    last = unit.health();
  }
  EXPECT_EQ(ticks, 10);
  EXPECT_EQ(unit.health(), 60.0f);
  // Turns of a second, twice the interval: one tick each.
  unit.object().SetCurHealth(10.0f, false, nullptr);
  Run(2.0f, 1.0f);
  EXPECT_EQ(unit.health(), 20.0f);
  // A tiny interval from the data, or none, serves once an update.
  for (const char* delay : {"0.000001", "0"}) {
    SCOPED_TRACE(delay);
    medbay->SetProperty(kPowerupDelay, delay);
    unit.object().SetCurHealth(10.0f, false, nullptr);
    Thread::UpdateAll(0.05f, false, false);
    EXPECT_EQ(unit.health(), 15.0f);
    Thread::UpdateAll(0.05f, false, false);
    EXPECT_EQ(unit.health(), 20.0f);
  }
  (void)station;
}

// Friends and enemies alike; only inside the sphere, and only objects with a controllable.
TEST_F(Stations, WhomAStationServes) {
  PowerupStation* station = Place({{kRadius, "3"}});
  Unit& friendly = MakeUnit(VekVector3(1, 0, 0), 1);
  Unit& enemy = MakeUnit(VekVector3(-1, 0, 1), 2);
  Unit& corner = MakeUnit(VekVector3(2.5f, 0, 2.5f), 2);  // in the range cube, 3.5 m out
  Unit& crate = MakeUnit(VekVector3(0, 0, -1), 1);
  crate.object().GetControllables().Clear();
  crate.object().driver.reset();
  for (Unit* u : {&friendly, &enemy, &corner, &crate}) u->object().SetCurHealth(50.0f, false, nullptr);
  Run(0.5f, 0.05f);
  EXPECT_EQ(friendly.health(), 55.0f);
  EXPECT_EQ(enemy.health(), 55.0f);
  EXPECT_EQ(corner.health(), 50.0f);
  EXPECT_EQ(crate.health(), 50.0f);
  EXPECT_EQ(station->GetAnimState(), PowerupStation::kServing);
}

// Serving switches the state to serving; a tick that serves nobody pauses it again; a full unit
// never switches it.
TEST_F(Stations, FullUnitsDoNotSwitchToServing) {
  PowerupStation* station = Place({{kRadius, "3"}});
  Unit& unit = MakeUnit(VekVector3(1, 0, 0));
  Run(1.0f, 0.05f);
  EXPECT_EQ(station->GetAnimState(), PowerupStation::kTurning);
  unit.object().SetCurHealth(95.0f, false, nullptr);
  Run(0.5f, 0.05f);
  EXPECT_EQ(unit.health(), 100.0f);
  EXPECT_EQ(station->GetAnimState(), PowerupStation::kServing);
  Run(0.5f, 0.05f);
  EXPECT_EQ(station->GetAnimState(), PowerupStation::kPaused);
}

// Without radius or region a station never serves, but it turns and pauses while seen.
TEST_F(Stations, WithoutARegionItTurnsAndPauses) {
  medbay->SetProperty(kIdleRotateSpeed, "1.0");
  medbay->SetProperty(kIdleWaitTime, "0.5");
  PowerupStation* station = Place({});
  Unit& unit = MakeUnit(VekVector3(0.5f, 0, 0));
  unit.object().SetCurHealth(50.0f, false, nullptr);
  sSeen = true;
  Thread::UpdateAll(0.05f, false, false);  // the first animated update pauses
  EXPECT_EQ(station->GetAnimState(), PowerupStation::kPaused);
  EXPECT_FLOAT_EQ(station->GetPhase(), 0.5f);
  int turns = 0, pauses = 0, state = station->GetAnimState();
  const VekVector3 facing = station->GetRenderMatrix().GetZAxis();
  bool turned = false;
  for (int i = 0; i < 400; ++i) {
    Thread::UpdateAll(0.05f, false, false);
    if (station->GetAnimState() != state) {
      state = station->GetAnimState();
      (state == PowerupStation::kTurning ? turns : pauses) += 1;
    }
    turned |= DotProduct(station->GetRenderMatrix().GetZAxis(), facing) < 0.99f;
  }
  EXPECT_GE(turns, 3);
  EXPECT_GE(pauses, 3);
  EXPECT_TRUE(turned);
  EXPECT_EQ(unit.health(), 50.0f);
  // The collision stays at the placement.
  EXPECT_EQ(station->GetMatrix().GetZAxis(), gVectorUnitZ);
}

// Out of every camera's view a station serves but does not animate; nor does a ruined one serve.
TEST_F(Stations, UnseenItServesWithoutAnimating) {
  medbay->SetProperty(kIdleRotateSpeed, "1.0");
  PowerupStation* station = Place({{kRadius, "3"}});
  Unit& unit = MakeUnit(VekVector3(1, 0, 0));
  unit.object().SetCurHealth(50.0f, false, nullptr);
  Run(1.0f, 0.05f);
  EXPECT_EQ(unit.health(), 60.0f);
  EXPECT_EQ(station->GetPhase(), 0.0f);
  EXPECT_EQ(station->GetRenderMatrix().GetZAxis(), gVectorUnitZ);
  EXPECT_TRUE(station->GetAmbientSound().IsPlaying() || medbay->ambientSound.GetID() == 0);

  station->SetBuildingState(1);
  Run(1.0f, 0.05f);
  EXPECT_EQ(unit.health(), 60.0f);
  station->SetBuildingState(0);
  Run(0.5f, 0.05f);
  EXPECT_EQ(unit.health(), 65.0f);
}

// The tool tip about stations is marked done when the first local player stands in one.
TEST_F(Stations, TheLocalPlayersToolTip) {
  Place({{kRadius, "3"}});
  Unit& unit = MakeUnit(VekVector3(1, 0, 0));
  static Character* sLocal = nullptr;
  static int sDone = 0;
  sDone = 0;
  sLocal = reinterpret_cast<Character*>(&unit);  // any non-null character
  unit.object().driver->SetCharacter(sLocal);
  GameHooks::isToolTipAlive = [](int type) { return type == PowerupStation::kToolTipType; };
  GameHooks::updateToolTipStatus = [](int type, bool done) { sDone += type == 10 && done; };
  GameHooks::localCharacter = [](int viewport) { return viewport == 0 ? sLocal : nullptr; };
  Run(0.5f, 0.05f);
  EXPECT_EQ(sDone, 1);
  unit.object().driver->SetCharacter(nullptr);
}

// The station's record: state (2 bits), health and alive, and in state 0 the supply timer (8
// bits over -0.1 to the interval). The copy follows into states 0 and 1 only; a timer of
// exactly the interval travels as all ones and comes back as the interval.
TEST_F(Stations, NetRecordSizesTransitionsAndTheTimer) {
  medbay->SetProperty(GameObjectClass::kMaxHealth, "400");
  struct Case {
    const char* name;
    int hostState;
    int copyState;
    int bits;
    int copyAfter;
  };
  const Case cases[] = {
      {"serving", 0, 0, 22, 0},
      {"destroyed", 1, 0, 14, 1},
      {"unbuilt: no timer, no transition", 2, 0, 14, 0},
      {"rebuilt", 0, 1, 22, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PowerupStation* host = Place({});
    PowerupStation* copy = Place({});
    host->SetCurHealth(250.0f, false, nullptr);
    Run(0.2f, 0.1f);
    const float timer = copy->GetServingTimer();
    host->SetBuildingState(c.hostState);
    copy->SetBuildingState(c.copyState);
    int bits = 0;
    const std::vector<uint8_t> bytes = net_record_image::Write(*host, &bits);
    EXPECT_EQ(bits, c.bits);
    ASSERT_TRUE(net_record_image::Read(bytes, *copy));
    EXPECT_EQ(copy->GetBuildingState(), c.copyAfter);
    if (c.hostState == 0) {
      EXPECT_NEAR(copy->GetServingTimer(), host->GetServingTimer(), 0.6f / 255.0f);
    } else {
      EXPECT_EQ(copy->GetServingTimer(), timer);
    }
    EXPECT_TRUE(net_record_image::EveryCutRefused(bytes, bits, [&] { return Place({}); }));
  }
  // A record of a standing station whose timer stands at the interval (0.5 s).
  NetPktGroup g;
  g.BeginWrite();
  NetFieldIo io(g, false);
  int state = 0;
  float health = 400.0f;
  bool alive = true;
  float period = 0.5f;
  io.Count(state, 2);
  io.Fixed(health, 0.0f, 400.0f, 11);
  io.Flag(alive);
  io.Fixed(period, -0.1f, 0.5f, 8);
  g.WriteBits(net_record_image::kMarker, 16);
  g.EndWrite();
  const std::vector<uint8_t> bytes = g.Bytes();
  EXPECT_EQ((bytes[1] >> 6) | ((bytes[2] & 0x3F) << 2), 0xFF);  // bits 14 to 21: all ones
  PowerupStation* copy = Place({});
  ASSERT_TRUE(net_record_image::Read(bytes, *copy));
  EXPECT_EQ(copy->GetServingTimer(), 0.5f);
}

}  // namespace
