// The relay feed over loopback: the primary host sends its full state to the lowest relay
// host, stamped with its host turn, once the relays reported the last one or at the latest a
// third of a second of turns after it; the relay forwards what came from the primary to the
// other relay and both reassemble and read the same group. This machine plays each machine in
// turn; the others are the test's sockets, and every image is decoded by the test's own
// reader of the wire format.
//
// What the primary host decides reaches a relay's clients as it reaches its own: game messages
// once each and in order, repeated over a lost update; shots near the client, never the
// client's own, and not again once lost; chat both ways, team chat shown to the team alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "collision/CollisionManager.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "entity/ChunkClusterManager.h"
#include "entity/GameHooks.h"
#include "net/game/AtleastOnce.h"
#include "net/game/NetClientObjects.h"
#include "net/game/NetEntityTable.h"
#include "net/game/NetEvents.h"
#include "net/game/NetGame.h"
#include "net/game/NetPlayer.h"
#include "net/game/NetUpdate.h"
#include "net/game/detail/NetGameState.h"
#include "net/transport/MissionPlayList.h"
#include "net/transport/NetComm.h"
#include "support/LogCapture.h"
#include "support/NetSession.h"
#include "support/RegisteredObjects.h"
#include "tests/net/WireImage.h"
#include "tests/entity/GeometryTestKind.h"
#include "tests/net/game/TowCableKinds.h"
#include "tests/rules/BattleFixture.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/OrdnanceDesc.h"

namespace {

constexpr int kRelayA = 1;  // host slots of the two relays
constexpr int kRelayB = 2;
constexpr int kDestA = NetComm::kHostBase + kRelayA;
constexpr int kDestB = NetComm::kHostBase + kRelayB;

// One received wire image: its header and payload (kind 0 when the checksum failed).
struct Image {
  uint8_t kind = 0;
  uint16_t group = 0;
  uint8_t index = 0;
  uint8_t count = 0;
  std::vector<uint8_t> payload;
};

Image Decode(const std::vector<uint8_t>& image, uint32_t key) {
  const std::vector<uint8_t> plain = wire::Unscramble(image, key);
  Image d;
  if (plain.size() < 5) return d;
  d.kind = plain[0];
  d.group = uint16_t(plain[1] << 8 | plain[2]);
  d.index = plain[3];
  d.count = plain[4] & 0x7F;
  d.payload.assign(plain.begin() + 5, plain.end());
  return d;
}

class NetRelayFeed : public NetSession {
 protected:
  void SetUp() override {
    NetSession::SetUp();
    mPeers.resize(NetComm::kHostBase + NetGame::kMaxHosts);
  }
  void TearDown() override {
    NetGameP::GetHostMode(kRelayA) = NetGameP::GetHostMode(kRelayB) = 3;
    NetSession::TearDown();
  }

  // A relay machine's own key: every link that serves it is scrambled with it.
  static uint32_t RelayKey(int hostSlot) { return kKeySeed + uint32_t(NetComm::kHostBase + hostSlot); }

  // This machine as the primary host of players 3 and 4 with the two relays connected.
  void StartPrimary() {
    StartHost({3, 4});
    netCurMaxHosts = 3;
    for (int h : {kRelayA, kRelayB}) {
      Connect(NetComm::kHostBase + h);  // stored under the relay's slot: its own key
      NetGameP::GetHostMode(h) = 1;
    }
  }

  // This machine as relay host `own`, the primary host and the other relay its peers. The
  // lower relay forwards to the higher one, on the higher one's key.
  void StartRelay(int own, int other) {
    NetGame::Reset();
    for (int d = 0; d < NetComm::kDestCount; ++d) NetComm::Disconnect(d);
    Lobby();
    netIsHost = false;
    netIsDedicated = true;
    netHostIndex = own;
    netCurMaxHosts = 3;
    NetGameP::GetHostMode(0) = 0;
    NetGameP::GetHostMode(kRelayA) = NetGameP::GetHostMode(kRelayB) = 1;
    Connect(NetComm::kHostBase);
    NetGameP::SetKey(NetComm::kHostBase, RelayKey(own));
    Connect(NetComm::kHostBase + other);
    NetGameP::SetKey(NetComm::kHostBase + other, RelayKey(std::max(own, other)));
    EnterMission();
    NetSocket::OpenDirectSocket(true);
  }

  // The images this machine sent to a host slot's peer, decoded with the link's key as this
  // machine stores it.
  std::vector<Image> SentTo(int dest) {
    std::vector<Image> out;
    for (const auto& image : PeerOf(dest).Drain(5)) out.push_back(Decode(image, KeyOf(dest)));
    return out;
  }
  // The raw images, for replaying them into another machine.
  std::vector<std::vector<uint8_t>> RawTo(int dest) { return PeerOf(dest).Drain(5); }

  // The primary at a host turn: its send step to the relays.
  static void PrimaryTurn(uint32_t turn) {
    NetTurns().hostTurnNumber = turn;
    NetGame::SendToRelays();
  }
};

// Every packet of a full state goes to the lower relay, kind 13, stamped with the host turn,
// its index and the packet count; the higher relay gets nothing from the primary. The next one
// waits for the relays' reports, or goes out regardless as soon as the host turn is more than
// 20 / 3 = 6 turns past the last one.
TEST_F(NetRelayFeed, FullStatesGoToTheLowerRelayOnReportsOrAtTheLatestSixTurnsLater) {
  StartPrimary();
  ASSERT_EQ(netTurnsPerSecond, 20);
  PrimaryTurn(40);
  const std::vector<Image> first = SentTo(kDestA);
  ASSERT_FALSE(first.empty());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].kind, kPktRelay);
    EXPECT_EQ(first[i].group, 40);
    EXPECT_EQ(first[i].index, i);
    EXPECT_EQ(first[i].count, first.size());
  }
  EXPECT_TRUE(PeerOf(kDestB).Drain(5).empty());
  EXPECT_EQ(NetGame::GetRelayTurnNumber(), 40u);

  // No report: nothing until turn 47, more than six turns past 40.
  for (uint32_t turn = 41; turn <= 46; ++turn) {
    PrimaryTurn(turn);
    EXPECT_TRUE(SentTo(kDestA).empty()) << turn;
  }
  PrimaryTurn(47);
  const std::vector<Image> late = SentTo(kDestA);
  ASSERT_FALSE(late.empty());
  EXPECT_EQ(late[0].group, 47);

  // One relay's report is not enough; both reports send the next turn at once.
  NetGameP::ReportHostTurn(kRelayA, 47);
  PrimaryTurn(48);
  EXPECT_TRUE(SentTo(kDestA).empty());
  NetGameP::ReportHostTurn(kRelayB, 47);
  PrimaryTurn(49);
  const std::vector<Image> reported = SentTo(kDestA);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported[0].group, 49);
  EXPECT_EQ(NetGame::GetRelayTurnNumber(), 49u);
}

