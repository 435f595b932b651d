/*
 * Tests the weapons that drop entities and keep hold of them: the dispenser, the detonator and the
 * remote. The fixture gives one armed unit a character, an aimer and an entity class whose drops
 * the test owns, and Arm builds a weapon on that unit and runs its first update. From there a test
 * either calls Fire directly or writes trigger and reload values and steps the weapon with
 * updates. Roster, game and network behaviour comes from static hooks that outlive a test, so they
 * must be put back afterwards. The tests read the results from the dropped entities, the weapon's
 * item list and the recorded calls.
 */
#include "weapon/WeaponDispenser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/UnitController.h"
#include "core/VekHash.h"
#include "support/EntityClassPlaceholder.h"
#include "entity/GameHooks.h"
#include "entity/NetRecordHooks.h"
#include "net/transport/NetPktGroup.h"
#include "rules/Character.h"
#include "rules/CharacterRoster.h"
#include "support/LogCapture.h"
#include "weapon/Aimer.h"
#include "weapon/PowerupUtility.h"
#include "weapon/WeaponDetonator.h"
#include "weapon/WeaponRemote.h"
#include "tests/weapon/WeaponTestSupport.h"

namespace {

// A dropped entity that records being set off.
class Charge : public TestGameObject {
 public:
  using TestGameObject::TestGameObject;
  // Counting each call lets a test tell an entity set off once from one set off twice, or from one
  // that died by SetAlive(false) alone.
  void Kill() override {
    ++kills;
    SetAlive(false);
  }
  int kills = 0;
};

// Builds live charges without a pool limit (full: none); droids get a driver of their own
// under an AI controller.
class ChargeClass : public TestObjectClass {
 public:
  explicit ChargeClass(uint32_t typeId) : TestObjectClass(typeId) {}
  // Hands out a plain pointer while built keeps the ownership. The entities are held by
  // unique_ptr, so their addresses stay valid as the vector grows.
  Entity* Build(const EntityDesc& desc) override {
    if (full) return nullptr;
    built.push_back(std::make_unique<Charge>(this, desc));
    Charge& c = *built.back();
    c.SetMaxHealth(10.0f);
    c.SetCurHealth(10.0f, false, nullptr);
    c.SetAlive(true);
    if (droid) c.AddDriver().AddController(new UnitController(), false);
    return &c;
  }
  Charge& At(size_t i) { return *built[i]; }
  // In order of creation, so At(i) is the i-th drop. Dead entities stay here until TearDown, which
  // lets a test inspect one after its death.
  std::vector<std::unique_ptr<Charge>> built;
  bool full = false;
  bool droid = false;
};

// The owner's pilot: records the units it is told to enter.
class Pilot : public TestPosition {
 public:
  Pilot() : TestPosition(nullptr, &TestGameObject::DefaultClass().controls, 0) {}
  // Only records the call and reports success. The unit's own position goes on holding the
  // trigger, and a unit entered twice is listed twice.
  bool EnterRemote(GameObject* unit) override {
    entered.push_back(unit);
    return true;
  }
  std::vector<GameObject*> entered;
};

// The roster lambda captures nothing and reads this on each call, so a test can move the character
// to another slot after SetUp.
int gIndex = 0;  // the owner character's slot
// The arguments of one sDroidRepairOrder call, in the order they were passed.
struct Order {
  UnitController* controller;
  GameObject* repair;
  GameObject* owner;
};
// Outlives a test, so SetUp empties it before the hook can add to it.
std::vector<Order> gOrders;

class WeaponDispensers : public ::testing::Test {
 protected:
  void SetUp() override {
    WeaponClass::UnlinkAll();
    gIndex = 0;
    gOrders.clear();
    CharacterRoster::indexOf = [](const Character*) { return gIndex; };
    // The same team for every slot; dropped entities are expected to carry this 2.
    CharacterRoster::team = [](int) { return 2; };
    WeaponDispenser::sDroidRepairOrder = [](UnitController* c, GameObject* repair, GameObject* owner) {
      gOrders.push_back({c, repair, owner});
    };
    unit.position.SetCharacter(&character);
    aimer = std::make_unique<Aimer>(&aimerClass, &unit.position, &mount);
    // Aims from (1, 2, 3) along +z, so a throw shows its speed in velocity.z and its start height
    // as y = 2.
    aimer->SetSoldierInfo(VekVector3(1.0f, 2.0f, 3.0f), VekVector3(0.0f, 0.0f, 1.0f));
  }
  // The weapons go first: they were built with a pointer to the aimer, and a remote weapon kills
  // its unit when deleted, so both aimer and charges must still exist. The pools go after the
  // weapons that occupy their blocks, and a pool cut to one block does not reach the next test.
  void TearDown() override {
    for (Weapon* w : unit.position.weapons) delete w;
    unit.position.weapons.clear();
    aimer.reset();
    charges.built.clear();
    CharacterRoster::Reset();
    WeaponDispenser::sDroidRepairOrder = nullptr;
    GameHooks::Reset();
    Thread::Reset();
    MemoryPool::DestroyAll();
    WeaponClass::UnlinkAll();
  }
  // Kind must be the type that the definition builds, since the static_cast checks nothing, and
  // the weapon pool needs a free block because the result is used at once. The weapon joins the
  // unit's list, which TearDown deletes.
  template <class Kind = WeaponDispenser>
  Kind* Arm(WeaponDispenserClass& definition, int maxItems) {
    // These two assignments replace whatever the definition held, so a test that checks its own or
    // the data's maxItems must do so before Arm, or build without it.
    definition.itemClass = &charges;
    definition.maxItems = maxItems;
    definition.PostReadInit();
    WeaponDesc desc;
    desc.owner = &unit.position;
    desc.aimer = aimer.get();
    desc.trigger = &unit.position.trigger;
    desc.reload = &unit.position.reload;
    // Repeated Fire calls cannot run out of clips.
    desc.ammunition = WeaponDesc::kUnlimitedClips;
    auto* w = static_cast<Kind*>(definition.Build(desc));
    unit.position.weapons.push_back(w);
    w->Select();
    w->Update(0.0f);  // binds the character's list
    return w;
  }
  // The reload input goes down for one update.
  void PressReload(Weapon* w) {
    // The value 1 marks the press itself and lasts for a single update. It is then left at 2, the
    // value for a held input, so the following updates are not new presses.
    unit.position.reload = 1;
    w->Update(0.0f);
    unit.position.reload = 2;
  }
  // Keeps the list's order, oldest drop first, so comparing the result checks the order as well as
  // the contents.
  std::vector<GameObject*> Listed(const WeaponDispenser* w) const {
    std::vector<GameObject*> out;
    for (int i = 0; i < w->GetItemCount(); ++i) out.push_back(w->GetItemList()[i].handle.Get());
    return out;
  }

