// The human player's controller: button trackers, axes, the turn ramp, pause, the exit rules,
// targeting of the weapon channels and the game pad's aim help.

#include "ai/PlayerController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "tests/collision/CollisionWorldFixture.h"
#include "entity/GameHooks.h"
#include "net/game/NetGame.h"
#include "rules/Character.h"
#include "rules/TeamManager.h"
#include "support/ArenaHeap.h"
#include "support/TestGameObject.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"
#include "weapon/WeaponDesc.h"

namespace {

using collision_world_test::Sphere;

// A driver position that carries weapons (one per channel) and a turn rate.
class ArmedPosition : public TestPosition {
 public:
  using TestPosition::TestPosition;
  int GetWeaponCount() const override { return 2; }
  int GetWeaponIndex(int channel) const override { return weapons[channel] ? channel : -1; }
  Weapon* GetWeaponPtr(int index) const override {
    return index >= 0 && index < 2 ? weapons[index] : nullptr;
  }
  float GetAimTurnRate() const override { return turnRate; }
  bool HasFired() const override { return fired; }
  Weapon* weapons[2] = {nullptr, nullptr};
  float turnRate = 2.0f;
  bool fired = false;
};

// A unit of a run-time kind driven by a player, with its player controller.
class PlayerUnit : public TestGameObject {
 public:
  PlayerUnit(const char* kind, int player) : mKind(VekHash(kind).Get()) {
    const auto* definition = static_cast<const TestObjectClass*>(GetGameObjectClass());
    driver = std::make_unique<ArmedPosition>(this, &definition->controls, player);
    GetControllables().Add(&driver->mPositionLink, driver.get());
    controller = std::make_unique<PlayerController>(driver.get());
  }
  ~PlayerUnit() override { controller.reset(); }
  bool IsRtti(uint32_t hash) const override {
    return hash == mKind || TestGameObject::IsRtti(hash);
  }
  ArmedPosition& Unit() { return static_cast<ArmedPosition&>(*driver); }
  std::unique_ptr<PlayerController> controller;

