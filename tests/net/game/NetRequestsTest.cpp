// The players' requests in their move packets, written by the client's writers and read by the
// host's readers: boot votes decided by half of the nominee's side with a notice of 2 s, votes
// that expire or lose their nominee, one suicide per counter, spawn choices with a locked side,
// a class beyond the side's list and a post whose carrier was rebuilt; malformed slots refused.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/VekRandom.h"
#include "net/game/NetCodecs.h"
#include "net/game/NetGame.h"
#include "net/transport/NetAddr.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"
#include "support/LogCapture.h"
#include "support/NetSession.h"
#include "tests/net/game/UpdateImage.h"
#include "tests/rules/BattleFixture.h"

class NetRequests : public BattleFixture {
 protected:
  BattleUnitClass trooper{"trooper"};
  BattleUnitClass hero{"hero"};
  int mSavedRate = 0;
  void SetUp() override {
    BattleFixture::SetUp();
    NetGame::Reset();
    NetCommP::GetLocalIndex(0) = 0;
    NetCommP::GetLocalIndex(1) = -1;
    netCurMaxPlayers = 8;
    mSavedRate = netTurnsPerSecond;
    netTurnsPerSecond = 20;
    hostPlayingMask = hostNextPlayingMask = 0xFF;
    NetTurns().hostTurnNumber = 100;
    NetTurns().clientTurnNumber = 50;
    NetTurns().clientAckedTurnNumber = 40;
    netTime = 10.0f;
    // Players 1 to 5 on side one, 0, 6 and 7 on side two.
    for (int slot = 0; slot < 8; ++slot) NetGame::GetPlayer(slot)->mStartTeamOne = slot >= 1 && slot <= 5;
  }
  void TearDown() override {
    netTime = 0.0f;
    netTurnsPerSecond = mSavedRate;
    NetCommP::GetLocalIndex(0) = -1;
    NetGame::Reset();
    BattleFixture::TearDown();
  }

  // A boot block from a player: a nomination of the slot, or a yes vote (slot -1).
  static bool Vote(int from, int slot) {
    NetPktGroup g;
    g.BeginWrite();
    g.WriteBits(1, 1);
    g.WriteBits(slot >= 0 ? 1 : 0, 1);
    if (slot >= 0) g.WriteBits(uint32_t(slot), 6);
    const std::vector<uint8_t> bytes = g.Bytes();
    NetPktGroup r(bytes);
    r.BeginRead();
    return NetGame::ReadBootVote(r, from);
  }
  // What this machine's writer puts in its next move packet, read by the host for the sender.
  template <class Write, class Read>
  static bool Pass(Write write, Read read, int sender) {
    NetPktGroup g;
    g.BeginWrite();
    write(g);
    const std::vector<uint8_t> bytes = g.Bytes();
    NetPktGroup r(bytes);
    r.BeginRead();
    return read(r, sender, true);
  }
};

// Five on the nominee's side (him included): two yes votes boot nobody; the third starts the
// notice, and the player is dropped once 2 s have passed; the host says so.
TEST_F(NetRequests, HalfOfTheSideBootsAfterTheNotice) {
  LogCapture log;
  ASSERT_TRUE(Vote(2, 1));
  EXPECT_EQ(NetGame::GetHostBootVote().player, 1);
  EXPECT_EQ(NetGame::GetHostBootVote().turn, 100u + 60u * 20u);
  ASSERT_TRUE(Vote(3, -1));
  ASSERT_TRUE(Vote(6, -1));  // another side's yes counts for nothing
  NetGame::UpdateBootVote();
  EXPECT_EQ(NetGame::GetPlayer(1)->mBootNotice, 0);
  ASSERT_TRUE(Vote(4, -1));
  ASSERT_TRUE(Vote(5, 3));  // a nomination while one runs is ignored
  NetGame::UpdateBootVote();
  EXPECT_EQ(NetGame::GetPlayer(1)->mBootNotice, 1);
  netTime += 1.9f;
  NetGame::UpdateBootVote();
  EXPECT_NE(hostNextPlayingMask & 0b10, 0u);
  EXPECT_EQ(log.Count(), 0u);
  netTime += 0.2f;
  NetGame::UpdateBootVote();
  EXPECT_EQ(hostNextPlayingMask & 0b10, 0u);
  EXPECT_EQ(NetGame::GetHostBootVote().player, -1);
  ASSERT_EQ(log.Count(), 1u);
  EXPECT_NE(log.Entries()[0].line.find("network: player 1 ("), std::string::npos);
  EXPECT_NE(log.Entries()[0].line.find(") is booted; dropped at turn 100"), std::string::npos);
  EXPECT_EQ(NetGame::GetPlayer(1)->mBootNotice, 0);
}