  // Player 0 rather than an AI unit, which the rumble test depends on.
  ArmedObject unit{0};
  Character character;
  AimerClass aimerClass;
  VekMatrix mount;  // identity
  std::unique_ptr<Aimer> aimer;
  ChargeClass charges{VekHash("test_charge").Get()};
};

TEST_F(WeaponDispensers, FourthDropKillsTheFirstAndTheListKeepsItsOrder) {
  WeaponDispenserClass definition(VekHash("mine_dispenser").Get());
  WeaponDispenser* w = Arm(definition, 3);
  // Fire is called directly, without trigger or updates, so no time has to pass between the drops.
  for (int i = 0; i < 4; ++i) ASSERT_NE(w->Fire(), nullptr);
  EXPECT_FALSE(charges.At(0).IsAlive());
  EXPECT_EQ(Listed(w), (std::vector<GameObject*>{&charges.At(1), &charges.At(2), &charges.At(3)}));
  charges.At(2).SetAlive(false);  // one dies on its own: gone at the next update
  w->Update(0.0f);
  EXPECT_EQ(Listed(w), (std::vector<GameObject*>{&charges.At(1), &charges.At(3)}));
  // Another weapon of the definition shares the character's list.
  WeaponDesc desc;
  // Without an aimer or trigger this weapon cannot be fired by input; it needs only its owner and
  // one update to find the list.
  desc.owner = &unit.position;
  auto* second = static_cast<WeaponDispenser*>(definition.Build(desc));
  unit.position.weapons.push_back(second);
  second->Update(0.0f);
  EXPECT_EQ(second->GetItemCount(), 2);
}

// Each drop rumbles the player's controller once, in a client world too, where the host makes
// the entity.
TEST_F(WeaponDispensers, EachDropRumblesAPlayersController) {
  // Static so that the lambda can use it without a capture; set to 0 separately because the
  // initialiser runs only once per process.
  static int sRumbles;
  sRumbles = 0;
  GameHooks::rumbleAndDecay = [](int, const float (&)[8]) { ++sRumbles; };
  WeaponDispenserClass definition(VekHash("pack_dispenser").Get());
  Arm(definition, 0);
  // Runs a whole drop through the thread updates: 3 s with the trigger up to reach idle, one
  // press, then 0.5 s for the entity to leave. A failed ASSERT_EQ here leaves only the lambda, not
  // the test.
  auto drop = [&] {
    unit.position.trigger = -2;
    for (int turn = 0; turn < 30; ++turn) Thread::UpdateAll(0.1f, false, false);  // any reload done
    ASSERT_EQ(unit.position.weapons[0]->GetState(), Weapon::kIdle);
    unit.position.trigger = 1;
    Thread::UpdateAll(0.1f, false, false);
    unit.position.trigger = -1;
    for (int turn = 0; turn < 5; ++turn) Thread::UpdateAll(0.1f, false, false);  // past the release
  };
  drop();
  EXPECT_EQ(charges.built.size(), 1u);
  EXPECT_EQ(sRumbles, 1);
  // From here the world is a client's: the second drop must add a rumble, 1 to 2, while the number
  // of built entities stays at 1.
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  drop();
  EXPECT_EQ(charges.built.size(), 1u);
  EXPECT_EQ(sRumbles, 2);
}

TEST_F(WeaponDispensers, NoLimitTracksNothingAndNoCharacterDropsNothing) {
  WeaponDispenserClass definition(VekHash("pack_dispenser").Get());
  WeaponDispenser* w = Arm(definition, 0);
  // A limit of 0 means no limit: four drops all live, and the list stays empty.
  for (int i = 0; i < 4; ++i) ASSERT_NE(w->Fire(), nullptr);
  EXPECT_EQ(w->GetItemCount(), 0);
  for (auto& c : charges.built) EXPECT_TRUE(c->IsAlive());
  EXPECT_EQ(charges.At(0).GetTeam(), 2);  // the owner character's team
  EXPECT_EQ(charges.At(0).GetPerceivedTeam(), 2);

  unit.position.SetCharacter(nullptr);
  EXPECT_EQ(w->Fire(), nullptr);
  EXPECT_EQ(charges.built.size(), 4u);
  charges.full = true;  // a full pool: the drop builds nothing
  // The character is put back first, so that the null result comes from the full pool and not from
  // the missing character.
  unit.position.SetCharacter(&character);
  EXPECT_EQ(w->Fire(), nullptr);
}

// The data's MaxItems is held within kMaxItemsLimit, with a warning: every character has a list
// of that many in the definition, and past it the oldest entity goes as at any limit.
TEST_F(WeaponDispensers, MaxItemsFromTheDataIsHeldWithinItsLimit) {
  constexpr uint32_t kMaxItemsKey = WeaponDispenserClass::kMaxItems;
  // Must exist before the chunks are read, because each of them names "dispenser" as its base.
  WeaponDispenserClass root(VekHash("dispenser").Get());
  LogCapture log;
  // The largest 32-bit int, so the text still parses as a number and it is the limit that cuts it
  // down.
  ReadClassChunk<WeaponClass>("wpnc", {Base("dispenser"), Type("many_mines"), Prop(kMaxItemsKey, "2147483647")});
  ReadClassChunk<WeaponClass>("wpnc", {Base("dispenser"), Type("more_mines"), Prop(kMaxItemsKey, "300")});
  ReadClassChunk<WeaponClass>("wpnc", {Base("dispenser"), Type("few_mines"), Prop(kMaxItemsKey, "012")});
  const int limit = WeaponDispenserClass::kMaxItemsLimit;
  auto* many = static_cast<WeaponDispenserClass*>(WeaponClass::Find(VekHash("many_mines").Get()));
  auto* more = static_cast<WeaponDispenserClass*>(WeaponClass::Find(VekHash("more_mines").Get()));
  auto* few = static_cast<WeaponDispenserClass*>(WeaponClass::Find(VekHash("few_mines").Get()));
  ASSERT_TRUE(many != nullptr && more != nullptr && few != nullptr);
  EXPECT_EQ(many->maxItems, limit);
  EXPECT_EQ(more->maxItems, limit);
  EXPECT_EQ(few->maxItems, 12);  // "%d": a leading 0 is no octal prefix
  // One warning each for many_mines and more_mines; 12 lies within the limit and gives none.
  EXPECT_EQ(log.Count(), 2u);
  EXPECT_TRUE(log.Contains("MaxItems 300"));

  // Set up by hand, since Arm would overwrite the maxItems read from the data.
  more->itemClass = &charges;
  WeaponDesc desc;
  desc.owner = &unit.position;
  desc.aimer = aimer.get();
  desc.ammunition = WeaponDesc::kUnlimitedClips;
  auto* w = static_cast<WeaponDispenser*>(more->Build(desc));
  unit.position.weapons.push_back(w);
  w->Update(0.0f);  // binds the character's list
  // Runs limit + 1 times, one drop past the limit, so exactly the first entity has to go.
  for (int i = 0; i <= limit; ++i) ASSERT_NE(w->Fire(), nullptr);
  EXPECT_FALSE(charges.At(0).IsAlive());
  EXPECT_TRUE(charges.At(1).IsAlive());
  EXPECT_EQ(w->GetItemCount(), limit);
}

TEST_F(WeaponDispensers, AFullWeaponPoolBuildsNoDispenser) {
  // One block in all: Arm takes it, and the next Build has to return null.
  Weapon::sMemoryPool.SetCount(1);
  WeaponDispenserClass definition(VekHash("dispenser").Get());
  Arm(definition, 0);
  ASSERT_TRUE(Weapon::PoolFull());
  WeaponDesc desc;
  desc.owner = &unit.position;
  desc.aimer = aimer.get();
  desc.trigger = &unit.position.trigger;
  EXPECT_EQ(definition.Build(desc), nullptr);
}

TEST_F(WeaponDispensers, ChargedThrowLeavesAfterTheReleaseTimeAtItsStrength) {
  WeaponDispenserClass definition(VekHash("thrower").Get());
  definition.SetProperty(WeaponDispenserClass::kMaxPressedTime, "2");
  WeaponDispenser* w = Arm(definition, 0);
  // The trigger's values over a press: 1 on the update it goes down, 2 while held, -1 on the
  // update it comes up, -2 afterwards. The zero-length updates pass on a change without adding
  // time, so the charge is exactly 0.5 + 0.5 = 1 s.
  unit.position.trigger = 1;
  w->Update(0.0f);
  unit.position.trigger = 2;
  w->Update(0.5f);
  w->Update(0.5f);
  EXPECT_EQ(w->GetState(), Weapon::kCharge);
  unit.position.trigger = -1;  // released after 1 s of 2
  w->Update(0.0f);
  unit.position.trigger = -2;
  EXPECT_TRUE(w->IsHidden());
  w->Update(0.2f);
  EXPECT_TRUE(charges.built.empty());
  w->Update(0.2f);  // 0.4 s: past the 0.3 s release time
  ASSERT_EQ(charges.built.size(), 1u);
  // 10 m/s x (0.3 + 0.5 x (1.0 - 0.3)) along the aim.
  EXPECT_NEAR(charges.At(0).velocity.z, 6.5f, 1e-5f);
  EXPECT_FLOAT_EQ(charges.At(0).matrix.GetTranslation().y, 2.0f);
  EXPECT_FLOAT_EQ(w->GetClipFill(), 0.0f);
}

TEST_F(WeaponDispensers, DroppedDroidRepairsTheLockTargetElseTheOwner) {
  charges.droid = true;
  charges.controls.pilotType = ControllableClass::kPilotSelf;
  WeaponDispenserClass definition(VekHash("droid_dispenser").Get());
  WeaponDispenser* w = Arm(definition, 2);
  ASSERT_NE(w->Fire(), nullptr);
  ASSERT_EQ(gOrders.size(), 1u);
  EXPECT_EQ(gOrders[0].controller, charges.At(0).driver->GetController());
  EXPECT_EQ(gOrders[0].repair, &unit.object);
  EXPECT_EQ(gOrders[0].owner, &unit.object);

  // With a target locked, the droid goes to it; the owner stays the droid's owner.
  GameObject* locked = charges.At(0).GetGameObject();
  w->SetLockTarget(locked, 0);
  ASSERT_NE(w->Fire(), nullptr);
  ASSERT_EQ(gOrders.size(), 2u);
  EXPECT_EQ(gOrders[1].controller, charges.At(1).driver->GetController());
  EXPECT_EQ(gOrders[1].repair, locked);
  EXPECT_EQ(gOrders[1].owner, &unit.object);
}

TEST_F(WeaponDispensers, CharactersBeyondTheListsAreNotTracked) {
  WeaponDispenserClass definition(VekHash("far_dispenser").Get());
  WeaponDispenser* w = Arm(definition, 3);
  // The first index past the lists. Arm has already bound slot 0, so the next update must notice
  // the change and let that list go.
  gIndex = WeaponDispenserClass::kCharacterSlots;
  LogCapture log;
  w->Update(0.0f);
  w->Update(0.0f);
  EXPECT_EQ(w->GetItemCount(), 0);
  EXPECT_LE(log.Count(), 1u);  // warned once
  // One more than the limit of 3, yet nothing dies, because without a list there is no oldest
  // entity to pick.
  for (int i = 0; i < 4; ++i) ASSERT_NE(w->Fire(), nullptr);
  for (auto& c : charges.built) EXPECT_TRUE(c->IsAlive());
}

// With the weapon pool full, a detonator or a remote unit's weapon is not built.
TEST_F(WeaponDispensers, AFullWeaponPoolBuildsNoDetonatorOrRemote) {
  Weapon::sMemoryPool.SetCount(1);
  WeaponDispenserClass dispenser(VekHash("pool_filler").Get());
  Arm(dispenser, 1);  // takes the pool's one block
  ASSERT_TRUE(Weapon::PoolFull());
  WeaponDetonatorClass detonator(VekHash("det_full").Get());
  WeaponRemoteClass remote(VekHash("remote_full").Get());
  WeaponDesc desc;
  desc.owner = &unit.position;
  EXPECT_EQ(detonator.Build(desc), nullptr);
  EXPECT_EQ(remote.Build(desc), nullptr);
}

TEST_F(WeaponDispensers, DetonatorSetsOffOldestFirstOrAllAtOnce) {
  WeaponDetonatorClass one(VekHash("det_one").Get());
  // Checked before Arm, which sets maxItems to 3.
  EXPECT_EQ(one.maxItems, WeaponDetonatorClass::kRootMaxItems);
  one.SetProperty(WeaponDetonatorClass::kDetonateAll, "0");
  WeaponDetonator* w = Arm<WeaponDetonator>(one, 3);
  for (int i = 0; i < 3; ++i) w->Fire();
  // Kills after each press: 1 0 0, then 1 1 0, then 1 1 1. A count of 2 would mean that an entity
  // stayed listed after it was set off.
  for (size_t press = 0; press < 3; ++press) {
    PressReload(w);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(charges.At(i).kills, i <= press ? 1 : 0) << press;
  }
  EXPECT_EQ(w->GetItemCount(), 0);

  WeaponDetonatorClass all(VekHash("det_all").Get());
  // Another definition has lists of its own, but the charges come from the same class, so these
  // drops are numbers 3 to 5. DetonateAll is left at its default here, which sets off all of them
  // with one press.
  WeaponDetonator* v = Arm<WeaponDetonator>(all, 3);
  for (int i = 0; i < 3; ++i) v->Fire();
  PressReload(v);
  for (size_t i = 3; i < 6; ++i) EXPECT_EQ(charges.At(i).kills, 1);
  EXPECT_EQ(v->GetItemCount(), 0);
}

TEST_F(WeaponDispensers, DetonatorInAClientWorldSetsNothingOff) {
  WeaponDetonatorClass definition(VekHash("det_client").Get());
  WeaponDetonator* w = Arm<WeaponDetonator>(definition, 3);
  // Dropped before the world becomes a client's, so that there is a charge the reload could set
  // off.
  w->Fire();
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  PressReload(w);
  EXPECT_EQ(charges.At(0).kills, 0);
  EXPECT_EQ(w->Fire(), nullptr);  // nor does it drop
}

TEST_F(WeaponDispensers, RemoteUnitIsEnteredOnReleaseAndDiesWithItsWeapon) {
  Pilot pilot;
  pilot.SetCharacter(&character);
  unit.position.SetPilot(&pilot);
  unit.position.SetCharacter(&character);
  WeaponRemoteClass definition(VekHash("remote_droid").Get());
  definition.SetProperty(WeaponRemoteClass::kEnterOnRelease, "1");
  WeaponRemote* w = Arm<WeaponRemote>(definition, 0);
  unit.position.trigger = 1;
  w->Update(0.0f);
  unit.position.trigger = 2;
  w->Update(0.5f);  // the release: entered in the same update
  ASSERT_EQ(charges.built.size(), 1u);
  EXPECT_EQ(w->GetRemote(), &charges.At(0));
  EXPECT_EQ(pilot.entered, (std::vector<GameObject*>{&charges.At(0)}));
  // While the unit lives no other is released; fire hands control to it again.
  unit.position.trigger = 1;
  w->Update(0.5f);
  // Four more updates of 0.5 s leave ample time for a second release, so the unchanged count shows
  // that the living unit prevents it.
  unit.position.trigger = 2;
  for (int i = 0; i < 4; ++i) w->Update(0.5f);
  EXPECT_EQ(charges.built.size(), 1u);
  EXPECT_EQ(pilot.entered.size(), 2u);
  // Taken off the list before the delete, or TearDown would delete the weapon a second time.
  unit.position.weapons.clear();
  delete w;
  EXPECT_FALSE(charges.At(0).IsAlive());
  // The pilot is local to this test while the unit lives on into TearDown, so the link is cut
  // here.
  unit.position.SetPilot(nullptr);
}

TEST_F(WeaponDispensers, RemoteUnitSelfDestructsOnReload) {
  WeaponRemoteClass definition(VekHash("remote_bomb").Get());
  WeaponRemote* w = Arm<WeaponRemote>(definition, 0);
  ASSERT_NE(w->Fire(), nullptr);
  PressReload(w);
  EXPECT_FALSE(charges.At(0).IsAlive());
  // The unit's death is credited to the owner's character and to this weapon's definition.
  EXPECT_EQ(charges.At(0).GetLastDamageOwner().character, &character);
  EXPECT_EQ(charges.At(0).GetLastDamageOwner().weaponClass, &definition);
}

TEST_F(WeaponDispensers, PickupsDoNotRefillAPickupDispenser) {
  EntityClassPlaceholder pack("PowerupItemClass", VekHash("health_pack").Get());
  WeaponDispenserClass definition(VekHash("pack_dropper").Get());
  WeaponDispenser* dropper = Arm(definition, 0);
  // Replaces the charges class that Arm has just set.
  definition.itemClass = &pack;
  WeaponClass rifle("WeaponCannonClass", VekHash("rifle").Get());
  Weapon* gun = unit.position.Arm(rifle, 2);
  // Both reserves start from zero, so any refill shows. The pickup call still returns true because
  // the gun takes its clip.
  dropper->SetReserveClips(0.0f);
  gun->SetReserveClips(0.0f);
  EXPECT_TRUE(PowerupUtility::ApplyAmmo(&unit.object, 1.0f, true));
  EXPECT_EQ(dropper->GetReserveClips(), 0.0f);
  EXPECT_EQ(gun->GetReserveClips(), 1.0f);
  EXPECT_TRUE(PowerupUtility::ApplyAmmo(&unit.object, 1.0f, false));  // a supply station does
  EXPECT_GT(dropper->GetReserveClips(), 0.0f);
}

}  // namespace