// The lower relay forwards every packet that came from the primary to the other relay and
// reads the full state; the other relay reads the same group from the copies and forwards
// nothing. Both take the primary's host turn and playing mask.
TEST_F(NetRelayFeed, BothRelaysReassembleTheSameFullState) {
  StartPrimary();
  const uint64_t playing = hostPlayingMask;
  ASSERT_NE(playing, 0u);
  PrimaryTurn(300);
  const std::vector<std::vector<uint8_t>> fromPrimary = RawTo(kDestA);
  ASSERT_FALSE(fromPrimary.empty());
  std::vector<Image> sent;
  for (const auto& image : fromPrimary) sent.push_back(Decode(image, KeyOf(kDestA)));

  StartRelay(kRelayA, kRelayB);
  ASSERT_NE(NetTurns().hostTurnNumber, 300u);
  // The packets arrive last first: the group is put together by its header.
  for (auto it = fromPrimary.rbegin(); it != fromPrimary.rend(); ++it) {
    NetCommP::RecvBytes(*it, PeerOf(NetComm::kHostBase).Addr());
  }
  NetGame::ReceiveRelay();
  EXPECT_EQ(NetTurns().hostTurnNumber, 300u);
  EXPECT_EQ(hostPlayingMask, playing);
  const std::vector<std::vector<uint8_t>> forwarded = RawTo(kDestB);
  ASSERT_EQ(forwarded.size(), fromPrimary.size());
  for (size_t i = 0; i < forwarded.size(); ++i) {
    const Image copy = Decode(forwarded[i], KeyOf(kDestB));
    const Image& original = sent[sent.size() - 1 - i];
    EXPECT_EQ(copy.kind, kPktRelay);
    EXPECT_EQ(copy.group, original.group);
    EXPECT_EQ(copy.index, original.index);
    EXPECT_EQ(copy.count, original.count);
    EXPECT_EQ(copy.payload, original.payload);
  }

  StartRelay(kRelayB, kRelayA);
  for (const auto& image : forwarded) NetCommP::RecvBytes(image, PeerOf(kDestA).Addr());
  LogCapture log;
  NetGame::ReceiveRelay();
  EXPECT_EQ(log.Count(), 0u);
  EXPECT_EQ(NetTurns().hostTurnNumber, 300u);
  EXPECT_EQ(hostPlayingMask, playing);
  EXPECT_TRUE(PeerOf(kDestA).Drain(5).empty());  // copies are not forwarded again
  EXPECT_TRUE(PeerOf(NetComm::kHostBase).Drain(5).empty());
}

// A group that never completes is never read; a malformed one is refused with a warning and the
// relay waits for the next.
TEST_F(NetRelayFeed, AnIncompleteOrMalformedFullStateIsNotApplied) {
  StartPrimary();
  PrimaryTurn(500);
  std::vector<std::vector<uint8_t>> fromPrimary = RawTo(kDestA);
  ASSERT_FALSE(fromPrimary.empty());

  StartRelay(kRelayA, kRelayB);
  const uint32_t before = NetTurns().hostTurnNumber;
  if (fromPrimary.size() > 1) {
    for (size_t i = 1; i < fromPrimary.size(); ++i) {
      NetCommP::RecvBytes(fromPrimary[i], PeerOf(NetComm::kHostBase).Addr());
    }
    NetGame::ReceiveRelay();
    EXPECT_EQ(NetTurns().hostTurnNumber, before);
  }
  // A group of one packet whose payload stops inside the shared section.
  NetPktGroup g;
  g.BeginWrite();
  g.WriteBits(777, 32);
  const std::vector<uint8_t> cut = netsession::Payload(g);
  const std::vector<uint8_t> plain = wire::Plain(kPktRelay, 777, 0, 1, cut);
  LogCapture log;
  NetCommP::RecvBytes(wire::Scramble(plain, KeyOf(NetComm::kHostBase)), PeerOf(NetComm::kHostBase).Addr());
  NetGame::ReceiveRelay();
  EXPECT_TRUE(log.Contains("malformed full state"));
}

// A primary whose full states stay unreadable does not fill the relay's log: one line a second
// says so, and the next one counts those left unsaid.
TEST_F(NetRelayFeed, MalformedFullStatesFillTheLogAtMostOnceASecond) {
  StartRelay(kRelayA, kRelayB);
  NetPktGroup g;
  g.BeginWrite();
  g.WriteBits(777, 32);
  const std::vector<uint8_t> cut = netsession::Payload(g);
  g.Free();
  const auto feed = [&](uint16_t id) {
    const std::vector<uint8_t> plain = wire::Plain(kPktRelay, id, 0, 1, cut);
    NetCommP::RecvBytes(wire::Scramble(plain, KeyOf(NetComm::kHostBase)), PeerOf(NetComm::kHostBase).Addr());
    NetGame::ReceiveRelay();
  };
  LogCapture log;
  for (uint16_t id = 700; id < 720; ++id) feed(id);
  EXPECT_EQ(log.CountOf("malformed full state"), 1);
  Advance(1.5);
  feed(720);
  EXPECT_EQ(log.CountOf("malformed full state"), 2);
  EXPECT_TRUE(log.Contains("19 more since the last such line"));
}

// ---- events, shots and chat through a relay ----