// A vote without half of the side ends a minute of turns after its nomination; a vote whose
// nominee stops playing ends at once, so a new nomination can start.
TEST_F(NetRequests, VotesExpireOrEndWithTheirNominee) {
  ASSERT_TRUE(Vote(2, 1));
  NetTurns().hostTurnNumber = 100 + 1199;
  NetGame::UpdateBootVote();
  EXPECT_EQ(NetGame::GetHostBootVote().player, 1);
  NetTurns().hostTurnNumber = 100 + 1200;
  NetGame::UpdateBootVote();
  EXPECT_EQ(NetGame::GetHostBootVote().player, -1);

  ASSERT_TRUE(Vote(2, 1));
  for (int voter : {3, 4, 5}) Vote(voter, -1);
  hostPlayingMask &= ~uint64_t{0b10};
  NetGame::UpdateBootVote();
  EXPECT_EQ(NetGame::GetHostBootVote().player, -1);
  ASSERT_TRUE(Vote(2, 3));
  EXPECT_EQ(NetGame::GetHostBootVote().player, 3);
}

// A nomination of a slot beyond the table is malformed; of a slot that does not play, ignored.
// The client's writer sends its nomination and its yes vote until the host acknowledges them.
TEST_F(NetRequests, NominationsAreCheckedAndTheClientRepeatsItsVote) {
  EXPECT_FALSE(Vote(2, 63));
  hostPlayingMask &= ~(uint64_t{1} << 7);
  EXPECT_TRUE(Vote(2, 7));
  EXPECT_EQ(NetGame::GetHostBootVote().player, -1);

  EXPECT_FALSE(NetGame::IsBootVoted());
  NetGame::NominateBootPlayer(1);
  EXPECT_TRUE(NetGame::IsBootVoted());
  ASSERT_TRUE(Pass(NetGame::WriteBootVote, NetGame::ReadBootVote, 2));
  EXPECT_EQ(NetGame::GetHostBootVote().player, 1);
  NetGame::ConfirmBootPlayer();
  ASSERT_TRUE(Pass(NetGame::WriteBootVote, NetGame::ReadBootVote, 3));
  EXPECT_EQ(NetGame::GetHostBootVote().agreeMask, 0b1100u);
  NetTurns().clientAckedTurnNumber = 50;  // the host saw the turn of the vote
  NetPktGroup g;
  g.BeginWrite();
  NetGame::WriteBootVote(g);
  const std::vector<uint8_t> bytes = g.Bytes();
  EXPECT_EQ(bytes[0] & 1, 0);
  // The vote ends on the client when the host's record says so.
  NetGame::SetClientBootVote(-1, 0, 0);
  EXPECT_FALSE(NetGame::IsBootVoted());
}