// The remote's record names its released unit by the unit's net slot in the update; the client
// finds its own copy of that slot, and a unit that the update does not carry reads as none.
TEST_F(WeaponDispensers, RemoteUnitTravelsByItsNetSlot) {
  WeaponRemoteClass definition(VekHash("remote_net").Get());
  WeaponRemote* host = Arm<WeaponRemote>(definition, 0);
  WeaponRemote* client = Arm<WeaponRemote>(definition, 0);
  // Static because the hook lambdas capture nothing, and assigned below so that a repeated run
  // starts afresh.
  static GameObject* sHostUnit;
  static TestGameObject* sCopy;
  static uint32_t sSlot;
  TestGameObject copy;
  sHostUnit = nullptr;
  sCopy = &copy;
  sSlot = 5;
  NetRecordHooks::objectSlot = [](const GameObject* o) { return o == sHostUnit ? sSlot : 63u; };
  NetRecordHooks::clientObject = [](uint32_t slot) -> GameObject* { return slot == 5 ? sCopy : nullptr; };
  // Writes the host's record, then a 16-bit marker, and reads both back through the client weapon.
  // The marker comes out right only if Read takes exactly as many bits as Write made. The size is
  // noted before the marker, so it covers the record alone.
  const auto roundTrip = [&](int* bits) {
    NetPktGroup g;
    g.BeginWrite();
    host->Write(g);
    *bits = g.GetBitCount();
    g.WriteBits(0xA5C3, 16);
    g.EndWrite();
    g.BeginRead();
    client->Read(g);
    return g.ReadBits(16) == 0xA5C3 && !g.Failed();
  };
  int none = 0;
  ASSERT_TRUE(roundTrip(&none));  // no unit out: the presence bit alone
  EXPECT_EQ(client->GetRemote(), nullptr);
  ASSERT_NE(host->Fire(), nullptr);
  // Known only after the drop; until then the hook gives 63 for every object.
  sHostUnit = host->GetRemote();
  ASSERT_NE(sHostUnit, nullptr);
  int bits = 0;
  ASSERT_TRUE(roundTrip(&bits));
  // The presence bit is in both records, so the difference is the slot itself: 6 bits, enough for
  // 0 to 63.
  EXPECT_EQ(bits, none + 6);
  EXPECT_EQ(client->GetRemote(), &copy);
  sSlot = 63;  // the unit left the update: the client's reference goes
  ASSERT_TRUE(roundTrip(&bits));
  EXPECT_EQ(client->GetRemote(), nullptr);
  // TearDown does not reset these hooks, and clientObject hands out the local copy, so they are
  // cleared before it goes.
  NetRecordHooks::Reset();
}
