#pragma once
// The world of the hint helpers' tests: a battle (posts on test carriers, the team registry), the
// hint grid, a settable mission clock, and a probe agent whose goto helper records what it is
// asked and reports arrival or a failed path when the test says so. Units are AI test units of
// team 1; enemies are live, destructible test objects of team 2.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AIUnitFixture.h"
#include "ai/BaseHint.h"
#include "ai/HintManager.h"
#include "ai/agents/UnitAgent.h"
#include "ai/UnitController.h"
#include "ai/helpers/GotoHelper.h"
#include "collision/TreeGridStack.h"
#include "core/VekRandom.h"
#include "entity/GameHooks.h"
#include "tests/rules/BattleFixture.h"
#include "rules/TeamManager.h"
#include "support/ArenaHeap.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"
#include "weapon/WeaponDesc.h"

class RecordingGoto : public GotoHelper {
 public:
  void HELPERSetDest(const VekVector3& target) override {
    mDestination = target;
    atDest = false;
    ++dests;
  }
  void HELPERSetSlide(const VekVector3& position) override {
    mDestination = position;
    atDest = false;
    ++slides;
  }
  void HELPERSetDestDirect(const VekVector3& point) override {
    direct = point;
    ++directs;
  }
  void HELPERStop() override { ++stops; }
  void HELPERSetHeading(const VekVector3& point) override {
    heading = point;
    ++headings;
  }
  void HELPERDoJetJump(const VekVector3& direction) override {
    jump = direction;
    ++jumps;
  }
  void HELPERSetHeight(int h) override { height = h; }
  bool HELPERIsAtDest() const override { return atDest; }
  void SetPathFailed(bool failed) { mPathFailed = failed; }
  void EnterState() override {}
  void ExitState() override {}
  void UpdateState(float) override {}

  bool atDest = false;
  int dests = 0, slides = 0, directs = 0, stops = 0, headings = 0, jumps = 0;
  int height = -1;
  VekVector3 direct{}, heading{}, jump{};
};

class HintProbeAgent : public UnitAgent {
 public:
  explicit HintProbeAgent(UnitController* controller) : UnitAgent(controller) {
    delete mGotoHelper;
    mGotoHelper = go = new RecordingGoto();
  }
  void EnterState() override {}
  void ExitState() override {}
  void UpdateStatePostVision(float) override {}
  RecordingGoto* go;
};

// A soldier's seat that carries weapons (owned) and uses the one the test selects.
class ArmedSeat : public TestPosition {
 public:
  explicit ArmedSeat(GameObject* owner)
      : TestPosition(owner, &TestGameObject::DefaultClass().controls, -1) {}
  ~ArmedSeat() override {
    for (Weapon* w : weapons) delete w;
  }
  int GetWeaponCount() const override { return int(weapons.size()); }
  Weapon* GetWeaponPtr(int i) const override { return weapons[size_t(i)]; }
  int GetWeaponIndex(int) const override { return current; }
  Weapon* Arm(WeaponClass& definition, int clips) {
    WeaponDesc desc;
    desc.owner = this;
    desc.trigger = &trigger;
    desc.reload = &reload;
    desc.ammunition = clips;
    weapons.push_back(definition.Build(desc));
    return weapons.back();
  }
  std::vector<Weapon*> weapons;
  int current = -1;
  int8_t trigger = 0;
  int8_t reload = 0;
};

// A unit on an armed seat, with a unit controller over the seat. It is of no AI kind by its
// run-time class (the AI counts it as infantry), so nothing takes it for a real soldier.
class ArmedUnit : public TestGameObject {
 public:
  ArmedUnit() : seat(this) {
    GetControllables().Add(&seat.mPositionLink, &seat);
    controller = std::make_unique<UnitController>(&seat);
  }
  ~ArmedUnit() override { controller.reset(); }
  const Controllable* GetControllable() const override { return &seat; }
  Controllable* GetControllable() override { return &seat; }
  ArmedSeat seat;
  std::unique_ptr<UnitController> controller;
};

inline VekMatrix HintAt(const VekVector3& position, const VekVector3& facing = {0, 0, 1}) {
  const VekVector3 z = Normalize(facing);
  const VekVector3 x = Normalize(CrossProduct(VekVector3{0, 1, 0}, z));
  return VekMatrix(x, VekVector3{0, 1, 0}, z, position);
}

class HintHelperWorld : public BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    arena = std::make_unique<ArenaHeap>(8u << 20);
    TreeGridStack::SizePool();
    HintManager::Initialize();
    now = 100.0f;
    GameHooks::missionTime = [] { return now; };
    VekRandom::_Sim.SetState(7);
  }
  void TearDown() override {
    TeamManager::Clear();
    HintManager::Reset();
    GameHooks::Reset();
    BattleFixture::TearDown();
    carriers.clear();  // before the arena their posts were built in
    enemies.clear();
    arena.reset();
  }
  BaseHint* AddHint(BaseHint::Kind kind, const VekVector3& at, const VekVector3& facing = {0, 0, 1},
                    std::vector<std::pair<uint32_t, std::string>> props = {}) {
    BaseHint* h = BaseHint::Create(kind, HintAt(at, facing), 0);
    EXPECT_NE(h, nullptr);
    for (const auto& [key, value] : props) h->SetProperty(key, value.c_str());
    HintManager::AddHint(h);
    return h;
  }
  // A unit of team 1 at the position, filed in the registry.
  static void Join(AIUnit& unit, const VekVector3& at, int team = 1) {
    unit.Place(at);
    unit.SetTeam(team);
    unit.SetPerceivedTeam(team);
    TeamManager::AddObject(&unit);
    TeamManager::UpdatePositions();
  }
  // A live, destructible object of team 2 at the position, filed in the registry.
  TestGameObject& AddEnemy(const VekVector3& at, int team = 2) {
    enemies.push_back(std::make_unique<TestGameObject>());
    TestGameObject& e = *enemies.back();
    e.matrix.GetTranslation() = at;
    e.SetTeam(team);
    e.SetPerceivedTeam(team);
    e.SetMaxHealth(100.0f);
    TeamManager::AddObject(&e);
    TeamManager::UpdatePositions();
    return e;
  }
  static inline float now = 0.0f;
  std::unique_ptr<ArenaHeap> arena;
  std::vector<std::unique_ptr<TestGameObject>> enemies;
};
