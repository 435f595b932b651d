#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/AIUtil.h"
#include "ai/path/AIPath.h"
#include "ai/path/PathFollower.h"
#include "ai/SquadCommands.h"
#include "ai/UnitMobileController.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "core/VekStateFolder.h"
#include "core/VekValues.h"
#include "entity/Controllable.h"
#include "entity/ControllableClass.h"
#include "entity/GameHooks.h"
#include "render/VuvDebug.h"
#include "rules/Character.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "support/ArenaHeap.h"
#include "support/TempFolder.h"
#include "support/TestGameObject.h"
#include "TestWeapon.h"

namespace {

// A unit with weapons: the positions' weapon tables, and what it was asked to do.
class ArmedUnit : public TestPosition {
 public:
  explicit ArmedUnit(TestGameObject* owner, const ControllableClass* settings = nullptr)
      : TestPosition(owner, settings, -1) {}
  int GetWeaponCount() const override { return static_cast<int>(weapons.size()); }
  int GetWeaponIndex(int channel) const override { return channels[channel & 15]; }
  Weapon* GetWeaponPtr(int index) const override {
    return index >= 0 && index < GetWeaponCount() ? weapons[index] : nullptr;
  }
  void SetWeaponIndex(int index, int channel) override { channels[channel & 15] = index; }
  bool EnterVehicle(GameObject* vehicle) override {
    entered = vehicle;
    return true;
  }
  bool ExitVehicle(bool keepPost, bool) override {
    ++exits;
    lastKeepPost = keepPost;
    return true;
  }
  std::vector<Weapon*> weapons;
  int channels[16] = {0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  GameObject* entered = nullptr;
  int exits = 0;
  bool lastKeepPost = false;
};

float gNow = 0.0f;

class ControllableSteering : public ::testing::Test {
 protected:
  void SetUp() override {
    GameHooks::Reset();
    gNow = 10.0f;
    GameHooks::missionTime = [] { return gNow; };
    AIPath::InitPools();
    unit = std::make_unique<ArmedUnit>(&object);
  }
  void TearDown() override {
    unit.reset();  // its paths go back to the pools before the arena goes
    GameHooks::Reset();
  }

  // One AI turn of firing; the counter of the channel's trigger afterwards.
  int FireTurn() {
    unit->ProcessFire(1.0f / 30.0f, nullptr);
    return unit->GetButton(unit->GetWpnChannel()).counter;
  }

