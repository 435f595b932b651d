// The combat rules with real weapons on the units: the lined-up test, the firing constraints, a
// friend in the line of fire, the weapon choice and the response by unit kind, and the combat
// range over a charge chain.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ArmedAIUnit.h"
#include "PathTestWorld.h"
#include "ai/CombatUtil.h"
#include "ai/ControllerManager.h"
#include "ai/PlayerController.h"
#include "ai/UnitController.h"
#include "ai/helpers/AttackPatterns.h"
#include "entity/EntityClass.h"
#include "entity/GameHooks.h"
#include "rules/Character.h"
#include "rules/TeamManager.h"
#include "support/TestSphereBody.h"
#include "weapon/OrdnanceBullet.h"
#include "weapon/OrdnanceShell.h"
#include "weapon/WeaponCannon.h"
#include "weapon/WeaponGrenade.h"
#include "weapon/WeaponMelee.h"

namespace {

using S = AttackPatterns::State;

constexpr uint32_t kDamageKey = 0x59E94C40;
constexpr float kDegrees = 0.01745329f;

VekVector3 Bearing(float degrees, float distance) {
  return VekVector3{std::sin(degrees * kDegrees), 0.0f, std::cos(degrees * kDegrees)} * distance;
}

// One weapon of a unit: its kind, band, damage per round and ammunition.
struct GunSpec {
  float maxRange;
  float damage;
  int rounds = 30;  // per clip
  int clips = WeaponDesc::kUnlimitedClips;
  bool grenade = false;
  float minRange = 0.0f;
  int animation = 0;  // 0 rifle, 3 grenade, 5 other
};

// A game object of an AI kind and a given definition (a hero's, a Grondel's or an ordinary
// one), with a driver position.
class KindOfClass : public TestGameObject {
 public:
  KindOfClass(const char* kind, TestObjectClass* definition)
      : TestGameObject(definition), mKind(VekHash(kind).Get()) {
    AddDriver();
  }
  bool IsRtti(uint32_t hash) const override {
    return hash == mKind || TestGameObject::IsRtti(hash);
  }

 private:
  uint32_t mKind;
};

// Holds a controller on its unit for the test and takes it back (the test owns it).
struct Registered {
  explicit Registered(AIUnit& u) : unit(u) { unit.Unit().AddController(unit.controller.get(), false); }
  ~Registered() { unit.Unit().AddController(nullptr, false); }
  AIUnit& unit;
};

class AiCombatWeapons : public PathTestWorld {
 protected:
  void SetUp() override {
    PathTestWorld::SetUp();
    TeamManager::Init();
    ControllerManager::Init();
    now = 10.0f;
    GameHooks::missionTime = [] { return now; };
  }
  void TearDown() override {
    CombatUtil::SetDenseEnvironment(false);
    TestGameObject::DefaultClass().soldierType = 6;
    TestGameObject::DefaultClass().SetSpecialUnit(false);  // a hero side marks its class
    ControllerManager::Reset();
    GameHooks::Reset();
    TeamManager::Init();
    store.Clear();
    PathTestWorld::TearDown();
  }

