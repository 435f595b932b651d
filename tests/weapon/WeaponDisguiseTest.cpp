/*
 * Puts a disguise kit on a soldier and checks the borrowed look, the perceived team, which enemies
 * are recorded as having seen the change, and the network record that carries it. The sight and
 * spy queries are replaced by hooks that answer simply and log their calls in file-level
 * variables, which are cleared before each test. A test first gives team 2 a unit class to
 * imitate, then arms and selects the kit with Wear, and toggles the disguise with Press. Without
 * an armed enemy class the press changes nothing.
 */
#include "weapon/WeaponDisguise.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/VekHash.h"
#include "net/transport/NetPktGroup.h"
#include "rules/Character.h"
#include "rules/TeamManager.h"
#include "tests/weapon/WeaponTestSupport.h"

namespace {

// Opaque looks: only their addresses matter.
alignas(8) char gSoldierModel[8], gEnemyModel[8], gEnemyGunModel[8], gKitModel[8];
GameModel* Model(char* p) { return reinterpret_cast<GameModel*>(p); }
VuvModel* Gun(char* p) { return reinterpret_cast<VuvModel*>(p); }

// The enemy's first unit class: a model and a first weapon.
class LookClass : public TestObjectClass {
 public:
  LookClass() : TestObjectClass(VekHash("enemy_trooper").Get()), gun("WeaponCannonClass", VekHash("enemy_rifle").Get()) {
    gun.model = Gun(gEnemyGunModel);
    gun.animationBank = 3;
  }
  const GameModel* GetModel() const override { return Model(gEnemyModel); }
  WeaponClass* GetWeaponClass(int slot) const override {
    // Inside a const method the gun is const, while the interface returns a mutable pointer, hence
    // the cast. Other slots are empty.
    return slot == 0 ? const_cast<WeaponClass*>(&gun) : nullptr;
  }
  WeaponClass gun;
};

// The hooks capture nothing, so what they observe is kept here, in the order of the calls.
std::vector<const Controllable*> gRayTested;
std::vector<Character*> gSpied;
int gResets = 0;
// The one watcher whose line of sight is blocked; null blocks nobody.
const Controllable* gBehindWall = nullptr;

class WeaponDisguises : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture's members are built before SetUp runs, so this also unlinks the kit and the
    // look's gun. The tests reach both by address and not through Find.
    WeaponClass::UnlinkAll();
    TeamManager::Init();
    gRayTested.clear();
    gSpied.clear();
    gResets = 0;
    gBehindWall = nullptr;
    // Accepts every watcher and reports the squared distance over the ground, leaving out height:
    // 12 m gives 144. The choice of watchers therefore rests on distance alone.
    WeaponDisguise::sCanPotentiallySee = [](const Controllable* c, const GameObject* target, float* d2) {
      const VekVector3 a = c->GetMatrix().GetTranslation(), b = target->GetMatrix().GetTranslation();
      *d2 = (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z);
      return true;
    };
    WeaponDisguise::sCanSee = [](const Controllable* c, const GameObject*) {
      // Logged before the answer, so a blocked watcher still counts as tested.
      gRayTested.push_back(c);
      return c != gBehindWall;
    };
    WeaponDisguise::sAddSpied = [](Character*, Character* watcher) { gSpied.push_back(watcher); };
    WeaponDisguise::sResetSpied = [](Character*) { ++gResets; };
    wearer.object.model = Model(gSoldierModel);
    kit.model = Gun(gKitModel);
    kit.animationBank = 1;
  }
  void TearDown() override {
    // The test owns the armed weapons. They are deleted first, before the pools they were taken
    // from are destroyed.
    for (Weapon* w : wearer.position.weapons) delete w;
    wearer.position.weapons.clear();
    watchers.clear();
    WeaponDisguise::sCanPotentiallySee = nullptr;
    WeaponDisguise::sCanSee = nullptr;
    WeaponDisguise::sAddSpied = nullptr;
    WeaponDisguise::sResetSpied = nullptr;
    TeamManager::Init();
    Thread::Reset();
    MemoryPool::DestroyAll();
    WeaponClass::UnlinkAll();
  }
  // The wearer on the team, with the kit selected.
  WeaponDisguise* Wear(int team) {
    wearer.object.SetTeam(team);
    // Perceived and real team start equal, which is the undisguised state that taking the kit off
    // must bring back.
    wearer.object.SetPerceivedTeam(team);
    wearer.position.SetCharacter(&wearerCharacter);
    auto* w = static_cast<WeaponDisguise*>(wearer.position.Arm(kit, 1));
    w->Select();
    return w;
  }
  // One full press: 1 is the press, -1 the release, and -2 leaves the trigger at rest so that the
  // next call counts as a new press. Each call toggles the disguise.
  void Press(Weapon* w) {
    wearer.position.trigger = 1;
    w->Update(0.1f);
    wearer.position.trigger = -1;
    w->Update(0.1f);
    wearer.position.trigger = -2;
  }
  // An enemy soldier watching from x metres, with a character in its driver's seat.
  TestGameObject& Watcher(float x) {
    // Units are held by pointer because the teams and the tests keep addresses of their objects
    // and characters, which must not move when the vector grows.
    watchers.push_back(std::make_unique<WatcherUnit>());
    WatcherUnit& u = *watchers.back();
    u.object.matrix.Reset();
    u.object.matrix.SetTranslation(VekVector3(x, 0.0f, 0.0f));
    u.object.SetTeam(2);
    u.object.SetPerceivedTeam(2);
    u.object.SetAlive(true);
    u.object.AddDriver().SetCharacter(&u.character);
    TeamManager::AddObject(&u.object);
    return u.object;
  }

  // Stores whatever model the weapon sets, so that a test can read back the look now worn.
  struct ModelObject : TestGameObject {
    const GameModel* GetModel() const override { return model; }
    void SetModel(const GameModel* m) override { model = m; }
    const GameModel* model = nullptr;
  };
  struct Wearer {
    // Members are built before this body runs, so the position exists when it is linked. The
    // object is declared first because the position takes its address.
    Wearer() { object.GetControllables().Add(&position.mPositionLink, &position); }
    ModelObject object;
    ArmedPosition position{&object, 0};
  };
  struct WatcherUnit {
    TestGameObject object;
    Character character;
  };

  WeaponDisguiseClass kit{VekHash("disguise_kit").Get()};
  LookClass look;
  Wearer wearer;
  Character wearerCharacter;
  std::vector<std::unique_ptr<WatcherUnit>> watchers;
};

