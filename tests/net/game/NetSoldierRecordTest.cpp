// The soldier's record in an update: a host soldier and a client copy of the same type (made
// from the level's property keys), the record written with the network game's record hooks and
// read back, a marker after it proving that the reader consumed exactly the writer's bits. The
// update test at the end sends soldiers through the update writer and reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "entity/EntityDesc.h"
#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameHooks.h"
#include "entity/MountedTurret.h"
#include "entity/MountedTurretClass.h"
#include "entity/NetRecordHooks.h"
#include "entity/SoldierAnimatorClass.h"
#include "net/game/NetClientObjects.h"
#include "net/game/NetCodecs.h"
#include "net/game/NetGame.h"
#include "net/game/NetSendList.h"
#include "net/game/NetUpdate.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "render/VuvAnimation.h"
#include "support/AnimationWrappers.h"
#include "support/LogCapture.h"
#include "support/NetRecordImage.h"
#include "support/NetUpdateRound.h"
#include "support/TestGameObject.h"
#include "tests/collision/CollisionWorldFixture.h"
#include "view/FirstPerson.h"
#include "view/Tracker.h"
#include "tools/anim/GorvakRig.h"
#include "tools/chunk/ChunkWriter.h"
#include "vehicle/EntityCarrier.h"
#include "vehicle/EntityCarrierClass.h"
#include "vehicle/EntityDroid.h"
#include "vehicle/EntityDroidClass.h"
#include "vehicle/EntityFlyer.h"
#include "vehicle/EntityFlyerClass.h"
#include "vehicle/EntityGorvak.h"
#include "vehicle/EntityGorvakClass.h"
#include "vehicle/EntityHover.h"
#include "vehicle/EntityHoverClass.h"
#include "vehicle/VehiclePools.h"
#include "weapon/WeaponCannon.h"
#include "weapon/WeaponClass.h"
#include "weapon/WeaponMelee.h"

namespace net_soldier_record {

// Soldier type keys, as the level files carry them.
constexpr uint32_t kWeaponSection = 0xD0329E80;  // "WeaponSection": the slot (1-based) that follows
constexpr uint32_t kWeapon = 0x6F332041;         // "WeaponName" of that slot
constexpr uint32_t kJetFuelRecharge = 0x0825C1BF;
constexpr uint32_t kRoundsPerClip = 0x7BFF9EC9;

constexpr uint32_t kMarker = 0xA5C3;
constexpr float kPositionStep = 20480.0f / float((1u << 21) - 1);
constexpr float kVelocityStep = 10240.0f / float((1u << 21) - 1);
constexpr float kUnitStep = 2.0f / 2047.0f;

// The fixed part of an inactive soldier without player, shield or fuel at level 0 with one
// selected weapon: level bit, 2 flags, fields 6 to 14 (51 with 3-bit teams), two empty
// character references, 4 axes, health, posture time, switch, two buttons, one 3-bit slot.
constexpr int kPlainBits = 1 + 2 + 51 + 2 + 2 + 28 + 12 + 32 + 4 + 24 + 3;
constexpr int kActiveBits = 162 + 63;

class NetSoldierRecord : public collision_world_test::CollisionWorld {
 protected:
  void SetUp() override {
    Thread::Reset();
    CollisionWorld::SetUp();
    EntityClass::UnlinkAll();
    WeaponClass::UnlinkAll();
    EntitySoldierClass::ResetReadingState();
    NetGame::Reset();
    NetGame::InstallRecordHooks();
    NetCodecs::BeginNetLOD();
    NetUpdate::SetCameraFront({5000.0f, 0.0f, 5000.0f});  // no soldier near the view
    SpawnManager::Create();
    SpawnManager::sSession.localPlayers = 0;
    SpawnManager::Instance()->GetTeamPtr(1)->SetUnitCount(8);
    SpawnManager::InitialUpdate();
    cannon = std::make_unique<WeaponCannonClass>(VekHash("cannon").Get());
    rifle.reset(static_cast<WeaponCannonClass*>(cannon->Derive(VekHash("net_rifle").Get())));
    rifle->SetProperty(kRoundsPerClip, "10");
    melee = std::make_unique<WeaponMeleeClass>(VekHash("melee").Get());
    blade.reset(static_cast<WeaponMeleeClass*>(melee->Derive(VekHash("net_blade").Get())));
    root = std::make_unique<EntitySoldierClass>(VekHash("soldier").Get());
    trooper = Define("net_trooper", {{GameObjectClass::kMaxHealth, "100"}}, {0, 1, 2, 6});
  }
  void TearDown() override {
    soldiers.clear();
    types.clear();
    root.reset();
    blade.reset();
    melee.reset();
    rifle.reset();
    cannon.reset();
    SpawnManager::Destroy();
    SpawnManager::sSession = SpawnManager::Session{};
    NetRecordHooks::Reset();
    GameHooks::Reset();
    NetGame::Reset();
    EntityClass::UnlinkAll();
    WeaponClass::UnlinkAll();
    SoldierAnimatorClass::Destroy();
    // The pools this test's objects built (soldiers, vehicles) go, as at the end of a state.
    MemoryPool::DestroyAll();
    CollisionWorld::TearDown();
    Thread::Reset();
  }

  struct Property {
    uint32_t key;
    const char* value;
  };
  // A soldier type with these properties and the rifle (or the blade) in the given slots.
  EntitySoldierClass* Define(const char* name, std::vector<Property> props, std::vector<int> slots,
                             const char* weapon = "net_rifle") {
    types.emplace_back(static_cast<EntitySoldierClass*>(root->Derive(VekHash(name).Get())));
    EntitySoldierClass* type = types.back().get();
    for (const Property& p : props) type->SetProperty(p.key, p.value);
    for (int slot : slots) {
      type->SetProperty(kWeaponSection, std::to_string(slot + 1).c_str());
      type->SetProperty(kWeapon, weapon);
    }
    type->PostReadSetup();
    return type;
  }

  struct Deleter {
    void operator()(EntitySoldier* s) const { delete s; }
  };
  EntitySoldier* Place(EntitySoldierClass* type, const VekVector3& at, int player = -1) {
    EntityDesc desc;
    desc.matrix.SetTranslation(at);
    desc.playerIndex = player;
    auto* s = static_cast<EntitySoldier*>(type->Build(desc));
    if (s != nullptr) soldiers.emplace_back(s);
    return s;
  }

  // A vehicle pool for this test's vehicles (the test's end destroys it).
  static void SizePool(MemoryPool& pool) { ASSERT_TRUE(pool.SetCount(4)); }

  // The soldier's record and the marker; the record's size in bits.
  NetPktGroup& Record(EntitySoldier* s, int* bits = nullptr) {
    groups.push_back(std::make_unique<NetPktGroup>());
    NetPktGroup& g = *groups.back();
    g.BeginWrite();
    NetCodecs::BeginNetLOD();  // each record as the first of its message
    s->WriteObject(g, nullptr);
    if (bits != nullptr) *bits = g.GetBitCount();
    g.WriteBits(kMarker, 16);
    g.EndWrite();
    return g;
  }
  // Reads the record into the copy: true when the marker follows and nothing overran.
  static bool ReadBack(NetPktGroup& g, EntitySoldier* copy) {
    NetCodecs::BeginNetLOD();
    g.BeginRead();
    copy->ReadObject(g, nullptr);
    return g.ReadBits(16) == kMarker && !g.Failed();
  }
  // The next of team 1's characters, played by that player slot (-1: a bot).
  Character* NewCharacter(int, const char*, int player) {
    Character* c = SpawnManager::Instance()->GetCharacter(mNextCharacter++);
    if (c != nullptr) c->SetPlayerIndex(player);
    return c;
  }
  int mNextCharacter = 0;

