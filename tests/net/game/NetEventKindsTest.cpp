// The reliable event kinds as a client meets them: the host queues each as the game decides it,
// writes the reliable block of an update, and the client reads it and acts: message lines with
// their texts and colours and the posts' voice-overs, command buildings taking the host's teams
// and alive states. One process plays both machines: the client's view of a post is put out of
// step with the host's between writing and reading. Malformed blocks are refused.

#include "net/game/NetEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VekHash.h"
#include "entity/ChunkClusterManager.h"
#include "entity/GameHooks.h"
#include "net/game/NetGame.h"
#include "net/game/NetUpdate.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"
#include "net/game/NetClientObjects.h"
#include "rules/PlayerStats.h"
#include "support/LogCapture.h"
#include "tests/net/game/ReplicaObject.h"
#include "tests/entity/GeometryTestKind.h"
#include "tests/net/game/TowCableKinds.h"
#include "tests/rules/BattleFixture.h"
#include "tests/weapon/WeaponTestSupport.h"
#include "weapon/Ordnance.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/OrdnanceDesc.h"
#include "weapon/WeaponTowCable.h"

using namespace towcable;

namespace netevkinds_test {

constexpr int kClient = 2;

struct Line {
  std::u16string text;
  VuvColor colour;
};
std::vector<Line> gLines;

struct Voice {
  int post;
  int side;
  int stream;
  bool music;
};
std::vector<Voice> gVoices;

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

const uint16_t* Localized(uint32_t key) {
  struct Text {
    const char* key;
    const char16_t* text;
  };
  static const Text kTexts[] = {
      {"game.infomsg.killed", u"%s killed %s"},   {"game.infomsg.teamkill", u"%s betrayed %s"},
      {"game.infomsg.suicide", u"%s gave up"},    {"game.infomsg.captured", u"%s captured %s"},
      {"game.infomsg.lost", u"%s lost %s"},       {"game.infomsg.died", u"%s fell to %s"},
      {"game.infomsg.left", u"%s left"},
  };
  for (const Text& t : kTexts) {
    if (VekHash(t.key).Get() == key) return reinterpret_cast<const uint16_t*>(t.text);
  }
  if (key == 0x7e64bc51) return reinterpret_cast<const uint16_t*>(u"a post");
  return nullptr;
}

// A command building: entity type 11, whose death and return the test sees.
class Building : public TestGameObject {
 public:
  int GetEntityType() const override { return type; }
  void Kill() override {
    ++kills;
    SetAlive(false);
  }
  void Respawn() override {
    ++respawns;
    SetAlive(true);
  }
  int type = 11;
  int kills = 0;
  int respawns = 0;
};

}  // namespace netevkinds_test

using namespace netevkinds_test;

class NetEventKinds : public BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    NetGame::Reset();
    SpawnManager::sSession.localPlayers = 1;
    Side(1).AddClass(&trooper, 2);
    Side(1).SetUnitCount(2);
    Side(2).AddClass(&trooper, 2);
    Side(2).SetUnitCount(2);
    SpawnManager::InitialUpdate();
    Manager().AddPlayer(3);
    viewer = Manager().FindPlayer(0);
    other = Manager().FindPlayer(3);
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(other, nullptr);
    // This process writes as a host that is not host-like itself (so nothing is shown as it is
    // queued) to player kClient, and reads as that client, whose view 0 is player 0's.
    netEnabled = netEnabledNext = true;
    netInShell = false;
    netIsHost = false;
    netHostIndex = -1;
    NetCommP::GetLocalIndex(0) = 0;
    netCurMaxPlayers = 4;
    hostPlayingMask = hostNextPlayingMask = 1u << kClient;
    NetTurns().hostTurnNumber = 10;
    gLines.clear();
    gVoices.clear();
    GameHooks::localizeOrMarker = Localized;
    NetGame::sMessageLineHook = [](int, const uint16_t* text, VuvColor colour) {
      gLines.push_back({std::u16string(reinterpret_cast<const char16_t*>(text)), colour});
    };
    NetEvents::sHooks.postVoiceOver = [](CommandPost* post, int side, int stream, bool music) {
      gVoices.push_back({post->GetIndex(), side, stream, music});
    };
  }
  void TearDown() override {
    netEnabled = netEnabledNext = false;
    netIsHost = true;
    NetGame::sMessageLineHook = nullptr;
    NetEvents::sHooks = {};
    NetCommP::GetLocalIndex(0) = -1;
    NetGame::Reset();
    BattleFixture::TearDown();
  }

  // The reliable block of the next update to the client, read by the client.
  static void Deliver(int d = kClient) {
    NetPktGroup g;
    g.BeginWrite();
    NetEvents::SendReliable(g, d);
    const std::vector<uint8_t> bytes = g.Bytes();
    NetPktGroup r(bytes);
    r.BeginRead();
    ASSERT_TRUE(NetEvents::ReceiveReliable(r));
    NetUpdate::GetAckedMap(d)->mTurn = NetTurns().hostTurnNumber;
    NetTurns().hostTurnNumber += 1;
  }

  // A command post on a carrier of type 11 (or another type) of the team.
  CommandPost& BuildingPost(int team, int type = 11) {
    buildings.push_back(std::make_unique<Building>());
    Building& carrier = *buildings.back();
    carrier.type = type;
    carrier.SetTeam(team);
    carrier.SetPerceivedTeam(team);
    CommandPost* post = CommandPost::BuildPost(&carrier, &def);
    EXPECT_NE(post, nullptr);
    return *post;
  }

  BattleUnitClass trooper{"trooper"};
  Character* viewer = nullptr;
  Character* other = nullptr;
  std::vector<std::unique_ptr<Building>> buildings;
};