TEST_F(WeaponDisguises, PutOnTakesTheEnemyLookAndSwitchingAwayRestoresIt) {
  TeamManager::GetTeam(2)->AddClass(&look, 4);
  WeaponDisguise* w = Wear(1);
  Press(w);
  ASSERT_TRUE(w->IsDisguised());
  EXPECT_EQ(wearer.object.GetPerceivedTeam(), 2);
  EXPECT_EQ(wearer.object.model, Model(gEnemyModel));
  // The gun's model and bank come from the weapon in slot 0 of the enemy class; bank 3 is the
  // gun's and bank 1 the kit's own.
  EXPECT_EQ(w->GetLookModel(), Gun(gEnemyGunModel));
  EXPECT_EQ(w->GetLookAnimationBank(), 3);
  w->Deselect();  // another weapon is chosen
  EXPECT_FALSE(w->IsDisguised());
  EXPECT_EQ(wearer.object.GetPerceivedTeam(), 1);
  EXPECT_EQ(wearer.object.model, Model(gSoldierModel));
  EXPECT_EQ(w->GetLookModel(), Gun(gKitModel));
  EXPECT_EQ(w->GetLookAnimationBank(), 1);
  // Only taking the disguise off resets the spied records: putting it on has added nothing to this
  // count.
  EXPECT_EQ(gResets, 1);
}