namespace relay_events {


constexpr int kNear = 3;  // relay A's clients, side 1
constexpr int kMate = 4;
constexpr int kOwn = 5;   // the primary's own client, side 2
constexpr int kFar = 6;   // relay B's clients, side 2, when it has any
constexpr int kFarMate = 7;

struct Line {
  std::u16string text;
  VuvColor colour;
};
std::vector<Line> gLines;
std::vector<OrdnanceDesc> gBuilt;

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A client's move packet that carries a chat line to everybody (kind 0) or to the team (1),
// with a forged sender and mask that the host replaces with its own.
std::vector<uint8_t> ChatMoves(const std::u16string& text, uint32_t kind) {
  netsession::MovePacket moves;
  moves.newest = 1;
  moves.chat = netsession::ChatRecord(49, kind, ~uint64_t{0}, text);
  return moves.Bytes();
}

const uint16_t* Localized(uint32_t key) {
  if (key == VekHash("game.infomsg.killed").Get()) return reinterpret_cast<const uint16_t*>(u"%s killed %s");
  if (key == VekHash("game.infomsg.suicide").Get()) return reinterpret_cast<const uint16_t*>(u"%s gave up");
  return nullptr;
}

// Ordnance of a fixed range whose client builds the test records.
class RecordedShot : public OrdnanceClass {
 public:
  RecordedShot() : OrdnanceClass("OrdnanceBulletClass", VekHash("net_relay_shot").Get()) {}
  float GetRange() const override { return 300.0f; }
  Ordnance* Build(const OrdnanceDesc& desc) override {
    gBuilt.push_back(desc);
    return nullptr;
  }
};

// The relay fixture with a battle: players 3 and 4 on side 1 are relay A's clients, player 5
// on side 2 the primary's own, and players 6 and 7 on side 2 relay B's where a test gives it
// clients. Lines and builds of the client this process reads as are kept.
class NetRelayEvents : public NetRelayFeed {
 protected:
  void SetUp() override {
    NetRelayFeed::SetUp();
    Thread::Reset();
    TeamManager::Init();
    CommandPost::Create();
    CommandPostManager::sInstance = &mPosts;
    SpawnManager::sSession = SpawnManager::Session{};
    SpawnManager::sSession.startTeam = [](int player) { return player >= kOwn ? 2 : 1; };
    SpawnManager::sSession.playerName = [](int player) -> const char* {
      switch (player) {
        case kNear: return "near";
        case kMate: return "mate";
        case kOwn: return "own";
        case kFar: return "far";
        case kFarMate: return "farmate";
        default: return "bot";
      }
    };
    SpawnManager::Create();
    for (int side : {1, 2}) {
      Side(side).AddClass(&mTrooper, 2);
      Side(side).SetUnitCount(4);
    }
    SpawnManager::InitialUpdate();
    for (int player : {kNear, kMate, kOwn}) SpawnManager::Instance()->AddPlayer(player);
    gLines.clear();
    gBuilt.clear();
    GameHooks::localizeOrMarker = Localized;
    NetGame::sMessageLineHook = [](int, const uint16_t* text, VuvColor colour) {
      gLines.push_back({std::u16string(reinterpret_cast<const char16_t*>(text)), colour});
    };
    NetGame::sChatLineHook = [](const uint16_t* text, VuvColor colour) {
      gLines.push_back({std::u16string(reinterpret_cast<const char16_t*>(text)), colour});
    };
  }
  void TearDown() override {
    NetGame::sMessageLineHook = nullptr;
    NetGame::sChatLineHook = nullptr;
    NetCommP::GetLocalIndex(0) = -1;
    MissionPlayList::ClearEntries();
    NetRelayFeed::TearDown();
    SpawnManager::Destroy();
    std::vector<BattleUnit*> left(BattleUnit::Live().begin(), BattleUnit::Live().end());
    for (BattleUnit* unit : left) delete unit;
    CommandPost::Destroy();
    CommandPostManager::sInstance = nullptr;
    SpawnManager::sSession = SpawnManager::Session{};
    GameHooks::Reset();
    Thread::Reset();
    TeamManager::Init();
  }

  static Team& Side(int team) { return *SpawnManager::Instance()->GetTeamPtr(team); }
  static Character* Of(int player) { return SpawnManager::Instance()->FindPlayer(player); }
  static std::u16string NameOf(int player) { return Wide(Of(player)->GetName()); }

  // This machine as the primary host of the three players, 3 and 4 served by relay A; with
  // players 6 and 7 too, served by relay B.
  void StartPrimaryOfRelayClients(bool farClients = false) {
    StartHost(farClients ? std::vector<int>{kNear, kMate, kOwn, kFar, kFarMate} : std::vector<int>{kNear, kMate, kOwn});
    NetCommP::GetLocalIndex(0) = -1;  // a dedicated host: no player of its own
    netCurMaxHosts = 3;
    for (int h : {kRelayA, kRelayB}) {
      Connect(NetComm::kHostBase + h);
      NetGameP::GetHostMode(h) = 1;
    }
    for (int player : {kNear, kMate}) NetGame::GetPlayer(player)->mClientOf = kRelayA;
    if (!farClients) return;
    for (int player : {kFar, kFarMate}) NetGame::GetPlayer(player)->mClientOf = kRelayB;
  }
  static std::vector<int> ClientsOf(int relay) {
    return relay == kRelayA ? std::vector<int>{kNear, kMate} : std::vector<int>{kFar, kFarMate};
  }
  // This machine as relay A serving players 3 and 4, or relay B serving 6 and 7 (each link on
  // the client's own key).
  void StartRelayOfClients(int relay = kRelayA) {
    StartRelay(relay, relay == kRelayA ? kRelayB : kRelayA);
    for (int player : ClientsOf(relay)) {
      Connect(player);
      NetGame::GetPlayer(player)->mClientOf = relay;
    }
  }
  // The feed the primary sent to relay A, received by this machine as relay A.
  // (From another relay's address: the copies that relay passed on.)
  void RelayReads(const std::vector<std::vector<uint8_t>>& feed, int from = NetComm::kHostBase) {
    for (const auto& image : feed) NetCommP::RecvBytes(image, PeerOf(from).Addr());
    NetGame::ReceiveRelay();
  }
  // An update of this machine to a player; read by that player's machine (this process, as
  // that client) unless lost on the way.
  void UpdateTo(int player, bool lost = false) {
    NetUpdate::SendUpdate(player);
    const std::vector<std::vector<uint8_t>> updates = Received(player, kPktUpdate);
    ASSERT_EQ(updates.size(), 1u);
    if (lost) return;
    const int before = NetCommP::GetLocalIndex(0);
    NetCommP::GetLocalIndex(0) = player;
    EXPECT_EQ(NetUpdate::ReadUpdateBytes(updates[0]), NetUpdate::ReadResult::kRead);
    NetCommP::GetLocalIndex(0) = before;
  }
  // A relay's client answers about its object-state maps in its move packets, which go to the
  // primary: the primary keeps the answer, and its next full state takes it to the relay. The
  // answer the client's machine gives after an update it read (checked in the relay's part with
  // AnswerIs) reaches the primary here, in the primary's part.
  void AnswerReaches(int player, bool saved, uint32_t turn) {
    netsession::MovePacket moves;
    // Each a new packet of the client's, as his machine sends them: newer than his chat's of turn 1.
    moves.newest = 1 + ++mAnswerTurns[player];
    moves.switchSaved = saved;
    moves.switchTurn = turn;
    SendFrom(player, kPktMoves, moves.Bytes());
    NetGame::ReceiveHost();
    EXPECT_EQ(NetGame::GetPlayer(player)->mSwitchState, saved ? 1 : 2);
    EXPECT_EQ(NetGame::GetPlayer(player)->mSwitchTurn, turn);
  }
  static void AnswerIs(bool saved, uint32_t turn) {
    EXPECT_EQ(NetUpdate::GetClientSwitchObjects(), saved ? 1 : 2);
    EXPECT_EQ(NetUpdate::GetClientSwitchTurn(), turn);
  }
  static std::u16string Killed(int victim, int killer) { return NameOf(killer) + u" killed " + NameOf(victim); }
  static std::u16string GaveUp(int player) { return NameOf(player) + u" gave up"; }
  static std::vector<std::u16string> Texts() {
    std::vector<std::u16string> out;
    for (const Line& line : gLines) out.push_back(line.text);
    return out;
  }
  static void Kill(int victim, int killer) {
    NetGame::CreateEvent_Message(NetGame::kMessageKilled, Of(victim), Of(killer), nullptr, nullptr, &Side(1), nullptr);
  }