// A yes vote goes out from a machine that nominated nobody (its player votes for another's
// nomination), until the host acknowledges it.
TEST_F(NetRequests, AYesVoteIsSentByAMachineThatNominatedNobody) {
  ASSERT_TRUE(Vote(2, 1));
  NetGame::ConfirmBootPlayer();
  ASSERT_TRUE(Pass(NetGame::WriteBootVote, NetGame::ReadBootVote, 3));
  EXPECT_EQ(NetGame::GetHostBootVote().agreeMask, 0b1100u);
  NetTurns().clientAckedTurnNumber = 50;
  NetPktGroup g;
  g.BeginWrite();
  NetGame::WriteBootVote(g);
  EXPECT_EQ(g.Bytes()[0] & 1, 0);
}

// The host acts on each suicide counter once; a unit in a vehicle is spared.
TEST_F(NetRequests, OneSuicidePerCounter) {
  SpawnManager::sSession.localPlayers = 1;
  Side(1).AddClass(&trooper, 2);
  Side(1).SetUnitCount(2);
  SpawnManager::InitialUpdate();
  Character* me = Manager().FindPlayer(0);
  ASSERT_NE(me, nullptr);
  TestGameObject body;
  TestPosition& seat = body.AddDriver(0);
  me->SetUnit(&seat);
  NetGame::RequestSuicide(0);
  ASSERT_TRUE(Pass(NetGame::WriteSuicideRequest, NetGame::ReadSuicideRequest, 0));
  EXPECT_EQ(body.healthChanges, 1);
  const int changes = body.healthChanges;
  ASSERT_TRUE(Pass(NetGame::WriteSuicideRequest, NetGame::ReadSuicideRequest, 0));  // repeated
  EXPECT_EQ(body.healthChanges, changes);

  TestGameObject tank;
  TestGameObject other;
  TestPosition& otherSeat = other.AddDriver(0);
  me->SetUnit(&otherSeat);
  me->SetVehicle(&tank.AddDriver(0));
  NetGame::RequestSuicide(0);
  ASSERT_TRUE(Pass(NetGame::WriteSuicideRequest, NetGame::ReadSuicideRequest, 0));
  EXPECT_EQ(other.healthChanges, 0);
  me->SetVehicle(nullptr);
  me->SetUnit(nullptr);
}

// A player who takes the slot of one who left counts his suicide requests from his own machine's
// first: the leaver's last counter is not held against him.
TEST_F(NetRequests, AJoinerInALeaversSlotHasHisFirstSuicideAnswered) {
  SpawnManager::sSession.localPlayers = 1;
  for (int team : {1, 2}) {
    Side(team).AddClass(&trooper, 2);
    Side(team).SetUnitCount(2);
  }
  SpawnManager::InitialUpdate();
  // The block of a machine's first suicide request (counter 1), no guest's.
  const auto firstSuicide = [] {
    NetPktGroup g;
    g.BeginWrite();
    g.WriteBits(1, 1);
    g.WriteBits(1, 8);
    g.WriteBits(1, 1);
    g.WriteBits(0, 1);
    const std::vector<uint8_t> bytes = g.Bytes();
    NetPktGroup r(bytes);
    r.BeginRead();
    return NetGame::ReadSuicideRequest(r, 3);
  };
  for (const char* who : {"the leaver", "the joiner"}) {
    SCOPED_TRACE(who);
    NetGame::AddPlayer(3);
    Character* player = Manager().FindPlayer(3);
    ASSERT_NE(player, nullptr);
    TestGameObject body;
    player->SetUnit(&body.AddDriver(3));
    ASSERT_TRUE(firstSuicide());
    EXPECT_EQ(body.healthChanges, 1);
    player->SetUnit(nullptr);
    NetGame::RemovePlayer(3);
  }
}