TEST_F(WeaponDisguises, OnlyTheFiveNearestWatchersAreRayTested) {
  TeamManager::GetTeam(2)->AddClass(&look, 4);
  const float distances[8] = {30.0f, 5.0f, 39.0f, 12.0f, 20.0f, 8.0f, 25.0f, 35.0f};
  std::vector<TestGameObject*> at;
  for (float d : distances) at.push_back(&Watcher(d));
  // A blocked watcher uses up one of the five tests and is not replaced by the next one at 30 m,
  // so five are tested but only four recorded.
  gBehindWall = at[3]->GetControllable();  // 12 m: in view, but behind a wall
  WeaponDisguise* w = Wear(1);
  wearer.object.matrix.Reset();
  TeamManager::AddObject(&wearer.object);
  Press(w);
  // Nearest first: 5, 8, 12, 20, 25.
  EXPECT_EQ(gRayTested, (std::vector<const Controllable*>{at[1]->GetControllable(), at[5]->GetControllable(),
                                                          at[3]->GetControllable(), at[4]->GetControllable(),
                                                          at[6]->GetControllable()}));
  EXPECT_EQ(gSpied, (std::vector<Character*>{&watchers[1]->character, &watchers[5]->character,
                                              &watchers[4]->character, &watchers[6]->character}));
  Press(w);  // off again: the records are reset
  EXPECT_FALSE(w->IsDisguised());
  EXPECT_EQ(gResets, 1);
  // Taking the disguise off casts no further rays.
  EXPECT_EQ(gRayTested.size(), 5u);
}

TEST_F(WeaponDisguises, NothingToWearOutsideTheMainSidesOrWithoutAnEnemyWeapon) {
  WeaponDisguise* w = Wear(1);  // team 2 has no unit class
  Press(w);
  EXPECT_FALSE(w->IsDisguised());
  // This class has no weapon to copy, so a unit class alone is not enough for a disguise.
  TestObjectClass unarmed(VekHash("unarmed").Get());
  TeamManager::GetTeam(2)->AddClass(&unarmed, 1);
  Press(w);
  EXPECT_FALSE(w->IsDisguised());
  // Team 4 gets a complete look, so a refusal for team 3 can't come from a lack of something to
  // wear. The enemy is numbered 3 less the own team, which pairs 1 with 2.
  TeamManager::GetTeam(4)->AddClass(&look, 1);
  wearer.object.SetTeam(3);  // 3 - 3 = 0: no enemy main side
  // Selected again so that the enemy is looked up for the new team.
  w->Select();
  EXPECT_EQ(w->GetEnemyTeam(), nullptr);
  Press(w);
  EXPECT_FALSE(w->IsDisguised());
}

TEST_F(WeaponDisguises, ARecordRaisesOrDropsTheDisguiseInOneRead) {
  TeamManager::GetTeam(2)->AddClass(&look, 4);
  WeaponDisguise* w = Wear(1);
  // Writes the kit's present state into a packet group of its own, so a record taken earlier can
  // be read back after the state has changed.
  const auto record = [w] {
    NetPktGroup g;
    g.BeginWrite();
    w->Write(g);
    g.EndWrite();
    return g;
  };
  NetPktGroup bare = record();
  Press(w);
  ASSERT_TRUE(w->IsDisguised());
  NetPktGroup disguised = record();
  // Taken off before the read, so the disguise seen afterwards can only come from the record and
  // not from the press.
  w->Deselect();
  ASSERT_FALSE(w->IsDisguised());

  disguised.BeginRead();
  w->Read(disguised);
  EXPECT_FALSE(disguised.Failed());
  EXPECT_TRUE(w->IsDisguised());
  EXPECT_EQ(wearer.object.GetPerceivedTeam(), 2);
  EXPECT_EQ(wearer.object.model, Model(gEnemyModel));
  bare.BeginRead();
  // The reverse: a record written before the press drops the disguise without any trigger input.
  w->Read(bare);
  EXPECT_FALSE(w->IsDisguised());
  EXPECT_EQ(wearer.object.GetPerceivedTeam(), 1);
  EXPECT_EQ(wearer.object.model, Model(gSoldierModel));
}

// With the weapon pool full no kit is built, as for the other weapons that test their pool.
TEST_F(WeaponDisguises, AFullWeaponPoolBuildsNoKit) {
  // Leaves room for one weapon: the first Arm takes it and the second gets null.
  Weapon::sMemoryPool.SetCount(1);
  ASSERT_NE(wearer.position.Arm(kit, 1), nullptr);
  ASSERT_TRUE(Weapon::PoolFull());
  EXPECT_EQ(wearer.position.Arm(kit, 1), nullptr);
}

}  // namespace