  CommandPostManager mPosts;
  BattleUnitClass mTrooper{"relay_trooper"};
  uint32_t mAnswerTurns[NetGame::kMaxPlayers] = {};  // the newest turn of each client's move packets
};

// Game messages raised on the primary reach the relay's client once each, in order: the primary
// repeats the batch in its full states until the relay has read one, the relay takes it once for
// each of its clients (one entry for both) and repeats its own batch to its client over a lost
// update until the client confirms a map at least as new. The primary's own client keeps its
// events for the primary's own updates; a client that leaves releases the relay's entries.
TEST_F(NetRelayEvents, AMessageReachesTheRelaysClientOnceInOrderUntilConfirmed) {
  StartPrimaryOfRelayClients();
  Kill(kNear, kOwn);
  NetGame::CreateEvent_Message(NetGame::kMessageSuicide, nullptr, Of(kMate), nullptr, nullptr, &Side(1), nullptr);
  PrimaryTurn(40);
  const auto feed40 = RawTo(kDestA);
  PrimaryTurn(47);  // no report yet: the batch goes again
  const auto feed47 = RawTo(kDestA);
  EXPECT_EQ(NetGame::GetPlayer(kNear)->mReliableBatchTurn, 40u);
  NetGameP::ReportHostTurn(kRelayA, 47);
  NetGameP::ReportHostTurn(kRelayB, 47);
  Kill(kMate, kOwn);
  AnswerReaches(kNear, false, 40);  // the map of turn 40 was not saved
  PrimaryTurn(48);  // the relay read turn 47: the next batch
  const auto feed48 = RawTo(kDestA);
  AnswerReaches(kNear, true, 48);
  PrimaryTurn(55);  // more than six turns after the last
  const auto feed55 = RawTo(kDestA);
  hostPlayingMask &= ~(uint64_t{1} << kMate);  // the mate leaves
  PrimaryTurn(62);
  const auto feed62 = RawTo(kDestA);
  ASSERT_FALSE(feed40.empty());
  ASSERT_FALSE(feed55.empty());
  EXPECT_EQ(NetGame::GetPlayer(kNear)->mReliableBatchNumber, 2u);
  EXPECT_EQ(NetGame::GetPlayer(kOwn)->mReliableBatchTurn, UINT32_MAX);  // no batch started by a feed
  // The first two entries now wait for the primary's own client alone.
  const int tail = NetEvents::GetReliableTail();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(NetEvents::GetReliable(tail + i).destMask, uint64_t{1} << kOwn) << i;

  StartRelayOfClients();
  RelayReads(feed40);
  ASSERT_EQ(NetEvents::GetReliableHead(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(NetEvents::GetReliable(i).destMask, (uint64_t{1} << kNear) | (uint64_t{1} << kMate)) << i;
  }
  UpdateTo(kMate, true);
  UpdateTo(kNear, true);  // lost
  EXPECT_TRUE(gLines.empty());

  RelayReads(feed47);  // the primary's repeat takes nothing again
  EXPECT_EQ(NetEvents::GetReliableHead(), 2);
  UpdateTo(kMate, true);
  UpdateTo(kNear);
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{Killed(kNear, kOwn), GaveUp(kMate)}));
  AnswerIs(false, 40);  // it missed the update that started its map

  RelayReads(feed48);
  EXPECT_EQ(NetEvents::GetReliableHead(), 3);
  UpdateTo(kNear);  // the first batch again, shown no more
  EXPECT_EQ(gLines.size(), 2u);
  AnswerIs(true, 48);  // saved: the first batch is confirmed with the next full state

  RelayReads(feed55);
  UpdateTo(kNear);
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{Killed(kNear, kOwn), GaveUp(kMate), Killed(kMate, kOwn)}));
  EXPECT_EQ(NetGame::GetPlayer(kNear)->mReliableBatchNumber, 2u);

  // The mate never confirmed anything; once he leaves, his entries no longer hold the ring.
  EXPECT_EQ(NetEvents::GetReliableTail(), 0);
  RelayReads(feed62);
  EXPECT_EQ(NetEvents::GetReliableTail(), 2);
  EXPECT_EQ(NetEvents::GetReliable(2).destMask, uint64_t{1} << kNear);
}

// Shots near the relay's clients reach them, never the shooter's own machine and none far from
// the client; each is one entry of the relay's ring for the clients the primary chose. A lost
// update loses its shots for good while its reliable events come again.
TEST_F(NetRelayEvents, AShotNearTheRelaysClientReachesItNeverItsShooterAndALostOneStaysLost) {
  RecordedShot bullet;
  const auto fire = [&](int shooter, VekVector3 from) {
    OrdnanceDesc desc;
    desc.position = from;
    desc.direction = VekVector3{1.0f, 0.0f, 0.0f};
    desc.character = Of(shooter);
    NetGame::CreateEvent_CreateOrdnance(&bullet, desc);
  };
  StartPrimaryOfRelayClients();
  // The clients look from the origin: three shots pass it 20 units off, one 900 units off.
  fire(kMate, {-50.0f, 0.0f, 20.0f});
  fire(kNear, {-50.0f, 0.0f, -20.0f});
  fire(kOwn, {-60.0f, 0.0f, 20.0f});
  fire(kMate, {-50.0f, 0.0f, 900.0f});
  PrimaryTurn(40);
  const auto feed40 = RawTo(kDestA);
  NetGameP::ReportHostTurn(kRelayA, 40);
  NetGameP::ReportHostTurn(kRelayB, 40);
  fire(kMate, {-40.0f, 0.0f, 10.0f});
  Kill(kNear, kOwn);
  AnswerReaches(kNear, true, 40);
  PrimaryTurn(41);
  const auto feed41 = RawTo(kDestA);
  PrimaryTurn(48);
  const auto feed48 = RawTo(kDestA);
  EXPECT_EQ(NetGame::GetPlayer(kOwn)->mEventCursor, 0);  // its shots wait for its own updates

  StartRelayOfClients();
  RelayReads(feed40);
  ASSERT_EQ(NetEvents::GetShotHead(), 3);
  const uint64_t near = uint64_t{1} << kNear;
  const uint64_t mate = uint64_t{1} << kMate;
  EXPECT_EQ(NetEvents::GetShot(0).destMask, near);         // the mate's own shot: not to the mate
  EXPECT_EQ(NetEvents::GetShot(1).destMask, near | mate);  // one entry for both
  EXPECT_EQ(NetEvents::GetShot(2).destMask, mate);         // the near player's own
  UpdateTo(kNear);
  ASSERT_EQ(gBuilt.size(), 2u);
  EXPECT_EQ(gBuilt[0].character, Of(kMate));  // as near as the next: in the order fired
  EXPECT_EQ(gBuilt[1].character, Of(kOwn));
  EXPECT_NEAR(gBuilt[0].position.z, 20.0f, 0.1f);
  AnswerIs(true, 40);

  RelayReads(feed41);
  UpdateTo(kNear, true);  // lost: a shot and a message
  RelayReads(feed48);
  UpdateTo(kNear);
  EXPECT_EQ(gBuilt.size(), 2u);
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{Killed(kNear, kOwn)}));
}

