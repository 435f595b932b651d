#include "weapon/WeaponDestruct.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/VekHash.h"
#include "support/LogCapture.h"
#include "tests/weapon/OrdnanceWorld.h"
#include "tests/weapon/WeaponTestSupport.h"

namespace {

using namespace collision_world_test;
using namespace ordnance_world_test;

constexpr uint32_t kDestructMaxPressedTime = 0x2819FFA0;
constexpr uint32_t kDestructExplosion = 0xCA0C1378;
constexpr uint32_t kStrikeOrdnance = 0x0E52B6A3;
constexpr uint32_t kDestructSalvoCount = 0x9260EA63;
constexpr uint32_t kDestructSalvoDelay = 0xD76F37DB;
constexpr uint32_t kDestructDamage = 0x59E94C40;
constexpr uint32_t kDestructDamageRadius = 0xB68798A6;

// Ordnance that records the update of each shot and builds nothing.
class DestructRecorder : public OrdnanceClass {
 public:
  DestructRecorder() : OrdnanceClass("OrdnanceBulletClass", VekHash("strike_shell").Get()) {}
  Ordnance* Build(const OrdnanceDesc&) override {
    updates.push_back(update);
    return nullptr;
  }
  std::vector<int> updates;
  int update = 0;
};

class SelfDestruct : public ArmedWorld {
 protected:
  void SetUp() override {
    ArmedWorld::SetUp();
    recorder = new DestructRecorder;
    ReadClassChunk<ExplosionClass>("expc", {Base("explosion"), Type("blast"), Prop(kDestructDamage, "50"),
                                            Prop(kDestructDamageRadius, "10")});
    mDestruct = new WeaponDestructClass(VekHash("destruct").Get());
    mDestruct->SetProperty(kDestructMaxPressedTime, "2");
    mDestruct->SetProperty(kDestructExplosion, "blast");
  }
  // A carrier of health 100 on a soldier body at the origin, with the weapon selected.
  WeaponDestruct* Arm(ArmedObject& unit) {
    unit.object.matrix.Reset();
    unit.object.SetMaxHealth(100.0f);
    unit.object.SetCurHealth(100.0f, false, nullptr);
    unit.object.collision = Make(kCollisionSoft, Sphere(0.5f), VekVector3(0, 0, 0), 0.5f, &unit.object);
    auto* w = static_cast<WeaponDestruct*>(unit.position.Arm(*mDestruct, 1));
    w->Select();
    return w;
  }
  DestructRecorder* recorder = nullptr;
  WeaponDestructClass* mDestruct = nullptr;
};

// A press starts the countdown of 2 s; a strike of three shots 0.5 s apart follows, and only
// when it is over does the carrier explode and die. A draining carrier stops draining.
TEST_F(SelfDestruct, CountdownStrikeExplosionAndDeathInOrder) {
  EXPECT_EQ(mDestruct->affiliationMask, 0u);
  mDestruct->SetProperty(kStrikeOrdnance, "strike_shell");
  mDestruct->SetProperty(kDestructSalvoCount, "3");
  mDestruct->SetProperty(kDestructSalvoDelay, "0.5");
  TestGameObject* bystander = Target(kCollisionSoft, Sphere(0.5f), VekVector3(3, 0, 0), 0.5f);
  ArmedObject unit;
  WeaponDestruct* w = Arm(unit);
  unit.object.SetAddHealth(-2.0f);
  unit.position.trigger = 1;
  int strikeFrom = -1, death = -1;
  for (int update = 1; update <= 60 && death < 0; ++update) {
    recorder->update = update;
    Thread::UpdateAll(0.125f, false, false);  // weapons at -30, then strikes at -40
    unit.position.trigger = update % 2 == 0 ? 2 : -1;  // holding or releasing changes nothing
    if (strikeFrom < 0 && w->GetStrike() != nullptr) strikeFrom = update;
    if (!unit.object.IsAlive()) death = update;
    if (update == 1) {
      EXPECT_EQ(w->GetState(), Weapon::kCharge);
      EXPECT_EQ(unit.object.GetAddHealth(), 0.0f);
    }
  }
  // Update n runs from (n - 1) / 8 s: the countdown ends in update 17 (2.0 s). The new strike
  // runs from the next pass (here the weapon is the last task of the turn), then every 0.5 s.
  EXPECT_EQ(strikeFrom, 17);
  EXPECT_EQ(recorder->updates, (std::vector<int>{18, 22, 26}));
  EXPECT_EQ(bystander->GetCurHealth() < 100.0f, true);
  EXPECT_GT(death, 26);
  EXPECT_LE(unit.object.GetCurHealth(), 0.0f);
  EXPECT_EQ(unit.object.GetLastDamageOwner().weaponClass, mDestruct);
}

// A SalvoCount read from a level's class chunk is held within 0 to 63, with a warning: a strike
// of a million shots without delay drops 63 and ends.
TEST_F(SelfDestruct, AStrikesSalvoCountFromDataIsHeldWithinItsRange) {
  LogCapture log;
  ReadClassChunk<WeaponClass>("wpnc", {Base("destruct"), Type("flood_destruct"), Prop(kStrikeOrdnance, "strike_shell"),
                                       Prop(kDestructSalvoCount, "1000000"), Prop(kDestructSalvoDelay, "0")});
  mDestruct = static_cast<WeaponDestructClass*>(WeaponClass::Find(VekHash("flood_destruct").Get()));
  ASSERT_NE(mDestruct, nullptr);
  ASSERT_EQ(mDestruct->strike.mCount, 63);
  EXPECT_EQ(log.CountOf("SalvoCount 1000000 is beyond 0 to 63"), 1);
  ArmedObject unit;
  WeaponDestruct* w = Arm(unit);
  unit.position.trigger = 1;
  for (int update = 1; update <= 40 && unit.object.IsAlive(); ++update) {
    recorder->update = update;
    Thread::UpdateAll(0.125f, false, false);
  }
  EXPECT_FALSE(unit.object.IsAlive());
  EXPECT_EQ(recorder->updates.size(), 63u);
  EXPECT_EQ(w->GetStrike(), nullptr);
}

// Without strike ordnance the carrier dies as the countdown ends; a client world makes no
// strike either.
TEST_F(SelfDestruct, WithoutAStrikeDeathFollowsTheCountdown) {
  struct Case {
    const char* name;
    const char* ordnance;
    bool client;
  };
  for (const Case& c : {Case{"no ordnance", "", false}, Case{"client world", "strike_shell", true}}) {
    SCOPED_TRACE(c.name);
    mDestruct->SetProperty(kStrikeOrdnance, c.ordnance);
    if (c.client) {
      GameHooks::isNetworkPlay = [] { return true; };
      GameHooks::isClientWorld = [] { return true; };
    }
    ArmedObject unit;
    WeaponDestruct* w = Arm(unit);
    unit.position.trigger = 1;
    w->Update(1.0f);
    EXPECT_TRUE(unit.object.IsAlive());
    w->Update(1.0f);
    w->Update(0.0f);  // the countdown has run out
    EXPECT_EQ(w->GetStrike(), nullptr);
    // Death is the host world's to decide.
    EXPECT_EQ(unit.object.IsAlive(), c.client);
    EXPECT_TRUE(recorder->updates.empty());
    GameHooks::Reset();
  }
}

}  // namespace