// Each kind of game message reaches the client's view with its text and its colour (the
// viewer's side's colour for the message's team); the posts' voice-overs play with their
// streams, types 6 and 7 without a line. A repeated batch shows nothing again.
TEST_F(NetEventKinds, MessagesShowTheirTextsAndColoursAndPlayThePostsVoiceOvers) {
  Side(1).SetName("tam");
  CommandPost& post = BuildingPost(1);
  const Team* tam = viewer->GetTeam();  // the viewer's side colours every line
  ASSERT_NE(tam, nullptr);
  const std::u16string a = Wide(viewer->GetName());
  const std::u16string b = Wide(other->GetName());
  struct Case {
    NetGame::MessageType type;
    const Character* first;
    const Character* second;
    Team* team;
    std::u16string text;  // empty: no line
    VuvColor colour;
    int stream;  // -1: no voice-over
    bool music;
  };
  const Case cases[] = {
      {NetGame::kMessageKilled, viewer, other, &Side(2), b + u" killed " + a, tam->GetColor(2), -1, false},
      {NetGame::kMessageTeamKill, viewer, other, &Side(1), b + u" betrayed " + a, tam->GetColor(1), -1, false},
      {NetGame::kMessageSuicide, nullptr, other, &Side(2), b + u" gave up", tam->GetColor(2), -1, false},
      {NetGame::kMessageCaptured, other, nullptr, &Side(1), u"tam captured a post", tam->GetColor(1), 0, true},
      {NetGame::kMessageLost, nullptr, nullptr, &Side(2), u"Undefined lost a post", tam->GetColor(2), 1, false},
      {NetGame::kMessageKilled, viewer, other, nullptr, b + u" killed " + a, VuvColor::WHITE, -1, false},
      // The text asks for two names where the message has one: shown as it is.
      {NetGame::kMessageDied, viewer, nullptr, &Side(1), u"%s fell to %s", tam->GetColor(1), -1, false},
      {NetGame::kMessagePostVoice2, nullptr, nullptr, &Side(1), u"", VuvColor::WHITE, 2, false},
      {NetGame::kMessagePostVoice3, nullptr, nullptr, &Side(1), u"", VuvColor::WHITE, 3, false},
  };
  LogCapture log;
  for (const Case& c : cases) {
    gLines.clear();
    gVoices.clear();
    NetGame::CreateEvent_Message(c.type, c.first, c.second, nullptr, nullptr, c.team, &post);
    EXPECT_TRUE(gLines.empty()) << "shown before it reached the client";
    Deliver();
    if (c.text.empty()) {
      EXPECT_TRUE(gLines.empty()) << c.type;
    } else {
      ASSERT_EQ(gLines.size(), 1u) << c.type;
      EXPECT_EQ(gLines[0].text, c.text) << c.type;
      EXPECT_EQ(gLines[0].colour, c.colour) << c.type;
    }
    if (c.stream < 0) {
      EXPECT_TRUE(gVoices.empty()) << c.type;
    } else {
      ASSERT_EQ(gVoices.size(), 1u) << c.type;
      EXPECT_EQ(gVoices[0].post, post.GetIndex());
      EXPECT_EQ(gVoices[0].side, c.team->GetSideCode());
      EXPECT_EQ(gVoices[0].stream, c.stream);
      EXPECT_EQ(gVoices[0].music, c.music);
    }
  }
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_TRUE(log.Contains("unformatted"));
}