// Chat to everybody from the primary's own client and team chat from a relay's client (whose
// move packets go to the primary) reach the relay's client through the feed and the relay's
// updates; the primary's own client, of the other side, sees the team line nowhere. Each line
// is one line of the relay's queue for both its clients.
TEST_F(NetRelayEvents, ChatPassesThroughTheRelayBothWaysAndTeamChatOnlyToTheTeam) {
  StartPrimaryOfRelayClients();
  SendFrom(kOwn, kPktMoves, ChatMoves(u"hi", 0));
  SendFrom(kMate, kPktMoves, ChatMoves(u"go", 1));
  NetGame::ReceiveHost();
  EXPECT_TRUE(gLines.empty());
  NetTurns().hostTurnNumber = 39;
  UpdateTo(kOwn);  // its own line comes back to it
  PrimaryTurn(40);
  const auto feed40 = RawTo(kDestA);
  NetTurns().hostTurnNumber = 41;
  UpdateTo(kOwn);  // the team line of the other side: not shown
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{NameOf(kOwn) + u": hi"}));
  PrimaryTurn(47);
  const auto feed47 = RawTo(kDestA);
  EXPECT_TRUE(NetGame::GetQueuedChat().empty());

  StartRelayOfClients();
  gLines.clear();
  RelayReads(feed40);
  ASSERT_EQ(NetGame::GetQueuedChat().size(), 1u);
  UpdateTo(kNear);
  UpdateTo(kMate, true);
  EXPECT_TRUE(NetGame::GetQueuedChat().empty());
  RelayReads(feed47);
  UpdateTo(kNear);
  UpdateTo(kMate, true);
  ASSERT_EQ(gLines.size(), 2u);
  EXPECT_EQ(gLines[0].text, NameOf(kOwn) + u": hi");
  EXPECT_EQ(gLines[0].colour, VuvColor::YELLOW);
  EXPECT_EQ(gLines[1].text, NameOf(kMate) + u": go");
  EXPECT_EQ(gLines[1].colour, VuvColor::GREEN);
}