// A spawn request for side two by a player locked to side one spawns on side one at one of its
// posts; a class beyond the side's list, or its hero's, becomes class 0; a post whose carrier
// was rebuilt after the choice travels as none.
TEST_F(NetRequests, SpawnChoicesOnTheHost) {
  SpawnManager::sSession.localPlayers = 1;
  Side(1).AddClass(&trooper, 2);
  Side(1).SetUnitCount(2);
  Side(2).AddClass(&trooper, 2);
  Side(2).SetUnitCount(2);
  CommandPost& mine = Post(1, 0.0f);
  Post(2, 50.0f);
  SpawnManager::InitialUpdate();
  Character* me = Manager().FindPlayer(0);
  ASSERT_NE(me, nullptr);
  NetPlayer& p = *NetGame::GetPlayer(0);
  p.mStartTeamOne = 1;
  p.mSpawnTeamLocked = 1;
  netAutoAssignTeams = false;
  me->SetRespawnTimer(0.0f);

  NetGame::SelectSpawn(0, 2, 9, nullptr);
  ASSERT_TRUE(Pass(NetGame::WriteSpawnSelect, NetGame::ReadSpawnSelect, 0));
  EXPECT_EQ(me->GetTeamIndex(), 1);
  EXPECT_EQ(me->GetClassSlot(), 0);
  EXPECT_EQ(me->GetSpawnPost(), &mine);
  EXPECT_TRUE(me->IsReady());
  EXPECT_EQ(p.mSpawnPending, 0);

  // The side's hero class is the rules' to give: a request naming it spawns with class 0 too.
  ASSERT_TRUE(Side(1).AddSpecialClass(&hero));
  ASSERT_TRUE(Side(1).IsSpecialClass(1));
  me->SetReady(false);
  NetGame::SelectSpawn(0, 1, 1, nullptr);
  ASSERT_TRUE(Pass(NetGame::WriteSpawnSelect, NetGame::ReadSpawnSelect, 0));
  EXPECT_TRUE(me->IsReady());
  EXPECT_EQ(me->GetClassSlot(), 0);

  // Bad blocks: a post index that names no post (4 bits cannot carry 20; 15 is the farthest)
  // spawns at a post of the side; a block cut inside is refused.
  struct Field {
    uint32_t value;
    int bits;
  };
  // Request, counter 7, no cancel, side one, class 0, a post, index 15; no guest request.
  const Field fields[] = {{1, 1}, {7, 8}, {0, 1}, {1, 1}, {0, 4}, {0, 1}, {15, 4}, {0, 1}};
  NetPktGroup request;
  request.BeginWrite();
  for (const Field& f : fields) request.WriteBits(f.value, f.bits);
  const std::vector<uint8_t> whole = request.Bytes();
  me->SelectSpawn(1, 0, nullptr);
  {
    NetPktGroup r(whole);
    r.BeginRead();
    ASSERT_TRUE(NetGame::ReadSpawnSelect(r, 0));
  }
  EXPECT_EQ(me->GetSpawnPost(), &mine);
  EXPECT_EQ(p.mSpawnPending, 0);
  {
    NetPktGroup cut;
    cut.BeginWrite();
    for (int i = 0; i < 3; ++i) cut.WriteBits(fields[i].value, fields[i].bits);  // 10 bits
    const std::vector<uint8_t> cutBytes = cut.Bytes();
    NetPktGroup r(std::vector<uint8_t>(cutBytes.begin(), cutBytes.begin() + 1));
    r.BeginRead();
    EXPECT_FALSE(NetGame::ReadSpawnSelect(r, 0));
  }

  // The chosen post's carrier is destroyed after the choice: the block says "no post".
  NetGame::SelectSpawn(0, 1, 0, &mine);
  carriers.front().reset();
  NetPktGroup g;
  g.BeginWrite();
  NetGame::WriteSpawnSelect(g);
  const std::vector<uint8_t> bytes = g.Bytes();
  NetPktGroup r(bytes);
  r.BeginRead();
  ASSERT_EQ(r.ReadBits(1), 1u);
  r.ReadBits(8 + 1 + 1 + 4);
  EXPECT_EQ(r.ReadBits(1), 1u);  // no post
  netAutoAssignTeams = true;
}

