#include "weapon/OrbitalStrike.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "entity/GameHooks.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/WeaponCannon.h"

namespace {

constexpr uint32_t kSalvoCount = 0x9260EA63;
constexpr uint32_t kOrbitalStrikeSalvoDelay = 0xD76F37DB;
constexpr uint32_t kInitialSalvoDelay = 0xC8388D9D;
constexpr uint32_t kStrikePitch = 0x8339FB35;
constexpr uint32_t kStrikeYaw = 0x3186FBFE;
constexpr uint32_t kStrikeScatter = 0xEBD81A5E;
constexpr uint32_t kOrbitalStrikeStrikeOrdnance = 0x0E52B6A3;

// Ordnance that records the shots asked of it and builds nothing.
class Recorder : public OrdnanceClass {
 public:
  Recorder() : OrdnanceClass("OrdnanceBulletClass", VekHash("strike_shell").Get()) {}
  Ordnance* Build(const OrdnanceDesc& desc) override {
    shots.push_back(desc);
    updates.push_back(update);
    return nullptr;
  }
  std::vector<OrdnanceDesc> shots;
  std::vector<int> updates;
  int update = 0;
};

class Strikes : public ::testing::Test {
 protected:
  void SetUp() override {
    OrdnanceClass::UnlinkAll();
    recorder = new Recorder;
    EXPECT_TRUE(definition.SetProperty(kOrbitalStrikeStrikeOrdnance, "strike_shell"));
    EXPECT_EQ(definition.mOrdnance, recorder);
    desc.target = VekVector3(5, 0, 5);
    desc.owner.team = 2;
  }
  void TearDown() override {
    Thread::Reset();
    OrdnanceClass::UnlinkAll();
    MemoryPool::DestroyAll();
    GameHooks::Reset();
    WeaponCannon::sCreateOrdnanceEvent = nullptr;
  }
  // Updates of dt until the strike ends; the number of updates it lived.
  int Run(OrbitalStrike* strike, float dt, int limit = 100) {
    for (int i = 1; i <= limit; ++i) {
      recorder->update = i;
      if (!strike->Update(dt)) {
        delete strike;
        return i;
      }
    }
    delete strike;
    return -1;
  }
  Recorder* recorder = nullptr;
  OrbitalStrikeClass definition;
  OrbitalStrikeDesc desc;
};

// The defaults drop one shot from 100 m straight down in the first update, then end; a turn of
// 0.0001 s does not advance a strike.
TEST_F(Strikes, TheDefaultsDropOneShotStraightDown) {
  auto* idle = new OrbitalStrike(&definition, desc);
  EXPECT_TRUE(idle->Update(0.0001f));
  EXPECT_TRUE(recorder->shots.empty());
  EXPECT_EQ(Run(idle, 0.05f), 1);
  ASSERT_EQ(recorder->shots.size(), 1u);
  const OrdnanceDesc& shot = recorder->shots[0];
  EXPECT_NEAR(shot.position.x, 5.0f, 1e-4f);
  EXPECT_NEAR(shot.position.y, 100.0f, 1e-4f);
  EXPECT_NEAR(shot.position.z, 5.0f, 1e-4f);
  EXPECT_NEAR(shot.direction.y, -1.0f, 1e-6f);
  EXPECT_EQ(shot.team, 2);
  EXPECT_EQ(shot.ownerObject, nullptr);
  EXPECT_EQ(shot.charge, 1.0f);
}

// Three shots 0.5 s apart after a delay of 1 s leave at 1.0, 1.5 and 2.0 s; the strike ends at
// its next update.
TEST_F(Strikes, ASalvoKeepsItsTimes) {
  definition.SetProperty(kSalvoCount, "3");
  definition.SetProperty(kOrbitalStrikeSalvoDelay, "0.5");
  definition.SetProperty(kInitialSalvoDelay, "1");
  // Updates of 1/8 s: update n starts at (n - 1) / 8 s.
  EXPECT_EQ(Run(new OrbitalStrike(&definition, desc), 0.125f), 18);
  EXPECT_EQ(recorder->updates, (std::vector<int>{9, 13, 17}));
}

// Pitch 45 and yaw 90: the shots come down at 45 degrees from the side the yaw names, from
// 100 m away: yaw 0 approaches from +Z, and a quarter turn brings the approach round to +X, so
// the shots fly toward -X.
TEST_F(Strikes, PitchAndYawSetTheApproach) {
  definition.SetProperty(kStrikePitch, "45");
  definition.SetProperty(kStrikeYaw, "90");
  EXPECT_FALSE(definition.SetProperty(0x12345678, "1"));
  Run(new OrbitalStrike(&definition, desc), 0.05f);
  ASSERT_EQ(recorder->shots.size(), 1u);
  const VekVector3 d = recorder->shots[0].direction;
  EXPECT_NEAR(d.y, -std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(d.x, -std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(d.z, 0.0f, 1e-5f);
  const VekVector3 back = recorder->shots[0].position - desc.target;
  EXPECT_NEAR(Length(back), 100.0f, 1e-3f);
  EXPECT_NEAR(DotProduct(back, d), -100.0f, 1e-3f);
}

// Each shot takes four floats u1..u4 of the simulation generator and leaves from (scatter x
// (u4 - u3), scatter x (u2 - u1), distance) in the approach frame: straight down, that frame's
// X is the world's X and its Y the world's -Z. The global generator is not touched.
TEST_F(Strikes, EachShotIsScatteredByFourDrawsOfTheSimulationGenerator) {
  const uint32_t sim = VekRandom::_Sim.GetState(), global = VekRandom::_Global.GetState();
  VekRandom::_Sim.SetState(777);
  VekRandom expect(777);
  definition.SetProperty(kStrikeScatter, "10");
  definition.SetProperty(kSalvoCount, "2");
  Run(new OrbitalStrike(&definition, desc), 0.05f);
  ASSERT_EQ(recorder->shots.size(), 2u);
  for (const OrdnanceDesc& shot : recorder->shots) {
    const float u1 = expect.GetFloat(), u2 = expect.GetFloat(), u3 = expect.GetFloat(), u4 = expect.GetFloat();
    EXPECT_NEAR(shot.position.x, desc.target.x + 10.0f * (u4 - u3), 1e-4f);
    EXPECT_NEAR(shot.position.y, 100.0f, 1e-4f);
    EXPECT_NEAR(shot.position.z, desc.target.z - 10.0f * (u2 - u1), 1e-4f);
  }
  EXPECT_EQ(VekRandom::_Sim.GetState(), expect.GetState());
  EXPECT_EQ(VekRandom::_Global.GetState(), global);
  VekRandom::_Sim.SetState(sim);
}

// On a network host each shot is also queued as a create-ordnance event.
TEST_F(Strikes, AHostQueuesEveryShot) {
  static int events;
  events = 0;
  GameHooks::isNetworkPlay = [] { return true; };
  WeaponCannon::sCreateOrdnanceEvent = [](OrdnanceClass*, const OrdnanceDesc&) { ++events; };
  definition.SetProperty(kSalvoCount, "2");
  Run(new OrbitalStrike(&definition, desc), 0.05f);
  EXPECT_EQ(events, 2);
  EXPECT_EQ(recorder->shots.size(), 2u);
}

}  // namespace