// A relay reads its clients' feed blocks whole before it takes anything: a batch with a kind
// beyond the seven, one cut inside an event, one of more events than a ring holds, a shot cut
// short and a chat record longer than the data are refused, and nothing of them is queued.
TEST_F(NetRelayEvents, AMalformedRelayedBlockIsRefusedWithoutReadingPastIt) {
  StartRelayOfClients();
  hostPlayingMask = (uint64_t{1} << kNear) | (uint64_t{1} << kMate);
  UpdateCurMaxPlayers(hostPlayingMask, false);
  enum Block { kReliable, kShots, kChat };
  struct Case {
    const char* name;
    Block block;
    void (*write)(NetPktGroup&);
  };
  const Case cases[] = {
      {"unknown kind", kReliable,
       [](NetPktGroup& g) {
         g.WriteBits(1, 1);
         g.WriteBits(1, 6);
         g.WriteBits(1, 1);
         g.WriteBits(7, 3);
         g.WriteBits(0, 1);
       }},
      {"cut inside an event", kReliable,
       [](NetPktGroup& g) {
         g.WriteBits(1, 1);
         g.WriteBits(1, 6);
         g.WriteBits(1, 1);
         g.WriteBits(2, 3);  // post teams: 48 bits follow
         g.WriteBits(5, 16);
       }},
      {"65 events", kReliable,
       [](NetPktGroup& g) {
         g.WriteBits(1, 1);
         g.WriteBits(1, 6);
         for (int i = 0; i < 65; ++i) {
           g.WriteBits(1, 1);
           g.WriteBits(2, 3);
           g.WriteBits(uint32_t(i), 32);
           g.WriteBits(0, 16);
         }
         g.WriteBits(0, 1);
       }},
      {"shot cut short", kShots,
       [](NetPktGroup& g) {
         g.WriteBits(1, 1);
         g.WriteBits(0, 3);
         g.WriteBits(12345, 20);
       }},
      {"chat length 65535", kChat,
       [](NetPktGroup& g) {
         const uint8_t head[4] = {0xFF, 0xFF, 0xFF, 0xFF};
         g.WriteBytes(head, 4);
         const uint8_t some[8] = {};
         g.WriteBytes(some, 8);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetPktGroup g;
    g.BeginWrite();
    c.write(g);
    const std::vector<uint8_t> bytes = g.Bytes();
    NetPktGroup r(bytes);
    r.BeginRead();
    NetUpdate::BeginRelayFeed();
    NetEvents::BeginRelayedFeed();
    bool ok = true;
    switch (c.block) {
      case kReliable: ok = NetEvents::ReceiveRelayedReliable(r, kNear, true); break;
      case kShots: ok = NetEvents::ReceiveRelayedShots(r, kNear, true); break;
      case kChat: ok = netgame::ReadRelayedChat(r, kNear, true); break;
    }
    NetUpdate::EndRelayFeed();
    EXPECT_FALSE(ok);
    EXPECT_EQ(NetEvents::GetReliableHead(), 0);
    EXPECT_EQ(NetEvents::GetShotHead(), 0);
    EXPECT_TRUE(NetGame::GetQueuedChat().empty());
    EXPECT_EQ(NetGame::GetPlayer(kNear)->mFeedBatchNumber, 0u);
  }
}

// The match ends on the primary with the rotation's next mission. The relay decides no match
// of its own: its game ends on the primary's end records in the full state once its clients
// have them too, it takes the next mission as a plain client does, and it passes both records
// on to its client in every update (over a lost one too) until the client's acknowledgement
// comes back through the feed. The client's game ends on them with the same next mission.
TEST_F(NetRelayEvents, TheNextMissionEndsTheGameOnTheRelayAndOnItsClient) {
  StartPrimaryOfRelayClients();
  MissionPlayList::ClearEntries();
  ASSERT_TRUE(MissionPlayList::AddEntry("first", 1, nullptr, nullptr, -1));
  ASSERT_TRUE(MissionPlayList::AddEntry("second", 2, "side.one", "side.two", -1));
  ASSERT_TRUE(MissionPlayList::SelectNextEntry());  // the first is being played
  PrimaryTurn(40);
  const auto playing = RawTo(kDestA);
  NetGameP::ReportHostTurn(kRelayA, 40);
  NetGameP::ReportHostTurn(kRelayB, 40);
  NetGame::sFrameHooks.isGameOver = [] { return true; };  // the primary's match is decided
  PrimaryTurn(41);
  const auto ended = RawTo(kDestA);
  NetGameP::ReportHostTurn(kRelayA, 41);
  NetGameP::ReportHostTurn(kRelayB, 41);
  NetGame::SetAckedUpdateTurn(kNear, 41);  // through the relay's client's moves
  PrimaryTurn(42);
  const auto acknowledged = RawTo(kDestA);
  ASSERT_FALSE(ended.empty());
  ASSERT_FALSE(acknowledged.empty());

  // This machine as relay A, whose own match never ends by itself, and then as its client,
  // which knows nothing of the end before an update brings it.
  StartRelayOfClients();
  NetGame::sFrameHooks.isGameOver = [] { return false; };
  MissionPlayList::ClearEntries();
  // A relay's update to a client, read by that client's machine: whether his game is over. The
  // last read of the test is a whole client machine, which has taken no next mission yet (one
  // process plays the relay too, which took it).
  const auto clientReads = [&](int player, bool lost = false, bool wholeClient = false) {
    NetUpdate::SendUpdate(player);
    const std::vector<std::vector<uint8_t>> updates = Received(player, kPktUpdate);
    EXPECT_EQ(updates.size(), 1u);
    if (lost || updates.size() != 1) return false;
    netgame::ResetFinalRecords();
    if (wholeClient) {
      AtleastOnce::ResetAll();
      MissionPlayList::ClearEntries();
      NetTurns().clientHostTurnNumber = 0;
    }
    NetCommP::GetLocalIndex(0) = player;
    EXPECT_EQ(NetUpdate::ReadUpdateBytes(updates[0]), NetUpdate::ReadResult::kRead);
    NetCommP::GetLocalIndex(0) = -1;
    // Asked as the client's machine, which runs no host.
    const int relay = netHostIndex;
    netHostIndex = -1;
    const bool over = NetGame::IsGameOver();
    netHostIndex = relay;
    return over;
  };
  const auto nextMission = [] {
    const MissionPlayList::Entry* entry = MissionPlayList::GetEntry(0);
    return MissionPlayList::GetCount() == 1 && entry != nullptr && std::string(entry->name) == "second" &&
           entry->team1Hash == uint32_t(VekHash("side.one")) && entry->team2Hash == uint32_t(VekHash("side.two"));
  };

  RelayReads(playing);
  EXPECT_FALSE(NetGame::IsGameOver());
  EXPECT_FALSE(clientReads(kNear));
  EXPECT_EQ(MissionPlayList::GetCount(), 0);

  RelayReads(ended);
  EXPECT_FALSE(NetGame::IsGameOver());  // the relay has the records, its clients not yet
  EXPECT_TRUE(nextMission());
  clientReads(kNear, true);  // lost
  EXPECT_TRUE(clientReads(kNear));

  RelayReads(acknowledged);  // the near player acknowledged turn 41: his records are done with
  EXPECT_FALSE(clientReads(kNear));
  EXPECT_TRUE(clientReads(kMate, false, true));  // the mate's are not
  EXPECT_TRUE(nextMission());
}

// Two relays share one full state: all of it goes to relay A, which passes copies on to relay
// B, and each relay takes only its own clients' sections. A message for everybody reaches each
// relay's client once; a team line only the sender's side; a shot the clients near it but not
// its shooter. Nothing for one relay's clients lands in the other relay's rings or chat queue.
TEST_F(NetRelayEvents, TwoRelaysEachTakeTheirOwnClientsSectionsOfOneFullState) {
  for (int player : {kFar, kFarMate}) SpawnManager::Instance()->AddPlayer(player);
  RecordedShot bullet;
  const auto fire = [&](int shooter, VekVector3 from) {
    OrdnanceDesc desc;
    desc.position = from;
    desc.direction = VekVector3{1.0f, 0.0f, 0.0f};
    desc.character = Of(shooter);
    NetGame::CreateEvent_CreateOrdnance(&bullet, desc);
  };
  StartPrimaryOfRelayClients(true);
  const uint64_t playing = hostPlayingMask;
  SendFrom(kMate, kPktMoves, ChatMoves(u"go", 1));
  SendFrom(kFar, kPktMoves, ChatMoves(u"hi", 0));
  NetGame::ReceiveHost();
  Kill(kFar, kNear);
  // The clients look from the origin; both shots pass it 20 units off.
  fire(kNear, {-50.0f, 0.0f, 20.0f});
  fire(kFar, {-50.0f, 0.0f, -20.0f});
  // A chat line a full state: the second line comes with the next, once the primary's own
  // client has had the first too.
  std::vector<std::vector<std::vector<uint8_t>>> feeds;
  for (uint32_t turn : {40u, 41u}) {
    NetTurns().hostTurnNumber = turn;
    UpdateTo(kOwn);
    PrimaryTurn(turn);
    feeds.push_back(RawTo(kDestA));
    ASSERT_FALSE(feeds.back().empty());
    EXPECT_TRUE(PeerOf(kDestB).Drain(5).empty());
    NetGameP::ReportHostTurn(kRelayA, turn);
    NetGameP::ReportHostTurn(kRelayB, turn);
    if (turn == 40) {
      AnswerReaches(kNear, true, 40);
      AnswerReaches(kFar, true, 40);
    }
  }

  const auto bit = [](int player) { return uint64_t{1} << player; };
  // What this relay holds for its players, each entry by the players it is still for.
  const auto reliableMasks = [] {
    std::vector<uint64_t> out;
    for (int i = NetEvents::GetReliableTail(); i != NetEvents::GetReliableHead(); ++i) {
      out.push_back(NetEvents::GetReliable(i).destMask);
    }
    return out;
  };
  const auto shotMasks = [] {
    std::vector<uint64_t> out;
    for (int i = 0; i < NetEvents::GetShotHead(); ++i) out.push_back(NetEvents::GetShot(i).destMask);
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto chatMasks = [] {
    std::vector<uint64_t> out;
    for (const NetGame::QueuedChat& line : NetGame::GetQueuedChat()) out.push_back(~line.sentMask);
    return out;
  };
  const auto shooters = [] {
    std::vector<Character*> out;
    for (const OrdnanceDesc& desc : gBuilt) out.push_back(desc.character);
    return out;
  };
  // Relay A reads the primary's packets and passes each on; relay B reads the copies.
  std::vector<std::vector<std::vector<uint8_t>>> copies;
  const auto relayServes = [&](int relay, int client) {
    const uint64_t clients = bit(ClientsOf(relay)[0]) | bit(ClientsOf(relay)[1]);
    StartRelayOfClients(relay);
    gLines.clear();
    gBuilt.clear();
    for (size_t i = 0; i < feeds.size(); ++i) {
      SCOPED_TRACE(i);
      if (relay == kRelayA) {
        RelayReads(feeds[i]);
        copies.push_back(RawTo(kDestB));
        EXPECT_EQ(copies.back().size(), feeds[i].size());
      } else {
        RelayReads(copies[i], kDestA);
        EXPECT_TRUE(PeerOf(kDestA).Drain(5).empty());  // copies go no further
      }
      EXPECT_EQ(NetTurns().hostTurnNumber, 40u + i);
      EXPECT_EQ(hostPlayingMask, playing);
      if (i == 0) {
        EXPECT_EQ(reliableMasks(), std::vector<uint64_t>{clients});
        const uint64_t notShooter = clients & ~bit(relay == kRelayA ? kNear : kFar);
        EXPECT_EQ(shotMasks(), (std::vector<uint64_t>{std::min(clients, notShooter), std::max(clients, notShooter)}));
      }
      EXPECT_EQ(chatMasks(), std::vector<uint64_t>{clients});
      UpdateTo(client);
      UpdateTo(client == ClientsOf(relay)[0] ? ClientsOf(relay)[1] : ClientsOf(relay)[0], true);
      AnswerIs(true, 40u + uint32_t(i));
    }
  };

  relayServes(kRelayA, kNear);
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{Killed(kFar, kNear), NameOf(kMate) + u": go",
                                                   NameOf(kFar) + u": hi"}));
  EXPECT_EQ(shooters(), std::vector<Character*>{Of(kFar)});

  relayServes(kRelayB, kFar);  // the other side's team line comes, and is not shown
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{Killed(kFar, kNear), NameOf(kFar) + u": hi"}));
  EXPECT_EQ(shooters(), std::vector<Character*>{Of(kNear)});
}