// The real cycle over loopback with a battle: a host with his own player in slot 0, or a client
// in slot 5 of a host played by a peer socket.
class NetRequestsInPlay : public NetSession, public BattleWorld {
 protected:
  BattleUnitClass trooper{"trooper"};
  void SetUp() override {
    NetSession::SetUp();
    StartBattle();
  }
  void TearDown() override {
    StopBattle();
    NetSession::TearDown();
  }
  // One frame of the host's machine: its move, its own client's reading of the update, its move
  // packet, the host's turns and the updates.
  void HostFrame() {
    Advance(0.05);
    NetGame::SubmitMove(1);
    NetGame::ReceiveClient();
    NetGame::SendClient();
    NetGame::ReceiveHost();
    while (NetGame::IsTurnReady()) {
      NetGame::FinishTurn();
      NetGame::ReceiveHost();
    }
    NetGame::SendHost();
  }
  // Whether the client's next move packet carries a spawn request for its local player 0.
  bool ClientSendsSpawnRequest() {
    Advance(0.05);
    NetGame::SubmitMove(1);
    NetGame::SendClient();
    const auto packets = Received(NetComm::kHostBase, kPktMoves);
    EXPECT_EQ(packets.size(), 1u);
    if (packets.empty()) return false;
    NetPktGroup g(packets.back());
    g.BeginRead();
    g.ReadBits(1);  // not a mini move
    uint32_t turn = 0;
    NetGame::ReadTurnLowBits(g, turn);  // newest turn
    g.ReadBits(1);                      // quit
    NetGame::ReadTurnLowBits(g, turn);  // acknowledged update
    if (g.ReadBits(1) == 1) g.ReadBits(1);  // state switch answer
    NetGame::ReadTurnLowBits(g, turn);
    return g.ReadBits(1) == 1 && !g.Failed();
  }
};

// The host's own player chooses his class and post before the first turn: the choice rides in
// his first move packet and the host answers it at once, as any later one.
TEST_F(NetRequestsInPlay, TheHostsSpawnChoiceBeforeTheFirstTurnIsAnswered) {
  SpawnManager::sSession.localPlayers = 1;
  for (int team : {1, 2}) {
    Side(team).AddClass(&trooper, 2);
    Side(team).AddClass(&trooper, 2);
    Side(team).SetUnitCount(2);
  }
  CommandPost* posts[2] = {&Post(1, 0.0f), &Post(2, 50.0f)};
  StartHost({}, /*dedicated=*/false);
  SpawnManager::InitialUpdate();
  Character* me = Manager().FindPlayer(0);
  ASSERT_NE(me, nullptr);
  me->SetRespawnTimer(0.0f);
  const int team = NetGame::GetStartTeam(0);
  ASSERT_EQ(NetTurns().clientTurnNumber, 0u);
  NetGame::SelectSpawn(0, team, 1, posts[team - 1]);
  HostFrame();
  EXPECT_TRUE(me->IsReady());
  EXPECT_EQ(me->GetTeamIndex(), team);
  EXPECT_EQ(me->GetClassSlot(), 1);
  EXPECT_EQ(me->GetSpawnPost(), posts[team - 1]);
  EXPECT_EQ(NetGame::GetPlayer(0)->mSpawnPending, 0);
}