// A player's leave names him by the name his slot left with, though his character is a bot by
// the time the message reaches the client (its world made it one at the playing mask's change).
TEST_F(NetEventKinds, ALeaveNamesTheSlotItsCharacterStandsAtAfterItBecameABot) {
  NetGameP::SetPlayerName(3, "Visitor");
  NetGame::GetPlayer(3)->Clean(3);  // the host's leave: the name goes to the slot's last name
  NetGame::CreateEvent_Message(NetGame::kMessageLeft, other, nullptr, nullptr, nullptr, nullptr, nullptr);
  Manager().RemovePlayer(3);
  ASSERT_EQ(other->GetPlayerIndex(), -1);
  Deliver();
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_EQ(gLines[0].text, u"Visitor left");
}

// A batch broken part way (its second event cut short) is refused whole: nothing of it is shown,
// and when the host sends it again whole, all of it is.
TEST_F(NetEventKinds, ABatchBrokenPartWayIsActedOnOnlyWhenItComesWhole) {
  NetGame::CreateEvent_Message(NetGame::kMessageKilled, viewer, other, nullptr, nullptr, &Side(1), nullptr);
  NetGame::CreateEvent_Message(NetGame::kMessageKilled, other, viewer, nullptr, nullptr, &Side(2), nullptr);
  NetPktGroup g;
  g.BeginWrite();
  NetEvents::SendReliable(g, kClient);
  const std::vector<uint8_t> whole = g.Bytes();
  const std::vector<uint8_t> cut(whole.begin(), whole.end() - 2);
  NetPktGroup broken(cut);
  broken.BeginRead();
  EXPECT_FALSE(NetEvents::ReceiveReliable(broken));
  EXPECT_TRUE(gLines.empty());
  NetPktGroup again(whole);
  again.BeginRead();
  ASSERT_TRUE(NetEvents::ReceiveReliable(again));
  ASSERT_EQ(gLines.size(), 2u);
  EXPECT_EQ(gLines[0].text, Wide(other->GetName()) + u" killed " + Wide(viewer->GetName()));
  EXPECT_EQ(gLines[1].text, Wide(viewer->GetName()) + u" killed " + Wide(other->GetName()));
}

// An update that is lost and repeated shows its messages once.
TEST_F(NetEventKinds, ARepeatedBatchShowsNothingAgain) {
  NetGame::CreateEvent_Message(NetGame::kMessageKilled, viewer, other, nullptr, nullptr, &Side(1), nullptr);
  NetPktGroup g;
  g.BeginWrite();
  NetEvents::SendReliable(g, kClient);
  const std::vector<uint8_t> bytes = g.Bytes();
  for (int copy = 0; copy < 3; ++copy) {
    NetPktGroup r(bytes);
    r.BeginRead();
    ASSERT_TRUE(NetEvents::ReceiveReliable(r));
  }
  EXPECT_EQ(gLines.size(), 1u);
}

// A joiner is told the teams and alive states of the command buildings alone (a post on a
// mobile carrier is not in it); a post changing hands is told to everybody.
TEST_F(NetEventKinds, PostOwnersReachAJoinerAndAChangeOfHandsReachesEverybody) {
  CommandPost& home = BuildingPost(1);
  CommandPost& far = BuildingPost(2);
  CommandPost& walker = BuildingPost(2, 12);
  auto* homeCarrier = static_cast<Building*>(home.GetCarrier());
  auto* farCarrier = static_cast<Building*>(far.GetCarrier());
  auto* walkerCarrier = static_cast<Building*>(walker.GetCarrier());
  farCarrier->SetAlive(false);

  netHostIndex = 0;  // the host's own turn engine adds the joiner
  hostPlayingMask |= 1u << 1;
  NetGame::AddPlayer(1);
  netHostIndex = -1;
  const NetEvents::ReliableEvent& told = NetEvents::GetReliable(NetEvents::GetReliableHead() - 1);
  ASSERT_EQ(told.kind, uint32_t(NetEvents::kChangeCommandPostTeams));
  EXPECT_EQ(told.destMask, 1u << 1);

  // The joiner's copies differ from the host's until the event is read.
  homeCarrier->SetTeam(0);
  farCarrier->SetTeam(1);
  farCarrier->SetAlive(true);
  walkerCarrier->SetTeam(1);
  Deliver(1);
  EXPECT_EQ(homeCarrier->GetTeam(), 1);
  EXPECT_EQ(farCarrier->GetTeam(), 2);
  EXPECT_EQ(farCarrier->GetPerceivedTeam(), 2);
  EXPECT_EQ(farCarrier->kills, 1);
  EXPECT_EQ(walkerCarrier->GetTeam(), 1);  // not a command building: left alone

  // The far post changes hands on the host and comes back; the client's copy follows.
  farCarrier->SetTeam(1);
  farCarrier->SetAlive(true);
  NetGame::CreateEvent_ChangeTeam(&far, UINT64_MAX);
  farCarrier->SetTeam(2);
  farCarrier->SetAlive(false);
  Deliver(1);  // the joiner's second batch
  EXPECT_EQ(farCarrier->GetTeam(), 1);
  EXPECT_EQ(farCarrier->respawns, 1);
}