  ArenaHeap arena{4u << 20};  // the path pools' storage
  TestGameObject object;
  std::unique_ptr<ArmedUnit> unit;
};

TEST_F(ControllableSteering, AtDestinationExactlyWithoutAFollower) {
  EXPECT_TRUE(unit->IsAtDest());
  AIPath* path = AIPath::Create();
  path->Append(VekVector3{1.0f, 0.0f, 0.0f});
  unit->SetPath(path, false, true);
  path->Release();
  EXPECT_TRUE(unit->HasPath());
  EXPECT_FALSE(unit->IsAtDest());
  EXPECT_FALSE(unit->pathFlags[0]);
  EXPECT_TRUE(unit->pathFlags[1]);

  object.matrix.GetTranslation() = VekVector3{4.0f, 5.0f, 6.0f};
  unit->SetDestCurrent();
  EXPECT_TRUE(unit->IsAtDest());
  EXPECT_FALSE(unit->HasPath());
  const Controllable::Destination& d = unit->destination;
  EXPECT_TRUE(d.valid);
  EXPECT_EQ(d.steerPoint.x, 4.0f);
  EXPECT_EQ(d.targetPoint.z, 6.0f);
  EXPECT_EQ(d.facing.z, object.matrix.GetZAxis().z);
  EXPECT_EQ(d.safeHeight, 0);
  EXPECT_EQ(d.a, -1.0f);
  EXPECT_EQ(d.b, 1.0f);

  // A follow target frees the follower too; a new life resets the rest.
  unit->SetPath(nullptr, true, false);
  unit->SetFollowTarget(VekHandle<const GameObject>(&object));
  EXPECT_TRUE(unit->IsAtDest());
  unit->Initialize();
  EXPECT_FALSE(unit->destination.valid);
  EXPECT_EQ(unit->GetFollowTarget().GetRawPointer(), nullptr);
}

// A unit's target becomes its current weapon's lock target when the weapon may aim at the
// target's side (as the unit's team sees it) and at its kind; otherwise the lock is dropped.
TEST_F(ControllableSteering, TheTargetLocksTheWeaponByItsSideAndKind) {
  TeamManager::Init();
  TeamManager::GetTeam(1)->SetAffiliation(2, -1);
  TeamManager::GetTeam(1)->SetAffiliation(3, 1);
  TestWeaponClass launcher("WeaponLauncherClass");
  TestWeapon weapon(&launcher);
  unit->weapons.push_back(&weapon);
  object.SetTeam(1);
  TestObjectClass kinds(VekHash("kinds").Get());
  kinds.SetProperty(GameObjectClass::kHealthType, "vehicle");
  TestGameObject target(&kinds);
  struct Case {
    int team;       // 2 enemy, 0 neutral, 3 friend
    uint32_t sides; // the definition's affiliation mask
    uint32_t kinds; // its target-category mask
    bool locked;
  };
  const Case cases[] = {
      {2, 1, 0xFFFFFFFF, true},  {0, 1, 0xFFFFFFFF, false}, {0, 2, 0xFFFFFFFF, true},
      {3, 1, 0xFFFFFFFF, false}, {3, 4, 0xFFFFFFFF, true},  {2, 1, ~(1u << 3), false},
  };
  for (const Case& c : cases) {
    target.SetTeam(c.team);
    launcher.affiliationMask = c.sides;
    launcher.targetKindMask = c.kinds;
    weapon.SetLockTarget(&object, 2);  // a stale lock
    unit->SetTarget(&target);
    EXPECT_EQ(weapon.GetLockTarget(), c.locked ? &target : nullptr) << c.team << " " << c.sides;
    EXPECT_EQ(unit->GetTarget(), &target);
  }
  unit->SetTarget(nullptr);
  EXPECT_EQ(weapon.GetLockTarget(), nullptr);
  unit->weapons.clear();
  TeamManager::Init();
}

// A flyer circling its target steers at the circle and, when its side of the circle and the
// target's heading call for it, asks for its tow cable; with the AI's debug output on the choice
// shows as a line to the circle's centre, green for the cable and red without.
TEST_F(ControllableSteering, CirclingChoosesTheTowCableAndShowsTheChoice) {
  TestWeaponClass cannon("WeaponCannonClass");
  TestWeaponClass cable("WeaponTowCableClass");
  TestWeapon gun(&cannon);
  TestWeapon tow(&cable);
  unit->weapons = {&gun, &tow};
  object.GetControllables().Add(&unit->mPositionLink, unit.get());
  TestGameObject target;
  target.matrix.SetTranslation(VekVector3{0.0f, 0.0f, 50.0f});  // ahead, heading away along +Z
  const bool debugWas = AIUtil::gAIDebugOutput;
  AIUtil::gAIDebugOutput = true;
  struct Case {
    float radius;  // its sign picks the side
    bool cable;
  };
  for (const Case& c : {Case{10.0f, false}, Case{-10.0f, true}}) {
    unit->SetNextWeapon(-1);
    VuvDebug::EndFrame();
    unit->SetCircleTarget(VekHandle<const GameObject>(&target), VekVector3{0.0f, 0.0f, 0.0f}, c.radius, 1.0f);
    unit->UpdatePathFollower(0.1f);
    EXPECT_TRUE(unit->destination.valid);
    EXPECT_EQ(unit->destination.safeHeight, 3);
    EXPECT_EQ(unit->GetNextWeapon(), c.cable ? 1 : -1) << c.radius;
    ASSERT_EQ(VuvDebug::GetLineCount(), 1) << c.radius;
    const VuvDebug::Line line = VuvDebug::GetLine(0);
    EXPECT_EQ(line.to, (VekVector3{0.0f, 7.0f, 50.0f}));
    EXPECT_EQ(line.colour, c.cable ? VuvColor::GREEN : VuvColor(255, 0, 0, 255)) << c.radius;
  }
  AIUtil::gAIDebugOutput = debugWas;
  VuvDebug::EndFrame();
  object.GetControllables().Remove(&unit->mPositionLink);
  unit->weapons.clear();
}

// Asking for another weapon starts the AI's firing over: no charge, sniper pause or barrage of
// the old weapon carries over.
TEST_F(ControllableSteering, AskingForAWeaponStartsTheFiringOver) {
  Controllable::AIFiring& f = unit->aiFiring;
  f.charging = true;
  f.targetCharge = 0.8f;
  f.chargeEndTime = 9.0f;
  f.sniperWait = true;
  f.sniperNextTime = 12.0f;
  f.barrageState = 3;
  f.barrageSize = 7;
  unit->SetNextWeapon(1);
  EXPECT_EQ(unit->GetNextWeapon(), 1);
  EXPECT_FALSE(f.charging);
  EXPECT_EQ(f.targetCharge, 0.0f);
  EXPECT_EQ(f.chargeEndTime, 0.0f);
  EXPECT_FALSE(f.sniperWait);
  EXPECT_EQ(f.barrageState, 0);
  EXPECT_EQ(f.barrageSize, 0);
}

TEST_F(ControllableSteering, BarrageStartsWithHeadroomAndStopsShortOfOverheating) {
  // Size 10, 3 shots and 0.1 heat per salvo: four salvos need 0.4 of heat.
  TestWeaponClass cannon("WeaponCannonClass");
  cannon.SetSingleShot(false);
  cannon.barrageMin = cannon.barrageMax = 10;
  cannon.shotsPerSalvo = 3.0f;
  cannon.heatPerSalvo = 0.1f;
  struct Case {
    const char* name;
    float startHeat;
    bool starts;
    float stopHeat;   // heat at the turn that ends the barrage
    int roundsShot;   // rounds gone at that turn
  };
  const Case cases[] = {
      {"heat 0.5 has room for 0.4", 0.5f, true, 0.8999f, 3},
      {"ten rounds end it first", 0.5f, true, 0.6f, 10},
      {"heat 0.6 has no room", 0.6f, false, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArmedUnit shooter(&object);
    TestWeapon weapon(&cannon);
    shooter.weapons = {&weapon};
    weapon.heat = c.startHeat;
    shooter.SetFireRequest(true, false);
    bool fire = true;
    shooter.ProcessBarrageWpn(&weapon, &fire);
    EXPECT_EQ(fire, c.starts);
    if (!c.starts) {
      EXPECT_EQ(shooter.aiFiring.barrageState, 2);
      continue;
    }
    EXPECT_FLOAT_EQ(shooter.aiFiring.barrageHeat, 0.8999f);
    // Still firing just below both limits.
    weapon.heat = 0.8998f;
    weapon.rounds = 100 - 9;
    fire = true;
    shooter.ProcessBarrageWpn(&weapon, &fire);
    EXPECT_TRUE(fire);
    weapon.heat = c.stopHeat;
    weapon.rounds = 100 - c.roundsShot;
    fire = true;
    shooter.ProcessBarrageWpn(&weapon, &fire);
    EXPECT_FALSE(fire);
    EXPECT_EQ(shooter.aiFiring.barrageState, 1);
    EXPECT_EQ(shooter.aiFiring.barrageEndTime, gNow);
    // Letting go of the trigger returns to idle.
    fire = false;
    shooter.ProcessBarrageWpn(&weapon, &fire);
    EXPECT_EQ(shooter.aiFiring.barrageState, 0);
  }
}

TEST_F(ControllableSteering, SingleShotTriggerGoesDownTwoTurnsAndUpTwo) {
  TestWeaponClass rifle("WeaponClass");
  TestWeapon weapon(&rifle, &unit->GetButton(0).counter);
  unit->weapons = {&weapon};
  unit->SetFireRequest(true, false);
  std::vector<int> counters;
  for (int i = 0; i < 8; ++i) counters.push_back(FireTurn());
  EXPECT_EQ(counters, (std::vector<int>{2, -1, -2, 1, 2, -1, -2, 1}));
  EXPECT_LT(unit->GetButton(1).counter, 0);  // the other channel stays up

  // A dispenser is used once: the release clears both fire requests.
  TestWeaponClass mines("WeaponDispenserClass");
  TestWeapon dispenser(&mines, &unit->GetButton(0).counter);
  unit->weapons = {&dispenser};
  unit->ClearControllable();
  unit->SetFireRequest(true, true);
  FireTurn();
  FireTurn();
  EXPECT_TRUE(unit->GetFireRequest());
  FireTurn();  // the counter read -1 this turn
  EXPECT_FALSE(unit->GetFireRequest());
  EXPECT_FALSE(unit->GetFireWhenReady());
}

TEST_F(ControllableSteering, ChargedShotHeldUntilTheTargetChargeAndLobbedShotsPaced) {
  TestWeaponClass mortar("WeaponCannonClass");
  mortar.chargeTime = 2.0f;
  mortar.maxCharge = 0.8f;
  TestWeapon weapon(&mortar, &unit->GetButton(0).counter);
  weapon.gravity = -9.8f;
  unit->weapons = {&weapon};
  unit->SetFireRequest(true, false);

  // Not a soldier: the target is the full charge.
  EXPECT_GT(FireTurn(), 0);
  EXPECT_FLOAT_EQ(unit->aiFiring.targetCharge, 0.8f);
  weapon.state = Weapon::kStateCharge;
  weapon.charge = 0.79f;
  EXPECT_GT(FireTurn(), 0);
  weapon.charge = 0.8f;
  EXPECT_EQ(FireTurn(), -1);  // released at the target
  EXPECT_FALSE(unit->aiFiring.charging);
  EXPECT_EQ(unit->aiFiring.chargeEndTime, gNow);
  weapon.state = Weapon::kStateIdle;

  // A lobbed weapon waits 4 s after its last shot.
  gNow += 3.9f;
  EXPECT_LT(FireTurn(), 0);
  gNow += 0.2f;
  EXPECT_GT(FireTurn(), 0);
  EXPECT_TRUE(unit->aiFiring.charging);
}

TEST_F(ControllableSteering, WeaponChangeRequests) {
  TestWeaponClass rifleClass("WeaponClass");
  TestWeaponClass grenadeClass("WeaponGrenadeClass");
  TestWeapon rifle(&rifleClass, &unit->GetButton(0).counter);
  TestWeapon pistol(&rifleClass, &unit->GetButton(0).counter);
  TestWeapon grenade(&grenadeClass, &unit->GetButton(1).counter);
  unit->weapons = {&rifle, &pistol, &grenade};
  unit->channels[0] = 0;
  unit->channels[1] = 2;
  rifle.selected = true;

  // The channel's current weapon: the channel moves, nothing is selected.
  unit->SetNextWeapon(2);
  EXPECT_TRUE(unit->UpdateIndirect(0.0f));
  EXPECT_EQ(unit->GetWpnChannel(), 1);
  EXPECT_EQ(unit->GetNextWeapon(), -1);
  EXPECT_EQ(grenade.selects, 0);

  // Another weapon of channel 0: the old one is put away.
  unit->SetNextWeapon(1);
  EXPECT_TRUE(unit->UpdateIndirect(0.0f));
  EXPECT_EQ(unit->GetWpnChannel(), 0);
  EXPECT_EQ(unit->channels[0], 1);
  EXPECT_EQ(rifle.deselects, 1);
  EXPECT_EQ(pistol.selects, 1);
  EXPECT_EQ(unit->GetCurWpn(), &pistol);

  // An index beyond the weapons changes nothing and is dropped.
  unit->SetNextWeapon(7);
  EXPECT_TRUE(unit->UpdateIndirect(0.0f));
  EXPECT_EQ(unit->GetNextWeapon(), -1);
  EXPECT_EQ(unit->GetCurWpn(), &pistol);
  EXPECT_EQ(unit->GetWpnChannel(), 0);
}

TEST_F(ControllableSteering, BoardAndExitRequests) {
  // A live vehicle is boarded and the turn is used.
  TestGameObject vehicle;
  vehicle.SetAlive(true);
  unit->SetBoardVehicle(VekHandle<GameObject>(&vehicle));
  EXPECT_FALSE(unit->UpdateIndirect(0.0f));
  EXPECT_EQ(unit->entered, &vehicle);
  EXPECT_FALSE(unit->HasBoardRequest());

  // An exit without a character, or with one that rides nothing, is dropped.
  unit->SetExitVehicle(nullptr);
  EXPECT_TRUE(unit->UpdateIndirect(0.0f));
  Character character;
  unit->SetCharacter(&character);
  unit->SetExitVehicle(nullptr);
  EXPECT_TRUE(unit->UpdateIndirect(0.0f));
  EXPECT_EQ(unit->exits, 0);
  EXPECT_FALSE(unit->HasExitRequest());

  // A rider (its own pilot) leaves.
  ControllableClass self;
  self.pilotType = ControllableClass::kPilotSelf;
  TestGameObject body;
  ArmedUnit rider(&body, &self);
  ArmedUnit seat(&vehicle);
  rider.SetCharacter(&character);
  character.SetVehicle(&seat);
  rider.SetExitVehicle(nullptr);
  EXPECT_FALSE(rider.UpdateIndirect(0.0f));
  EXPECT_EQ(rider.exits, 1);
  EXPECT_TRUE(rider.lastKeepPost);
  character.SetVehicle(nullptr);
}

TEST_F(ControllableSteering, BreadCrumbOffsetsAreFixedPerUnit) {
  // The offset depends on the unit's value only, lies in the formation's square, flat.
  const VekVector3 a = Controllable::GetBreadCrumbOffset(17u, 4.0f);
  const VekVector3 b = Controllable::GetBreadCrumbOffset(18u, 4.0f);
  const VekVector3 a2 = Controllable::GetBreadCrumbOffset(17u, 4.0f);
  EXPECT_EQ(a.x, a2.x);
  EXPECT_EQ(a.z, a2.z);
  EXPECT_NE(a.x, b.x);
  for (const VekVector3& v : {a, b}) {
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_LE(std::abs(v.x), 4.0f);
    EXPECT_LE(std::abs(v.z), 4.0f);
  }
  // Z comes from the first pair of steps: scaling by 0.5 from seed 17 ^ 0xC71C2830.
  VekRandom random(17u ^ 0xC71C2830u);
  EXPECT_FLOAT_EQ(Controllable::GetBreadCrumbOffset(17u, 0.5f).z,
                  (random.GetFloat() - 0.5f) * 2.0f * 0.5f);

  // Two units behind one target lay their crumbs at their own offsets, in its frame, within
  // the moving formation a mission script set.
  SquadCommands::SetFormationRadius(4.0f, 3.0f);
  TestGameObject leader;
  leader.matrix.GetTranslation() = VekVector3{100.0f, 0.0f, 50.0f};
  TestGameObject other;
  ArmedUnit second(&other);
  for (ArmedUnit* follower : {unit.get(), &second}) {
    follower->SetFollowTarget(VekHandle<const GameObject>(&leader));
    follower->UseTempFollowPath(true, false);
    follower->UpdatePathFollower(0.1f);
    ASSERT_EQ(follower->tempFollowPath->Count(), 1);
    const VekVector3 expected = leader.matrix.ApplyTransform(Controllable::GetBreadCrumbOffset(
        follower->GetGameObject()->GetHandleId(), SquadCommands::GetMovingFormationSize()));
    const VekVector3 crumb = follower->tempFollowPath->First()->position;
    EXPECT_EQ(crumb.x, expected.x);
    EXPECT_EQ(crumb.z, expected.z);
    EXPECT_EQ(follower->breadCrumbTimer, 0.25f);
  }
  EXPECT_NE(unit->tempFollowPath->First()->position.x, second.tempFollowPath->First()->position.x);
  // The timer holds the next crumb back; a target that is gone stops them.
  unit->UpdatePathFollower(0.1f);
  EXPECT_EQ(unit->tempFollowPath->Count(), 1);
  SquadCommands::Init();
}

TEST_F(ControllableSteering, SetDestRecordsTheSteerPointInTheValueChecks) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  VekStateFolder::Set(folder.Path().c_str());
  VekValues::Reset();
  const VekVector3 zero{0.0f, 0.0f, 0.0f};
  VekValues::Begin(kValuesOff, kValuesOff, kValuesWrite);
  unit->SetDest(VekVector3{1.5f, 0.0f, 0.0f}, zero, zero, 0, 0.0f, 0.0f);
  EXPECT_EQ(VekValues::Get(kValuesHigh)->RecordCount(), 1);
  VekValues::End();
  VekValues::Reset();  // the second run reads the first one's cycle
  VekValues::Begin(kValuesOff, kValuesOff, kValuesCompare);
  unit->SetDest(VekVector3{2.5f, 0.0f, 0.0f}, zero, zero, 0, 0.0f, 0.0f);
  EXPECT_EQ(VekValues::Get(kValuesHigh)->MismatchCount(), 1);
  VekValues::End();
  VekValues::Reset();
  VekStateFolder::Set(nullptr);
}

// A sniper shoots only from an idle weapon, then holds fire for 2 to 3 s of mission time
// (the draw comes from the simulation generator); a busy weapon neither fires nor starts the
// wait.
TEST_F(ControllableSteering, SniperFiresFromAnIdleWeaponThenWaitsTwoToThreeSeconds) {
  TestWeaponClass rifle("WeaponCannonClass");
  rifle.zoomLevels[1] = 8.0f;  // with its single-shot trigger, a sniper's weapon to the AI
  TestWeapon weapon(&rifle, &unit->GetButton(0).counter);
  unit->weapons = {&weapon};
  const uint32_t seeds[] = {1u, 0x12345u, 0xC0FFEEu, 0xFFFFFFFFu};
  for (uint32_t seed : seeds) {
    SCOPED_TRACE(seed);
    VekRandom::_Sim.SetState(seed);
    unit->ClearControllable();
    unit->SetFireRequest(true, false);
    gNow = 10.0f;

    // Busy (reloading): no shot, and no wait begins.
    weapon.state = Weapon::kReload;
    EXPECT_LT(FireTurn(), 0);
    EXPECT_FALSE(unit->aiFiring.sniperWait);

    weapon.state = Weapon::kStateIdle;
    EXPECT_GT(FireTurn(), 0);
    ASSERT_TRUE(unit->aiFiring.sniperWait);
    const float next = unit->aiFiring.sniperNextTime;
    EXPECT_GE(next, gNow + 2.0f);
    EXPECT_LE(next, gNow + 3.0f);

    // Idle again at once, but the wait holds until the mission time passes it.
    gNow = next - 0.01f;
    EXPECT_LT(FireTurn(), 0);
    EXPECT_LT(FireTurn(), 0);
    gNow = next;
    EXPECT_LT(FireTurn(), 0);  // not yet past
    gNow = next + 0.01f;
    EXPECT_GT(FireTurn(), 0);
    EXPECT_GT(unit->aiFiring.sniperNextTime, next);
  }

  // A plain rifle of the same kind is not paced: the trigger's two-down, two-up rhythm.
  rifle.zoomLevels[1] = 1.0f;
  unit->ClearControllable();
  unit->SetFireRequest(true, false);
  std::vector<int> counters;
  for (int i = 0; i < 4; ++i) counters.push_back(FireTurn());
  EXPECT_EQ(counters, (std::vector<int>{2, -1, -2, 1}));
  EXPECT_FALSE(unit->aiFiring.sniperWait);
}

// Bread crumbs behind a target that is destroyed stop; the follower then walks the crumbs it
// has and is freed at their end (while the target lived, it would have waited for more).
TEST_F(ControllableSteering, AGoneFollowTargetStopsTheCrumbsAndTheFollowerEndsWithItsPath) {
  // The follower finds its unit through the unit's AI controller.
  unit->AddController(new UnitMobileController(unit.get()), false);
  auto leader = std::make_unique<TestGameObject>();
  leader->matrix.GetTranslation() = VekVector3{20.0f, 0.0f, 10.0f};
  unit->SetFollowTarget(VekHandle<const GameObject>(leader.get()));
  unit->UseTempFollowPath(true, false);
  unit->UpdatePathFollower(0.1f);
  unit->UseTempFollowPath(false, true);  // the first crumb becomes the path
  ASSERT_TRUE(unit->HasPath());
  const VekVector3 first = unit->pathFollower->GetLastPoint();

  // While it lives, its moves leave crumbs at the follower's end.
  leader->matrix.GetTranslation().x += 10.0f;
  unit->UpdatePathFollower(0.3f);
  const VekVector3 second = unit->pathFollower->GetLastPoint();
  EXPECT_FLOAT_EQ(second.x, first.x + 10.0f);

  leader.reset();
  EXPECT_EQ(unit->GetFollowTarget().Get(), nullptr);
  unit->UpdatePathFollower(0.3f);
  EXPECT_FLOAT_EQ(unit->pathFollower->GetLastPoint().x, second.x);

  // At the last crumb the path is done and the follower freed.
  object.matrix.GetTranslation() = second;
  for (int i = 0; i < 4 && unit->HasPath(); ++i) unit->UpdatePathFollower(0.1f);
  EXPECT_FALSE(unit->HasPath());
  EXPECT_TRUE(unit->IsAtDest());
}

}  // namespace