// A joining client's spawn choice made before its clock runs is sent once play starts (its
// clock has jumped past the host's acknowledged turn), and repeated until the host acknowledges
// the turn of a packet that carried it.
TEST_F(NetRequestsInPlay, AClientsSpawnChoiceBeforeItsFirstTurnIsSentUntilAcknowledged) {
  StartClient(5);
  NetGame::SelectSpawn(0, 1, 0, nullptr);
  SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, 40));
  NetGame::ReceiveClient();
  ASSERT_TRUE(NetGame::IsReadyToPlay());
  ASSERT_EQ(NetTurns().clientAckedTurnNumber, 40u);
  ASSERT_GT(NetTurns().clientTurnNumber, 40u);
  EXPECT_TRUE(ClientSendsSpawnRequest());
  const uint32_t carried = NetTurns().clientTurnNumber - 1;  // the first packet's newest turn
  EXPECT_TRUE(ClientSendsSpawnRequest());  // not yet acknowledged
  // Updates acknowledge the turn before that packet's (still due), then that turn (done).
  for (const auto& [acked, due] : {std::pair{carried - 1, true}, std::pair{carried, false}}) {
    SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, acked));
    NetGame::ReceiveClient();
    ASSERT_EQ(NetTurns().clientAckedTurnNumber, acked);
    EXPECT_EQ(ClientSendsSpawnRequest(), due) << acked;
  }
}