// The host writes only posts whose team fits two bits (one warning); a client reading a block
// cut short or of an unknown kind refuses it without reading past the data.
TEST_F(NetEventKinds, PostTeamsThatDoNotFitAndMalformedBlocks) {
  CommandPost& odd = BuildingPost(5);
  CommandPost& fits = BuildingPost(2);
  {
    LogCapture log;
    NetGame::CreateEvent_ChangeCommandPostTeams(UINT64_MAX);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("does not fit"));
  }
  const NetEvents::ReliableEvent& e = NetEvents::GetReliable(0);
  EXPECT_EQ((e.teamBits >> (2 * odd.GetIndex())) & 3u, 0u);
  EXPECT_EQ((e.teamBits >> (2 * fits.GetIndex())) & 3u, 2u);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  NetPktGroup cut;
  cut.BeginWrite();
  cut.WriteBits(1, 1);
  cut.WriteBits(5, 6);
  cut.WriteBits(1, 1);
  cut.WriteBits(NetEvents::kChangeCommandPostTeams, 3);
  cut.WriteBits(0, 20);  // 48 bits of payload expected
  NetPktGroup unknown;
  unknown.BeginWrite();
  unknown.WriteBits(1, 1);
  unknown.WriteBits(5, 6);
  unknown.WriteBits(1, 1);
  unknown.WriteBits(7, 3);
  const Case cases[] = {{"cut short", cut.Bytes()}, {"kind 7", unknown.Bytes()}};
  for (const Case& c : cases) {
    NetPktGroup r(c.bytes);
    r.BeginRead();
    EXPECT_FALSE(NetEvents::ReceiveReliable(r)) << c.what;
  }
}

// A debris event whose cluster id is beyond the client's eight is read in full and ignored: the
// event after it in the batch is still read in step.
TEST_F(NetEventKinds, ADebrisClusterIdOfNineIsReadAndIgnored) {
  NetPktGroup g;
  g.BeginWrite();
  g.WriteBits(1, 1);
  g.WriteBits(1, 6);
  g.WriteBits(1, 1);
  g.WriteBits(NetEvents::kCreateChunkCluster, 3);
  g.WriteBits(1, 1);    // the host has the cluster
  g.WriteBits(9, 4);    // id 9
  g.WriteBits(255, 8);  // no class
  g.WriteBits(1, 1);
  g.WriteBits(NetEvents::kMessage, 3);
  g.WriteBits(NetGame::kMessageKilled, 4);
  g.WriteBits(0, 2);  // no first character
  g.WriteBits(0, 2);  // no second character
  g.WriteBits(0, 1);  // no post
  g.WriteBits(1, 3);  // team 1
  g.WriteBits(0, 1);
  const std::vector<uint8_t> bytes = g.Bytes();
  NetPktGroup r(bytes);
  r.BeginRead();
  ASSERT_TRUE(NetEvents::ReceiveReliable(r));
  EXPECT_EQ(gLines.size(), 1u);
}

// A definition that only takes a place in the entity class registry.
class FillerClass : public EntityClass {
 public:
  explicit FillerClass(uint32_t typeId) : EntityClass(typeId) {}
  EntityClass* Derive(uint32_t) override { return nullptr; }
  Entity* Build(const EntityDesc&) override { return nullptr; }
};