  std::unique_ptr<WeaponCannonClass> cannon, rifle;
  std::unique_ptr<WeaponMeleeClass> melee, blade;
  std::unique_ptr<EntitySoldierClass> root;
  std::vector<std::unique_ptr<EntitySoldierClass>> types;
  EntitySoldierClass* trooper = nullptr;
  std::vector<std::unique_ptr<EntitySoldier, Deleter>> soldiers;
  std::vector<std::unique_ptr<NetPktGroup>> groups;
};

// The host's state arrives within one quantisation step; team 5, perceived team 6 and weapon
// slot 6 arrive whole (3-bit fields); the copy is started as the host's soldier runs.
TEST_F(NetSoldierRecord, TheStateArrivesWithinOneStep) {
  EntitySoldier* host = Place(trooper, {12.3f, 1.0f, -7.6f});
  EntitySoldier* copy = Place(trooper, {0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(host && copy);
  host->Move(host->GetMatrix(), {3.5f, -1.25f, 0.75f});
  host->SetTeam(5);
  host->SetPerceivedTeam(6);
  host->SetCurHealth(40.0f, false, nullptr);
  host->SetAxis(0, 0.5f);
  host->SetAxis(2, -1.0f);
  host->SetWeaponIndex(6, 0);
  copy->DeactivatePhysics();
  ASSERT_TRUE(host->IsThreadActive());

  int bits = 0;
  ASSERT_TRUE(ReadBack(Record(host, &bits), copy));
  EXPECT_EQ(bits, kPlainBits + kActiveBits);
  EXPECT_TRUE(copy->IsThreadActive());
  const VekVector3 at = copy->GetMatrix().GetTranslation();
  EXPECT_NEAR(at.x, 12.3f, kPositionStep);
  EXPECT_NEAR(at.z, -7.6f, kPositionStep);
  EXPECT_NEAR(copy->GetVelocity().x, 3.5f, kVelocityStep);
  EXPECT_NEAR(copy->GetVelocity().y, -1.25f, kVelocityStep);
  EXPECT_EQ(copy->GetTeam(), 5);
  EXPECT_EQ(copy->GetPerceivedTeam(), 6);
  EXPECT_EQ(copy->GetWeaponIndex(0), 6);
  EXPECT_NEAR(copy->GetCurHealth(), 40.0f, 100.0f / 2047.0f);
  EXPECT_NEAR(copy->GetAxis(0), 0.5f, 2.0f / 127.0f);
  EXPECT_NEAR(copy->GetAxis(2), -1.0f, 2.0f / 127.0f);
  EXPECT_EQ(copy->GetStepPosition().x, at.x);  // both remembered positions follow the move

  // Stopped on the host: no matrix, and the copy stops too.
  host->DeactivatePhysics();
  ASSERT_TRUE(ReadBack(Record(host, &bits), copy));
  EXPECT_EQ(bits, kPlainBits);
  EXPECT_FALSE(copy->IsThreadActive());
}

// A record naming a state no soldier has (the 4-bit field holds 14 and 15, a soldier has 14
// states) is refused where it stands: the copy keeps its own place and state; the last state
// a soldier has is read as any other.
TEST_F(NetSoldierRecord, AStateNoSoldierHasIsRefused) {
  constexpr int kStateBit = 1 + 2 + 162 + 63;  // level header, two flags, matrix, velocity
  EntitySoldier* host = Place(trooper, {12.0f, 1.0f, -7.0f});
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(host->IsThreadActive());
  const std::vector<uint8_t> written = Record(host).Bytes();
  ASSERT_EQ(net_record_image::Bits32At(written, kStateBit) & 15u, uint32_t(host->GetState()));
  struct Case {
    uint32_t state;
    bool read;
  };
  for (const Case c : {Case{SoldierState::Riding, true}, Case{14, false}, Case{15, false}}) {
    SCOPED_TRACE(c.state);
    std::vector<uint8_t> bytes = written;
    net_record_image::SetBits32At(bytes, kStateBit, (net_record_image::Bits32At(bytes, kStateBit) & ~15u) | c.state);
    EntitySoldier* copy = Place(trooper, {0.0f, 0.0f, 0.0f});
    ASSERT_NE(copy, nullptr);
    LogCapture log;
    NetPktGroup g(bytes);
    EXPECT_EQ(ReadBack(g, copy), c.read);
    EXPECT_EQ(log.Contains("names state " + std::to_string(c.state)), !c.read);
    EXPECT_EQ(uint32_t(copy->GetState()), c.read ? c.state : uint32_t(SoldierState::Stand));
    EXPECT_NEAR(copy->GetMatrix().GetTranslation().x, c.read ? 12.0f : 0.0f, kPositionStep);
  }
}

// The time into the state travels as a float's own bits: a negative one (no soldier is a
// negative time into his state) is held at 0, others are taken as sent.
TEST_F(NetSoldierRecord, ANegativeTimeIntoTheStateIsHeldAtZero) {
  constexpr int kTimeBit = 1 + 2 + 162 + 63 + 4 + 1;  // header, flags, matrix, velocity, state, ground
  EntitySoldier* host = Place(trooper, {12.0f, 1.0f, -7.0f});
  ASSERT_NE(host, nullptr);
  const std::vector<uint8_t> written = Record(host).Bytes();
  ASSERT_EQ(std::bit_cast<float>(net_record_image::Bits32At(written, kTimeBit)), host->GetStateTime());
  for (const float sent : {-1.0e30f, -2.0f, 3.5f}) {
    SCOPED_TRACE(sent);
    std::vector<uint8_t> bytes = written;
    net_record_image::SetBits32At(bytes, kTimeBit, std::bit_cast<uint32_t>(sent));
    EntitySoldier* copy = Place(trooper, {0.0f, 0.0f, 0.0f});
    ASSERT_NE(copy, nullptr);
    NetPktGroup g(bytes);
    ASSERT_TRUE(ReadBack(g, copy));
    EXPECT_EQ(copy->GetStateTime(), std::max(sent, 0.0f));
  }
}

// A button's counter arrives as the host's count of held (positive) or released (negative)
// turns, which stops at 100; a byte beyond that from a peer is held at the count's end.
TEST_F(NetSoldierRecord, ButtonCountsBeyondAHundredTurnsAreHeldAtTheEnd) {
  EntitySoldier* host = Place(trooper, {12.3f, 1.0f, -7.6f});
  EntitySoldier* copy = Place(trooper, {0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(host && copy);
  const struct {
    int8_t sent, read;
  } cases[] = {{127, 100}, {101, 100}, {100, 100}, {37, 37}, {-2, -2}, {-100, -100}, {-128, -100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.sent));
    host->GetButton(EntitySoldier::kButtonCrouch).counter = c.sent;
    ASSERT_TRUE(ReadBack(Record(host), copy));
    EXPECT_EQ(copy->GetButton(EntitySoldier::kButtonCrouch).counter, c.read);
  }
}

// Each presence condition decided by each side from its own copy: shield and fuel by class,
// the player fields by the character's player index (collision fields only while running), the
// player block by the destination or a full state.
TEST_F(NetSoldierRecord, PresenceByClassAndPlayer) {
  EntitySoldierClass* shielded = Define("net_shielded", {{GameObjectClass::kMaxHealth, "100"},
                                                         {GameObjectClass::kMaxShield, "50"}}, {0});
  EntitySoldierClass* jet = Define("net_jet", {{GameObjectClass::kMaxHealth, "100"},
                                               {kJetFuelRecharge, "0.2"}}, {0});
  Character* player = NewCharacter(1, "net_player", 3);
  ASSERT_NE(player, nullptr);
  struct Case {
    const char* name;
    EntitySoldierClass* type;
    bool withPlayer;
    int destination;
    bool fullState;
    bool active;
    int extra;  // bits beyond the plain record
  };
  // The player's index 3 costs 4 bits per character reference; turn ramp 7, fire button 12,
  // track-death and has-fired 2; the player block 24 buttons and 3 empty hit markers. A running
  // soldier adds its matrix and velocity, and with a player the collided flag, both remembered
  // positions and the ground normal. A full state has no level bit.
  constexpr int kPlayer = 4 + 7 + 12 + 2, kBlock = 24 + 3, kCollision = 1 + 63 + 63 + 33;
  const Case cases[] = {
      {"plain", trooper, false, 3, false, false, 0},
      {"shield", shielded, false, 3, false, false, 12},
      {"fuel", jet, false, 3, false, false, 11},
      {"other machine", trooper, true, 5, false, false, kPlayer},
      {"own machine", trooper, true, 3, false, false, kPlayer + kBlock},
      {"full state", trooper, true, 5, true, false, -1 + kPlayer + kBlock},
      {"full state, no player", trooper, false, 5, true, false, -1},
      {"running player", trooper, true, 5, false, true, kActiveBits + kPlayer + kCollision},
      {"running bot", trooper, false, 5, false, true, kActiveBits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static int sDestination;
    static bool sFull;
    sDestination = c.destination;
    sFull = c.fullState;
    NetRecordHooks::curDst = [] { return sDestination; };
    NetRecordHooks::fullState = [] { return sFull; };
    GameHooks::joystickIndex = [](int p) { return p == sDestination ? 0 : -1; };
    EntitySoldier* host = Place(c.type, {1.0f, 0.0f, 1.0f});
    EntitySoldier* copy = Place(c.type, {0.0f, 0.0f, 0.0f});
    if (!c.active) host->DeactivatePhysics();
    copy->DeactivatePhysics();
    if (c.withPlayer) {
      host->AssignCharacter(player);
      player->SetUnit(host);
    }
    int bits = 0;
    NetCodecs::BeginNetLOD();
    ASSERT_TRUE(ReadBack(Record(host, &bits), copy));
    EXPECT_EQ(bits, kPlainBits + c.extra);
    EXPECT_EQ(copy->GetPlayerIndex(), c.withPlayer ? 3 : -1);
    EXPECT_EQ(copy->IsThreadActive(), c.active);
    if (c.withPlayer) {
      EXPECT_EQ(player->GetUnit(), static_cast<Controllable*>(copy));
      player->SetUnit(nullptr);
      host->AssignCharacter(nullptr);
    }
  }
  NetRecordHooks::fullState = nullptr;
}

// A copy the client made for a player (his create record or a baseline named him) holds that
// player until a record names a character. The host's body of a player who died has none, and
// its record no player fields: the copy reads it as nobody's body, running or stopped, and
// keeps who last played it.
TEST_F(NetSoldierRecord, ABodyWithoutACharacterIsNobodysOnBothSides) {
  NetRecordHooks::curDst = [] { return 5; };
  GameHooks::joystickIndex = [](int p) { return p == 5 ? 0 : -1; };
  for (bool running : {false, true}) {
    SCOPED_TRACE(running);
    EntitySoldier* host = Place(trooper, {1.0f, 0.0f, 1.0f});
    EntitySoldier* copy = Place(trooper, {0.0f, 0.0f, 0.0f}, 3);
    ASSERT_TRUE(host && copy);
    if (!running) host->DeactivatePhysics();
    copy->DeactivatePhysics();
    ASSERT_EQ(copy->GetPlayerIndex(), 3);
    EXPECT_TRUE(ReadBack(Record(host), copy));
    EXPECT_EQ(copy->GetPlayerIndex(), -1);
    EXPECT_EQ(copy->GetLastPlayerIndex(), 3);
    EXPECT_EQ(copy->IsThreadActive(), running);
  }
}

// The level header: two level-0 records each start with 1; the destination's own soldier after
// them starts with 0 then 1 in 2 bits and sends its matrix and velocity as 15 raw floats.
TEST_F(NetSoldierRecord, TheLevelHeaderAndFullPrecision) {
  NetRecordHooks::soldierLevel = [](int player, const VekVector3&) { return player == 3 ? 1 : 0; };
  Character* own = NewCharacter(1, "net_own", 3);
  EntitySoldier* a = Place(trooper, {1.0f, 0.0f, 1.0f});
  EntitySoldier* b = Place(trooper, {2.0f, 0.0f, 1.0f});
  EntitySoldier* mine = Place(trooper, {3.0f, 0.0f, 1.0f});
  mine->AssignCharacter(own);
  NetCodecs::BeginNetLOD();
  NetPktGroup g;
  g.BeginWrite();
  int start[3];
  int size[3];
  EntitySoldier* order[] = {a, b, mine};
  for (int i = 0; i < 3; ++i) {
    start[i] = g.GetBitCount();
    order[i]->WriteObject(g, nullptr);
    size[i] = g.GetBitCount() - start[i];
  }
  g.EndWrite();
  const std::vector<uint8_t> bytes = g.Bytes();
  const auto bit = [&](int k) { return (bytes[size_t(k / 8)] >> (k % 8)) & 1u; };
  EXPECT_EQ(bit(start[0]), 1u);
  EXPECT_EQ(bit(start[1]), 1u);
  EXPECT_EQ(bit(start[2]), 0u);
  EXPECT_EQ(bit(start[2] + 1) | bit(start[2] + 2) << 1, 1u);
  EXPECT_EQ(size[0], kPlainBits + kActiveBits);
  // At level 1 every position, velocity, direction, thrust and angle value is a raw float.
  NetPktGroup weaponState;
  weaponState.BeginWrite();
  mine->GetWeaponPtr(0)->Write(weaponState);
  const int head = 3, flags = 2, matrix = 12 * 32, velocity = 3 * 32, fields = 51;
  const int characters = (2 + 4) + 2, axes = 4 * 32, health = 12, timers = 32 + 4 + 24, slot = 3;
  // The player's fields (the player block goes only to his own machine): collided flag, two
  // positions and the ground normal, turn ramp, fire button, track-death and has-fired flags.
  const int player = 1 + 2 * 96 + 96 + 32 + 12 + 2;
  const int aim = 32 + 1 + weaponState.GetBitCount();
  EXPECT_EQ(size[2], head + flags + matrix + velocity + fields + characters + axes + health + timers +
                         slot + player + aim);
  EXPECT_EQ(netLOD, 0);  // back to 0 after each record
}

// Ownership follows the host's character: a character change hands the driven vehicle to the
// new character with a cleared controller; a character going to none clears the old one's
// unit and vehicle links and the soldier's player index, and takes a local player out of first
// person.
TEST_F(NetSoldierRecord, TheCharacterCarriesUnitAndVehicle) {
  Character* first = NewCharacter(1, "net_first", 2);
  Character* second = NewCharacter(1, "net_second", 4);
  EntitySoldier* host = Place(trooper, {1.0f, 0.0f, 1.0f});
  EntitySoldier* copy = Place(trooper, {0.0f, 0.0f, 0.0f});
  host->DeactivatePhysics();
  copy->DeactivatePhysics();
  TestGameObject vehicleObject;
  TestPosition vehicle(&vehicleObject, &TestGameObject::DefaultClass().controls, -1);

  host->AssignCharacter(first);
  ASSERT_TRUE(ReadBack(Record(host), copy));
  EXPECT_EQ(first->GetUnit(), static_cast<Controllable*>(copy));
  EXPECT_EQ(copy->GetPlayerIndex(), 2);
  // The first character drives the vehicle on the client when the host's soldier changes hands.
  first->SetVehicle(&vehicle);
  vehicle.AssignCharacter(first);
  host->AssignCharacter(second);
  copy->SetJetFuel(1.0f);
  ASSERT_TRUE(copy->JetJump());
  ASSERT_TRUE(copy->IsJetEngineBurning());
  ASSERT_TRUE(ReadBack(Record(host), copy));
  EXPECT_EQ(first->GetVehicle(), nullptr);
  EXPECT_EQ(second->GetVehicle(), static_cast<Controllable*>(&vehicle));
  EXPECT_EQ(vehicle.GetCharacter(), second);
  EXPECT_EQ(vehicle.GetPlayerIndex(), 4);
  EXPECT_EQ(vehicle.GetController(), nullptr);
  EXPECT_FALSE(copy->IsJetEngineBurning());
  EXPECT_EQ(second->GetUnit(), static_cast<Controllable*>(copy));
  EXPECT_EQ(copy->GetPlayerIndex(), 4);

  // To none: the old character's links go, the soldier keeps only its last player index, and
  // the player, who plays on this machine in first person, leaves first person.
  second->SetVehicle(&vehicle);
  vehicle.SetPilot(copy);
  host->AssignCharacter(nullptr);
  GameHooks::joystickIndex = [](int p) { return p == 4 ? 0 : -1; };
  Tracker::SetFirstPersonView(4, true);
  FirstPerson::Activate(0, true);
  ASSERT_TRUE(FirstPerson::IsActive(0));
  ASSERT_TRUE(ReadBack(Record(host), copy));
  EXPECT_FALSE(FirstPerson::IsActive(0));
  Tracker::Cleanup();
  EXPECT_EQ(second->GetUnit(), nullptr);
  EXPECT_EQ(second->GetVehicle(), nullptr);
  EXPECT_EQ(vehicle.GetPilot(), nullptr);
  EXPECT_EQ(copy->GetCharacter(), nullptr);
  EXPECT_EQ(copy->GetPlayerIndex(), -1);
  EXPECT_EQ(copy->GetLastPlayerIndex(), 4);
}

// A slot change on channel 0 deselects the old weapon and selects the new one before any
// weapon state is read: the level-1 state lands in the newly selected rifle.
TEST_F(NetSoldierRecord, ASlotChangeReselectsBeforeTheWeaponState) {
  NetRecordHooks::soldierLevel = [](int, const VekVector3&) { return 1; };
  EntitySoldier* host = Place(trooper, {1.0f, 0.0f, 1.0f});
  EntitySoldier* copy = Place(trooper, {0.0f, 0.0f, 0.0f});
  host->SetWeaponIndex(1, 0);
  copy->SetWeaponIndex(1, 0);
  ASSERT_TRUE(ReadBack(Record(host), copy));
  host->SetWeaponIndex(2, 0);
  host->GetWeaponPtr(2)->SetClipFill(0.3f);
  copy->GetWeaponPtr(2)->SetClipFill(1.0f);
  copy->GetWeaponPtr(1)->SetClipFill(1.0f);
  ASSERT_TRUE(ReadBack(Record(host), copy));
  EXPECT_EQ(copy->GetWeaponIndex(0), 2);
  EXPECT_EQ(copy->GetWeaponInUse(), copy->GetWeaponPtr(2));
  EXPECT_NEAR(copy->GetWeaponPtr(2)->GetClipFill(), 0.3f, 0.001f);
  EXPECT_EQ(copy->GetWeaponPtr(1)->GetClipFill(), 1.0f);
}

// A copy whose slot holds a weapon of another kind reads another layout: the marker after the
// record no longer follows. Truncated at every byte of records that carry every field (a
// running player's soldier of a class with shield and fuel, to his own machine at level 1, and
// in a full state), a record is refused without reading past the data and without a crash.
TEST_F(NetSoldierRecord, BadRecordsAreRefused) {
  static bool sFull;
  sFull = false;
  NetRecordHooks::soldierLevel = [](int, const VekVector3&) { return 1; };
  NetRecordHooks::fullState = [] { return sFull; };
  NetRecordHooks::curDst = [] { return 3; };
  GameHooks::joystickIndex = [](int p) { return p == 3 ? 0 : -1; };
  EntitySoldierClass* bladed = Define("net_bladed", {{GameObjectClass::kMaxHealth, "100"}}, {0, 1, 2, 6}, "net_blade");
  EntitySoldierClass* full = Define("net_everything", {{GameObjectClass::kMaxHealth, "100"},
                                                       {GameObjectClass::kMaxShield, "50"},
                                                       {kJetFuelRecharge, "0.2"}}, {0, 1, 2, 6});
  Character* player = NewCharacter(1, "net_truncated", 3);
  EntitySoldier* host = Place(trooper, {1.0f, 0.0f, 1.0f});
  host->AssignCharacter(player);
  EntitySoldier* other = Place(bladed, {0.0f, 0.0f, 0.0f});
  host->GetWeaponPtr(0)->SetClipFill(0.5f);
  EXPECT_FALSE(ReadBack(Record(host), other));
  host->AssignCharacter(nullptr);

  EntitySoldier* everything = Place(full, {1.0f, 0.0f, 1.0f});
  everything->AssignCharacter(player);
  for (bool fullState : {false, true}) {
    SCOPED_TRACE(fullState ? "full state" : "level 1");
    sFull = fullState;
    int bits = 0;
    NetPktGroup& whole = Record(everything, &bits);
    const std::vector<uint8_t> bytes = whole.Bytes();
    ASSERT_GT(bits, fullState ? 500 : 1000);
    {
      EntitySoldier* copy = Place(full, {0.0f, 0.0f, 0.0f});
      ASSERT_TRUE(ReadBack(whole, copy));  // whole, it reads back
      copy->AssignCharacter(nullptr);
      soldiers.pop_back();
    }
    // Every cut ends before the marker is whole.
    for (size_t n = 0; int(n) * 8 < bits + 16 && n < bytes.size(); ++n) {
      SCOPED_TRACE(n);
      EntitySoldier* copy = Place(full, {0.0f, 0.0f, 0.0f});
      NetPktGroup cut(std::span<const uint8_t>(bytes.data(), n));
      EXPECT_FALSE(ReadBack(cut, copy));
      copy->AssignCharacter(nullptr);
      soldiers.pop_back();
    }
  }
  player->SetUnit(nullptr);
  everything->AssignCharacter(nullptr);
  NetRecordHooks::fullState = nullptr;
}

// Smoothing: outside a network game the drawn matrix is placed every turn; on the host never;
// the minimal local step leaves the record alone; a stopped soldier's matrix is taken at once.
TEST_F(NetSoldierRecord, SmoothHandsTheMatrixToTheSlotsRecord) {
  static int sCalls;
  static float sNear, sFar;
  sCalls = 0;
  NetRecordHooks::setSmoothMatrix = [](int, const VekMatrix&, float nearDistance, float farDistance) {
    ++sCalls;
    sNear = nearDistance;
    sFar = farDistance;
  };
  static bool sClient;
  sClient = false;
  EntitySoldier* s = Place(trooper, {1.0f, 0.0f, 1.0f});
  EXPECT_TRUE(s->Smooth(0.05f));  // no network game
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return sClient; };
  s->SetNetSlot(4);
  EXPECT_FALSE(s->Smooth(0.05f));  // the host world
  sClient = true;
  EXPECT_TRUE(s->Smooth(0.0001f));
  EXPECT_EQ(sCalls, 0);
  EXPECT_TRUE(s->Smooth(0.05f));
  EXPECT_EQ(sCalls, 1);
  EXPECT_EQ(sNear, 10.0f);
  EXPECT_EQ(sFar, 200.0f);
  s->DeactivatePhysics();
  s->Smooth(0.05f);
  EXPECT_EQ(sNear, 0.0f);
  EXPECT_EQ(sFar, 0.0f);
  s->SetNetSlot(-1);
  EXPECT_FALSE(s->Smooth(0.05f));
}

// The destination's own soldier brings its aim target right after itself; another player's
// soldier nominates nothing, and a target that is gone is emptied.
TEST_F(NetSoldierRecord, AddSendsPlacesTheAimTargetAfterTheSoldier) {
  static std::vector<std::pair<GameObject*, int>> sSent;
  sSent.clear();
  static int sDestination;
  sDestination = 2;
  NetRecordHooks::curDst = [] { return sDestination; };
  Character* player = NewCharacter(1, "net_aimer", 2);
  EntitySoldier* s = Place(trooper, {1.0f, 0.0f, 1.0f});
  s->AssignCharacter(player);
  s->ReleaseController();  // the bot's, which its build gave it: the player's takes its place
  s->SetupController();
  auto target = std::make_unique<TestGameObject>();
  s->SetChannelTarget(0, target.get(), -1);
  const auto callback = [](GameObject* object, int position) { sSent.emplace_back(object, position); };
  s->AddSends(callback, 5);
  ASSERT_EQ(sSent.size(), 1u);
  EXPECT_EQ(sSent[0].first, target.get());
  EXPECT_EQ(sSent[0].second, 6);
  sDestination = 7;
  s->AddSends(callback, 5);
  EXPECT_EQ(sSent.size(), 1u);
  sDestination = 2;
  target.reset();
  s->AddSends(callback, 5);
  EXPECT_EQ(sSent.size(), 1u);
  EXPECT_EQ(s->GetChannelTarget(0), nullptr);
}

// The update's send list nominates soldiers by their entity type: a soldier near the view is
// listed ahead of one farther in front (a kind without its own type would be left out).
TEST_F(NetSoldierRecord, TheSendListNominatesSoldiers) {
  EntitySoldier* near = Place(trooper, {0.0f, 0.0f, 10.0f});
  EntitySoldier* far = Place(trooper, {0.0f, 0.0f, 90.0f});
  EXPECT_EQ(near->GetEntityType(), 1);
  NetSendList list;
  list.BeginView({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
  for (EntitySoldier* s : {far, near}) list.AddSend(s);
  list.Finish(nullptr, 0);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.At(0), near);
  EXPECT_EQ(list.At(1), far);
}

// Every drivable kind answers its own entity type, and the send list nominates each of them (a
// kind left at the default type would never be sent).
TEST_F(NetSoldierRecord, EveryKindAnswersItsEntityType) {
  VuvAnimation::ClearTable();
  ChunkWriter rig;
  WriteGorvakRig(rig, "rig");
  ReadAnimationWrappers(rig);
  for (MemoryPool* pool : {&VehiclePools::Hover(), &VehiclePools::Flyer(), &VehiclePools::Carrier(),
                           &VehiclePools::Gorvak(), &VehiclePools::Droid()}) {
    SizePool(*pool);
  }
  EntityHoverClass hoverRoot(VekHash("hover").Get());
  EntityFlyerClass flyerRoot(VekHash("flyer").Get());
  EntityCarrierClass carrierRoot(VekHash("carrier").Get());
  EntityGorvakClass gorvakRoot(VekHash("walkerdroid").Get());
  EntityDroidClass droidRoot(VekHash("droid").Get());
  std::unique_ptr<EntityClass> gorvak(gorvakRoot.Derive(VekHash("net_gorvak").Get()));
  gorvak->SetProperty(EntityGorvakClass::kAnimationName, "rig");
  gorvak->SetProperty(EntityGorvakClass::kBallRadius, "1.5");
  struct Kind {
    const char* name;
    EntityClass* definition;
    int type;
  };
  const Kind kinds[] = {
      {"soldier", trooper, 1},        {"flyer", &flyerRoot, 2}, {"carrier", &carrierRoot, 2},
      {"Gorvak", gorvak.get(), 4},    {"droid", &droidRoot, 6}, {"hover", &hoverRoot, 7},
  };
  std::vector<std::unique_ptr<GameObject>> built;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    EntityDesc desc;
    desc.matrix.SetTranslation({0.0f, 0.0f, 10.0f});
    auto* object = dynamic_cast<GameObject*>(kind.definition->Build(desc));
    ASSERT_NE(object, nullptr);
    built.emplace_back(object);
    EXPECT_EQ(object->GetEntityType(), kind.type);
    NetSendList list;
    list.BeginView({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    list.AddSend(object);
    list.Finish(nullptr, 0);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0), object);
  }
  built.clear();
  VuvAnimation::ClearTable();
}

// A droid through the send list and the update: the client's world gets a droid copy that
// follows the host's.
TEST_F(NetSoldierRecord, ADroidReachesTheClientsWorld) {
  constexpr int kDest = 1;
  net_update_round::PlayAs(kDest);
  NetUpdate::SetCameraFront({0.0f, 0.0f, 20.0f});
  SizePool(VehiclePools::Droid());
  EntityDroidClass droidRoot(VekHash("droid").Get());
  std::unique_ptr<EntityClass> probe(droidRoot.Derive(VekHash("net_probe").Get()));
  probe->SetProperty(GameObjectClass::kMaxHealth, "100");
  EntityDesc desc;
  desc.matrix.SetTranslation({3.0f, 1.0f, 12.0f});
  std::unique_ptr<GameObject> droid(dynamic_cast<GameObject*>(probe->Build(desc)));
  ASSERT_NE(droid, nullptr);
  for (uint32_t turn = 1; turn <= 3; ++turn) {
    VekMatrix m = droid->GetMatrix();
    m.GetTranslation().x += 0.5f;
    droid->SetMatrix(m);
    // What the update sends is what the send list nominates.
    NetSendList sends;
    sends.BeginView({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    sends.AddSend(droid.get());
    sends.Finish(nullptr, 0);
    ASSERT_EQ(sends.Count(), 1);
    GameObject* list[] = {sends.At(0)};
    ASSERT_EQ(net_update_round::Round(kDest, turn, list, 1), NetUpdate::ReadResult::kRead) << turn;
    auto* copy = dynamic_cast<EntityDroid*>(NetClientObjects::FindClientObject(0));
    ASSERT_NE(copy, nullptr) << turn;
    EXPECT_NE(static_cast<GameObject*>(copy), droid.get());
    EXPECT_NEAR(copy->GetMatrix().GetTranslation().x, m.GetTranslation().x, kPositionStep) << turn;
  }
  net_update_round::Finish();  // the copy goes while its type lives
}

// A host that goes on sending a record this client cannot follow (a flyer in a flight state no
// flyer has) fills no log: every update is refused, the first refusals of the session are told
// and then one line says that the rest are not.
TEST_F(NetSoldierRecord, RefusedRecordsAreToldAFewTimesASession) {
  constexpr int kDest = 1;
  constexpr int kUpdates = 20;
  net_update_round::PlayAs(kDest);
  NetUpdate::SetCameraFront({0.0f, 0.0f, 20.0f});
  SizePool(VehiclePools::Flyer());
  EntityFlyerClass flyerRoot(VekHash("flyer").Get());
  EntityDesc desc;
  desc.matrix.SetTranslation({0.0f, 30.0f, 10.0f});
  std::unique_ptr<EntityFlyer> flyer(static_cast<EntityFlyer*>(flyerRoot.Build(desc)));
  ASSERT_NE(flyer, nullptr);
  flyer->SetFlightState(7);
  LogCapture log;
  for (uint32_t turn = 1; turn <= kUpdates; ++turn) {
    GameObject* list[] = {flyer.get()};
    EXPECT_NE(net_update_round::Round(kDest, turn, list, 1), NetUpdate::ReadResult::kRead) << turn;
  }
  int told = 0;
  for (const auto& e : log.Entries()) told += e.line.find("flight state 7") != std::string::npos ? 1 : 0;
  EXPECT_GE(told, 1);
  EXPECT_LT(told, kUpdates / 2);
  EXPECT_TRUE(log.Contains("refused without a warning"));
  EXPECT_LT(log.Count(), size_t(kUpdates / 2));
  net_update_round::Finish();
}

// Soldiers through the update: the host's update to a destination creates the copies and
// carries their records (the first three near the view at full precision), the client's copies
// follow the host's soldiers within one step at every update, and the align marker after each
// record finds writer and reader in step.
TEST_F(NetSoldierRecord, SoldiersReplicateThroughTheUpdate) {
  constexpr int kDest = 1;
  net_update_round::PlayAs(kDest);
  NetUpdate::SetCameraFront({0.0f, 0.0f, 20.0f});
  std::vector<EntitySoldier*> host;
  for (int i = 0; i < 6; ++i) {
    host.push_back(Place(trooper, {-30.0f + 11.0f * float(i), 0.0f, 5.0f * float(i)}));
    host.back()->SetTeam(1 + i % 2);
  }
  host[5]->DeactivatePhysics();
  for (uint32_t turn = 1; turn <= 8; ++turn) {
    for (size_t i = 0; i < host.size(); ++i) {
      VekMatrix m = host[i]->GetMatrix();
      m.GetTranslation().x += 0.37f;
      m.GetTranslation().z -= 0.11f * float(i);
      host[i]->Move(m, {0.37f * 20.0f, 0.0f, -2.2f * float(i)});
    }
    std::vector<GameObject*> list(host.begin(), host.end());
    LogCapture log;
    const NetUpdate::ReadResult read = net_update_round::Round(kDest, turn, list.data(), int(list.size()));
    for (const auto& e : log.Entries()) ADD_FAILURE() << e.line;
    ASSERT_EQ(read, NetUpdate::ReadResult::kRead) << turn;
    for (size_t i = 0; i < host.size(); ++i) {
      SCOPED_TRACE(i);
      auto* copy = dynamic_cast<EntitySoldier*>(NetClientObjects::FindClientObject(uint32_t(i)));
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(copy->GetNetSlot(), int(i));
      EXPECT_EQ(copy->GetTeam(), host[i]->GetTeam());
      EXPECT_EQ(copy->IsThreadActive(), i != 5);
      if (i == 5) continue;  // a stopped soldier sends no matrix
      const VekVector3 a = copy->GetMatrix().GetTranslation();
      const VekVector3 b = host[i]->GetMatrix().GetTranslation();
      EXPECT_NEAR(a.x, b.x, kPositionStep);
      EXPECT_NEAR(a.z, b.z, kPositionStep);
    }
  }
  net_update_round::Finish();
}

// An update of soldiers cut short anywhere in its objects block is refused as malformed (the
// host is dropped), never read past its end.
TEST_F(NetSoldierRecord, ACutUpdateIsMalformed) {
  constexpr int kDest = 1;
  net_update_round::PlayAs(kDest);
  NetUpdate::SetCameraFront({0.0f, 0.0f, 0.0f});  // the soldiers at full precision
  std::vector<GameObject*> list;
  for (int i = 0; i < 3; ++i) list.push_back(Place(trooper, {2.0f * float(i), 0.0f, 1.0f}));
  NetTurns().hostTurnNumber = 1;
  NetPktGroup group;
  group.BeginWrite();
  NetUpdate::WriteUpdate(group, kDest, list.data(), int(list.size()), 1600);
  const std::vector<uint8_t> bytes = group.Bytes();
  const auto clear = [] {  // each read is a first update again
    net_update_round::Finish();
    net_update_round::PlayAs(kDest);
  };
  ASSERT_EQ(NetUpdate::ReadUpdateBytes(bytes), NetUpdate::ReadResult::kRead);
  clear();
  for (size_t n = 1; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    LogCapture log;
    const NetUpdate::ReadResult read = NetUpdate::ReadUpdateBytes(std::span<const uint8_t>(bytes.data(), n));
    // Cut right after the per-destination fields, a message carries nothing more and is read as
    // such; anywhere else it is broken.
    if (read == NetUpdate::ReadResult::kRead) {
      EXPECT_EQ(NetClientObjects::GetCount(), 0);
    } else {
      EXPECT_EQ(read, NetUpdate::ReadResult::kMalformed);
    }
    clear();
  }
  net_update_round::Finish();
}

// A hover and its driver through the update: the soldier goes first, the hover's seat codec
// then seats the client's copy of the driver in the client's copy of the hover, and the hover's
// copy follows the host's within one step.
TEST_F(NetSoldierRecord, AHoverAndItsDriverReplicateThroughTheUpdate) {
  constexpr int kDest = 1;
  net_update_round::PlayAs(kDest);
  SizePool(VehiclePools::Hover());
  EntityHoverClass hoverRoot(VekHash("hover").Get());
  std::unique_ptr<EntityHoverClass> speeder(
      static_cast<EntityHoverClass*>(hoverRoot.Derive(VekHash("net_speeder").Get())));
  speeder->SetProperty(GameObjectClass::kMaxHealth, "500");
  EntityDesc desc;
  desc.matrix.SetTranslation({4.0f, 2.0f, 4.0f});
  EntityHover* hover = static_cast<EntityHover*>(speeder->Build(desc));
  ASSERT_NE(hover, nullptr);
  Character* driver = NewCharacter(1, "net_driver", -1);
  EntitySoldier* soldier = Place(trooper, {4.0f, 2.0f, 4.0f});
  soldier->AssignCharacter(driver);
  driver->SetUnit(soldier);
  hover->SetPilot(soldier);
  driver->SetVehicle(hover);
  for (uint32_t turn = 1; turn <= 4; ++turn) {
    VekMatrix m = hover->GetMatrix();
    m.GetTranslation().z += 1.5f;
    hover->SetMatrix(m);
    GameObject* list[] = {soldier, hover};
    ASSERT_EQ(net_update_round::Round(kDest, turn, list, 2), NetUpdate::ReadResult::kRead) << turn;
    auto* soldierCopy = dynamic_cast<EntitySoldier*>(NetClientObjects::FindClientObject(0));
    auto* hoverCopy = dynamic_cast<EntityHover*>(NetClientObjects::FindClientObject(1));
    ASSERT_TRUE(soldierCopy && hoverCopy);
    EXPECT_EQ(hoverCopy->GetPilot(), static_cast<Controllable*>(soldierCopy));
    // The seat codec moves the character into the copy once; later records find him seated.
    if (turn == 1) {
      EXPECT_EQ(driver->GetVehicle(), static_cast<Controllable*>(hoverCopy));
    }
    EXPECT_NEAR(hoverCopy->GetMatrix().GetTranslation().z, m.GetTranslation().z, kPositionStep);
    EXPECT_NEAR(hoverCopy->GetCurHealth(), 500.0f, 0.3f);
    // One world here: the host's links back for the next write (the driver's copy, built with
    // its character, took him out of the host's seat).
    hover->SetPilot(soldier);
    driver->SetVehicle(hover);
    driver->SetUnit(soldier);
  }
  // The client's links for the removal: the driver's copy leaves the hover's copy as it dies.
  driver->SetVehicle(NetClientObjects::FindClientObject(1)->GetControllable());
  driver->SetUnit(NetClientObjects::FindClientObject(0)->GetControllable());
  net_update_round::Finish();
  EXPECT_EQ(driver->GetVehicle(), nullptr);
  hover->SetPilot(nullptr);
  delete hover;
}


// Seated soldiers through the update: a driver in a moving, turning hover and a gunner in its
// turret. A soldier who boards leaves the world (his update task stops), so his record carries
// no matrix: at the moment the update is read his client copy still stands where the client's
// last turn seated him, and the client seats him again from its own copy of the vehicle in its
// next turn (the hover's post-collision step, the turret's turn), as the host seated the
// host's soldier from the host's vehicle. So the copy is compared where the client places it:
// at the update's turn, seated from the vehicle copy as read, within one position step of the
// host's soldier (the seat's offset turned by the record's quantised axes adds under a third of
// a step), and in the same seat relative to the vehicle (within the axes' own steps). The client's seating runs in a
// network game's client world, where the vehicle's smoothed matrix trails its record: the seat
// follows the vehicle's own matrix, never the drawn one.
TEST_F(NetSoldierRecord, SeatedSoldiersSitInTheClientsCopyOfTheirVehicle) {
  constexpr int kDest = 1;
  constexpr float kTurn = 0.05f;
  net_update_round::PlayAs(kDest);
  SizePool(VehiclePools::Hover());
  EntityHoverClass hoverRoot(VekHash("hover").Get());
  std::unique_ptr<EntityHoverClass> speeder(
      static_cast<EntityHoverClass*>(hoverRoot.Derive(VekHash("net_seated_speeder").Get())));
  speeder->SetProperty(GameObjectClass::kMaxHealth, "500");
  // The driver sits ahead and above the hover's origin, the gunner behind and to the side.
  VekMatrix driverSeat;
  driverSeat.Reset();
  driverSeat.SetTranslation({0.4f, 1.1f, 0.9f});
  speeder->mControllableClass.pilotSeat = driverSeat;
  speeder->mControllableClass.pilotAnimation = VekHash("net_drive").Get();
  auto gun = std::make_unique<MountedTurretClass>(speeder->GetTypeId());
  VekMatrix gunnerSeat;
  gunnerSeat.Reset();
  gunnerSeat.SetTranslation({-0.7f, 1.6f, -1.2f});
  gun->controllable.pilotSeat = gunnerSeat;
  gun->controllable.pilotAnimation = VekHash("net_gunner").Get();
  speeder->mTurretClass[0] = gun.get();
  EntityDesc desc;
  desc.matrix.SetTranslation({4.0f, 2.0f, 4.0f});
  EntityHover* hover = static_cast<EntityHover*>(speeder->Build(desc));
  ASSERT_NE(hover, nullptr);
  ASSERT_EQ(hover->GetTurretCount(), 1);
  MountedTurret* turret = hover->GetTurret(0);

  // Both board as the game boards them.
  EntitySoldier* driver = Place(trooper, {4.0f, 0.0f, 6.0f});
  EntitySoldier* gunner = Place(trooper, {3.0f, 0.0f, 6.0f});
  Character* driverCharacter = NewCharacter(1, "net_seated_driver", -1);
  Character* gunnerCharacter = NewCharacter(1, "net_seated_gunner", -1);
  driver->AssignCharacter(driverCharacter);
  driverCharacter->SetUnit(driver);
  gunner->AssignCharacter(gunnerCharacter);
  gunnerCharacter->SetUnit(gunner);
  ASSERT_TRUE(driver->EnterVehicle(hover));
  ASSERT_TRUE(gunner->EnterVehicle(hover));
  ASSERT_EQ(hover->GetPilot(), static_cast<Controllable*>(driver));
  ASSERT_EQ(turret->GetPilot(), static_cast<Controllable*>(gunner));
  ASSERT_FALSE(driver->IsThreadActive());

  // A turn's seating, as the vehicle's own turn does it: the hover's post-collision step seats
  // its driver, the turret's turn its gunner.
  const auto seat = [&](EntityHover* vehicle) {
    vehicle->PostCollisionUpdate(kTurn);
    vehicle->GetTurret(0)->Update(kTurn);
  };
  // The soldier's place in the vehicle's frame, along the vehicle's own axes.
  const auto inSeat = [](const GameObject* soldier, const GameObject* vehicle) {
    const VekMatrix& v = vehicle->GetMatrix();
    const VekVector3 d = soldier->GetMatrix().GetTranslation() - v.GetTranslation();
    return VekVector3{DotProduct(d, v.GetXAxis()), DotProduct(d, v.GetYAxis()), DotProduct(d, v.GetZAxis())};
  };
  const auto near = [](const VekVector3& a, const VekVector3& b, float within) {
    return Length(a - b) <= within;
  };
  static int sSmoothed;
  const auto installedSmoothed = NetRecordHooks::smoothedMatrix;
  for (uint32_t turn = 1; turn <= 6; ++turn) {
    SCOPED_TRACE(turn);
    // The host's turn: the hover drives 1.5 m on and turns, its seats carry the soldiers.
    VekMatrix m;
    m.Reset();
    m.RotateY(0.3f * float(turn));
    m.SetTranslation(hover->GetMatrix().GetTranslation() + VekVector3{0.3f, 0.0f, 1.5f});
    hover->SetMatrix(m);
    seat(hover);
    ASSERT_TRUE(near(driver->GetMatrix().GetTranslation(), (driverSeat * m).GetTranslation(), 1e-4f));

    // Once, the driver's copy is out of its seat and jetting when the update comes: the seat
    // codec seats it again and its jet pack goes quiet.
    EntitySoldier* jetting = nullptr;
    if (turn == 3) {
      jetting = dynamic_cast<EntitySoldier*>(NetClientObjects::FindClientObject(0));
      ASSERT_NE(jetting, nullptr);
      NetClientObjects::FindClientObject(2)->GetControllable()->SetPilot(nullptr);
      jetting->SetJetFuel(1.0f);
      ASSERT_TRUE(jetting->JetJump());
      ASSERT_TRUE(jetting->IsJetEngineBurning());
    }
    GameObject* list[] = {driver, gunner, hover};
    ASSERT_EQ(net_update_round::Round(kDest, turn, list, 3), NetUpdate::ReadResult::kRead);
    auto* driverCopy = dynamic_cast<EntitySoldier*>(NetClientObjects::FindClientObject(0));
    auto* gunnerCopy = dynamic_cast<EntitySoldier*>(NetClientObjects::FindClientObject(1));
    auto* hoverCopy = dynamic_cast<EntityHover*>(NetClientObjects::FindClientObject(2));
    ASSERT_TRUE(driverCopy && gunnerCopy && hoverCopy);
    EXPECT_EQ(hoverCopy->GetPilot(), static_cast<Controllable*>(driverCopy));
    EXPECT_EQ(hoverCopy->GetTurret(0)->GetPilot(), static_cast<Controllable*>(gunnerCopy));
    EXPECT_TRUE(near(hoverCopy->GetMatrix().GetTranslation(), m.GetTranslation(), kPositionStep));
    if (jetting != nullptr) {
      EXPECT_FALSE(jetting->IsJetEngineBurning());
    }
    // No matrix came with the seated soldiers: they stand where the last turn seated them, a
    // turn's drive (here 1.5 m) behind the host's.
    EXPECT_FALSE(driverCopy->IsThreadActive());
    EXPECT_FALSE(gunnerCopy->IsThreadActive());
    if (turn > 1) {
      EXPECT_GT(Length(driverCopy->GetMatrix().GetTranslation() - driver->GetMatrix().GetTranslation()), 1.0f);
    }

    // The client's turn, in a network game's client world: the seats carry the copies.
    sSmoothed = 0;
    GameHooks::isNetworkPlay = [] { return true; };
    GameHooks::isClientWorld = [] { return true; };
    NetRecordHooks::smoothedMatrix = [](int) -> const VekMatrix* {
      ++sSmoothed;
      static VekMatrix sTrailing;  // a drawn matrix far from the vehicle's own
      sTrailing.Reset();
      sTrailing.SetTranslation({-50.0f, 0.0f, -50.0f});
      return &sTrailing;
    };
    seat(hoverCopy);
    GameHooks::isNetworkPlay = nullptr;
    GameHooks::isClientWorld = nullptr;
    NetRecordHooks::smoothedMatrix = installedSmoothed;
    EXPECT_GT(sSmoothed, 0);  // the drawn matrix was asked for, and not used for the seat
    for (auto [host, copy] : {std::pair<EntitySoldier*, EntitySoldier*>{driver, driverCopy},
                              std::pair<EntitySoldier*, EntitySoldier*>{gunner, gunnerCopy}}) {
      EXPECT_TRUE(near(copy->GetMatrix().GetTranslation(), host->GetMatrix().GetTranslation(), kPositionStep))
          << Length(copy->GetMatrix().GetTranslation() - host->GetMatrix().GetTranslation());
      EXPECT_TRUE(near(inSeat(copy, hoverCopy), inSeat(host, hover), 3.0f * kUnitStep));
    }

    // One process holds both worlds' soldiers under one character table: the host's links
    // back for the next write (a copy built with its character takes him out of the seats he
    // held, here the host's).
    hover->SetPilot(driver);
    turret->SetPilot(gunner);
    driverCharacter->SetVehicle(hover);
    driverCharacter->SetUnit(driver);
    gunnerCharacter->SetVehicle(turret);
    gunnerCharacter->SetUnit(gunner);
  }
  // The client's links for the removal: the copies leave the hover's copy as they go.
  driverCharacter->SetVehicle(NetClientObjects::FindClientObject(2)->GetControllable());
  driverCharacter->SetUnit(NetClientObjects::FindClientObject(0)->GetControllable());
  gunnerCharacter->SetVehicle(static_cast<EntityHover*>(NetClientObjects::FindClientObject(2))->GetTurret(0));
  gunnerCharacter->SetUnit(NetClientObjects::FindClientObject(1)->GetControllable());
  net_update_round::Finish();
  hover->SetPilot(nullptr);
  turret->SetPilot(nullptr);
  driverCharacter->SetVehicle(nullptr);
  gunnerCharacter->SetVehicle(nullptr);
  delete hover;
  speeder->mTurretClass[0] = nullptr;
}

// A seat travels only in its vehicle's record; a boarding soldier's own record stops his copy
// (he left the world) and a leaving one's starts it at the exit and, as his controller comes
// back, frees his seat. So a soldier boards on the client with the first update that carries
// the vehicle's record, in whichever order the two records come, and an update whose budget
// leaves the vehicle's record out (the pilot goes before his vehicle in the send list) leaves
// him standing, stopped, until the next one that carries it.
TEST_F(NetSoldierRecord, ASeatComesWithTheVehiclesRecordWhicheverComesFirst) {
  constexpr int kDest = 1;
  net_update_round::PlayAs(kDest);
  SizePool(VehiclePools::Hover());
  EntityHoverClass hoverRoot(VekHash("hover").Get());
  std::unique_ptr<EntityHoverClass> speeder(
      static_cast<EntityHoverClass*>(hoverRoot.Derive(VekHash("net_boarded_speeder").Get())));
  speeder->SetProperty(GameObjectClass::kMaxHealth, "500");
  EntityDesc desc;
  desc.matrix.SetTranslation({4.0f, 2.0f, 4.0f});
  EntityHover* hover = static_cast<EntityHover*>(speeder->Build(desc));
  ASSERT_NE(hover, nullptr);
  EntitySoldier* soldier = Place(trooper, {4.0f, 0.0f, 7.0f});
  Character* character = NewCharacter(1, "net_boarding", -1);
  soldier->AssignCharacter(character);
  character->SetUnit(soldier);
  ASSERT_NE(soldier->GetController(), nullptr);
  GameObject* soldierFirst[] = {soldier, hover};
  GameObject* hoverFirst[] = {hover, soldier};
  ASSERT_EQ(net_update_round::Round(kDest, 1, soldierFirst, 2), NetUpdate::ReadResult::kRead);
  auto* soldierCopy = dynamic_cast<EntitySoldier*>(NetClientObjects::FindClientObject(0));
  auto* hoverCopy = dynamic_cast<EntityHover*>(NetClientObjects::FindClientObject(1));
  ASSERT_TRUE(soldierCopy && hoverCopy);
  // Every list, no record: a budget this size takes the first record of the list only.
  NetTurns().hostTurnNumber = 2;
  NetPktGroup bare;
  bare.BeginWrite();
  NetUpdate::WriteUpdate(bare, kDest, soldierFirst, 2, 0);
  const int firstOnly = int(bare.GetBytes());

  // One process holds both worlds under one character table: the host's links for the host's
  // own boarding and leaving, the client's as its copies have them for the read.
  const auto hostLinks = [&] {
    character->SetUnit(soldier);
    character->SetVehicle(hover->GetPilot() == soldier ? static_cast<Controllable*>(hover) : nullptr);
  };
  const auto clientLinks = [&] {
    character->SetUnit(soldierCopy);
    character->SetVehicle(hoverCopy->GetPilot() == soldierCopy ? static_cast<Controllable*>(hoverCopy) : nullptr);
  };
  struct Step {
    const char* what;
    bool board;             // the host's soldier boards (else leaves)
    GameObject** list;      // the send list's order
    bool vehicleCarried;    // the budget takes the vehicle's record too
    bool seated;            // the copy's seat after the update
  };
  const Step steps[] = {
      {"boards, the hover's record left out", true, soldierFirst, false, false},
      {"the next update carries the hover", true, soldierFirst, true, true},
      {"leaves, the hover's record left out", false, soldierFirst, false, false},
      {"boards, both records", true, soldierFirst, true, true},
      {"leaves, the hover's record first", false, hoverFirst, true, false},
      {"boards, the hover's record first", true, hoverFirst, true, true},
  };
  uint32_t turn = 2;
  bool seatedOnHost = false;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    hostLinks();
    if (step.board != seatedOnHost) {
      ASSERT_TRUE(step.board ? soldier->EnterVehicle(hover) : soldier->ExitVehicle(false, true));
      seatedOnHost = step.board;
    }
    ASSERT_EQ(hover->GetPilot() == soldier, step.board);
    clientLinks();
    ASSERT_EQ(net_update_round::Round(kDest, ++turn, step.list, 2, step.vehicleCarried ? 1600 : firstOnly),
              NetUpdate::ReadResult::kRead);
    EXPECT_EQ(NetClientObjects::Get(0)->mReadTurn, turn);
    EXPECT_EQ(NetClientObjects::Get(1)->mReadTurn == turn, step.vehicleCarried);
    EXPECT_EQ(hoverCopy->GetPilot() == soldierCopy, step.seated);
    EXPECT_EQ(character->GetVehicle() == hoverCopy, step.seated);
    // His own record stops or starts him, and a leaving soldier's carries where he stands.
    EXPECT_EQ(soldierCopy->IsThreadActive(), !step.board);
    if (!step.board) {
      EXPECT_NEAR(soldierCopy->GetMatrix().GetTranslation().x, soldier->GetMatrix().GetTranslation().x,
                  kPositionStep);
      EXPECT_NEAR(soldierCopy->GetMatrix().GetTranslation().z, soldier->GetMatrix().GetTranslation().z,
                  kPositionStep);
    }
  }
  // The client's links for the removal: the copy leaves the hover's copy as it goes.
  clientLinks();
  net_update_round::Finish();
  hostLinks();
  hover->SetPilot(nullptr);
  character->SetVehicle(nullptr);
  delete hover;
}

// A hover starved by the budget climbs the record order in the update where a bot boards it,
// a bot new to the destination: his create and his record come in that update. The hover's
// seat names him by his character, which the client links to his copy only as his own record
// is read; so his record still goes ahead of the hover's, and the client seats him at once.
TEST_F(NetSoldierRecord, AStarvedVehicleClimbsWithItsNewPilot) {
  constexpr int kDest = 1;
  net_update_round::PlayAs(kDest);
  SizePool(VehiclePools::Hover());
  EntityHoverClass hoverRoot(VekHash("hover").Get());
  std::unique_ptr<EntityHoverClass> speeder(
      static_cast<EntityHoverClass*>(hoverRoot.Derive(VekHash("net_starved_speeder").Get())));
  speeder->SetProperty(GameObjectClass::kMaxHealth, "500");
  EntityDesc desc;
  desc.matrix.SetTranslation({4.0f, 2.0f, 4.0f});
  EntityHover* hover = static_cast<EntityHover*>(speeder->Build(desc));
  ASSERT_NE(hover, nullptr);
  std::vector<GameObject*> list;
  for (int i = 0; i < 7; ++i) list.push_back(Place(trooper, {-20.0f + 3.0f * float(i), 0.0f, 1.0f}));
  list.push_back(hover);
  ASSERT_EQ(net_update_round::Round(kDest, 1, list.data(), int(list.size())), NetUpdate::ReadResult::kRead);
  constexpr uint32_t kHoverSlot = 7;
  auto* hoverCopy = dynamic_cast<EntityHover*>(NetClientObjects::FindClientObject(kHoverSlot));
  ASSERT_NE(hoverCopy, nullptr);
  // The budget left the hover's record out four times.
  NetGame::GetPlayer(kDest)->mObjectAge[kHoverSlot] = 4;

  EntitySoldier* bot = Place(trooper, {4.0f, 0.0f, 7.0f});
  Character* character = NewCharacter(1, "net_starved_pilot", -1);
  bot->AssignCharacter(character);
  character->SetUnit(bot);
  ASSERT_TRUE(bot->EnterVehicle(hover));
  // The send list puts the pilot ahead of his vehicle.
  list.insert(list.end() - 1, bot);
  // One process holds both worlds under one character table: the client has no unit for him.
  character->SetUnit(nullptr);
  character->SetVehicle(nullptr);
  static std::vector<const GameObject*> sWritten;
  sWritten.clear();
  NetUpdate::sRecordHook = [](int dest, uint32_t, uint32_t, const GameObject& object) {
    if (dest >= 0) sWritten.push_back(&object);
  };
  const NetUpdate::ReadResult read = net_update_round::Round(kDest, 2, list.data(), int(list.size()));
  NetUpdate::sRecordHook = nullptr;
  ASSERT_EQ(read, NetUpdate::ReadResult::kRead);
  const std::vector<const GameObject*> expected{list[0], list[1], list[2], list[3], list[4],
                                                list[5], bot,     hover,   list[6]};
  EXPECT_EQ(sWritten, expected);
  EXPECT_EQ(NetGame::GetPlayer(kDest)->mObjectAge[kHoverSlot], 0);
  auto* botCopy = dynamic_cast<EntitySoldier*>(NetClientObjects::FindClientObject(8));
  ASSERT_NE(botCopy, nullptr);
  EXPECT_EQ(hoverCopy->GetPilot(), static_cast<Controllable*>(botCopy));
  EXPECT_EQ(character->GetVehicle(), static_cast<Controllable*>(hoverCopy));

  // The client's links for the removal: the copy leaves the hover's copy as it goes.
  net_update_round::Finish();
  character->SetUnit(bot);
  character->SetVehicle(hover);
  hover->SetPilot(nullptr);
  character->SetVehicle(nullptr);
  delete hover;
}

}  // namespace net_soldier_record