// Boot votes in play, as the players' machines send them in their move packets, against a host
// with his own player in slot 0 and remote players in slots 1 to 4. A host is never a nominee,
// neither by a vote nor by his own command; a nominee has no say (his nomination of himself and
// his yes vote count for nothing); a boot takes two yes votes and more than half of the others
// of his side, so no single player boots another. A boot drops the nominee alone, 2 s after the
// notice, and everybody else plays on.
TEST_F(NetRequestsInPlay, ABootVoteDropsOnlyItsNomineeAndNeedsAMajorityOfTheOthers) {
  struct Vote {
    int from;
    int nominee;  // -1: a yes vote
  };
  struct Case {
    const char* what;
    uint64_t sideOne;  // slots on side one; the others on side two
    std::vector<Vote> votes;  // the first in frame 5, the others in frame 10
    int force;         // the host's own command boots this slot (-1: none)
    bool voteRuns;     // a vote was running after the votes
    int booted;        // -1: nobody
  };
  const Case cases[] = {
      {"the host's one teammate nominates him", 0b00011, {{1, 0}}, -1, false, -1},
      {"a player nominates himself", 0b01110, {{1, 1}, {2, -1}, {3, -1}}, -1, false, -1},
      {"one player of a side of two", 0b00110, {{1, 2}}, -1, true, -1},
      {"the nominee's own yes", 0b01110, {{1, 2}, {2, -1}}, -1, true, -1},
      {"a majority of the others", 0b01110, {{1, 2}, {3, -1}}, -1, true, 2},
      {"a player of the other side nominates", 0b00110, {{1, 4}, {3, -1}}, -1, false, -1},
      {"a vote's nominator nominated in turn", 0b11110, {{1, 2}, {3, 1}, {4, -1}}, -1, true, 1},
      {"the host's own command on his own slot", 0b00011, {}, 0, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartHost({1, 2, 3, 4}, /*dedicated=*/false);
    for (int slot = 0; slot <= 4; ++slot) NetGame::GetPlayer(slot)->mStartTeamOne = (c.sideOne >> slot) & 1u;
    if (c.force >= 0) NetGame::ForceBootPlayer(c.force);
    bool running = false;
    for (uint32_t frame = 0; frame < 80; ++frame) {  // four seconds
      for (int slot = 1; slot <= 4; ++slot) {
        if (!NetComm::IsConnected(slot)) continue;
        netsession::MovePacket m;
        m.newest = frame;
        m.moves = {ProcessedInputs{}};
        for (size_t i = 0; i < c.votes.size(); ++i) {
          if (c.votes[i].from != slot || frame != (i == 0 ? 5u : 10u)) continue;
          m.bootNominee = c.votes[i].nominee;
          m.bootYes = c.votes[i].nominee < 0;
        }
        SendFrom(slot, kPktMoves, m.Bytes());
      }
      HostFrame();
      if (frame == 11) running = NetGame::GetHostBootVote().player >= 0;
    }
    EXPECT_EQ(running, c.voteRuns);
    for (int slot = 0; slot <= 4; ++slot) {
      EXPECT_EQ(NetGame::IsPlayingNext(slot), slot != c.booted) << slot;
      EXPECT_EQ(NetComm::IsConnected(slot), slot != c.booted) << slot;
    }
    TearDown();
    SetUp();
  }
}

// The booted bit of an update the host wrote for slot d: the header's fields up to it.
bool UpdateSaysBooted(const std::vector<uint8_t>& payload, int d) {
  NetPktGroup g(payload);
  g.BeginRead();
  uint32_t turn = 0;
  NetGame::ReadTurnLowBits(g, turn);
  uint64_t playing = 0;
  NetGame::ReadDestMask(g, playing);
  if (g.ReadBits(1) == 1) {  // players who changed, with their names and addresses
    uint64_t changed = 0;
    NetGame::ReadDestMask(g, changed);
    for (int p = 0; p < netCurMaxPlayers && p < NetComm::kMaxPlayers; ++p) {
      if (!((changed >> p) & 1u)) continue;
      g.ReadBits(1);
      if (p == d) continue;
      char name[64];
      NetCodecs::ReadString(g, name, sizeof name);
      uint8_t id[4];
      g.ReadBytes(id, 4);
      NetAddr addr;
      ReadAddr(g, addr);
    }
  }
  g.ReadBits(1);                          // comm problems
  if (g.ReadBits(1) == 1) g.ReadBits(1);  // quit, own quit
  const bool booted = g.ReadBits(1) == 1;
  EXPECT_FALSE(g.Failed());
  return booted;
}

// A vote that passes in a frame of the host is told to its nominee by the update that frame
// sends him: the vote is counted before the updates are written.
TEST_F(NetRequestsInPlay, ANomineeHearsOfThePassedVoteInTheSameFramesUpdate) {
  constexpr int kNominee = 2;
  StartHost({1, 2, 3, 4}, /*dedicated=*/false);
  for (int slot = 0; slot <= 4; ++slot) NetGame::GetPlayer(slot)->mStartTeamOne = (0b01110 >> slot) & 1u;
  // The host shares its sends out among the players, ties by the global generator: from a set
  // state, the frames that send him an update are the same whatever ran before.
  VekRandom::_Global.SetState(0x2545F491u);
  int noticeFrame = -1;
  int updatesSinceNotice = 0;
  for (uint32_t frame = 0; frame < 20; ++frame) {
    for (int slot = 1; slot <= 4; ++slot) {
      netsession::MovePacket m;
      m.newest = frame;
      m.moves = {ProcessedInputs{}};
      if (slot == 1 && frame == 5) m.bootNominee = kNominee;
      if (slot == 3 && frame == 14) m.bootYes = true;  // a frame that sends him an update
      SendFrom(slot, kPktMoves, m.Bytes());
    }
    HostFrame();
    if (noticeFrame < 0 && NetGame::GetPlayer(kNominee)->mBootNotice != 0) noticeFrame = int(frame);
    for (const auto& update : Received(kNominee, kPktUpdate)) {
      const bool booted = UpdateSaysBooted(update, kNominee);
      if (noticeFrame < 0) {
        EXPECT_FALSE(booted) << frame;
      } else {
        EXPECT_TRUE(booted) << frame;
        if (int(frame) == noticeFrame) ++updatesSinceNotice;
      }
    }
  }
  EXPECT_EQ(noticeFrame, 14);
  EXPECT_EQ(updatesSinceNotice, 1);  // the frame of the vote sent him an update
}

// A move packet the network delivers late (after a newer one of the same player), or twice, or
// that a stranger replays, carries requests the host has read from it or from a newer packet:
// its chat line is not shown again and its suicide counter, older than the one read last, kills
// nobody.
TEST_F(NetRequestsInPlay, ALatePacketsRequestsAndChatChangeNothing) {
  struct Case {
    const char* what;
    uint32_t suicideEarly, suicideNext;  // the counters of frames 5 and 6 (0: none)
    bool chat;                           // frame 5 carries a chat line
    int lines, deaths;                   // what the host's machine shows and deals at the end
  };
  const Case cases[] = {
      {"a chat line", 0, 0, true, 1, 0},
      {"a suicide counter older than the last read", 1, 2, false, 0, 2},
  };
  static int shown = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shown = 0;
    NetGame::sChatLineHook = [](const uint16_t*, VuvColor) { ++shown; };
    SpawnManager::sSession.localPlayers = 1;
    for (int team : {1, 2}) {
      Side(team).AddClass(&trooper, 2);
      Side(team).SetUnitCount(2);
    }
    Post(1, 0.0f);
    Post(2, 50.0f);
    StartHost({1}, /*dedicated=*/false);
    SpawnManager::InitialUpdate();
    Manager().AddPlayer(1);
    Character* player = Manager().FindPlayer(1);
    ASSERT_NE(player, nullptr);
    TestGameObject body;
    player->SetUnit(&body.AddDriver(1));
    std::vector<uint8_t> early;
    for (uint32_t frame = 0; frame < 12; ++frame) {
      netsession::MovePacket m;
      m.newest = frame;
      m.moves = {ProcessedInputs{}};
      if (frame == 5) {
        m.suicide = c.suicideEarly;
        if (c.chat) m.chat = netsession::ChatRecord(1, 0, 0, u"hi");
      }
      if (frame == 6) m.suicide = c.suicideNext;
      SendFrom(1, kPktMoves, m.Bytes());
      if (frame == 5) early = m.Bytes();
      if (frame == 8) SendFrom(1, kPktMoves, early);  // late, after frames 6 and 7
      HostFrame();
    }
    EXPECT_EQ(shown, c.lines);
    EXPECT_EQ(body.healthChanges, c.deaths);
    player->SetUnit(nullptr);
    NetGame::sChatLineHook = nullptr;
    TearDown();
    SetUp();
  }
}