// Debris of a class whose registry index the 8-bit class field cannot carry (255 reads as none,
// 300 would name class 44) travels as debris of no class: no pieces follow, and the event after
// it in the batch is read in step. A class within the field still sends its pieces.
TEST_F(NetEventKinds, DebrisOfAClassBeyondTheIndexFieldTravelsWithoutPieces) {
  using C = EntityGeometryClass;
  geometry_test::ClearFixtures();
  geometry_test::FileGameModel("net_wide_piece", geometry_test::Box({-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}));
  ASSERT_TRUE(ChunkClusterManager::Create());
  std::vector<std::unique_ptr<FillerClass>> fillers;
  std::vector<std::unique_ptr<TestGeometryClass>> wrecks;
  const auto wreckAt = [&](int index) {
    while (EntityClass::GetCount() < index) {
      fillers.push_back(std::make_unique<FillerClass>(VekHash(("net_filler" + std::to_string(fillers.size())).c_str()).Get()));
    }
    wrecks.push_back(std::make_unique<TestGeometryClass>(VekHash(("net_wide" + std::to_string(index)).c_str()).Get()));
    TestGeometryClass& wreck = *wrecks.back();
    wreck.SetProperty(C::kChunkSelect, "Chunk1");
    wreck.SetProperty(C::kChunkModel, "net_wide_piece");
    return &wreck;
  };
  struct Case {
    int index;
    bool pieces;  // the client knows the class and takes its pieces
  };
  for (const Case c : {Case{254, true}, Case{255, false}, Case{300, false}}) {
    SCOPED_TRACE(c.index);
    TestGeometryClass* wreck = wreckAt(c.index);
    ASSERT_EQ(wreck->GetIndex(), c.index);
    ChunkCluster* cluster = ChunkClusterManager::GetHostInstance()->GetClusterByID(0, true);
    ASSERT_NE(cluster, nullptr);
    NetGame::CreateEvent_CreateChunkCluster(cluster, wreck);
    NetGame::CreateEvent_Message(NetGame::kMessageKilled, viewer, other, nullptr, nullptr, &Side(1), nullptr);
    gLines.clear();
    Deliver();
    EXPECT_EQ(gLines.size(), 1u);  // the message after the debris, read in step
    ChunkCluster* shown = ChunkClusterManager::GetInstance()->GetClusterByID(0, false);
    EXPECT_EQ(shown != nullptr && shown->GetGeometryClass() == wreck, c.pieces);
    if (shown != nullptr) shown->ClearChunks();
  }
  ChunkClusterManager::Destroy();
  wrecks.clear();
  fillers.clear();
  geometry_test::ClearFixtures();
}

// A whole update carries the reliable block, the chat block and the shots after the objects, and
// the client's reader hands each to its handler: the message line and the chat line both show.
TEST_F(NetEventKinds, AnUpdateCarriesEventsAndChat) {
  std::vector<std::u16string> chat;
  static std::vector<std::u16string>* sChat = nullptr;
  sChat = &chat;
  NetGame::sChatLineHook = [](const uint16_t* text, VuvColor) {
    sChat->push_back(std::u16string(reinterpret_cast<const char16_t*>(text)));
  };
  // The host writes to player 0, who is not its own player.
  NetCommP::GetLocalIndex(0) = -1;
  hostPlayingMask = hostNextPlayingMask = 1;
  NetGame::CreateEvent_Message(NetGame::kMessageKilled, viewer, other, nullptr, nullptr, &Side(1), nullptr);
  NetGame::AddChatMessageToQue(true, 3, 0, reinterpret_cast<const uint16_t*>(u"hi"), 0);
  NetPktGroup g;
  g.BeginWrite();
  NetUpdate::WriteUpdate(g, 0, nullptr, 0, 800);
  const std::vector<uint8_t> bytes = g.Bytes();
  EXPECT_TRUE(NetGame::GetQueuedChat().empty());  // every playing player has had it

  NetCommP::GetLocalIndex(0) = 0;  // the client, player 0, reads it
  ASSERT_EQ(NetUpdate::ReadUpdateBytes(bytes), NetUpdate::ReadResult::kRead);
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_EQ(gLines[0].text, Wide(other->GetName()) + u" killed " + Wide(viewer->GetName()));
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0], Wide(other->GetName()) + u": hi");
  NetGame::sChatLineHook = nullptr;
  NetUpdate::ResetClient();
}
// A player's own score travels in his updates from its change until he acknowledged one of
// them, and lands on his own statistics on a machine that hosts nothing.
TEST_F(NetEventKinds, AChangedScoreTravelsUntilAcknowledged) {
  PlayerStats* stats = PlayerStats::Find(viewer);
  ASSERT_NE(stats, nullptr);
  hostPlayingMask = hostNextPlayingMask = 1;
  // One statistics record serves both ends here: the client's stale score is put in before
  // each read.
  const auto carried = [&](uint32_t turn) {
    NetTurns().hostTurnNumber = turn;
    NetCommP::GetLocalIndex(0) = -1;
    NetPktGroup g;
    g.BeginWrite();
    NetUpdate::WriteUpdate(g, 0, nullptr, 0, 800);
    const std::vector<uint8_t> bytes = g.Bytes();
    stats->SetClientMiniStats(0, 0, 0, 0);
    NetCommP::GetLocalIndex(0) = 0;
    EXPECT_EQ(NetUpdate::ReadUpdateBytes(bytes), NetUpdate::ReadResult::kRead);
    const bool got = stats->GetEnemyKills(-1) == 3 && stats->GetTeamKills(-1) == 1 &&
                     stats->GetDeaths(-1) == 2 && stats->GetCommandPostPoints(-1) == 400;
    stats->SetClientMiniStats(3, 1, 2, 400);  // the host's score again
    return got;
  };
  stats->SetClientMiniStats(3, 1, 2, 400);
  EXPECT_TRUE(carried(10));
  EXPECT_TRUE(carried(11));  // not yet acknowledged
  NetGame::SetAckedUpdateTurn(0, 10);
  EXPECT_FALSE(carried(12));
  NetUpdate::ResetClient();
}