  WeaponClass& Make(const GunSpec& g) {
    const std::string name = "gun" + std::to_string(++mMade);
    auto& bullet = store.Make<OrdnanceBulletClass>(name.c_str());
    bullet.velocity = 500.0f;
    bullet.SetProperty(kDamageKey, std::to_string(g.damage).c_str());
    WeaponClass& gun = g.grenade ? static_cast<WeaponClass&>(store.Make<WeaponGrenadeClass>(name.c_str()))
                                 : store.Make<WeaponCannonClass>(name.c_str());
    gun.ordnance = &bullet;
    gun.minRange = g.minRange;
    gun.maxRange = g.maxRange;
    gun.maxRangeDefaulted = false;
    gun.roundsPerClip = g.rounds;
    gun.animationBank = g.grenade ? 3 : g.animation;
    return gun;
  }
  void Arm(ArmedAIUnit& unit, const std::vector<GunSpec>& guns) {
    for (const GunSpec& g : guns) unit.Seat().Arm(Make(g), g.clips);
  }
  // A live, destructible unit of team 2 of the kind at the point.
  static std::unique_ptr<AIUnit> Enemy(const char* kind, const VekVector3& at) {
    auto e = std::make_unique<AIUnit>(kind);
    e->Place(at);
    e->SetTeam(2);
    e->SetPerceivedTeam(2);
    e->SetMaxHealth(100.0f);
    e->SetCurHealth(100.0f, false, nullptr);
    return e;
  }
  struct Response {
    bool result = false;
    int32_t state = -1;
    float param = -1.0f;
    bool found = false;
  };
  static Response Respond(ArmedAIUnit& unit, const GameObject* target, bool switchWeapon = true) {
    Response r;
    r.result = CombatUtil::SelectCombatResponse(&unit.Unit(), target, &r.state, &r.param, &r.found,
                                                switchWeapon);
    return r;
  }

  static inline float now = 0.0f;
  WeaponStore store;