 private:
  uint32_t mKind;
};

class AiPlayerController : public collision_world_test::CollisionWorld {
 protected:
  void SetUp() override {
    arena = std::make_unique<ArenaHeap>(4u << 20);
    CollisionWorld::SetUp();
    TeamManager::Init();
    NetGame::Reset();
    NetGame::InstallGameHooks();
    PlayerController::sEnabled = true;
    // Player slot 0 plays at this machine.
    GameHooks::joystickIndex = [](int player) { return player == 0 ? 0 : -1; };
  }
  void TearDown() override {
    PlayerController::sEnabled = true;
    PlayerController::SetHooks({});
    GameHooks::Reset();
    NetGame::Reset();
    TeamManager::Init();
    CollisionWorld::TearDown();
    arena.reset();
  }
  static ProcessedInputs& Move(int player = 0) { return *NetGame::GetJoystick(player); }
  // One turn with the action held or released.
  static void Step(PlayerUnit& unit, int action, bool down, float dt = 0.05f) {
    Move().SetPressed(action, down);
    unit.controller->Update(dt);
  }
  std::unique_ptr<ArenaHeap> arena;
};

TEST_F(AiPlayerController, ButtonTrackersTellTapsLongHoldsAndDoubleTaps) {
  PlayerUnit unit("EntitySoldier", 0);
  const Controllable::Button& jump = unit.Unit().GetButton(3);
  // A never-touched button starts its count at 2, a frame ahead.
  Step(unit, ProcessedInputs::kJump, true);
  EXPECT_EQ(jump.counter, 2);

  struct Case {
    int held;
    int tapAfterRelease;  // the event on the release frame
    int eventWhileHeld;   // the event on the last held frame
  };
  const Case cases[] = {{14, 1, 0}, {15, 0, 0}, {16, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    for (int i = 0; i < 3; ++i) Step(unit, ProcessedInputs::kJump, false);
    for (int i = 0; i < c.held; ++i) Step(unit, ProcessedInputs::kJump, true);
    EXPECT_EQ(jump.counter, c.held);
    EXPECT_EQ(jump.tap, c.eventWhileHeld);
    Step(unit, ProcessedInputs::kJump, false);
    EXPECT_EQ(jump.counter, -1);
    EXPECT_EQ(jump.tap, c.tapAfterRelease);
  }

  // A tap stays visible while released; pressing again within 24 released frames (the release
  // frame counted) is a double tap, after 25 it is not.
  for (const int released : {24, 25}) {
    SCOPED_TRACE(released);
    for (int i = 0; i < 30; ++i) Step(unit, ProcessedInputs::kJump, false);
    Step(unit, ProcessedInputs::kJump, true);
    Step(unit, ProcessedInputs::kJump, false);  // a one-frame press: a tap
    for (int i = 1; i < released; ++i) Step(unit, ProcessedInputs::kJump, false);
    EXPECT_EQ(jump.tap, 1);
    Step(unit, ProcessedInputs::kJump, true);
    EXPECT_EQ(jump.tap, released == 24 ? 2 : 1);
  }
}

TEST_F(AiPlayerController, EachActionFeedsItsTrackerAndProneOverridesCrouch) {
  struct Case {
    int action;
    int tracker;  // 12 and 13: the switch buttons
  };
  const Case cases[] = {
      {ProcessedInputs::kPrimaryFire, 0}, {ProcessedInputs::kSecondaryFire, 1},
      {ProcessedInputs::kReload, 2},      {ProcessedInputs::kJump, 3},
      {ProcessedInputs::kCrouch, 4},      {ProcessedInputs::kEnterExit, 5},
      {ProcessedInputs::kZoom, 6},        {ProcessedInputs::kView, 7},
      {ProcessedInputs::kSquadUp, 8},     {ProcessedInputs::kSquadDown, 9},
      {ProcessedInputs::kSquadRight, 10}, {ProcessedInputs::kSquadLeft, 11},
      {ProcessedInputs::kPrimaryNext, 12}, {ProcessedInputs::kPrimaryPrevious, 12},
      {ProcessedInputs::kSecondaryNext, 13}, {ProcessedInputs::kSecondaryPrevious, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    PlayerUnit unit("EntitySoldier", 0);
    Step(unit, c.action, true);
    for (int t = 0; t < PlayerController::kTrackerCount; ++t) {
      const Controllable::Button& b = t < 12 ? unit.Unit().GetButton(t)
                                             : unit.Unit().GetSwitchButton(t - 12);
      EXPECT_EQ(b.counter, t == c.tracker ? 2 : -2) << "tracker " << t;
    }
    Move().word = 0;
  }

  // The switch values follow the pressed direction on the frame the switch goes down.
  PlayerUnit unit("EntitySoldier", 0);
  Step(unit, ProcessedInputs::kSecondaryPrevious, false);
  Step(unit, ProcessedInputs::kSecondaryPrevious, true);
  EXPECT_EQ(unit.Unit().GetSwitch(1), -1.0f);
  EXPECT_EQ(unit.Unit().GetSwitch(0), 0.0f);
  Step(unit, ProcessedInputs::kSecondaryPrevious, true);
  EXPECT_EQ(unit.Unit().GetSwitch(1), 0.0f);

  // Prone reads as a double tap of crouch on every frame it is held, crouch held or not.
  Move().SetPressed(ProcessedInputs::kCrouch, true);
  Step(unit, ProcessedInputs::kProne, true);
  EXPECT_EQ(unit.Unit().GetButton(4).counter, 1);
  EXPECT_EQ(unit.Unit().GetButton(4).tap, 2);
  Step(unit, ProcessedInputs::kProne, true);
  EXPECT_EQ(unit.Unit().GetButton(4).counter, 1);
  EXPECT_EQ(unit.Unit().GetButton(4).tap, 2);
  Move().word = 0;
  Step(unit, ProcessedInputs::kProne, false);
  EXPECT_EQ(unit.Unit().GetButton(4).counter, -1);
}

TEST_F(AiPlayerController, AxesArriveInOrderWithinTheirLimits) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* kind;
    bool mouse;
    float in[4];
    float out[4];  // the controllable's axes 0..3
  };
  const Case cases[] = {
      // Stick 1, stick 0, look 0, look 1.
      {"EntitySoldier", false, {0.25f, -0.5f, 0.5f, -0.75f}, {-0.5f, 0.25f, 0.5f, -0.75f}},
      {"EntitySoldier", false, {3.0f, -3.0f, 20.0f, -20.0f}, {-1.0f, 1.0f, 1.0f, -1.0f}},
      // A mouse-driven soldier turns up to 16 a frame; other mouse units stay within 1.
      {"EntitySoldier", true, {3.0f, -3.0f, 20.0f, -9.0f}, {-1.0f, 1.0f, 16.0f, -9.0f}},
      {"EntityHover", true, {0.0f, 0.0f, 20.0f, -9.0f}, {0.0f, 0.0f, 1.0f, -1.0f}},
      // A move from a peer that is not a number stands still on that axis; infinities are held.
      {"EntitySoldier", true, {kNan, kNan, kNan, kNan}, {0.0f, 0.0f, 0.0f, 0.0f}},
      {"EntitySoldier", true, {kInf, -kInf, kInf, -kInf}, {-1.0f, 1.0f, 16.0f, -16.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    PlayerUnit unit(c.kind, 0);
    for (int i = 0; i < 4; ++i) Move().axes[i] = c.in[i];
    Move().SetMouseMode(c.mouse);
    unit.controller->Update(0.05f);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(unit.Unit().GetAxis(i), c.out[i]) << i;
  }
  // The mouse build-up gathers look 0 within -1..1.
  PlayerUnit unit("EntitySoldier", 0);
  Move() = ProcessedInputs{};
  Move().axes[2] = 0.4f;
  unit.controller->Update(0.05f);
  unit.controller->Update(0.05f);
  EXPECT_FLOAT_EQ(unit.controller->GetMouseBuildup(), 0.8f);
  unit.controller->Update(0.05f);
  EXPECT_FLOAT_EQ(unit.controller->GetMouseBuildup(), 1.0f);
}

TEST_F(AiPlayerController, TheTurnRampGrowsAtFullDeflection) {
  PlayerUnit unit("EntitySoldier", 0);
  Move().SetMouseMode(false);  // a pad's move: the ramp is the pad's
  Move().axes[2] = 1.0f;
  for (int i = 0; i < 3; ++i) unit.controller->Update(0.25f);
  EXPECT_FLOAT_EQ(unit.Unit().GetTurnRamp(), 0.75f);
  for (int i = 0; i < 3; ++i) unit.controller->Update(0.25f);
  EXPECT_FLOAT_EQ(unit.Unit().GetTurnRamp(), 1.0f);
  Move().axes[2] = 0.9f;
  unit.controller->Update(0.25f);
  EXPECT_EQ(unit.Unit().GetTurnRamp(), 0.0f);
  // A unit that cannot strafe ramps on full stick 0 as well.
  unit.maxStrafe = 0.0f;
  Move().axes[2] = 0.0f;
  Move().axes[0] = -1.0f;
  unit.controller->Update(0.25f);
  EXPECT_FLOAT_EQ(unit.Unit().GetTurnRamp(), 0.25f);
}

TEST_F(AiPlayerController, PausedLocalUnitsStandWhileRemotePlayersAreDriven) {
  PlayerUnit local("EntitySoldier", 0);
  PlayerUnit remote("EntitySoldier", 1);
  Move(0).axes[1] = 1.0f;
  Move(1).axes[1] = 1.0f;
  Move(0).SetPressed(ProcessedInputs::kPrimaryFire, true);
  local.controller->Update(0.05f);
  ASSERT_EQ(local.Unit().GetAxis(0), 1.0f);
  PlayerController::sEnabled = false;
  local.controller->Update(0.05f);
  remote.controller->Update(0.05f);
  EXPECT_EQ(local.Unit().GetAxis(0), 0.0f);
  EXPECT_EQ(local.Unit().GetButton(0).counter, 0);
  EXPECT_EQ(remote.Unit().GetAxis(0), 1.0f);
}

TEST_F(AiPlayerController, TheInputSchemeGoesToTheLocalPlayersInputLayer) {
  static int scheme = -1;
  static bool paused = false;
  PlayerController::Hooks hooks;
  hooks.setInputScheme = [](int, int s) { scheme = s; };
  hooks.isPauseMenuOpen = [](int) { return paused; };
  PlayerController::SetHooks(hooks);
  struct Case {
    const char* kind;
    float maxStrafe;
    int scheme;
  };
  for (const Case& c : {Case{"EntitySoldier", 5, 0}, Case{"EntityGorvak", 5, 0},
                        Case{"EntityHover", 5, 1}, Case{"EntityFlyer", 5, 1},
                        Case{"EntityFlyer", 0, 2}}) {
    PlayerUnit unit(c.kind, 0);
    unit.maxStrafe = c.maxStrafe;
    scheme = -1;
    unit.controller->Update(0.05f);
    EXPECT_EQ(scheme, c.scheme) << c.kind;
  }
  PlayerUnit remote("EntityHover", 1);
  PlayerUnit local("EntityHover", 0);
  paused = true;
  scheme = -1;
  local.controller->Update(0.05f);
  remote.controller->Update(0.05f);
  EXPECT_EQ(scheme, -1);
  paused = false;
}

TEST_F(AiPlayerController, ANetworkHostHoldsTheExitButtonBackAfterEntering) {
  static int turn = 0;
  static float netTime = 100.0f;
  GameHooks::inNetGame = [] { return true; };
  GameHooks::netTime = [] { return netTime; };
  GameHooks::spawnInvincibility = [] { return 5; };
  Character character;
  // A single-player game passes the button at once.
  {
    GameHooks::inNetGame = nullptr;
    PlayerUnit unit("EntityHover", 0);
    Step(unit, ProcessedInputs::kEnterExit, true);
    EXPECT_GT(unit.Unit().GetButton(5).counter, 0);
    Move().word = 0;
    GameHooks::inNetGame = [] { return true; };
  }
  // The host notes the entry turn (the soldier does, as he boards); while the player's machine
  // acknowledges each turn's update, the button is refused for 10 turns and passes on the 11th.
  for (turn = 0; turn < 3; ++turn) {
    NetGame::SubmitMove(1);
    NetGame::IsTurnReady();
    NetGame::FinishTurn();
  }
  PlayerUnit vehicle("EntityHover", 0);
  NetGame::SetEnterVehicleTurn(0);
  int passedAt = -1;
  for (int i = 1; i <= 12 && passedAt < 0; ++i) {
    NetGame::SubmitMove(1);
    NetGame::IsTurnReady();
    NetGame::FinishTurn();
    NetGame::SetAckedUpdateTurn(0, NetGame::GetTurnNumber());
    Step(vehicle, ProcessedInputs::kEnterExit, true);
    if (vehicle.Unit().GetButton(5).counter > 0) passedAt = i;
  }
  EXPECT_EQ(passedAt, 11);
  Move().word = 0;

  // A soldier fresh from spawning: refused within the invincibility time until he has fired.
  PlayerUnit soldier("EntitySoldier", 0);
  soldier.Unit().SetCharacter(&character);
  character.SetSpawnTime(98);  // two seconds ago, of five
  Step(soldier, ProcessedInputs::kEnterExit, true);
  EXPECT_LT(soldier.Unit().GetButton(5).counter, 0);
  soldier.Unit().fired = true;
  Step(soldier, ProcessedInputs::kEnterExit, true);
  EXPECT_GT(soldier.Unit().GetButton(5).counter, 0);
  soldier.Unit().fired = false;
  Step(soldier, ProcessedInputs::kEnterExit, false);
  netTime = 103.0f;  // five seconds on: free again
  Step(soldier, ProcessedInputs::kEnterExit, true);
  EXPECT_GT(soldier.Unit().GetButton(5).counter, 0);
  soldier.Unit().SetCharacter(nullptr);
}

// --- Targeting ------------------------------------------------------------------------------

class AiPlayerTargeting : public AiPlayerController {
 protected:
  void SetUp() override {
    AiPlayerController::SetUp();
    gun = std::make_unique<WeaponClass>("WeaponCannonClass", VekHash("player_gun").Get());
    gun->extremeRange = 100.0f;
    gun->lockOnRange = 60.0f;
    gun->lockOnAngle = 0.1f;  // the tracking cone: 10 cm sideways per metre
    gun->extraAngle = 0.0f;   // no locking
    shooter = std::make_unique<PlayerUnit>("EntitySoldier", 0);
    Side(*shooter, 1);
    shooter->matrix.Reset();
    shooter->Unit().aimOrigin = VekVector3{0, 1, 0};
    shooter->Unit().aimDirection = VekVector3{0, 0, 1};
    WeaponDesc desc;
    desc.owner = &shooter->Unit();
    weapon = gun->Build(desc);
    ASSERT_NE(weapon, nullptr);
    shooter->Unit().weapons[0] = weapon;
  }
  void TearDown() override {
    shooter->Unit().weapons[0] = nullptr;
    delete weapon;
    shooter.reset();
    targets.clear();
    gun.reset();
    AiPlayerController::TearDown();
  }
  static void Side(GameObject& object, int team) {
    object.SetTeam(team);
    object.SetPerceivedTeam(team);
  }
  // A live, damageable body of a team at a place, in the collision world.
  TestGameObject* Target(int team, const VekVector3& at) {
    targets.push_back(std::make_unique<TestGameObject>());
    TestGameObject* t = targets.back().get();
    Side(*t, team);
    t->matrix.Reset();
    t->matrix.SetTranslation(at);
    t->SetMaxHealth(100.0f);
    t->SetCurHealth(100.0f, false, nullptr);
    t->SetAlive(true);
    auto* body = Make(kCollisionSoft, Sphere(0.5f), at, 0.5f, t);
    EXPECT_TRUE(CollisionManager::AddSoftBody(body));
    t->collision = body;
    return t;
  }
  std::unique_ptr<WeaponClass> gun;
  std::unique_ptr<PlayerUnit> shooter;
  Weapon* weapon = nullptr;
  std::vector<std::unique_ptr<TestGameObject>> targets;
};

TEST_F(AiPlayerTargeting, TheChannelTracksTheBestTargetInItsCone) {
  TestGameObject* far = Target(2, VekVector3{0, 1, 40});
  TestGameObject* near = Target(2, VekVector3{0.5f, 1, 20});
  Target(2, VekVector3{10, 1, 20});  // outside the cone
  Target(2, VekVector3{0, 1, -10});  // behind
  shooter->controller->UpdateChannelTarget(0);
  EXPECT_EQ(shooter->Unit().GetChannelTarget(0), near);
  EXPECT_EQ(shooter->Unit().GetChannelAffiliation(0), -1);
  // An enemy within the lock range is locked.
  EXPECT_EQ(weapon->GetLockTarget(), near);
  // A friend is tracked but not locked.
  Side(*near, 1);
  shooter->controller->UpdateChannelTarget(0);
  EXPECT_EQ(shooter->Unit().GetChannelTarget(0), near);
  EXPECT_EQ(shooter->Unit().GetChannelAffiliation(0), 1);
  EXPECT_EQ(weapon->GetLockTarget(), nullptr);
  // While the lock holds a lockable target, only lockable objects may take its place: the
  // nearer friend does not.
  weapon->SetLockTarget(far, -1);
  shooter->controller->UpdateChannelTarget(0);
  EXPECT_EQ(shooter->Unit().GetChannelTarget(0), far);
  EXPECT_EQ(weapon->GetLockTarget(), far);
  // Beyond the lock range (60) an enemy is tracked only.
  Side(*near, 2);
  near->matrix.SetTranslation(VekVector3{0, 1, 80});
  static_cast<collision_world_test::WorldObject*>(near->collision)->SetPosition({0, 1, 80});
  Side(*far, 1);
  weapon->SetLockTarget(nullptr, -1);
  far->SetAlive(false);
  shooter->controller->UpdateChannelTarget(0);
  EXPECT_EQ(shooter->Unit().GetChannelTarget(0), near);
  EXPECT_EQ(weapon->GetLockTarget(), nullptr);
}

TEST_F(AiPlayerTargeting, ABlockedLineDropsTheTargetAndSeatMatesArePassedOver) {
  TestGameObject* enemy = Target(2, VekVector3{0, 1, 20});
  shooter->controller->UpdateChannelTarget(0);
  ASSERT_EQ(weapon->GetLockTarget(), enemy);
  auto* wall = Make(kCollisionStatic, Sphere(1.0f), VekVector3{0, 1, 10}, 1.0f);
  ASSERT_TRUE(CollisionManager::AddStaticBody(wall));
  shooter->controller->UpdateChannelTarget(0);
  EXPECT_EQ(weapon->GetLockTarget(), nullptr);
  EXPECT_EQ(shooter->Unit().GetChannelTarget(0), nullptr);
  CollisionManager::RemoveBody(wall);

  // A soldier whose vehicle position is the player's own unit is never his target.
  TestGameObject* rider = Target(2, VekVector3{0, 1, 5});
  rider->AddDriver(-1);
  Character character;
  character.SetPlayerIndex(1);
  rider->driver->SetCharacter(&character);
  character.SetVehicle(&shooter->Unit());
  shooter->controller->UpdateChannelTarget(0);
  EXPECT_EQ(shooter->Unit().GetChannelTarget(0), enemy);
  character.SetVehicle(nullptr);
  rider->driver->SetCharacter(nullptr);
}

TEST_F(AiPlayerTargeting, ALockedTargetIsKeptWhileVisibleAliveAndInLine) {
  gun->extraAngle = 0.05f;  // locks
  TestGameObject* locked = Target(2, VekVector3{1, 1, 30});
  weapon->SetLockTarget(locked, -1);
  // A nearer enemy right on the aim would rank better, but the locked target stays at 0.
  Target(2, VekVector3{0, 1, 10});
  shooter->controller->UpdateChannelTarget(0);
  EXPECT_EQ(weapon->GetLockTarget(), locked);
  // Dead, it is dropped and the other takes its place.
  locked->SetAlive(false);
  shooter->controller->UpdateChannelTarget(0);
  EXPECT_NE(weapon->GetLockTarget(), locked);
  EXPECT_NE(weapon->GetLockTarget(), nullptr);
}

TEST_F(AiPlayerTargeting, TheGamePadsAimHelpSkipsWhatWouldDivideByZero) {
  TestGameObject* enemy = Target(2, VekVector3{0, 1, 20});
  shooter->Unit().aimOrigin = VekVector3{0, 1, 0};
  weapon->SetLockTarget(enemy, -1);
  struct Case {
    const char* name;
    float turnRate;
    VekVector3 target;
    float dt;
  };
  for (const Case& c : {Case{"turn rate 0", 0.0f, {0, 1, 20}, 0.05f},
                        Case{"target at the eye", 2.0f, {0, 1, 0}, 0.05f},
                        Case{"frame time 0", 2.0f, {0, 1, 20}, 0.0f}}) {
    SCOPED_TRACE(c.name);
    shooter->Unit().turnRate = c.turnRate;
    enemy->matrix.SetTranslation(c.target);
    static_cast<collision_world_test::WorldObject*>(enemy->collision)->SetPosition(c.target);
    enemy->velocity = VekVector3{3, 0, 0};
    float a0 = 1.0f, a1 = 0.0f, a2 = 0.4f, a3 = 0.6f;
    shooter->controller->UpdateTrackTarget(c.dt, false, a0, a1, a2, a3);
    EXPECT_TRUE(std::isfinite(a2));
    EXPECT_FLOAT_EQ(a3, 0.3f);
  }
  // With a turn rate, a target strafing right pulls the turn axis right.
  shooter->Unit().turnRate = 2.0f;
  enemy->matrix.SetTranslation(VekVector3{0, 1, 20});
  float a0 = 1.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
  shooter->controller->UpdateTrackTarget(0.05f, false, a0, a1, a2, a3);
  EXPECT_LT(a2, 0.0f);  // the unit's velocity minus the target's, along the right axis
  // Mouse mode gets no help at all.
  a2 = 0.4f;
  shooter->controller->UpdateTrackTarget(0.05f, true, a0, a1, a2, a3);
  EXPECT_EQ(a2, 0.4f);
}

}  // namespace