// Tow cables between two replicated launchers: the host's events and shots reach the client's
// copies, named by their net slots and the launcher's seat and weapon index.
class NetEventKindsTowCables : public NetEventKinds {
 protected:
  void SetUp() override {
    NetEventKinds::SetUp();
    // The host queues for player 0, whose machine is another; that machine reads as player 0.
    NetCommP::GetLocalIndex(0) = -1;
    // Both ends find the classes by their registry indices: these classes alone.
    EntityClass::UnlinkAll();
    WeaponClass::UnlinkAll();
    OrdnanceClass::UnlinkAll();
    cableClass = std::make_unique<CableClass>();
    towClass = std::make_unique<WeaponTowCableClass>(VekHash("net_event_towcable").Get());
    rifleClass = std::make_unique<WeaponClass>("WeaponCannonClass", VekHash("net_event_rifle").Get());
    launcherClass = std::make_unique<LauncherClass>(*rifleClass, *towClass);
    towClass->ordnance = cableClass.get();
    RecordedCable::sKilled = 0;
    hostPlayingMask = hostNextPlayingMask = 1;
    NetUpdate::SetSendCenter(VekVector3{0.0f, 0.0f, 0.0f});
    EntityDesc desc;
    desc.matrix.GetTranslation() = {4.0f, 0.0f, 0.0f};
    tug.reset(static_cast<Launcher*>(launcherClass->Build(desc)));
    desc.matrix.GetTranslation() = {-4.0f, 0.0f, 2.0f};
    towed.reset(static_cast<Launcher*>(launcherClass->Build(desc)));
  }
  void TearDown() override {
    for (uint32_t slot = 0; slot < 63; ++slot) NetClientObjects::Remove(NetClientObjects::Get(slot));
    NetUpdate::ResetClient();
    while (!RecordedCable::sLive.empty()) delete RecordedCable::sLive.back();
    tug.reset();
    towed.reset();
    launcherClass.reset();
    rifleClass.reset();
    towClass.reset();
    cableClass.reset();
    NetEventKinds::TearDown();
  }