// A player's packet captured over 1,024 turns ago and replayed reads as a turn ahead of the
// host's window: it does not stand as his newest. A machine running ahead of the moves the host
// files (the host starved of the processor, the client within its lead limit) is still heard,
// though the host files none of their moves. Either way his own packets keep him in play past
// the silence rule's 15 s and carry his chat.
TEST_F(NetRequestsInPlay, APlayersOwnPacketsKeepHimHeardPastAReplayOrAHostFallenBehind) {
  struct Case {
    const char* what;
    uint32_t ahead;  // his packets' newest turn: the host's turn plus this (0: the frame's own)
    bool replay;     // at frame 5 a packet of his from 1,048 turns before comes again
  };
  const Case cases[] = {
      {"a packet replayed from long ago", 0, true},
      {"a machine ahead of the moves the host files", 40, false},  // beyond 16, within his 60
  };
  static int shown = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shown = 0;
    NetGame::sChatLineHook = [](const uint16_t*, VuvColor) { ++shown; };
    StartHost({1}, /*dedicated=*/false);
    for (uint32_t frame = 0; frame < 340; ++frame) {  // 17 s
      netsession::MovePacket m;
      m.newest = c.ahead == 0 ? frame : NetTurns().hostTurnNumber + c.ahead;
      m.moves = {ProcessedInputs{}};
      if (frame == 300) m.chat = netsession::ChatRecord(1, 0, 0, u"still here");
      SendFrom(1, kPktMoves, m.Bytes());
      if (c.replay && frame == 5) {
        netsession::MovePacket replay = m;
        replay.newest = frame + 1000;  // how a packet of 1,048 turns before reads
        SendFrom(1, kPktMoves, replay.Bytes());
      }
      HostFrame();
    }
    EXPECT_TRUE(NetGame::IsPlayingNext(1));
    EXPECT_TRUE(NetComm::IsConnected(1));
    EXPECT_EQ(shown, 1);
    NetGame::sChatLineHook = nullptr;
    TearDown();
    SetUp();
  }
}