// ---- tow cables and debris through a relay ----

// A launcher whose body stands in the collision world while it lives, so that a host's circle
// query finds it for its clients' updates.
class BodiedLauncher : public towcable::Launcher {
 public:
  BodiedLauncher(GameObjectClass* definition, const EntityDesc& desc, WeaponClass& rifle, WeaponClass& cable)
      : Launcher(definition, desc, rifle, cable) {
    CollisionManager::AddRigidBody(&body);
  }
  ~BodiedLauncher() override { CollisionManager::RemoveBody(&body); }
};

class BodiedLauncherClass : public GameObjectClass {
 public:
  BodiedLauncherClass(WeaponClass& rifle, WeaponClass& cable)
      : GameObjectClass(VekHash("net_relay_launcher").Get()), mRifle(rifle), mCable(cable) {}
  EntityClass* Derive(uint32_t) override { return nullptr; }
  Entity* Build(const EntityDesc& desc) override { return new BodiedLauncher(this, desc, mRifle, mCable); }

 private:
  WeaponClass& mRifle;
  WeaponClass& mCable;
};

// The primary host's tow cables and debris reach the relay's client as the primary's own
// client sees them: the cable built on the client's copy of the launcher, holding on to the
// copy of its target, and the wreck's pieces where the primary's flew, then the piece that came
// to rest where it lies. Each batch is acted on once, over a lost update and a repeat, and in
// the primary's order: a cable let go and then hooked on again stays hooked.
TEST_F(NetRelayEvents, TowCablesAndDebrisReachTheRelaysClientOnceInOrder) {
  using C = EntityGeometryClass;
  CollisionManager::Create({-100.0f, -100.0f, -100.0f}, {100.0f, 100.0f, 100.0f});
  ASSERT_TRUE(ChunkClusterManager::Create());
  ASSERT_TRUE(ChunkClusterManager::CreateClient(true));
  ChunkClusterManager::sNetHooks = {&NetGame::CreateEvent_CreateChunkCluster, &NetGame::CreateEvent_CorrectChunkCluster};
  // Both ends find the classes by their registry indices: these classes alone.
  EntityClass::UnlinkAll();
  WeaponClass::UnlinkAll();
  OrdnanceClass::UnlinkAll();
  geometry_test::ClearFixtures();
  towcable::CableClass cable;
  WeaponTowCableClass tow(VekHash("net_relay_towcable").Get());
  WeaponClass rifle("WeaponCannonClass", VekHash("net_relay_rifle").Get());
  tow.ordnance = &cable;
  BodiedLauncherClass launchers(rifle, tow);
  geometry_test::FileGameModel("relay_left", geometry_test::Box({-2.5f, 0.5f, -0.5f}, {-1.5f, 1.5f, 0.5f}));
  geometry_test::FileGameModel("relay_right", geometry_test::Box({1.5f, 0.5f, -0.5f}, {2.5f, 1.5f, 0.5f}));
  TestGeometryClass wreck(VekHash("net_relay_wreck").Get());
  wreck.SetProperty(C::kChunkSelect, "Chunk1");
  wreck.SetProperty(C::kChunkModel, "relay_left");
  wreck.SetProperty(C::kChunkSelect, "Chunk2");
  wreck.SetProperty(C::kChunkModel, "relay_right");
  towcable::RecordedCable::sKilled = 0;
  // The client's copies, cables and the relay's rebuilt launchers go before their classes, and
  // the worlds' managers with them, however the test ends.
  struct Teardown {
    ~Teardown() {
      for (uint32_t slot = 0; slot < 63; ++slot) NetClientObjects::Remove(NetClientObjects::Get(slot));
      NetUpdate::ResetClient();
      while (!towcable::RecordedCable::sLive.empty()) delete towcable::RecordedCable::sLive.back();
      for (GameObject* object : RegisteredObjects()) delete object;
      ChunkClusterManager::DestroyClient();
      ChunkClusterManager::Destroy();
      ChunkClusterManager::sNetHooks = {};
      CollisionManager::Destroy();
      geometry_test::ClearFixtures();
    }
  } teardown;

  StartPrimaryOfRelayClients();
  NetGame::InstallGameHooks();
  const auto launcher = [&](VekVector3 at) {
    EntityDesc desc;
    desc.matrix.GetTranslation() = at;
    return std::unique_ptr<BodiedLauncher>(static_cast<BodiedLauncher*>(launchers.Build(desc)));
  };
  std::unique_ptr<BodiedLauncher> tug = launcher({4.0f, 0.0f, 0.0f});
  std::unique_ptr<BodiedLauncher> towed = launcher({-4.0f, 0.0f, 2.0f});
  VekRandom::_Sim.SetState(1234);
  TestGeometry wreckage(&wreck);
  wreckage.CreateChunkCluster(1.0f);
  ChunkCluster* flying = ChunkClusterManager::GetHostInstance()->GetClusterByID(0, false);
  ASSERT_NE(flying, nullptr);
  struct Piece {
    VekVector3 position, velocity;
  };
  const Piece pieces[2] = {{flying->GetChunk(0).GetPosition(), flying->GetChunk(0).GetVelocity()},
                           {flying->GetChunk(1).GetPosition(), flying->GetChunk(1).GetVelocity()}};
  ASSERT_GT(Length(pieces[0].velocity), 1.0f);
  NetGame::CreateEvent_ConnectTowCable(tug.get(), tug->towCable, VekVector3{0.0f, 0.0f, -1.0f},
                                       VekVector3{-4.0f, 1.0f, 2.0f}, 5, towed.get(), UINT64_MAX);
  PrimaryTurn(40);
  const auto feed40 = RawTo(kDestA);
  ASSERT_FALSE(feed40.empty());
  NetGameP::ReportHostTurn(kRelayA, 40);
  NetGameP::ReportHostTurn(kRelayB, 40);
  // The second piece comes to rest; the cable lets go and hooks on elsewhere.
  const VekVector3 rest{6.0f, 0.25f, -3.0f};
  flying->GetChunk(1).SetPosition(rest);
  NetGame::CreateEvent_CorrectChunkCluster(flying, &wreck, 1);
  NetGame::CreateEvent_DestroyTowCable(tug.get(), tug->towCable, UINT64_MAX);
  NetGame::CreateEvent_ConnectTowCable(tug.get(), tug->towCable, VekVector3{0.0f, 0.0f, -1.0f},
                                       VekVector3{-3.0f, 2.0f, 2.0f}, 9, towed.get(), UINT64_MAX);
  std::vector<std::vector<std::vector<uint8_t>>> feeds = {feed40};
  for (uint32_t turn = 41; turn <= 43; ++turn) {  // then nothing new
    // The client saved the map of the first full state's update, and missed the next.
    if (turn == 41) AnswerReaches(kNear, true, 40);
    if (turn == 43) AnswerReaches(kNear, false, 41);
    PrimaryTurn(turn);
    feeds.push_back(RawTo(kDestA));
    ASSERT_FALSE(feeds.back().empty());
    NetGameP::ReportHostTurn(kRelayA, turn);
    NetGameP::ReportHostTurn(kRelayB, turn);
  }
  tug.reset();  // the launchers live on the primary's machine alone
  towed.reset();

  StartRelayOfClients();
  // The relay's update to its client at the turn of the full state it read last, read by the
  // client's machine in its client world.
  const auto clientReads = [&](const std::vector<std::vector<uint8_t>>& feed, bool lost = false) {
    RelayReads(feed);
    NetUpdate::SendUpdate(kNear);
    const std::vector<std::vector<uint8_t>> updates = Received(kNear, kPktUpdate);
    ASSERT_EQ(updates.size(), 1u);
    if (lost) return;
    netOnClient = true;
    ChunkClusterManager::EnterClient();
    NetCommP::GetLocalIndex(0) = kNear;
    EXPECT_EQ(NetUpdate::ReadUpdateBytes(updates[0]), NetUpdate::ReadResult::kRead);
    NetCommP::GetLocalIndex(0) = -1;
    ChunkClusterManager::LeaveClient();
    netOnClient = false;
  };
  const auto copyAt = [](float x) -> towcable::Launcher* {
    for (uint32_t slot = 0; slot < 63; ++slot) {
      auto* copy = dynamic_cast<towcable::Launcher*>(NetClientObjects::FindClientObject(slot));
      if (copy != nullptr && std::fabs(copy->GetMatrix().GetTranslation().x - x) < 0.1f) return copy;
    }
    return nullptr;
  };
  ChunkClusterManager* clientDebris = ChunkClusterManager::GetClientInstance();

  clientReads(feeds[0]);
  AnswerIs(true, 40);
  EXPECT_EQ(NetEvents::GetReliableHead(), 2);
  towcable::Launcher* tug0 = copyAt(4.0f);
  towcable::Launcher* towed0 = copyAt(-4.0f);
  ASSERT_NE(tug0, nullptr);
  ASSERT_NE(towed0, nullptr);
  ASSERT_EQ(cable.built.size(), 1u);
  ASSERT_EQ(towcable::RecordedCable::sLive.size(), 1u);
  towcable::RecordedCable* first = towcable::RecordedCable::sLive[0];
  EXPECT_EQ(tug0->towCable->GetCable(), first);
  EXPECT_EQ(cable.built[0].ownerObject, tug0);
  EXPECT_EQ(cable.built[0].target, towed0);
  EXPECT_EQ(cable.built[0].weapon, tug0->towCable);
  EXPECT_EQ(first->hit, &towed0->body);
  EXPECT_EQ(first->hitBody, 5);
  ChunkCluster* shown = clientDebris->GetClusterByID(0, false);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetGeometryClass(), &wreck);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(shown->GetChunk(i).IsLive());
    EXPECT_LT(Length(shown->GetChunk(i).GetPosition() - pieces[i].position), 0.05f);
    EXPECT_LT(Length(shown->GetChunk(i).GetVelocity() - pieces[i].velocity), 0.05f);
  }
  // The client's piece flies on: no later update builds the cluster again.
  const VekVector3 flown{-9.0f, 3.0f, 1.0f};
  shown->GetChunk(0).SetPosition(flown);

  clientReads(feeds[1], true);  // lost
  EXPECT_EQ(NetEvents::GetReliableHead(), 5);
  EXPECT_EQ(towcable::RecordedCable::sKilled, 0);
  clientReads(feeds[2]);
  AnswerIs(false, 41);
  clientReads(feeds[3]);
  AnswerIs(true, 43);
  EXPECT_EQ(shown->GetChunk(0).GetPosition(), flown);
  EXPECT_LT(Length(shown->GetChunk(1).GetPosition() - rest), 0.05f);
  EXPECT_FALSE(shown->GetChunk(1).IsMoving());
  // A piece of its definition's kind, which rests as long as that kind does.
  EXPECT_EQ(shown->GetChunk(1).GetKind(), wreck.GetChunk(1).kind);
  EXPECT_EQ(shown->GetChunk(1).GetLifetime(), Chunk::kShortLifetime);
  EXPECT_EQ(towcable::RecordedCable::sKilled, 1);
  ASSERT_EQ(towcable::RecordedCable::sLive.size(), 1u);
  ASSERT_EQ(cable.built.size(), 2u);
  EXPECT_EQ(tug0->towCable->GetCable(), towcable::RecordedCable::sLive[0]);
  EXPECT_EQ(towcable::RecordedCable::sLive[0]->hitBody, 9);
  EXPECT_NEAR(cable.built[1].position.y, 2.0f, 0.01f);

  EXPECT_EQ(RegisteredObjects().size(), 2u);  // the relay's launchers, rebuilt from the last full state
}

}  // namespace relay_events

}  // namespace