  // The host's update to player 0 holding both launchers, read by player 0's machine, whose
  // client world the weapons see; then that machine's answer that it saved the update's map.
  void Update() {
    NetCommP::GetLocalIndex(0) = -1;
    GameObject* list[] = {tug.get(), towed.get()};
    NetPktGroup g;
    g.BeginWrite();
    NetUpdate::WriteUpdate(g, 0, list, 2, 800);
    const std::vector<uint8_t> bytes = g.Bytes();
    NetCommP::GetLocalIndex(0) = 0;
    GameHooks::isNetworkPlay = [] { return true; };
    GameHooks::isClientWorld = [] { return true; };
    LogCapture log;
    EXPECT_EQ(NetUpdate::ReadUpdateBytes(bytes), NetUpdate::ReadResult::kRead)
        << (log.Count() > 0 ? log.Entries()[0].line : std::string());
    NetCommP::GetLocalIndex(0) = -1;
    GameHooks::isNetworkPlay = nullptr;
    GameHooks::isClientWorld = nullptr;
    NetPktGroup answer;
    answer.BeginWrite();
    NetUpdate::WriteSwitchAnswer(answer);
    answer.EndWrite();
    answer.BeginRead();
    NetUpdate::ReadSwitchResponse(answer, 0);
    NetTurns().hostTurnNumber += 1;
  }
  static Launcher* Client(uint32_t slot) { return static_cast<Launcher*>(NetClientObjects::FindClientObject(slot)); }
  void Connect(const VekVector3& attach, int body) {
    NetGame::CreateEvent_ConnectTowCable(tug.get(), tug->towCable, VekVector3{0.0f, 0.0f, -1.0f}, attach, body,
                                         towed.get(), UINT64_MAX);
  }
  void Shoot(Weapon* weapon, WeaponClass* definition) {
    OrdnanceDesc desc;
    desc.position = VekVector3{4.0f, 1.0f, 0.0f};
    desc.direction = VekVector3{-1.0f, 0.0f, 0.0f};
    desc.ownerObject = tug.get();
    desc.weaponClass = definition;
    desc.weapon = weapon;
    NetGame::CreateEvent_CreateOrdnance(cableClass.get(), desc);
  }

  std::unique_ptr<CableClass> cableClass;
  std::unique_ptr<WeaponTowCableClass> towClass;
  std::unique_ptr<WeaponClass> rifleClass;
  std::unique_ptr<LauncherClass> launcherClass;
  std::unique_ptr<Launcher> tug;
  std::unique_ptr<Launcher> towed;
};

// A launcher with eight more seats behind its own, each holding a rifle: the weapon of its
// ninth seat has no place in the weapon reference's 3-bit seat field.
class WideLauncher : public Launcher {
 public:
  WideLauncher(GameObjectClass* definition, const EntityDesc& desc, WeaponClass& rifle, WeaponClass& cable)
      : Launcher(definition, desc, rifle, cable) {
    for (auto& seat : more) {
      seat = std::make_unique<ArmedPosition>(this, -1);
      GetControllables().Add(&seat->mPositionLink, seat.get());
      seat->Arm(rifle, 1);
    }
  }
  std::unique_ptr<ArmedPosition> more[8];
};

class WideLauncherClass : public GameObjectClass {
 public:
  WideLauncherClass(WeaponClass& rifle, WeaponClass& cable)
      : GameObjectClass(VekHash("net_event_wide_launcher").Get()), mRifle(rifle), mCable(cable) {}
  EntityClass* Derive(uint32_t) override { return nullptr; }
  Entity* Build(const EntityDesc& desc) override { return new WideLauncher(this, desc, mRifle, mCable); }

 private:
  WeaponClass& mRifle;
  WeaponClass& mCable;
};

// A shot names its weapon by seat and index: the rifle of the eighth seat (position 7) reaches
// the client as that seat's rifle; the rifle of the ninth, which the seat field cannot carry,
// reaches it as no weapon, never as the rifle of the seat its position would wrap to.
TEST_F(NetEventKindsTowCables, AWeaponBeyondTheSeatFieldTravelsAsNone) {
  WideLauncherClass wide(*rifleClass, *towClass);
  EntityDesc desc;
  desc.matrix.GetTranslation() = {4.0f, 0.0f, 0.0f};
  tug.reset(static_cast<Launcher*>(wide.Build(desc)));
  Update();  // the copies
  auto* host = static_cast<WideLauncher*>(tug.get());
  auto* copy = static_cast<WideLauncher*>(Client(0));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(static_cast<Launcher*>(copy), tug.get());
  Shoot(host->more[6]->weapons[0], rifleClass.get());  // seat 7
  Shoot(host->more[7]->weapons[0], rifleClass.get());  // seat 8
  Update();
  ASSERT_EQ(cableClass->built.size(), 2u);
  EXPECT_EQ(cableClass->built[0].weapon, copy->more[6]->weapons[0]);
  EXPECT_EQ(cableClass->built[1].weapon, nullptr);
  // The copies go while their class stands.
  for (uint32_t slot = 0; slot < 63; ++slot) NetClientObjects::Remove(NetClientObjects::Get(slot));
  NetUpdate::ResetClient();
  while (!RecordedCable::sLive.empty()) delete RecordedCable::sLive.back();
  tug.reset();
}