 private:
  int mMade = 0;
};

TEST_F(AiCombatWeapons, ALinedUpShotDependsOnTheWeaponAndItsAimer) {
  WeaponClass& rifle = Make({300.0f, 10.0f});
  // The AI knows a sniper's weapon by its data: a single-shot trigger ("TriggerSingle") and a
  // second zoom level ("ZoomMax") of at least 6, as a gun aims for a bot. The scope's own flag,
  // a first zoom level or a trigger held for rapid fire say nothing to it.
  constexpr uint32_t kZoomMin = 0x1881B1A6, kZoomMax = 0x2A96E8B4, kTriggerSingle = 0xED9D56DB,
                     kSniperScope = 0xF15AAEB2;
  WeaponClass& scoped = Make({400.0f, 50.0f});
  scoped.SetProperty(kZoomMax, "6");
  scoped.SetProperty(kTriggerSingle, "1");
  WeaponClass& rapid = Make({400.0f, 50.0f});
  rapid.SetProperty(kZoomMax, "8");
  rapid.SetProperty(kTriggerSingle, "0");
  WeaponClass& nearZoom = Make({400.0f, 50.0f});
  nearZoom.SetProperty(kZoomMin, "8");
  nearZoom.SetProperty(kSniperScope, "1");
  nearZoom.SetProperty(kTriggerSingle, "1");
  WeaponMeleeClass& blade = store.Make<WeaponMeleeClass>("blade");
  struct Case {
    const char* name;
    const char* kind;
    WeaponClass* weapon;
    VekVector3 point;
    float aimerYaw;  // degrees off the unit's aim direction
    bool lined;
  };
  const Case cases[] = {
      {"a scope 0.2 m beside the line at 300 m, aimer away", "EntitySoldier", &scoped,
       {0.2f, 0, 300}, 90, true},
      {"a scope 0.3 m beside the line", "EntitySoldier", &scoped, {0.3f, 0, 300}, 0, false},
      {"a scope off foot is aimed as any gun", "EntityHover", &scoped, {0.2f, 0, 300}, 90, false},
      {"rapid fire through a scope is aimed as any gun", "EntitySoldier", &rapid,
       {0.2f, 0, 300}, 90, false},
      {"a scope flag and a first zoom level of 8", "EntitySoldier", &nearZoom, {0.2f, 0, 300},
       90, false},
      {"rifle, 5 degrees at 10 m", "EntitySoldier", &rifle, Bearing(5, 10), 0, true},
      {"rifle, aimer 20 degrees off", "EntitySoldier", &rifle, Bearing(5, 10), 20, true},
      {"rifle, aimer 25 degrees off", "EntitySoldier", &rifle, Bearing(5, 10), 25, false},
      {"rifle, 25 degrees off", "EntitySoldier", &rifle, Bearing(25, 10), 0, false},
      {"rifle, 16 degrees at 40 m: nearer than 50 m", "EntitySoldier", &rifle, Bearing(16, 40),
       0, true},
      {"rifle, 16 degrees at 80 m: 22 m beside the line", "EntitySoldier", &rifle,
       Bearing(16, 80), 0, false},
      {"melee 40 degrees off, aimer away", "EntitySoldier", &blade, Bearing(40, 2), 90, true},
      {"melee 50 degrees off", "EntitySoldier", &blade, Bearing(50, 2), 0, false},
  };
  for (const Case& c : cases) {
    ArmedAIUnit unit(c.kind);
    unit.Stand(VekVector3{0, 0, 0});
    unit.Seat().Arm(*c.weapon);
    unit.Seat().TurnAimer(Bearing(c.aimerYaw, 1.0f));
    EXPECT_EQ(CombatUtil::IsTargetLinedUpPos(&unit.Unit(), c.point), c.lined) << c.name;
  }
  struct Sniper {
    WeaponClass* weapon;
    bool sniper;
  };
  for (const Sniper& c : {Sniper{&scoped, true}, Sniper{&rapid, false}, Sniper{&nearZoom, false},
                          Sniper{&rifle, false}}) {
    ArmedAIUnit unit;
    unit.Seat().Arm(*c.weapon);
    EXPECT_EQ(CombatUtil::IsSniperWpn(unit.Unit().GetCurWpn()), c.sniper) << c.weapon->zoomLevels[1];
  }
  ArmedAIUnit bare;
  bare.Stand(VekVector3{0, 0, 0});
  EXPECT_FALSE(CombatUtil::IsTargetLinedUpPos(&bare.Unit(), VekVector3{0, 0, 10}));
}

// The lined-up test on the unit's own target leads it with the aimer: a target that a slow
// shell (10 m/s under gravity, reaching about 10 m) cannot reach is not lined up, though the
// aimer's best try would pass the test; one that a fast shell reaches is.
TEST_F(AiCombatWeapons, ATargetTheOrdnanceCannotReachIsNotLinedUp) {
  struct Case {
    const char* name;
    float speed;  // of the shell
    bool targeted;  // the unit's own target
    bool lined;
  };
  const Case cases[] = {
      {"a fast shell reaches it", 60.0f, true, true},
      {"a slow shell falls short", 10.0f, true, false},
      {"not the unit's target", 60.0f, false, false},
  };
  auto target = Enemy("EntitySoldier", {0, 0, 30});
  for (const Case& c : cases) {
    auto& shell = store.Make<OrdnanceShellClass>(c.name);
    shell.velocity = c.speed;
    WeaponCannonClass& mortar = store.Make<WeaponCannonClass>(c.name);
    mortar.ordnance = &shell;
    mortar.maxRange = 100.0f;
    mortar.maxRangeDefaulted = false;
    ArmedAIUnit unit;
    unit.Stand(VekVector3{0, 0, 0});
    unit.Seat().Arm(mortar);
    unit.Stand(VekVector3{0, 0, 0});
    unit.Unit().SetTarget(c.targeted ? target.get() : nullptr);
    EXPECT_EQ(CombatUtil::IsTargetLinedUpObj(&unit.Unit(), target.get()), c.lined) << c.name;
  }
}

// Fire when ready shoots only at the unit's own AI target, lined up and within range.
TEST_F(AiCombatWeapons, TheFiringConstraintsHoldOnlyForTheCurrentTarget) {
  ArmedAIUnit unit;
  unit.Stand(VekVector3{0, 0, 0});
  Arm(unit, {{50.0f, 10.0f}});
  auto near = Enemy("EntitySoldier", {0, 0, 30});
  auto far = Enemy("EntitySoldier", {0, 0, 60});
  auto beside = Enemy("EntitySoldier", {1, 0, 30});
  auto aside = Enemy("EntitySoldier", Bearing(40, 20));
  struct Case {
    const char* name;
    const GameObject* target;  // the unit's AI target
    const GameObject* asked;
    bool fires;
  };
  const Case cases[] = {
      {"its target, in range", near.get(), near.get(), true},
      {"its target, beyond range", far.get(), far.get(), false},
      {"another enemy in range", near.get(), beside.get(), false},
      {"no target at all", nullptr, near.get(), false},
      {"its target, 40 degrees off the aim", aside.get(), aside.get(), false},
      {"nothing asked", near.get(), nullptr, false},
  };
  for (const Case& c : cases) {
    unit.Unit().SetTarget(c.target);
    EXPECT_EQ(CombatUtil::TestWpnConstraintsObj(&unit.Unit(), c.asked), c.fires) << c.name;
  }
  EXPECT_TRUE(CombatUtil::TestWpnConstraintsPos(&unit.Unit(), {0, 0, 30}, {0, 0, 45}));
  EXPECT_FALSE(CombatUtil::TestWpnConstraintsPos(&unit.Unit(), {0, 0, 30}, {0, 0, 55}));
  EXPECT_FALSE(CombatUtil::TestWpnConstraintsPos(&unit.Unit(), Bearing(40, 30), {0, 0, 45}));
}

// A bot holds its fire while a friend of its friendly list stands in its line of fire: the
// friend's bounding sphere meets the aim ray, however thin the friend's body is.
TEST_F(AiCombatWeapons, AFriendInTheLineOfFireHoldsTheTrigger) {
  // A body 0.4 m across at its thinnest inside a bounding sphere of radius 1.
  class ThinBody : public TestSphereBody {
   public:
    using TestSphereBody::TestSphereBody;
    float GetSmallestCollisionDim() const override { return 0.4f; }
  };
  struct Case {
    const char* name;
    VekVector3 friendAt;
    bool fires;
  };
  const Case cases[] = {
      {"on the line ahead", {0, 0, 10}, false},
      {"0.9 m beside it (radius 1)", {0.9f, 0, 10}, false},
      {"3 m beside it", {3, 0, 10}, true},
      {"behind the shooter", {0, 0, -10}, true},
  };
  for (const Case& c : cases) {
    ArmedAIUnit unit;
    unit.Stand(VekVector3{0, 0, 0});
    Arm(unit, {{50.0f, 10.0f}});
    Registered held(unit);
    TestGameObject mate;
    ThinBody body(&mate, c.friendAt, 1.0f);
    mate.collision = &body;
    unit.controller->AddFriendlyFire(&mate);
    unit.Unit().SetFireRequest(true, false);
    unit.Unit().ProcessFire(0.05f, nullptr);
    // The trigger goes down (a positive count) only when the bot fires.
    EXPECT_EQ(unit.Unit().GetButton(unit.Unit().GetWpnChannel()).counter > 0, c.fires) << c.name;
  }
}

// The weapon choice: in band beats out of band, ample guns keep their place, grenades go to
// crowds and to the unit's own 3-second turn. The chosen slot is asked for (no weapon is held,
// so every choice is a change).
TEST_F(AiCombatWeapons, TheWeaponChoiceByBandAmmunitionDamageAndGrenadeTurn) {
  const GunSpec notAmple{50.0f, 30.0f, 1, 4};
  const GunSpec grenade{40.0f, 30.0f, 1, 4, true};
  const GunSpec shortGrenade{25.0f, 30.0f, 1, 4, true};
  struct Case {
    const char* name;
    std::vector<GunSpec> guns;
    bool crowd;
    float time;
    int chosen;  // -1: none found
    bool inRange;
  };
  const Case cases[] = {
      {"no rounds left", {{50, 10, 30, 0}, {50, 40, 30, 0}}, false, 10, -1, false},
      {"in band beats a stronger gun out of band", {{25, 80}, {50, 10}}, false, 10, 1, true},
      {"out of band, within 5 s of running", {{25, 80}}, false, 10, 0, false},
      {"inside its minimum range: out of band", {{100, 80, 30, WeaponDesc::kUnlimitedClips, false, 35}},
       false, 10, 0, false},
      {"beyond range and 5 s of running", {{15, 80}}, false, 10, -1, false},
      {"an ample gun with less damage does not replace", {{50, 30}, {50, 20}}, false, 10, 0, true},
      {"an ample gun with more damage replaces", {{50, 20}, {50, 30}}, false, 10, 1, true},
      {"an ample gun replaces one that is not", {notAmple, {50, 20}}, false, 10, 1, true},
      {"a stronger gun that is not ample does not replace", {{50, 30}, {50, 40, 1, 4}}, false, 10,
       0, true},
      {"a grenade at a crowd", {{50, 30}, grenade}, true, 4, 1, true},
      {"a grenade outside its turn", {{50, 30}, grenade}, false, 4, 0, true},
      {"a grenade in its own turn (seed 0: seconds 0-2, 30-32, ...)", {{50, 30}, grenade}, false,
       31, 1, true},
      {"a grenade out of band, even at a crowd", {{50, 30}, shortGrenade}, true, 31, 0, true},
  };
  for (const Case& c : cases) {
    now = c.time;
    ArmedAIUnit unit;
    unit.maxSpeed = 2.0f;  // 5 s of running: 10 m
    unit.Stand(VekVector3{0, 0, 0});
    Arm(unit, c.guns);
    unit.Seat().current = -1;
    auto target = Enemy("EntitySoldier", {0, 0, 30});
    std::unique_ptr<Registered> crowd;
    if (c.crowd) {
      crowd = std::make_unique<Registered>(*target);
      target->controller->mCrowdTime = now;
    }
    TestGameObject::DefaultClass().soldierType = 0;  // a rifle in range holds, out of range waits
    const Response r = Respond(unit, target.get());
    EXPECT_EQ(r.found, c.chosen >= 0) << c.name;
    EXPECT_EQ(unit.Unit().GetNextWeapon(), c.chosen) << c.name;
    // Soldier type 0 holds with a rifle or a grenade in range and waits out of range.
    EXPECT_EQ(r.state, c.inRange ? int32_t(S::StateStationary) : int32_t(S::StateNone))
        << c.name;
  }
  // Without switching, the choice is not asked for.
  ArmedAIUnit unit;
  unit.Stand(VekVector3{0, 0, 0});
  Arm(unit, {{25, 80}, {50, 10}});
  unit.Seat().current = -1;
  auto target = Enemy("EntitySoldier", {0, 0, 30});
  EXPECT_TRUE(Respond(unit, target.get(), false).found);
  EXPECT_EQ(unit.Unit().GetNextWeapon(), -1);
  // The weapon in hand is not asked for again.
  unit.Seat().current = 1;
  EXPECT_TRUE(Respond(unit, target.get()).found);
  EXPECT_EQ(unit.Unit().GetNextWeapon(), -1);
}

// The response by the unit's kind and soldier type against infantry and vehicles.
TEST_F(AiCombatWeapons, TheResponseByUnitKindSoldierTypeAndTarget) {
  struct Case {
    const char* name;
    const char* kind;
    int soldierType;
    GunSpec gun;
    const char* targetKind;
    float distance;
    float maxSpeed, maxStrafe;
    bool dense;
    bool result;
    int32_t state;
    float param;
    bool found;
  };
  const GunSpec rifle{50, 30};
  const GunSpec other{50, 30, 30, WeaponDesc::kUnlimitedClips, false, 0, 5};
  const Case cases[] = {
      {"type 0 rifle in range", "EntitySoldier", 0, rifle, "EntitySoldier", 30, 2, 5, false, true,
       S::StateStationary, 0, true},
      {"type 0 rifle out of range", "EntitySoldier", 0, rifle, "EntitySoldier", 55, 2, 5, false,
       false, S::StateNone, 0, true},
      {"type 2 with another weapon slides", "EntitySoldier", 2, other, "EntitySoldier", 30, 2, 5,
       false, true, S::StateSlide, 0, true},
      {"infantry against a vehicle, seed 0: flank", "EntitySoldier", 1, rifle, "EntityHover", 30,
       2, 5, false, true, S::StateFlank, 0.75f, true},
      {"Gorvak in range holds", "EntityGorvak", 6, rifle, "EntitySoldier", 30, 2, 5, false, true,
       S::StateStationary, 0, true},
      {"Gorvak out of range", "EntityGorvak", 6, rifle, "EntitySoldier", 55, 2, 5, false, false,
       S::StateNone, 0, true},
      {"walker against infantry only chooses", "EntityWalker", 6, rifle, "EntitySoldier", 30, 2, 5,
       false, false, S::StateNone, 0, true},
      {"fast hover against a vehicle glances", "EntityHover", 6, rifle, "EntityWalker", 30, 20, 4,
       false, true, S::StateGlance, 0, true},
      {"fast hover in a dense level holds", "EntityHover", 6, rifle, "EntityWalker", 30, 20, 4,
       true, true, S::StateStationary, 0, true},
      {"slow hover holds", "EntityHover", 6, rifle, "EntityWalker", 30, 10, 4, false, true,
       S::StateStationary, 0, true},
      {"a seat answers anything in range", "MountedTurret", 6, rifle, "EntityHover", 30, 0, 0,
       false, true, S::StateStationary, 0, true},
      {"a building never answers", "EntityBuildingArmed", 6, rifle, "EntitySoldier", 30, 0, 0,
       false, false, S::StateNone, 0, false},
  };
  for (const Case& c : cases) {
    ArmedAIUnit unit(c.kind);
    unit.maxSpeed = c.maxSpeed;
    unit.maxStrafe = c.maxStrafe;
    unit.Stand(VekVector3{0, 0, 0});
    Arm(unit, {c.gun});
    auto target = Enemy(c.targetKind, {0, 0, c.distance});
    TestGameObject::DefaultClass().soldierType = c.soldierType;
    CombatUtil::SetDenseEnvironment(c.dense);
    const Response r = Respond(unit, target.get());
    EXPECT_EQ(r.result, c.result) << c.name;
    EXPECT_EQ(r.state, c.state) << c.name;
    EXPECT_EQ(r.param, c.param) << c.name;
    EXPECT_EQ(r.found, c.found) << c.name;
  }
}

// A melee weapon has no ordnance: it counts against soldiers and Gorvak units only.
TEST_F(AiCombatWeapons, AMeleeWeaponCountsOnlyAgainstInfantry) {
  WeaponMeleeClass& blade = store.Make<WeaponMeleeClass>("blade");
  for (const char* kind : {"EntitySoldier", "EntityGorvak", "EntityHover", "EntityWalker"}) {
    ArmedAIUnit unit;
    unit.Stand(VekVector3{0, 0, 0});
    unit.Seat().Arm(blade);
    auto target = Enemy(kind, {0, 0, 3});
    const bool infantry = std::string(kind) == "EntitySoldier" || std::string(kind) == "EntityGorvak";
    EXPECT_EQ(Respond(unit, target.get()).found, infantry) << kind;
  }
}

// Against a vehicle, the unit's own seed decides: odd holds in range, even flanks.
TEST_F(AiCombatWeapons, InfantryAgainstAVehicleFollowsItsSeed) {
  ArmedAIUnit unit;
  unit.Stand(VekVector3{0, 0, 0});
  Arm(unit, {{50, 30}});
  Registered held(unit);
  auto target = Enemy("EntityHover", {0, 0, 30});
  const Response r = Respond(unit, target.get());
  EXPECT_TRUE(r.result);
  EXPECT_EQ(r.state, unit.controller->GetRandomSeed() % 2 == 1 ? int32_t(S::StateStationary)
                                                              : int32_t(S::StateFlank));
}

// Every stage of a charge chain counts, the last one too; a looping chain still ends.
TEST_F(AiCombatWeapons, TheMaxCombatRangeCountsEveryStageOfAChargeChain) {
  WeaponClass& a = Make({50, 10});
  WeaponClass& b = Make({80, 10});
  WeaponClass& c = Make({120, 10});
  a.nextCharge = &b;
  b.nextCharge = &c;
  c.nextCharge = &c;
  WeaponClass& d = Make({60, 10});
  WeaponClass& e = Make({90, 10});
  d.nextCharge = &e;
  e.nextCharge = &d;
  WeaponClass& single = Make({40, 10});
  struct Case {
    WeaponClass* weapon;
    float range;
  };
  for (const Case& k : {Case{&a, 130.0f}, Case{&d, 100.0f}, Case{&single, 50.0f}}) {
    ArmedAIUnit unit;
    unit.maxSpeed = 2.0f;
    unit.Seat().Arm(*k.weapon);
    EXPECT_FLOAT_EQ(CombatUtil::GetMaxCombatRange(&unit.Unit()), k.range) << k.range;
  }
}

// A shot tells the AI units riding in its target who shot at them: AI riders only, and only
// when the shooter's side is hostile to the target's.
TEST_F(AiCombatWeapons, ADamageEventReachesOnlyTheAIRidersOfAHostileSidesTarget) {
  struct Case {
    const char* name;
    int shooterSide;  // -1: the shooter has no character
    int riderPlayer;  // 0 or more: a human rides
    bool byTrigger;   // the target is the shooter's target on the firing channel
    bool told;
  };
  const Case cases[] = {
      {"an AI rider shot by the enemy", 1, -1, false, true},
      {"the trigger's target", 1, -1, true, true},
      {"a human rider", 1, 0, false, false},
      {"shot by its own side", 2, -1, false, false},
      {"shot by the neutral side", 0, -1, false, false},
      {"a shooter without a character", -1, -1, false, false},
  };
  for (const Case& c : cases) {
    ArmedAIUnit shooter;
    shooter.Stand(VekVector3{0, 0, 0});
    Arm(shooter, {{50.0f, 10.0f}});
    Character who;
    who.Init(std::max(c.shooterSide, 0), "shooter", -1);
    if (c.shooterSide >= 0) shooter.Unit().SetCharacter(&who);
    TestGameObject target;
    target.SetTeam(2);
    target.matrix.SetTranslation(VekVector3{0, 0, 20});
    TestPosition& rider = target.AddDriver(c.riderPlayer);
    UnitController listener(&rider);
    rider.AddController(&listener, false);
    if (c.byTrigger) {
      shooter.Unit().SetTarget(&target);
      const int8_t* trigger = &shooter.Unit().GetButton(shooter.Unit().GetWpnChannel()).counter;
      CombatUtil::SendDamageEvent(&shooter.Unit(), nullptr, trigger);
    } else {
      CombatUtil::SendDamageEvent(&shooter.Unit(), &target, nullptr);
    }
    EXPECT_EQ(listener.IsDamaged(), c.told) << c.name;
    rider.AddController(nullptr, false);
  }
}

// Heroes: a soldier answers no hero (though it may choose a weapon, and any cannon harms one),
// and two heroes never choose weapons against each other.
TEST_F(AiCombatWeapons, HeroesAreNotFoughtByInfantryAndIgnoreEachOther) {
  TestObjectClass heroClass(VekHash("test_hero_class").Get());
  struct Case {
    const char* name;
    bool heroUnit, heroTarget;
    bool blind;  // the gun's target categories leave the target out
    bool result, found;
  };
  const Case cases[] = {
      {"a soldier against a soldier", false, false, false, true, true},
      {"a soldier against a hero", false, true, false, false, true},
      {"a blind gun against a soldier", false, false, true, false, false},
      {"a blind cannon still harms a hero", false, true, true, false, true},
      {"a hero against a soldier", true, false, false, true, true},
      {"a hero against a hero", true, true, false, false, false},
  };
  for (const Case& c : cases) {
    TeamManager::Init();
    TeamManager::GetTeam(2)->AddSpecialClass(&heroClass);
    if (c.heroUnit) TeamManager::GetTeam(1)->AddSpecialClass(&TestGameObject::DefaultClass());
    ArmedAIUnit unit;
    unit.SetTeam(1);
    unit.Stand(VekVector3{0, 0, 0});
    WeaponClass& gun = Make({50.0f, 30.0f});
    if (c.blind) gun.targetKindMask = 0;
    unit.Seat().Arm(gun);
    KindOfClass target("EntitySoldier", c.heroTarget ? &heroClass : &TestGameObject::DefaultClass());
    target.SetTeam(2);
    target.matrix.SetTranslation(VekVector3{0, 0, 20});
    target.SetMaxHealth(100.0f);
    target.SetCurHealth(100.0f, false, nullptr);
    const Response r = Respond(unit, &target);
    EXPECT_EQ(r.result, c.result) << c.name;
    EXPECT_EQ(r.found, c.found) << c.name;
  }
}

// A flyer strafes walkers and buildings when no human rides in it, and circles a Grondel walker
// when exactly two units ride; against a hover vehicle it only chooses a weapon.
TEST_F(AiCombatWeapons, AFlyerStrafesOrCirclesByTargetAndCrew) {
  TestObjectClass grondel(VekHash("test_grondel_class").Get());
  grondel.SetProperty(EntityClass::kLabel, "Grondel");
  struct Case {
    const char* name;
    const char* targetKind;
    bool isGrondel;
    int aboard;  // 3: an AI pilot and a human passenger
    bool result;
    int32_t state;
  };
  const Case cases[] = {
      {"a walker, one AI pilot", "EntityWalker", false, 1, true, S::StateFlyStrafe},
      {"a walker, a human aboard", "EntityWalker", false, 3, false, S::StateNone},
      {"a building, one AI pilot", "EntityBuilding", false, 1, true, S::StateFlyStrafe},
      {"a Grondel, two aboard", "EntityWalker", true, 2, true, S::StateFlyCircle},
      {"a Grondel, one aboard", "EntityWalker", true, 1, true, S::StateFlyStrafe},
      {"a walker, two aboard", "EntityWalker", false, 2, true, S::StateFlyStrafe},
      {"a hover vehicle", "EntityHover", false, 1, false, S::StateNone},
  };
  for (const Case& c : cases) {
    ArmedAIUnit flyer("EntityFlyer");
    flyer.Stand(VekVector3{0, 0, 0});
    Arm(flyer, {{300.0f, 30.0f}});
    Registered pilot(flyer);
    TestPosition gunner(&flyer, &TestGameObject::DefaultClass().controls, -1);
    UnitController gunnerAI(&gunner);
    TestPosition passenger(&flyer, &TestGameObject::DefaultClass().controls, 0);
    if (c.aboard == 2) {
      flyer.GetControllables().Add(&gunner.mPositionLink, &gunner);
      gunner.AddController(&gunnerAI, false);
    }
    if (c.aboard == 3) {
      flyer.GetControllables().Add(&passenger.mPositionLink, &passenger);
      passenger.AddController(new PlayerController(&passenger), false);
    }
    KindOfClass target(c.targetKind, c.isGrondel ? &grondel : &TestGameObject::DefaultClass());
    target.SetTeam(2);
    target.matrix.SetTranslation(VekVector3{0, 0, 100});
    target.SetMaxHealth(100.0f);
    target.SetCurHealth(100.0f, false, nullptr);
    const Response r = Respond(flyer, &target);
    EXPECT_EQ(r.result, c.result) << c.name;
    EXPECT_EQ(r.state, c.state) << c.name;
    EXPECT_TRUE(r.found) << c.name;
    gunner.AddController(nullptr, false);
    passenger.ReleaseController();
  }
}

}  // namespace