// A cable connected while the launcher holds one replaces it: the old cable goes first, the
// new one is built at the attach point and holds on to the target's body.
TEST_F(NetEventKindsTowCables, ATowCableReplacesAnother) {
  Connect(VekVector3{-4.0f, 1.0f, 2.0f}, 5);
  Update();  // the launchers' copies come with the first cable
  Launcher* tug0 = Client(0);
  Launcher* towed0 = Client(1);
  ASSERT_NE(tug0, nullptr);
  ASSERT_NE(towed0, nullptr);
  ASSERT_NE(tug0, tug.get());
  ASSERT_EQ(cableClass->built.size(), 1u);
  ASSERT_EQ(RecordedCable::sLive.size(), 1u);
  RecordedCable* first = RecordedCable::sLive[0];
  EXPECT_EQ(tug0->towCable->GetCable(), first);
  EXPECT_EQ(first->hit, &towed0->body);
  EXPECT_EQ(first->hitBody, 5);
  EXPECT_EQ(first->up, VekVector3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(cableClass->built[0].ownerObject, tug0);
  EXPECT_EQ(cableClass->built[0].target, towed0);
  EXPECT_EQ(cableClass->built[0].weapon, tug0->towCable);
  EXPECT_EQ(cableClass->built[0].weaponClass, towClass.get());

  Connect(VekVector3{-3.0f, 2.0f, 2.0f}, 9);
  Update();
  ASSERT_EQ(Client(0), tug0);  // the confirmed copies stay
  EXPECT_EQ(RecordedCable::sKilled, 1);
  ASSERT_EQ(RecordedCable::sLive.size(), 1u);
  RecordedCable* second = RecordedCable::sLive[0];
  EXPECT_EQ(tug0->towCable->GetCable(), second);
  EXPECT_EQ(second->hitBody, 9);
  EXPECT_NEAR(second->attach.y, 2.0f, 0.01f);
  EXPECT_NEAR(cableClass->built[1].position.x, -3.0f, 0.01f);
}

// A launcher whose data fires something other than a cable connects nothing on the client:
// the shot its definition would build is no cable for the launcher to hold.
TEST_F(NetEventKindsTowCables, AConnectForALauncherThatFiresNoCableBuildsNothing) {
  cableClass->isCable = false;
  Connect(VekVector3{-4.0f, 1.0f, 2.0f}, 5);
  Update();
  Launcher* tug0 = Client(0);
  ASSERT_NE(tug0, nullptr);
  EXPECT_TRUE(cableClass->built.empty());
  EXPECT_TRUE(RecordedCable::sLive.empty());
  EXPECT_EQ(tug0->towCable->GetCable(), nullptr);
  EXPECT_FALSE(tug0->towCable->HasOrdnance());
}

// A shot of a tow-cable launcher builds a cable only while the client's launcher holds none;
// a shot of another weapon of the same seat is built whatever the launcher holds.
TEST_F(NetEventKindsTowCables, OrdnanceForATowCableWithOneOutIsIgnored) {
  Update();  // the copies
  Launcher* tug0 = Client(0);
  ASSERT_NE(tug0, nullptr);
  Shoot(tug->towCable, towClass.get());
  Update();
  ASSERT_EQ(cableClass->built.size(), 1u);  // no cable out: the shot flies
  EXPECT_EQ(cableClass->built[0].weapon, tug0->towCable);
  EXPECT_NEAR(cableClass->built[0].position.y, 1.0f, 0.01f);

  Connect(VekVector3{-4.0f, 1.0f, 2.0f}, 5);
  Update();
  ASSERT_EQ(cableClass->built.size(), 2u);
  ASSERT_TRUE(tug0->towCable->HasOrdnance());
  const Ordnance* connected = tug0->towCable->GetCable();
  Shoot(tug->towCable, towClass.get());
  Update();
  EXPECT_EQ(cableClass->built.size(), 2u);  // one is out: nothing
  Shoot(tug->seat.weapons[0], rifleClass.get());
  Update();
  EXPECT_EQ(cableClass->built.size(), 3u);
  EXPECT_EQ(cableClass->built[2].weapon, tug0->seat.weapons[0]);
  EXPECT_EQ(tug0->towCable->GetCable(), connected);
}
