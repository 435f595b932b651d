// The lobby's session objects against scripted peers over loopback: the hosting lobby with
// joining machines played by the test's sockets, the joining lobby with a scripted host, and
// the launch and load handshakes. Every peer message is written with the test's own writer.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/VekStateFolder.h"
#include "core/VekValues.h"
#include "net/game/NetCodecs.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetMatch.h"
#include "net/transport/NetDrag.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetQOS.h"
#include "net/transport/NetSetup.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "sound/GameChat.h"
#include "support/LogCapture.h"
#include "support/RecordFile.h"
#include "support/NetSession.h"
#include "support/TempFolder.h"
#include "tests/net/game/LobbyBits.h"
#include "net/game/detail/NetLobbyShared.h"

namespace lobbytest {

using lobbybits::Bits;
using lobbybits::JoinPayload;
using netsession::Peer;

constexpr uint32_t kPassword = 0x0BADC0DEu;

std::vector<uint8_t> MovePayload(const std::string& name, bool leaving, uint32_t sequence, std::vector<int> locals) {
  Bits b;
  b.Str(name).N(0, 1).N(1, 1).N(leaving, 1).Str("").Str("").N(0, 16).N(sequence, 24);
  for (size_t i = 0; i < locals.size(); ++i) {
    b.N(1, 1).N(uint32_t(locals[i]), 6);
    if (i == 0) b.Msb32(0);
  }
  b.N(0, 1);
  return b.Bytes();
}

// One message as a peer sends it, in a lone packet (scrambled for kinds 7 to 15).
std::vector<uint8_t> Image(uint8_t kind, uint16_t id, const std::vector<uint8_t>& payload, uint32_t key) {
  return netsession::WireImage(kind, id, payload, key);
}

// What this machine sent a peer, as (kind, payload) of lone packets and complete groups.
struct Got {
  uint8_t kind;
  std::vector<uint8_t> payload;
};

class LobbyFixture : public NetSession {
 protected:
  void SetUp() override {
    NetSession::SetUp();
    Lobby();
    NetComm::SetConnectType(1);  // a LAN session
    NetSocket::GetSettings().broadcastPort = TestPortBlock(1);  // outside the ephemeral range
    NetSocket::GetSettings().broadcastAddr = 0x7FFFFFFFu;
    netPlayerLimit = 16;
    NetSetup::mPasswordHash = kPassword;
    NetSetup::SetLoginName("host");
    gNetLobbyHooks = {};
    NetQOS::BeginShell();
  }
  void TearDown() override {
    delete mHost;
    delete mJoin;
    mHost = nullptr;
    mJoin = nullptr;
    NetMatch::EndRegisterGame();
    NetMatch::Reset();
    NetSocket::CloseBroadcastSockets();
    NetQOS::Init();  // no measurement is left running for the tests that follow
    NetComm::SetConnectType(2);
    NetSetup::mPasswordHash = 0;
    netPrevSessionId = 0;
    netPlayerLimit = 50;
    isInSession = false;
    NetSession::TearDown();
  }

  void Step(double seconds = 0.1) {
    Advance(seconds);
    if (mHost) mHost->Update();
    if (mJoin) mJoin->Update();
  }

  void SendAs(Peer& peer, uint8_t kind, const std::vector<uint8_t>& payload, uint32_t key = 0) {
    NetCommP::RecvBytes(Image(kind, mNextId++, payload, key), peer.Addr());
  }

  // Lone packets and single-packet groups this machine sent the peer (unscrambled with key).
  static std::vector<Got> Sent(Peer& peer, uint32_t key = 0) {
    std::vector<Got> out;
    for (const auto& image : peer.Drain()) {
      if (image.empty()) continue;
      const uint8_t kind = image[0];
      std::vector<uint8_t> payload = netsession::PayloadOf(image, kind, key);
      out.push_back({kind, payload});
    }
    return out;
  }
  static int Count(const std::vector<Got>& got, uint8_t kind) {
    int n = 0;
    for (const Got& g : got) n += g.kind == kind ? 1 : 0;
    return n;
  }

  NetHostGame* mHost = nullptr;
  NetJoinGame* mJoin = nullptr;
  uint16_t mNextId = 0;
};

class LobbyHost : public LobbyFixture {
 protected:
  void SetUp() override {
    LobbyFixture::SetUp();
    netIsHost = true;
    netIsDedicated = false;
    mHost = NetLobby::HostGame();
  }
  // Admits a peer (its Join, then a repeated Join that the host answers with a ShellUpdate).
  int Admit(Peer& peer, bool guest = false) {
    SendAs(peer, kPktJoin, JoinPayload(2, kPassword, guest, "peer"));
    Step();
    for (int p = 0; p < 50; ++p) {
      const sockaddr_in* a = NetCommP::GetAddr(p);
      if (NetComm::IsConnected(p) && a && NetAddrPort(*a) == peer.Port()) return p;
    }
    return -1;
  }
  // The hosting lobby gives way to the host's lobby during a mission (the host's own slot plays).
  NetPostLoadHostGame* StartMission() {
    delete mHost;
    mHost = nullptr;
    hostPlayingMask = hostNextPlayingMask = 1;
    return NetLobby::PostLoadHostGame();
  }
  // One step of the host's lobby: the hosting one, or the one during a mission when there is one.
  void HostStep(NetPostLoadHostGame* post) {
    if (post) {
      post->Update();
    } else {
      mHost->Update();
    }
  }
};

// Reason codes in a join reply: the first 4 bits of the payload.
int ReplyReason(const std::vector<Got>& got) {
  for (const Got& g : got) {
    if (g.kind == kPktJoinReply && !g.payload.empty()) return g.payload[0] & 15;
  }
  return -1;
}

// A hosting lobby gives this machine's voice participants their slots and teams at once (the
// host's slot 0 on team 1, a split-screen guest's slot 1 on team 2), whatever an earlier mission
// left in them; a cancelled lobby lets go of them, so they speak for no old slot in the next.
TEST_F(LobbyFixture, AHostingLobbyBindsItsVoicesAndACancelReleasesThem) {
  auto* host = new PlayerChat();
  auto* guest = new PlayerChat();
  host->SetID(7);  // the last mission's slots and teams
  host->SetTeam(2, -1, false);
  guest->SetID(9);
  netIsHost = true;
  netIsDedicated = false;
  gNetLobbyHooks.numCameras = [] { return 2; };
  mHost = NetLobby::HostGame();
  EXPECT_EQ(host->GetID(), 0);
  EXPECT_EQ(host->GetTeam(), 1);
  EXPECT_EQ(guest->GetID(), 1);
  EXPECT_EQ(guest->GetTeam(), 2);
  mHost->Cancel();
  delete mHost;
  mHost = nullptr;
  EXPECT_EQ(host->GetID(), -1);
  EXPECT_EQ(guest->GetID(), -1);
  GameChat::Destroy();
  gNetLobbyHooks = {};
  NetCommP::GetLocalIndex(0) = -1;
  NetCommP::GetLocalIndex(1) = -1;
}

// A hosting lobby runs the profile's turn rate when it is one the lobby's messages carry (10 to
// 1023), else the command line's: every machine runs the rate its updates give, and none beyond
// them (whose prediction steps would overflow).
TEST_F(LobbyFixture, AHostingLobbyRunsOnlyARateItsMessagesCarry) {
  struct Case {
    int profile, own, runs;
  };
  const Case cases[] = {
      {60, 20, 60}, {1023, 20, 1023}, {1024, 30, 30}, {5000, 20, 20}, {INT32_MAX, 20, 20}, {5, 30, 30},
  };
  netIsHost = true;
  netIsDedicated = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    static int profileRate;
    profileRate = c.profile;
    gNetLobbyHooks.profileTurnRate = [] { return profileRate; };
    netFPS = c.own;
    NetGameP::SetTurnRate(20, 1);
    mHost = NetLobby::HostGame();
    EXPECT_EQ(netTurnsPerSecond, c.runs);
    EXPECT_EQ(MAX_PREDICT_STEPS, (c.runs + 1) / 2);
    EXPECT_EQ(netlobby::HostTurnRate(), c.runs);  // what its lobby updates carry
    mHost->Cancel();
    delete mHost;
    mHost = nullptr;
  }
  gNetLobbyHooks = {};
  netFPS = 20;
  NetGameP::SetTurnRate(20, 1);
}

TEST_F(LobbyHost, AGuestTakesTheNextSlotAndAFullLobbyRefuses) {
  std::vector<std::unique_ptr<Peer>> others;
  for (int slot = 1; slot <= 5; ++slot) {
    others.push_back(std::make_unique<Peer>());
    NetCommP::Connect(slot, others.back()->Addr());
  }
  UpdateCurMaxPlayers(0x3F, true);
  Peer a;
  const int slot = Admit(a, true);
  EXPECT_EQ(slot, 6);
  EXPECT_TRUE(NetComm::IsConnected(7));
  EXPECT_EQ(NetGame::GetGuestOf(7), 6);
  EXPECT_STREQ(NetGame::GetPlayerName(7), "Guest");
  EXPECT_NE(NetGame::GetKey(6), 0u);

  // Below a limit of 9 only slot 8 is free: a machine with a guest is refused with reason 1.
  netPlayerLimit = 9;
  Peer b;
  SendAs(b, kPktJoin, JoinPayload(2, kPassword, true, "b"));
  Step();
  EXPECT_EQ(ReplyReason(Sent(b)), 1);
  EXPECT_FALSE(NetComm::IsConnected(8));
}

TEST_F(LobbyHost, PasswordBeforeVersion) {
  struct Case {
    uint32_t version;
    uint32_t hash;
    int reason;
  };
  LogCapture log;
  for (const Case& c : {Case{3, kPassword, 4}, Case{3, 1, 2}, Case{2, 1, 2}}) {
    SCOPED_TRACE(c.reason);
    Peer p;
    SendAs(p, kPktJoin, JoinPayload(c.version, c.hash, false, "x"));
    Step();
    EXPECT_EQ(ReplyReason(Sent(p)), c.reason);
  }
  EXPECT_EQ(NetSetup::GetNumPlayers(), 1);  // only the host's own player
  // Each refusal is logged with the joining address and its reason.
  EXPECT_EQ(log.CountOf("network: a join from 127.0.0.1:"), 3);
  EXPECT_EQ(log.CountOf("reason 2 (wrong password)"), 2);
  EXPECT_EQ(log.CountOf("reason 4 (another protocol version)"), 1);

  // While a mission loads the host tests a Join as its lobby does, and a Join that passes both
  // is told to try again.
  NetPostLoadHostGame* post = StartMission();
  NetLobby::loadGame = NetLobby::LoadGame(true);
  for (const Case& c : {Case{3, kPassword, 4}, Case{3, 1, 2}, Case{2, 1, 2}, Case{2, kPassword, 6}}) {
    SCOPED_TRACE(std::string("loading, reason ") + std::to_string(c.reason));
    Peer p;
    SendAs(p, kPktJoin, JoinPayload(c.version, c.hash, false, "x"));
    Advance(0.3);
    post->Update();
    EXPECT_EQ(ReplyReason(Sent(p)), c.reason);
  }
  delete NetLobby::loadGame;
  NetLobby::loadGame = nullptr;
  delete post;
}

// Replayed or forged Joins cannot fill a session: at most eight machines from one IP address and
// at most sixteen admitted machines that have yet to answer their admission; beyond those, one
// that has had half a second to answer makes room for a newcomer, and its address is not
// admitted again for a while (the others are told to try again, which a joining lobby does
// without failing). Every admission, refusal and freed slot is logged with the joining address,
// eight lines a second; the next second's first line counts the rest.
TEST_F(LobbyHost, JoinsAreBoundedPerAddressAndByTheMachinesYetToAnswerAndEveryJoinIsLogged) {
  netPlayerLimit = 50;
  std::vector<std::unique_ptr<Peer>> others;
  for (int slot = 1; slot <= 8; ++slot) {
    others.push_back(std::make_unique<Peer>());
    NetCommP::Connect(slot, others.back()->Addr());
  }
  UpdateCurMaxPlayers(0x1FF, true);
  LogCapture log;
  Peer ninth;
  SendAs(ninth, kPktJoin, JoinPayload(2, kPassword, false, "ninth"));
  Step();
  EXPECT_EQ(ReplyReason(Sent(ninth)), 1);
  EXPECT_EQ(NetSetup::GetNumPlayers(), 1 + 8);
  EXPECT_EQ(log.CountOf("that address has as many machines in the session as one may"), 1);

  // Other addresses (forged ones too): each admission is logged with its address.
  const auto forged = [this](uint32_t n) {
    NetCommP::RecvBytes(Image(kPktJoin, mNextId++, JoinPayload(2, kPassword, false, "f"), 0),
                        NetMakeAddr(0x7F000100u + n, uint16_t(4000 + n)));
  };
  Advance(1.1);
  log.Clear();
  for (uint32_t n = 0; n < 3; ++n) forged(n);
  mHost->Update();
  EXPECT_EQ(NetSetup::GetNumPlayers(), 1 + 8 + 3);
  EXPECT_EQ(log.CountOf("network: a join from 127.0.1.1:4001 admitted to slot 10 (f)"), 1);

  // Twenty more: thirteen admitted, three more in the places of the first three (which have had
  // their half second), four told to try again. Eight lines in the second.
  Advance(1.1);
  log.Clear();
  for (uint32_t n = 0; n < 20; ++n) forged(100 + n);
  mHost->Update();
  EXPECT_EQ(NetSetup::GetNumPlayers(), 1 + 8 + 16);
  for (int slot = 9; slot <= 11; ++slot) {
    const sockaddr_in* a = NetCommP::GetAddr(slot);
    ASSERT_NE(a, nullptr);
    EXPECT_GE(NetAddrIp(*a), 0x7F000100u + 100) << slot;  // a newcomer's
  }
  EXPECT_EQ(log.CountOf("network: a join from "), 8);
  // A freed machine's address asks again: told to try again; the line counts the fifteen left out.
  Advance(1.1);
  log.Clear();
  forged(0);
  mHost->Update();
  ASSERT_EQ(log.Count(), 1u);
  EXPECT_NE(log.Entries()[0].line.find("127.0.1.0:4000 refused, reason 6 (try again later): its machine did not "
                                       "answer its last admission (and 15 join lines not logged)"),
            std::string::npos)
      << log.Entries()[0].line;
}

// Forged Joins from sixty addresses, which never hear the host, against a real joiner who asks
// every half second and answers his admission at once (a ShellMove in the lobby, a launch
// acknowledgement during play). The forged machines never hold more than sixteen slots; the
// real joiner is admitted within two seconds of his first request and keeps his slot; once the
// flood ends its slots are free again within three seconds and a half. The log keeps to eight
// lines a second.
TEST_F(LobbyHost, SixtyForgingAddressesCannotKeepARealJoinerOut) {
  netPlayerLimit = 50;
  constexpr uint32_t kForgers = 60;
  for (bool duringPlay : {false, true}) {
    SCOPED_TRACE(duringPlay ? "during a mission" : "in the lobby");
    NetPostLoadHostGame* post = duringPlay ? StartMission() : nullptr;
    LogCapture log;
    Peer real;
    const auto slotOf = [](uint32_t ip, uint16_t port) {
      for (int p = 0; p < 50; ++p) {
        const sockaddr_in* a = NetCommP::GetAddr(p);
        if (NetComm::IsConnected(p) && a && NetAddrIp(*a) == ip && NetAddrPort(*a) == port) return p;
      }
      return -1;
    };
    const auto forgedSlots = [&slotOf] {
      int n = 0;
      for (uint32_t f = 0; f < kForgers; ++f) n += slotOf(0x7F000200u + f, uint16_t(5000 + f)) >= 0 ? 1 : 0;
      return n;
    };
    const float start = netTime;
    float firstAsk = -1.0f;
    float admitted = -1.0f;
    int most = 0;
    for (int tick = 0; tick < 135; ++tick) {  // ten seconds of flood, then three and a half
      const bool flood = tick < 100;
      for (uint32_t f = 0; flood && f < kForgers; ++f) {
        NetCommP::RecvBytes(Image(kPktJoin, mNextId++, JoinPayload(2, kPassword, false, "f"), 0),
                            NetMakeAddr(0x7F000200u + f, uint16_t(5000 + f)));
        if (f == kForgers / 2 && tick >= 10 && tick % 5 == 0 && admitted < 0.0f) {
          SendAs(real, kPktJoin, JoinPayload(2, kPassword, false, "real"));
          if (firstAsk < 0.0f) firstAsk = netTime;
        }
      }
      Advance(0.1);
      HostStep(post);
      const int slot = slotOf(netsession::kLoopback, real.Port());
      if (slot >= 0 && admitted < 0.0f) {
        admitted = netTime;
        if (duringPlay) {
          SendAs(real, kPktLaunchAck, Bits().N(0, 1).Bytes());
        } else {
          SendAs(real, kPktShellMove, MovePayload("real", false, 1, {slot}), NetGame::GetKey(slot));
        }
      }
      most = std::max(most, forgedSlots());
    }
    EXPECT_LE(most, 16);
    ASSERT_GE(admitted, 0.0f);
    EXPECT_LE(admitted - firstAsk, 2.0f);
    EXPECT_GE(slotOf(netsession::kLoopback, real.Port()), 0);  // kept
    EXPECT_EQ(forgedSlots(), 0);
    EXPECT_LE(log.CountOf("network: a join from "), 8 * int(netTime - start + 1.0f));
    delete post;
    NetComm::Disconnect(slotOf(netsession::kLoopback, real.Port()));
    netlobby::ResetJoinBounds();
  }
}

// Joins that pass the version and password but are cut short after them, from twenty addresses
// a tenth of a second each for five seconds, against a real joiner who asks every half second:
// the cut ones take no admission from him (he is in at the step that reads his first request, in
// the lobby and during play), and their refusals keep to the join lines' budget of 8 a second.
TEST_F(LobbyHost, JoinsCutShortTakeNoAdmissionFromARealJoiner) {
  netPlayerLimit = 50;
  std::vector<uint8_t> cut = JoinPayload(2, kPassword, false, "cut");
  cut.resize(8);  // two words: version, password hash, guest flag and the start of the name
  for (bool duringPlay : {false, true}) {
    SCOPED_TRACE(duringPlay ? "during a mission" : "in the lobby");
    NetPostLoadHostGame* post = duringPlay ? StartMission() : nullptr;
    LogCapture log;
    Peer real;
    const float start = netTime;
    float firstAsk = -1.0f;
    float admitted = -1.0f;
    for (int tick = 0; tick < 50; ++tick) {
      for (uint32_t n = 0; n < 20; ++n) {
        NetCommP::RecvBytes(Image(kPktJoin, mNextId++, cut, 0), NetMakeAddr(0x7F000300u + n, uint16_t(6000 + n)));
      }
      if (tick >= 10 && tick % 5 == 0 && admitted < 0.0f) {
        SendAs(real, kPktJoin, JoinPayload(2, kPassword, false, "real"));
        if (firstAsk < 0.0f) firstAsk = netTime;
      }
      Advance(0.1);
      HostStep(post);
      for (int p = 1; p < 50 && admitted < 0.0f; ++p) {
        const sockaddr_in* a = NetCommP::GetAddr(p);
        if (NetComm::IsConnected(p) && a && NetAddrPort(*a) == real.Port()) admitted = netTime;
      }
    }
    ASSERT_GE(admitted, 0.0f);
    EXPECT_LE(admitted - firstAsk, 0.5f);  // at the step that takes his first request
    EXPECT_LE(log.CountOf("network: a join from "), 8 * int(netTime - start + 1.0f));
    EXPECT_EQ(log.CountOf("network: a malformed join request"), 0);
    delete post;
    for (int p = 1; p < 50; ++p) {
      if (NetComm::IsConnected(p)) NetComm::Disconnect(p);
    }
    netlobby::ResetJoinBounds();
  }
}

// Sixteen forged machines join a running mission from addresses that never hear the host, then
// send the unscrambled launch and load acknowledgements ten times a second each. None of them is
// ever in play: a player plays only once a packet scrambled with his key follows his Load, and
// without one his slot is free five seconds after. The acknowledgements are answered at a
// falling pace, so the host sends them less than they send it.
TEST_F(LobbyHost, ForgedAcknowledgementsKeepNoOneInPlayAndCostLessThanTheyBring) {
  struct Case {
    const char* what;
    bool launchAcks;
    bool loadAcks;
  };
  const Case cases[] = {
      {"launch and load acknowledgements", true, true},
      {"load acknowledgements alone", false, true},
      {"launch acknowledgements alone", true, false},
  };
  netPlayerLimit = 50;
  constexpr uint32_t kForgers = 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    delete mHost;
    mHost = nullptr;
    hostPlayingMask = hostNextPlayingMask = 1;
    NetPostLoadHostGame* post = NetLobby::PostLoadHostGame();
    LogCapture log;
    const auto from = [](uint32_t f) { return NetMakeAddr(0x7F000300u + f, uint16_t(5100 + f)); };
    // Admissions are paced: the forgers ask again until each has a slot.
    for (int round = 0; round < 20 && __builtin_popcountll(netlobby::ConnectedMask()) < int(kForgers) + 1; ++round) {
      for (uint32_t f = 0; f < kForgers; ++f) {
        NetCommP::RecvBytes(Image(kPktJoin, mNextId++, JoinPayload(2, kPassword, false, "f"), 0), from(f));
      }
      Advance(0.3);
      post->Update();
    }
    ASSERT_EQ(__builtin_popcountll(netlobby::ConnectedMask()), int(kForgers) + 1);
    uint32_t in0 = 0, out0 = 0;
    NetComm::GetBytes(in0, out0);
    uint64_t playing = 0;  // forged players ever in play
    for (int tick = 0; tick < 100; ++tick) {  // ten seconds
      for (uint32_t f = 0; f < kForgers; ++f) {
        if (c.launchAcks) NetCommP::RecvBytes(Image(kPktLaunchAck, mNextId++, {0, 0, 0, 0}, 0), from(f));
        if (c.loadAcks) NetCommP::RecvBytes(Image(kPktLoadAck, mNextId++, {0, 0, 0, 0}, 0), from(f));
      }
      Advance(0.1);
      post->Update();
      playing |= hostNextPlayingMask & ~uint64_t{1};
    }
    uint32_t in1 = 0, out1 = 0;
    NetComm::GetBytes(in1, out1);
    EXPECT_EQ(playing, 0u);
    EXPECT_LT(out1 - out0, in1 - in0);
    if (!c.loadAcks) {
      // Launch acknowledgements alone hold a slot as long as a load may take, no longer; then
      // the slot is free and its address barred.
      for (int tick = 0; tick < 510; ++tick) {
        for (uint32_t f = 0; f < kForgers; ++f) {
          NetCommP::RecvBytes(Image(kPktLaunchAck, mNextId++, {0, 0, 0, 0}, 0), from(f));
        }
        Advance(0.1);
        post->Update();
      }
      NetCommP::RecvBytes(Image(kPktJoin, mNextId++, JoinPayload(2, kPassword, false, "f"), 0), from(0));
      Advance(0.3);
      post->Update();
    }
    EXPECT_EQ(netlobby::ConnectedMask(), 1u);
    delete post;
    for (int p = 1; p < 50; ++p) NetComm::Disconnect(p);
    netlobby::ResetJoinBounds();
  }
}

// A stranger who joins in the middle of a mission is logged with his address.
TEST_F(LobbyHost, AStrangersJoinInTheMiddleOfAMissionIsLogged) {
  delete mHost;
  mHost = nullptr;
  hostPlayingMask = hostNextPlayingMask = 1;
  NetPostLoadHostGame* post = NetLobby::PostLoadHostGame();
  LogCapture log;
  Peer stranger;
  SendAs(stranger, kPktJoin, JoinPayload(2, kPassword, false, "stranger"));
  Advance(0.3);
  post->Update();
  EXPECT_EQ(log.CountOf("network: a join from 127.0.0.1:" + std::to_string(stranger.Port()) +
                        " admitted to slot 1 (stranger) in the middle of a mission"),
            1);
  delete post;
}

// A playing player's machine that lost its game joins again, and its Join takes him out of play.
// The Join's kind is not scrambled, so anybody who knows his address may send one: it counts only
// once his moves have stopped for a second; before that it is refused, with one line per player.
TEST_F(LobbyHost, AJoinFromAPlayingPlayersAddressCountsOnlyOnceHisMovesHaveStopped) {
  Peer a;
  const int slot = Admit(a);
  ASSERT_GT(slot, 0);
  delete mHost;  // launched: the lobby during play takes over
  mHost = nullptr;
  hostPlayingMask = hostNextPlayingMask = 1 | (uint64_t{1} << slot);
  NetPostLoadHostGame* post = NetLobby::PostLoadHostGame();
  netsession::MovePacket moves;
  moves.newest = 1;
  moves.moves = {ProcessedInputs{}};
  LogCapture log;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(NetGame::ReadMovePacket(moves.Bytes(), slot));
    SendAs(a, kPktJoin, JoinPayload(2, kPassword, false, "peer"));
    Advance(0.3);
    post->Update();
    EXPECT_TRUE(NetGame::IsPlayingNext(slot));
    EXPECT_TRUE(NetComm::IsConnected(slot));
  }
  EXPECT_EQ(log.CountOf("refused: his moves still arrive"), 1);
  // His moves stop: the next Join is his machine's, and he is taken out.
  Advance(1.2);
  SendAs(a, kPktJoin, JoinPayload(2, kPassword, false, "peer"));
  Advance(0.3);
  post->Update();
  EXPECT_FALSE(NetGame::IsPlayingNext(slot));
  EXPECT_TRUE(log.Contains("joins again after his moves stopped"));
  delete post;
}

// A request of one search from one searcher's address.
bool FindRequest(uint32_t nonce) {
  Bits b;
  b.N(nonce, 32).N(NetMatch::kVersion, 12).N(1, 2);
  return NetMatch::ReadFindRequest(b.Bytes(), NetMakeAddr(0x7F000200u, 6000));
}

// Find answers are broadcast (the request names no port to answer to), so each costs every
// machine listening: at most five answers a second in all, and a search's nonce, or an address,
// answered at most once in half a second (a searcher asks every 0.2 s). What is left unanswered
// is counted in one line a second.
TEST_F(LobbyHost, FindRequestsAreAnsweredAtMostFiveTimesASecond) {
  const auto request = [](uint32_t nonce, uint32_t from) {
    Bits b;
    b.N(nonce, 32).N(NetMatch::kVersion, 12).N(1, 2);
    return NetMatch::ReadFindRequest(b.Bytes(), NetMakeAddr(0x7F000300u + from, 6000));
  };
  LogCapture log;
  int answered = 0;
  for (uint32_t n = 0; n < 50; ++n) answered += request(1000 + n, n) ? 1 : 0;
  EXPECT_EQ(answered, 5);
  Advance(1.1);
  EXPECT_TRUE(request(7, 100));
  EXPECT_FALSE(request(7, 101));  // the same search within half a second
  EXPECT_FALSE(request(8, 100));  // the same address within half a second
  EXPECT_EQ(log.CountOf("network: 45 find requests not answered in the last second"), 1);
  Advance(0.6);
  EXPECT_TRUE(request(7, 100));
}

// A session query's answer is larger than the query and goes to its source address, whoever
// gave it: queries have the find requests' budget. Fifty from fifty addresses in one step get
// five answers, and the rest are counted in one line; a searcher is answered at its first query
// the next second, and not again for its repeat within half a second.
TEST_F(LobbyHost, SessionQueriesAreAnsweredAtMostFiveTimesASecond) {
  LogCapture log;
  const auto query = [this](uint32_t nonce, uint32_t number, const sockaddr_in& from) {
    NetCommP::RecvBytes(Image(kPktQuery, mNextId++, Bits().N(0, 1).N(nonce, 32).N(number, 4).Bytes(), 0), from);
  };
  uint32_t in0 = 0, out0 = 0;
  NetComm::GetBytes(in0, out0);
  for (uint32_t n = 0; n < 50; ++n) query(1000 + n, 0, NetMakeAddr(0x7F000300u + n, 6000));
  Step();
  uint32_t in1 = 0, out1 = 0;
  NetComm::GetBytes(in1, out1);
  EXPECT_LT(out1 - out0, in1 - in0);
  Advance(1.1);
  Peer searcher;
  query(7, 0, searcher.Addr());
  Step();
  query(7, 1, searcher.Addr());  // its repeat, 0.2 s later
  Step();
  EXPECT_EQ(Count(Sent(searcher), kPktQueryAnswer), 1);
  EXPECT_EQ(log.CountOf("network: 45 session queries not answered in the last second"), 1);
}

// One address floods find requests, two thousand a second, each with a new nonce: it takes at
// most two answers a second, and a searcher that starts asking (every 0.2 s, as a browser does)
// is answered at its first request, every time.
TEST_F(LobbyHost, AFindFloodFromOneAddressHidesTheHostFromNobody) {
  const auto request = [](uint32_t nonce, const sockaddr_in& from) {
    Bits b;
    b.N(nonce, 32).N(NetMatch::kVersion, 12).N(1, 2);
    return NetMatch::ReadFindRequest(b.Bytes(), from);
  };
  const sockaddr_in flooder = NetMakeAddr(0x7F000001u, 6001);
  struct Searcher {
    sockaddr_in from;
    uint32_t nonce;
    int startMs;
  };
  const Searcher searchers[] = {
      {NetMakeAddr(0x7F000001u, 6002), 0xA1u, 300},
      {NetMakeAddr(0x7F000005u, 6000), 0xB2u, 1250},
      {NetMakeAddr(0x7F000006u, 6003), 0xC3u, 2900},
  };
  LogCapture log;
  int flooderAnswers = 0;
  for (int ms = 0; ms < 4000; ++ms) {
    Advance(0.001);
    for (int i = 0; i < 2; ++i) flooderAnswers += request(uint32_t(ms * 2 + i), flooder) ? 1 : 0;
    for (const Searcher& s : searchers) {
      if (ms == s.startMs) {
        EXPECT_TRUE(request(s.nonce, s.from)) << s.startMs;
      }
    }
  }
  EXPECT_LE(flooderAnswers, 2 * 4 + 1);
  EXPECT_LE(log.Count(), 5u);  // a line a second
}

// A searcher asks every 0.2 s with its search's nonce: every third request is answered, and
// the two between are its normal pace, which is no flood and writes no warning.
TEST_F(LobbyHost, ASearchersOwnPaceIsAnsweredWithoutAWarning) {
  LogCapture log;
  int answered = 0;
  for (int i = 0; i < 50; ++i) {
    answered += FindRequest(77) ? 1 : 0;
    Advance(0.2);
  }
  EXPECT_GE(answered, 16);  // 10 s, once in every 0.6 s
  EXPECT_EQ(log.CountOf("find requests not answered"), 0);
}

// A guest's slot travels in 5 bits: with every slot below 31 taken, a guest has no room.
TEST_F(LobbyHost, AGuestSlotStaysBelowThirtyTwo) {
  netPlayerLimit = 50;
  std::vector<std::unique_ptr<Peer>> others;
  for (int slot = 1; slot <= 30; ++slot) {
    others.push_back(std::make_unique<Peer>());
    NetCommP::Connect(slot, others.back()->Addr());
  }
  UpdateCurMaxPlayers((uint64_t{1} << 31) - 1, true);
  Peer a;
  SendAs(a, kPktJoin, JoinPayload(2, kPassword, true, "a"));
  Step();
  EXPECT_EQ(ReplyReason(Sent(a)), 1);
  EXPECT_FALSE(NetComm::IsConnected(31));
}

TEST_F(LobbyHost, MovesJoinPlayersAndAtMostFourUpdatesGoOutPerStep) {
  std::vector<std::unique_ptr<Peer>> peers;
  std::vector<int> slots;
  for (int i = 0; i < 6; ++i) {
    Advance(0.2);  // a host admits four machines a second
    peers.push_back(std::make_unique<Peer>());
    slots.push_back(Admit(*peers.back()));
    ASSERT_EQ(slots.back(), i + 1);
  }
  for (int i = 0; i < 6; ++i) {
    SendAs(*peers[size_t(i)], kPktShellMove, MovePayload("p" + std::to_string(i), false, 1, {slots[size_t(i)]}),
           NetGame::GetKey(slots[size_t(i)]));
  }
  for (auto& p : peers) p->Drain(0);
  Step();
  EXPECT_EQ(mHost->GetPlayerCount(), 7);
  EXPECT_STREQ(mHost->GetPlayerName(3), "p2");
  // Seven joined slots are due (the host's own among them, served through its own loop).
  int updates = 0;
  for (auto& p : peers) updates += Count(Sent(*p), kPktShellUpdate);
  EXPECT_GE(updates, 3);
  EXPECT_LE(updates, 4);
  Step();
  for (auto& p : peers) updates += Count(Sent(*p), kPktShellUpdate);
  EXPECT_EQ(updates, 6);
}

// A key is 32 bits of the system's random source with none forced: keys that differ in any bit
// scramble differently, so a blind sender has 2^32 keys to try, not a few thousand.
TEST_F(LobbyHost, KeysHaveNoForcedBitsAndKeysDifferingInAnyBitScrambleDifferently) {
  std::vector<std::unique_ptr<Peer>> peers;
  uint32_t all = ~0u;
  for (int i = 0; i < 6; ++i) {
    Advance(0.2);
    peers.push_back(std::make_unique<Peer>());
    const int slot = Admit(*peers.back());
    ASSERT_GE(slot, 1);
    all &= NetGame::GetKey(slot);
  }
  // Once a fixed mask of 17 bits was ORed into every key: six keys all held it.
  EXPECT_NE(all & 0x5A17C3E9u, 0x5A17C3E9u);

  Peer forger;
  const int slot = Admit(forger);
  ASSERT_GE(slot, 1);
  const uint32_t real = NetGame::GetKey(slot);
  for (const uint32_t bit : {0x00000001u, 0x00000008u, 0x40000000u, 0x00010000u}) {
    // The key a machine holding the real key with this one bit changed scrambles with.
    NetGameP::SetKey(slot, real ^ bit);
    const uint32_t other = NetGame::GetKey(slot);
    NetGameP::SetKey(slot, real);
    EXPECT_NE(other, NetGame::GetKey(slot)) << std::hex << bit;
    SendAs(forger, kPktShellMove, MovePayload("forged", false, 1, {slot}), other);
    Step();
    EXPECT_STRNE(mHost->GetPlayerName(slot), "forged") << std::hex << bit;
  }
  SendAs(forger, kPktShellMove, MovePayload("real", false, 1, {slot}), real);
  Step();
  EXPECT_STREQ(mHost->GetPlayerName(slot), "real");
}

TEST_F(LobbyHost, SilentPlayersAreDroppedAfterFifteenSecondsOrFiveAfterLeaving) {
  Peer quiet, leaving;
  const int q = Admit(quiet);
  const int l = Admit(leaving);
  LogCapture log;
  SendAs(quiet, kPktShellMove, MovePayload("q", false, 1, {q}), NetGame::GetKey(q));
  SendAs(leaving, kPktShellMove, MovePayload("l", true, 1, {l}), NetGame::GetKey(l));
  Step();
  for (int i = 0; i < 48; ++i) Step();  // 4.9 s of silence
  EXPECT_TRUE(NetComm::IsConnected(l));
  Step(0.3);
  EXPECT_FALSE(NetComm::IsConnected(l));
  EXPECT_TRUE(NetComm::IsConnected(q));
  Step(9.0);
  EXPECT_TRUE(NetComm::IsConnected(q));
  Step(1.0);
  EXPECT_FALSE(NetComm::IsConnected(q));
  EXPECT_EQ(NetGame::GetKey(q), 0u);
  // Each freeing is logged with the slot's address (a leaving player's name is emptied first).
  EXPECT_EQ(log.CountOf("network: a join from 127.0.0.1:" + std::to_string(leaving.Port()) + " in slot " +
                        std::to_string(l) + " () is freed: silent for 5 s after it left"),
            1);
  EXPECT_EQ(log.CountOf("network: a join from 127.0.0.1:" + std::to_string(quiet.Port()) + " in slot " +
                        std::to_string(q) + " (q) is freed: silent for 15 s"),
            1);
}

// A player's machine that says it leaves is named in the host's log at once, with whether this
// host voted it out: a machine that took a forged boot leaves a line that says so.
TEST_F(LobbyHost, AMachineThatSaysItLeavesIsLoggedWithWhetherThisHostVotedItOut) {
  Peer a;
  const int slot = Admit(a);
  ASSERT_GE(slot, 1);
  SendAs(a, kPktShellMove, MovePayload("a", false, 1, {slot}), NetGame::GetKey(slot));
  Step();
  LogCapture log;
  SendAs(a, kPktShellMove, MovePayload("a", true, 2, {slot}), NetGame::GetKey(slot));
  Step();
  EXPECT_EQ(log.CountOf("in slot " + std::to_string(slot) +
                        " (a) leaves: its player's choice, or an update this host did not send voted it out"),
            1);
}

TEST_F(LobbyHost, ABootNamesThePlayerBeforeTheBarAndDropsHimFiveSecondsLater) {
  Peer a;
  const int slot = Admit(a);
  SendAs(a, kPktShellMove, MovePayload("cara", false, 1, {slot}), NetGame::GetKey(slot));
  Step();
  mHost->BootPlayer("nobody");
  mHost->BootPlayer("cara|1234");
  a.Drain(0);
  SendAs(a, kPktShellMove, MovePayload("cara", false, 2, {slot}), NetGame::GetKey(slot));
  Step();
  bool booted = false;
  for (const Got& g : Sent(a)) {
    if (g.kind != kPktShellUpdate) continue;
    NetPktGroup u(g.payload);
    u.BeginRead();
    EXPECT_EQ(u.ReadBits(6), uint32_t(slot));
    EXPECT_EQ(u.ReadBits(1), 0u);  // no guest
    NetAddr ignored;
    ReadAddr(u, ignored);
    u.ReadBits(1);  // drag
    u.ReadBits(1);  // dedicated
    u.ReadBits(2);  // architecture
    if (u.ReadBits(1)) u.ReadBits(6);  // host player
    booted = u.ReadBits(1) != 0;
  }
  EXPECT_TRUE(booted);
  for (int i = 0; i < 10; ++i) {
    SendAs(a, kPktShellMove, MovePayload("cara", false, uint32_t(3 + i), {slot}), NetGame::GetKey(slot));
    Step(0.5);
  }
  EXPECT_FALSE(NetComm::IsConnected(slot));
}

TEST_F(LobbyHost, AfterAGameTheLobbySettlesForFiveSeconds) {
  delete mHost;
  netPrevSessionId = 77;
  netInGame = true;
  mHost = NetLobby::HostGame();
  const float start = netTime;
  while (netTime - start < 4.8f) {
    Step();
    EXPECT_FALSE(mHost->IsLaunchReady()) << netTime - start;
  }
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_TRUE(mHost->IsLaunchReady());
  netInGame = false;
}

TEST_F(LobbyHost, MalformedLobbyPacketsDropTheirSender) {
  LogCapture log;
  // A Join cut short after its name: nobody is admitted.
  Peer a;
  std::vector<uint8_t> join = JoinPayload(2, kPassword, false, "a");
  join.resize(8);
  SendAs(a, kPktJoin, join);
  Step();
  EXPECT_EQ(NetSetup::GetNumPlayers(), 1);
  // An admitted player whose move names another slot is freed as a silent one.
  Peer b;
  const int slot = Admit(b);
  ASSERT_GE(slot, 0);
  SendAs(b, kPktShellMove, MovePayload("b", false, 1, {slot, 0}), NetGame::GetKey(slot));
  Step();
  EXPECT_FALSE(NetComm::IsConnected(slot));
  EXPECT_TRUE(log.Contains("not its own"));
}

// A name a joining machine sends, in its Join or in a later lobby move, keeps no control
// character: each becomes '?', in the lobby's list and in the log line that names the player, so
// that no peer writes a line of its own into the host's log.
TEST_F(LobbyHost, NamesFromPeersKeepNoControlCharacters) {
  LogCapture log;
  Peer a;
  SendAs(a, kPktJoin, JoinPayload(2, kPassword, false, "ev\r\nil\x1b[0m"));
  Step();
  int slot = -1;
  for (int p = 1; p < 50 && slot < 0; ++p) {
    const sockaddr_in* at = NetCommP::GetAddr(p);
    if (NetComm::IsConnected(p) && at && NetAddrPort(*at) == a.Port()) slot = p;
  }
  ASSERT_GE(slot, 0);
  EXPECT_STREQ(NetGame::GetPlayerName(slot), "ev??il?[0m");
  EXPECT_TRUE(log.Contains("admitted to slot " + std::to_string(slot) + " (ev??il?[0m)"));
  for (const auto& entry : log.Entries()) EXPECT_EQ(entry.line.find_first_of("\r\n\x1b"), std::string::npos);
  SendAs(a, kPktShellMove, MovePayload(std::string("re\tname\x7f", 8), false, 1, {slot}), NetGame::GetKey(slot));
  Step();
  EXPECT_STREQ(NetGame::GetPlayerName(slot), "re?name?");
}

// The game type a host announces names the campaign's era under its rules.
TEST_F(LobbyFixture, AHostAnnouncesTheCampaignsEraAsItsGameType) {
  struct Case {
    bool rules;
    const char* era;
    const char* type;
  };
  netIsHost = true;
  static const char* era = nullptr;
  static bool rules = false;
  for (const Case& c : {Case{false, "ry", "duel"}, Case{true, "RY", "metagamery"}, Case{true, "oln", "metagameoln"}}) {
    SCOPED_TRACE(c.type);
    rules = c.rules;
    era = c.era;
    gNetLobbyHooks.metagameRules = [] { return rules; };
    gNetLobbyHooks.metagameEra = [] { return era; };
    delete mHost;
    mHost = NetLobby::HostGame();
    EXPECT_STREQ(NetSetup::GetGameType(), c.type);
  }
}

// A hosting lobby takes the first private address the host-name lookup lists as its own
// private address, wherever it stands in the list; with none listed it has no private address.
TEST_F(LobbyFixture, AHostTakesTheFirstPrivateAddressTheLookupLists) {
  NetSocket::Settings& settings = NetSocket::GetSettings();
  const uint32_t saved = settings.ownAddr;
  settings.ownAddr = 0;
  struct Case {
    std::vector<uint32_t> listed;
    uint32_t privateIp;  // 0: none
  };
  static std::vector<uint32_t> listed;
  NetSocket::sLookUpHook = [](uint32_t* out, int max) {
    int n = 0;
    for (uint32_t ip : listed) {
      if (n < max) out[n++] = ip;
    }
    return n;
  };
  netIsHost = true;
  for (const Case& c : {Case{{0x08080404u, 0xC0A80107u, 0x0A000005u}, 0xC0A80107u},
                        Case{{0x0A000005u, 0xC0A80107u}, 0x0A000005u},
                        Case{{0x08080404u, 0x01020304u}, 0u}}) {
    SCOPED_TRACE(c.privateIp);
    listed = c.listed;
    delete mHost;
    mHost = NetLobby::HostGame();
    const NetAddr& own = NetSetupP::GetMyAddr();
    EXPECT_EQ(own.hasPrivate, c.privateIp != 0);
    if (c.privateIp != 0) {
      EXPECT_EQ(own.privateIp, c.privateIp);
    }
  }
  NetSocket::sLookUpHook = nullptr;
  settings.ownAddr = saved;
}

// A host on the internet with the matchmaking service answers connect requests with their
// cookie, so that a joiner behind an address translator gets through; without the service
// it does not.
TEST_F(LobbyFixture, AnInternetHostWithTheServiceAnswersConnectRequests) {
  NetComm::SetConnectType(2);
  netIsHost = true;
  for (bool service : {true, false}) {
    SCOPED_TRACE(service);
    NetSetup::EnableOnlineService(service);
    delete mHost;
    mHost = NetLobby::HostGame();
    Peer joiner;
    NetCommP::Connect(4, joiner.Addr());  // the joiner's slot, as its admission gives it
    UpdateCurMaxPlayers(uint64_t{1} << 4, true);
    Bits request;
    request.N(4, 6).N(0xC0FFEE01u, 32);
    SendAs(joiner, kPktConnect, request.Bytes());
    Step();
    EXPECT_EQ(Count(Sent(joiner), kPktConnectReply), service ? 1 : 0);
    NetComm::Disconnect(4);
  }
  NetSetup::EnableOnlineService(true);
}

// ---- the session browser ----

// A session's answer to a query (kind 3): the echoed id and query number, the session's name,
// game type "duel" and mission "abcdt1", and rules all 0.
std::vector<uint8_t> AnswerPayload(uint32_t id, uint32_t n, const char* name) {
  NetPktGroup a;
  a.BeginWrite();
  a.WriteBits(id, 32);
  a.WriteBits(n, 4);
  for (const char* text : {name, "duel", "abcdt1"}) NetCodecs::WriteString(a, text);
  for (int bits : {5, 8, 11, 11, 7, 7, 3, 8, 7, 2, 1, 6}) a.WriteBits(0, bits);
  return netsession::Payload(a);
}

class LobbyBrowse : public LobbyFixture {
 protected:
  void SetUp() override {
    LobbyFixture::SetUp();
    netIsHost = false;
    netHostIndex = -1;
    Browse();
  }
  // A new browser that has heard of one session, hosted at the test's peer.
  void Browse() {
    delete NetLobby::findGame;
    NetLobby::findGame = NetLobby::FindGame(kFindBrowse, "", nullptr);
    const NetAddr addr(0x7F000001u, mHostPeer.Port(), 0);
    NetLobby::findGame->AddGame(addr);
    FindGameData data;
    std::snprintf(data.name, sizeof data.name, "demo");
    std::snprintf(data.map, sizeof data.map, "abcdt1");
    NetLobby::findGame->UpdateGame(addr, nullptr, "1.2", data, nullptr);
  }
  void TearDown() override {
    delete NetLobby::findGame;
    NetLobby::findGame = nullptr;
    NetSetup::mNoticeNoCable = false;
    NetSetup::ForceCableState(false, true);
    NetSetup::ClearLoginError();
    NetSetup::SetErrorMode(false);
    netInGame = false;
    LobbyFixture::TearDown();
  }
  // Browser steps of 0.1 s until the session's host has had a query or the time is out;
  // the seconds that took (-1 for none).
  double FirstQueryAfter(double limit) {
    for (double t = 0.1; t <= limit + 1e-9; t += 0.1) {
      Advance(0.1);
      NetLobby::findGame->Update();
      for (const auto& image : mHostPeer.Drain(1)) {
        if (!image.empty() && image[0] == kPktQuery) return t;
      }
    }
    return -1.0;
  }
  // Browser steps of 0.1 s until the session's first query (a session query, kind 2 with flag
  // 0) has gone to its host: its id in id; false when none went within a second.
  bool FirstQueryId(uint32_t& id) {
    for (int step = 0; step < 10; ++step) {
      Advance(0.1);
      NetLobby::findGame->Update();
      for (const auto& image : mHostPeer.Drain(1)) {
        if (image.empty() || image[0] != kPktQuery) continue;
        NetPktGroup query(netsession::PayloadOf(image, kPktQuery, 0));
        query.BeginRead();
        EXPECT_EQ(query.ReadBits(1), 0u);
        id = query.ReadBits(32);
        return true;
      }
    }
    return false;
  }
  Peer mHostPeer;
};

// A typed address without ":port" is queried at the hosts' port, the base direct port, not at
// the port this searching machine took (the base plus its address's last octet).
TEST_F(LobbyFixture, ATypedAddressIsQueriedAtTheHostsPort) {
  netIsHost = false;
  netHostIndex = -1;
  NetSocket::GetSettings().ownAddr = 0x7F000001u;  // this machine searches from the base + 1
  const uint16_t hostPort = NetSocket::GetSettings().directPort;
  const int host = socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in at = NetMakeAddr(netsession::kLoopback, hostPort);
  ASSERT_EQ(bind(host, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
  NetLobby::findGame = NetLobby::FindGame(kFindAddress, "127.0.0.1", nullptr);
  Advance(0.1);
  NetLobby::findGame->Update();
  EXPECT_EQ(NetSocket::GetDirectPortNumber(), hostPort + 1);
  pollfd p{host, POLLIN, 0};
  uint8_t got[64] = {};
  const bool heard = poll(&p, 1, 200) > 0 && recv(host, got, sizeof got, MSG_DONTWAIT) > 0;
  EXPECT_TRUE(heard);
  EXPECT_EQ(got[0], kPktQuery);
  // The host answers from its port: the session found there shows this machine's version,
  // the answer carrying none.
  NetPktGroup answer;
  answer.BeginWrite();
  answer.WriteBits(0, 32);  // the echoed id
  answer.WriteBits(0, 4);   // the query number
  for (const char* text : {"typed", "duel", "abcdt1"}) NetCodecs::WriteString(answer, text);
  answer.WriteBits(0, 5);   // auto-aim, auto-assign, heroes, team damage, password
  answer.WriteBits(16, 8);  // bots
  answer.WriteBits(200, 11);
  answer.WriteBits(200, 11);
  answer.WriteBits(1, 7);   // players
  answer.WriteBits(16, 7);  // room
  answer.WriteBits(1, 3);   // server type
  answer.WriteBits(20, 8);  // turn rate
  answer.WriteBits(0, 7 + 2 + 1 + 6);
  const std::vector<uint8_t> image = netsession::WireImage(kPktQueryAnswer, 1, netsession::Payload(answer), 0);
  const sockaddr_in searcher = NetMakeAddr(netsession::kLoopback, uint16_t(hostPort + 1));
  sendto(host, image.data(), image.size(), 0, reinterpret_cast<const sockaddr*>(&searcher), sizeof searcher);
  for (int step = 0; step < 3 && NetLobby::findGame->GetGameCount() == 0; ++step) {
    Advance(0.1);
    NetLobby::findGame->Update();
  }
  ASSERT_EQ(NetLobby::findGame->GetGameCount(), 1);
  NetLobby::findGame->SelectFirst();
  FindGameData found;
  ASSERT_TRUE(NetLobby::findGame->GetInfo(found));
  EXPECT_STREQ(found.name, "typed");
  EXPECT_STREQ(found.version, NetSetup::GetGameVersion());
  delete NetLobby::findGame;
  NetLobby::findGame = nullptr;
  close(host);
  NetSocket::GetSettings().ownAddr = 0;
}

// A typed address's port is the number after its ':' when that lies in 1024 to 65534; any other
// text there (a number past them, however many digits it has) leaves the host's fixed port.
TEST_F(LobbyFixture, ATypedPortOutsideItsRangeLeavesTheFixedPort) {
  netIsHost = false;
  netHostIndex = -1;
  NetSocket::GetSettings().ownAddr = 0x7F000001u;
  const uint16_t fixedPort = NetSocket::GetSettings().directPort;
  const uint16_t given = TestPortBlock(1);
  ASSERT_NE(given, 0);
  const auto bound = [](uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in at = NetMakeAddr(netsession::kLoopback, port);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0) << port;
    return fd;
  };
  const int atFixed = bound(fixedPort);
  const int atGiven = bound(given);
  const auto heard = [](int fd) {
    pollfd p{fd, POLLIN, 0};
    uint8_t got[64] = {};
    bool any = false;
    while (poll(&p, 1, 50) > 0 && recv(fd, got, sizeof got, MSG_DONTWAIT) > 0) any = true;
    return any;
  };
  struct Case {
    std::string port;
    bool atGivenPort;
  };
  const std::string wrapped = std::to_string((uint64_t{1} << 32) + given);  // the given port past 32 bits
  for (const Case& c : {Case{std::to_string(given), true}, Case{wrapped, false}, Case{"1023", false},
                        Case{"65535", false}}) {
    SCOPED_TRACE(c.port);
    const std::string text = "127.0.0.1:" + c.port;
    NetLobby::findGame = NetLobby::FindGame(kFindAddressPort, text.c_str(), nullptr);
    Advance(0.1);
    NetLobby::findGame->Update();
    EXPECT_EQ(heard(atGiven), c.atGivenPort);
    EXPECT_EQ(heard(atFixed), !c.atGivenPort);
    delete NetLobby::findGame;
    NetLobby::findGame = nullptr;
  }
  close(atFixed);
  close(atGiven);
  NetSocket::GetSettings().ownAddr = 0;
}

// A hosted session is reached at the fixed port, a typed address's queries go nowhere else: a
// search that ended without closing its socket (its per-machine port, the base + 1 here) leaves
// the host to open its own on the base port, which its own address then carries.
TEST_F(LobbyFixture, AHostOpensTheFixedPortEvenWhenASearchLeftItsSocketOpen) {
  NetSocket::GetSettings().ownAddr = 0x7F000001u;
  const int base = NetSocket::GetSettings().directPort;
  netIsHost = false;
  NetLobby::findGame = NetLobby::FindGame(kFindBrowse, nullptr, nullptr);
  Advance(0.1);
  NetLobby::findGame->Update();
  ASSERT_EQ(NetSocket::GetDirectPortNumber(), base + 1);
  delete NetLobby::findGame;  // not paused: the direct socket stays
  NetLobby::findGame = nullptr;
  ASSERT_EQ(NetSocket::GetDirectPortNumber(), base + 1);
  netIsHost = true;
  delete mHost;
  mHost = NetLobby::HostGame();
  EXPECT_EQ(NetSocket::GetDirectPortNumber(), base);
  const NetAddr& own = NetSetupP::GetMyAddr();
  EXPECT_EQ(own.hasPrivate ? own.privatePort : own.publicPort, uint32_t(base));
  NetSocket::GetSettings().ownAddr = 0;
}

// A search at a typed address takes the answer of the machine at that address alone. An answer
// from any other (anybody may send one) lists no session and does not stop the queries to the
// typed address; the host's own answer is listed.
TEST_F(LobbyFixture, ATypedAddressTakesOnlyThatAddresssAnswer) {
  netIsHost = false;
  netHostIndex = -1;
  const uint16_t hostPort = NetSocket::GetSettings().directPort;
  const int host = socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in at = NetMakeAddr(netsession::kLoopback, hostPort);
  ASSERT_EQ(bind(host, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
  auto queriesAtHost = [host] {
    int n = 0;
    uint8_t got[64];
    pollfd p{host, POLLIN, 0};
    while (poll(&p, 1, 50) > 0 && recv(host, got, sizeof got, MSG_DONTWAIT) > 0) n += got[0] == kPktQuery ? 1 : 0;
    return n;
  };
  NetLobby::findGame = NetLobby::FindGame(kFindAddress, "127.0.0.1", nullptr);
  Advance(0.1);
  NetLobby::findGame->Update();
  EXPECT_GE(queriesAtHost(), 1);
  Peer stranger;
  SendAs(stranger, kPktQueryAnswer, AnswerPayload(0, 0, "forged"));
  for (int step = 0; step < 3; ++step) {
    Advance(0.1);
    NetLobby::findGame->Update();
  }
  EXPECT_EQ(NetLobby::findGame->GetGameCount(), 0);
  EXPECT_FALSE(NetLobby::findGame->IsReady());
  EXPECT_GE(queriesAtHost(), 1);
  NetCommP::RecvBytes(Image(kPktQueryAnswer, mNextId++, AnswerPayload(0, 0, "typed"), 0), at);
  Advance(0.1);
  NetLobby::findGame->Update();
  ASSERT_EQ(NetLobby::findGame->GetGameCount(), 1);
  EXPECT_TRUE(NetLobby::findGame->IsReady());
  FindGameData found;
  ASSERT_TRUE(NetLobby::findGame->GetInfo(found));
  EXPECT_STREQ(found.name, "typed");
  delete NetLobby::findGame;
  NetLobby::findGame = nullptr;
  close(host);
}

// A session the player has just picked is not queried for a second; one settled long ago is
// set up on the first step and queried on the next.
TEST_F(LobbyBrowse, SessionsAreQueriedOnlyOnceTheSelectionHasSettled) {
  const double settled = FirstQueryAfter(2.0);
  EXPECT_NEAR(settled, 0.2, 1e-6);
  Browse();
  NetLobby::findGame->SetSelectedSession(0);
  const double picked = FirstQueryAfter(3.0);
  EXPECT_GE(picked, 1.0 - 1e-6);
  EXPECT_LE(picked, 1.2 + 1e-6);
}

// The browser's walk, its queries and the answers it reads pass the full value stream, so that
// a replay of a browse parts where they do: the entry served with its query count ('w'), each
// query's id and number ('q'), each answer's echoed id and number ('a').
TEST_F(LobbyBrowse, TheListWalkQueriesAndAnswersAreValueChecked) {
  TempFolder folder;
  VekStateFolder::Set(folder.Path().c_str());
  VekValues::Reset();
  VekValues::Begin(kValuesWrite, kValuesOff, kValuesOff);
  uint32_t id = 0;
  ASSERT_TRUE(FirstQueryId(id));
  SendAs(mHostPeer, kPktQueryAnswer, AnswerPayload(id, 0, "demo"));  // to the first query
  Advance(0.1);
  EXPECT_TRUE(NetLobby::findGame->Update());
  VekValues::End();
  const std::string stream = ReadRecordFile(folder.File("values_f_0.dat"));
  VekValues::Reset();
  VekStateFolder::Set(nullptr);
  auto bytes = [](uint8_t marker, const std::vector<uint32_t>& words) {
    std::string out(1, char(marker));
    for (uint32_t w : words) out.append(reinterpret_cast<const char*>(&w), 4);
    return out;
  };
  const size_t walk = stream.find(bytes('w', {0, 0}));  // entry 0 served before its first query
  const size_t query = stream.find(bytes('q', {id, 0}));
  const size_t read = stream.find(bytes('a', {id, 0}));
  ASSERT_NE(walk, std::string::npos);
  ASSERT_NE(query, std::string::npos);
  ASSERT_NE(read, std::string::npos);
  EXPECT_LT(walk, query);
  EXPECT_LT(query, read);
}

// An answer names the query it answers by its number. One whose number this browser never sent
// (the field holds up to 15, and anybody may answer) is dropped: it would make a ping below zero.
// The answer to the query sent is taken, its ping the time since that query.
TEST_F(LobbyBrowse, AnAnswerToAQueryNeverSentIsDropped) {
  uint32_t id = 0;
  ASSERT_TRUE(FirstQueryId(id));  // query 0 is out; query 1 is due 0.2 s after it
  auto answer = [&](uint32_t n) {
    SendAs(mHostPeer, kPktQueryAnswer, AnswerPayload(id, n, "demo"));
    Advance(0.1);
    return NetLobby::findGame->Update();
  };
  NetLobby::findGame->SelectFirst();
  FindGameData data;
  FindGameRules rules;
  for (uint32_t n : {1u, 7u, 15u}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(answer(n));
    ASSERT_TRUE(NetLobby::findGame->GetInfo(data));
    EXPECT_EQ(data.ping, 9.999f);
    EXPECT_FALSE(NetLobby::findGame->GetRules(rules));
  }
  EXPECT_TRUE(answer(0));
  ASSERT_TRUE(NetLobby::findGame->GetInfo(data));
  EXPECT_GT(data.ping, 0.0f);
  EXPECT_LT(data.ping, 1.0f);
  EXPECT_TRUE(NetLobby::findGame->GetRules(rules));
}

// A cable that stays out while the player browses raises the login error and ends the
// multiplayer game flag.
TEST_F(LobbyBrowse, ALostCableRaisesTheLoginErrorWhileBrowsing) {
  NetSetup::mNoticeNoCable = true;
  NetSetup::ForceCableState(true, false);
  netInGame = true;
  for (int i = 0; i < 5; ++i) {
    Advance(0.1);
    NetLobby::findGame->Update();
  }
  const char* key = nullptr;
  int level = 0;
  ASSERT_TRUE(NetSetup::GetLoginError(key, level));
  EXPECT_STREQ(key, "xlive.errors.nocable_syslink");
  EXPECT_FALSE(netInGame);
}

// ---- the joining lobby ----

class LobbyJoin : public LobbyFixture {
 protected:
  void SetUp() override {
    LobbyFixture::SetUp();
    netIsHost = false;
    netHostIndex = -1;
    NetLobby::findGame = NetLobby::FindGame(kFindBrowse, "", nullptr);
    const NetAddr addr(0x7F000001u, mHostPeer.Port(), 0);
    NetLobby::findGame->AddGame(addr);
    FindGameData data;
    std::snprintf(data.name, sizeof data.name, "demo");
    NetLobby::findGame->UpdateGame(addr, nullptr, "1.2", data, nullptr);
    NetLobby::findGame->SelectFirst();
    mJoin = NetLobby::JoinGame(NetLobby::findGame);
    NetLobby::joinGame = mJoin;
  }
  void TearDown() override {
    NetLobby::joinGame = nullptr;
    // A join that failed gives the session list its browser back as it goes.
    delete mJoin;
    mJoin = nullptr;
    delete NetLobby::findGame;
    NetLobby::findGame = nullptr;
    LobbyFixture::TearDown();
  }
  // The host's ShellUpdate assigning slot 3 with a key (no other player), with the leave pair.
  // With a guest slot (guest >= 0) the update names it too, with its own key; with drag, the
  // host's drag of 100 ms, 64 bytes a second and 100 % loss.
  std::vector<uint8_t> Update(bool boot = false, bool leavePair = false, bool leftAck = false,
                              uint32_t key = kSlotKey, uint32_t slot = 3, bool campaign = false, int guest = -1,
                              bool drag = false) {
    Bits b;
    b.N(slot, 6).N(guest >= 0, 1);
    if (guest >= 0) b.N(uint32_t(guest), 6);
    b.PublicAddr(0x7F000001u, 1).N(drag, 1);
    if (drag) b.N(100, 12).N(64, 12).N(100, 7);
    b.N(0, 1).N(1, 2).N(0, 1).N(boot, 1);
    b.N(leavePair, 1);
    if (leavePair) b.N(leftAck, 1);
    b.N(10, 10).N(64, 12).N(64, 12);
    for (uint32_t p = 0; p < 50; ++p) {
      b.N(p == slot, 1);
      if (p == slot) b.N(10, 10).N(64, 12).N(64, 12).N(1, 1).Str("me").N(1, 1).N(1, 1).Msb32(0).PublicAddr(1, 2);
    }
    b.N(0, 1).N(0, 21).N(key, 32);
    if (guest >= 0) b.N(key + 1, 32);
    b.Mask(0).Str("demo").N(0, 32).N(0, 32).N(0, 32).N(0, 32).N(20, 10);
    if (campaign) b.N(0xA5, 8);  // the campaign's state block, under metagame rules
    return b.Bytes();
  }
  static constexpr uint32_t kSlotKey = 0x1234u;
  Peer mHostPeer;
};

// Datagrams forged with the host's address, one each: a join reply (before and after admission,
// whole or cut short), lobby updates after admission that boot, name another slot or are cut
// short, and a Load before admission. None ends the join: a refusal counts only when it answers
// a later Join too, and after admission only an update carrying this machine's key counts. The
// host's own refusal, which answers every Join, ends it with its reason; its own boot too.
TEST_F(LobbyJoin, NoOneForgedReplyOrLobbyUpdateEndsTheJoin) {
  const std::vector<uint8_t> wrongKeyBoot = Update(true, false, false, 0x9999u);
  const std::vector<uint8_t> whole = Update();
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(whole.size() / 2));
  struct Case {
    const char* what;
    bool admitted;  // the host's own update has admitted this machine first
    uint8_t kind;
    std::vector<uint8_t> payload;
  };
  const Case cases[] = {
      {"a refusal while it asks", false, kPktJoinReply, {kJoinPassword, 0, 0, 0}},
      {"a refusal once admitted", true, kPktJoinReply, {kJoinFull, 0, 0, 0}},
      {"a join reply cut short", false, kPktJoinReply, {}},
      {"a boot without its key", true, kPktShellUpdate, wrongKeyBoot},
      {"an update naming another slot", true, kPktShellUpdate, Update(false, false, false, 0x9999u, 5)},
      {"an update cut short", true, kPktShellUpdate, cut},
      {"a Load while it asks", false, kPktLoad, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Step();  // connected
    if (c.admitted) {
      SendAs(mHostPeer, kPktShellUpdate, Update());
      Step();
      ASSERT_EQ(NetComm::GetLocalIndex(0), 3);
    }
    SendAs(mHostPeer, c.kind, c.payload);
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_FALSE(mJoin->IsFailed());
    EXPECT_TRUE(NetComm::IsConnected(NetComm::kHostBase));
    EXPECT_EQ(NetComm::GetLocalIndex(0), c.admitted ? 3 : -1);
    NetSetup::ClearGameError();
    TearDown();
    SetUp();
  }
  // The host's refusal answers the Join that follows it a second later too: the join fails with its reason.
  Step();
  mHostPeer.Drain(0);  // what the cases' joins sent
  for (int i = 0; i < 30 && !mJoin->IsFailed(); ++i) {
    if (Count(Sent(mHostPeer), kPktJoin) > 0) SendAs(mHostPeer, kPktJoinReply, {kJoinPassword, 0, 0, 0});
    Step();
  }
  EXPECT_TRUE(mJoin->IsFailed());
  EXPECT_EQ(mJoin->GetReason(), uint32_t(kJoinPassword));
  NetSetup::ClearGameError();
}

// Lobby updates come unscrambled, so anybody may send malformed ones from the host's address. A
// flood of them is logged a line a second (and once more in the join's own word), the next line
// counting those left unsaid; none ends the join.
TEST_F(LobbyJoin, AFloodOfMalformedLobbyUpdatesIsLoggedALineASecond) {
  Step();  // connected
  const std::vector<uint8_t> whole = Update();
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(whole.size() / 2));
  LogCapture log;
  for (int i = 0; i < 20; ++i) SendAs(mHostPeer, kPktShellUpdate, cut);
  Step();
  EXPECT_EQ(log.CountOf("a malformed lobby update from the host"), 2);
  SendAs(mHostPeer, kPktShellUpdate, cut);
  Step(1.2);
  EXPECT_EQ(log.CountOf("a malformed lobby update from the host"), 3);
  EXPECT_TRUE(log.Contains("and 19 more refused lobby updates"));
  EXPECT_FALSE(mJoin->IsFailed());
}

// The host's drag comes with a lobby update that carries this machine's key, never with the one
// that admits it, which anybody could forge from the host's address: a drag once on stays on for
// the run, and at full loss would cut this machine off from every later session.
TEST_F(LobbyJoin, TheHostsDragComesOnlyWithAnUpdateCarryingThisMachinesKey) {
  Step();  // connected
  const std::vector<uint8_t> dragging = Update(false, false, false, kSlotKey, 3, false, -1, true);
  SendAs(mHostPeer, kPktShellUpdate, dragging);
  Step();
  ASSERT_EQ(NetComm::GetLocalIndex(0), 3);
  EXPECT_FALSE(NetDrag::IsEnabled());
  SendAs(mHostPeer, kPktShellUpdate, dragging);
  Step();
  int latency = 0, bandwidth = 0, loss = 0;
  EXPECT_TRUE(NetDrag::GetSettings(latency, bandwidth, loss));
  EXPECT_EQ(latency, 100);
  EXPECT_EQ(bandwidth, 64);
  EXPECT_EQ(loss, 100);
  NetDrag::SetSettings(false, 3000, 0, 0);
}

// Refusals forged from the host's address every 20 ms end no join that the host admits (it
// admits on its 0.2 s step, after the first forgeries): the Join that must be refused again goes
// a second after the first refusal. A join the host itself refuses fails with its reason, and
// leaves the session list its browser, so that the next join goes out and is admitted.
TEST_F(LobbyJoin, ForgedRefusalsEndNoJoinAndARefusedJoinLeavesTheListToJoinAgain) {
  Step();  // connected: the first Join goes
  for (int i = 0; i < 15; ++i) {
    for (int k = 0; k < 5; ++k) SendAs(mHostPeer, kPktJoinReply, {kJoinFull, 0, 0, 0});
    if (i == 2) SendAs(mHostPeer, kPktShellUpdate, Update());
    Step();
  }
  EXPECT_FALSE(mJoin->IsFailed());
  EXPECT_EQ(NetComm::GetLocalIndex(0), 3);
  NetSetup::ClearGameError();
  TearDown();
  SetUp();

  Step();
  for (int i = 0; i < 30 && !mJoin->IsFailed(); ++i) {
    if (Count(Sent(mHostPeer), kPktJoin) > 0) SendAs(mHostPeer, kPktJoinReply, {kJoinPassword, 0, 0, 0});
    Step();
  }
  ASSERT_TRUE(mJoin->IsFailed());
  EXPECT_EQ(mJoin->GetReason(), uint32_t(kJoinPassword));
  // The shell closes the failed join as the player's cancel does.
  mJoin->Cancel();
  for (int i = 0; i < 5 && !mJoin->IsCancelled(); ++i) Step();
  NetLobby::joinGame = nullptr;
  delete mJoin;
  mJoin = nullptr;
  NetSetup::ClearGameError();
  ASSERT_NE(NetLobby::findGame, nullptr);
  ASSERT_EQ(NetLobby::findGame->GetGameCount(), 1);
  NetLobby::findGame->SelectFirst();
  mJoin = NetLobby::JoinGame(NetLobby::findGame);
  NetLobby::joinGame = mJoin;
  mHostPeer.Drain(0);
  Step();
  Step();
  EXPECT_GT(Count(Sent(mHostPeer), kPktJoin), 0);
  SendAs(mHostPeer, kPktShellUpdate, Update());
  Step();
  EXPECT_FALSE(mJoin->IsFailed());
  EXPECT_EQ(NetComm::GetLocalIndex(0), 3);
}

// Under metagame rules a lobby update ends with the campaign's state, whose reader applies it.
// An update forged with the host's address once this machine is admitted (another key) is
// dropped before that block is read: the campaign stays as the host's own update left it.
int gCampaignReads = 0;
TEST_F(LobbyJoin, AForgedLobbyUpdateLeavesTheCampaignStateAlone) {
  gCampaignReads = 0;
  gNetLobbyHooks.metagameRules = [] { return true; };
  gNetLobbyHooks.writeMetagameState = [](NetPktGroup& g) { g.WriteBits(0xA5, 8); };
  gNetLobbyHooks.readMetagameState = [](NetPktGroup& g) {
    ++gCampaignReads;
    return g.ReadBits(8) == 0xA5 && !g.Failed();
  };
  gNetLobbyHooks.writeMetagameVotes = [](NetPktGroup&) {};
  gNetLobbyHooks.readMetagameVotes = [](NetPktGroup&, int) { return true; };
  gNetLobbyHooks.loadMetagameVoteTallies = [] { return true; };
  Step();  // connected
  SendAs(mHostPeer, kPktShellUpdate, Update(false, false, false, kSlotKey, 3, true));
  Step();
  ASSERT_EQ(NetComm::GetLocalIndex(0), 3);
  EXPECT_EQ(gCampaignReads, 1);
  SendAs(mHostPeer, kPktShellUpdate, Update(false, false, false, 0x9999u, 3, true));
  Step();
  EXPECT_EQ(gCampaignReads, 1);
  EXPECT_FALSE(mJoin->IsFailed());
  SendAs(mHostPeer, kPktShellUpdate, Update(false, false, false, kSlotKey, 3, true));
  Step();
  EXPECT_EQ(gCampaignReads, 2);
  gNetLobbyHooks = {};
}

// A joining lobby's step leaves its markers with the network time in the full value stream,
// in the step's order: begun, message sent, replies read, messages taken in.
TEST_F(LobbyJoin, TheStepsMarkersAndTimeAreValueChecked) {
  Step();  // connected to the host
  TempFolder folder;
  VekStateFolder::Set(folder.Path().c_str());
  VekValues::Reset();
  VekValues::Begin(kValuesWrite, kValuesOff, kValuesOff);
  Step();
  const float time = netTime;
  VekValues::End();
  const std::string stream = ReadRecordFile(folder.File("values_f_0.dat"));
  VekValues::Reset();
  VekStateFolder::Set(nullptr);
  size_t at = 0;
  for (char marker : {'j', 's', 'r', 'q'}) {
    std::string record(1, marker);
    record.append(reinterpret_cast<const char*>(&time), sizeof time);
    const size_t found = stream.find(record, at);
    ASSERT_NE(found, std::string::npos) << marker;
    at = found + record.size();
  }
}

TEST_F(LobbyJoin, JoinRequestsBackOffThenMovesFollowAdmission) {
  std::vector<float> joins;
  for (int i = 0; i < 300; ++i) {
    Step();
    if (Count(Sent(mHostPeer), kPktJoin) > 0) joins.push_back(netTime);
  }
  ASSERT_GE(joins.size(), 14u);
  for (size_t i = 1; i < 14; ++i) {
    const float gap = joins[i] - joins[i - 1];
    const float want = i <= 6 ? 0.5f : i <= 12 ? 1.0f : 3.0f;
    EXPECT_NEAR(gap, want + 0.1f, 0.06f) << i;  // the step after the due time
  }
  // Admitted: the next ShellMoves go out every 0.2 s (plus the step).
  SendAs(mHostPeer, kPktShellUpdate, Update());
  std::vector<float> moves;
  for (int i = 0; i < 12; ++i) {
    Step();
    for (const Got& g : Sent(mHostPeer, NetGame::GetKey(NetComm::kHostBase))) {
      if (g.kind == kPktShellMove) moves.push_back(netTime);
    }
  }
  EXPECT_EQ(NetComm::GetLocalIndex(0), 3);
  ASSERT_GE(moves.size(), 3u);
  EXPECT_NEAR(moves[1] - moves[0], 0.3f, 0.06f);
}

// The update that admits this machine gives its voices their slots and teams at once: the first
// player's the slot it names, on team 1, a split-screen guest's the guest slot, on team 2,
// whatever an earlier session left in them. A split-screen machine opens its second view before
// it asks, so that its Join brings the guest.
TEST_F(LobbyJoin, TheAdmissionBindsThisMachinesVoicesToItsSlots) {
  struct Case {
    const char* what;
    bool split;
    int guest;
  };
  static int cameras = 1;
  for (const Case& c : {Case{"one player", false, -1}, Case{"split screen", true, 4}}) {
    SCOPED_TRACE(c.what);
    auto* first = new PlayerChat();
    auto* second = new PlayerChat();
    first->SetID(7);  // what the last session left
    first->SetTeam(2, -1, false);
    second->SetID(9);
    second->SetTeam(1, -1, false);
    cameras = 1;
    gNetLobbyHooks.numCameras = [] { return cameras; };
    gNetLobbyHooks.setNumCameras = [](int count) { cameras = count; };
    netIsSplit = c.split;
    int joins = 0;
    bool guestFlag = false;
    for (int i = 0; i < 3; ++i) {
      Step();  // connected, then the first Join goes
      for (const Got& g : Sent(mHostPeer)) {
        if (g.kind != kPktJoin) continue;
        NetPktGroup m(g.payload);
        m.BeginRead();
        m.ReadBits(12);  // version
        m.ReadBits(32);  // password
        guestFlag = m.ReadBits(1) == 1;
        ++joins;
      }
    }
    ASSERT_GT(joins, 0);
    EXPECT_EQ(guestFlag, c.split);
    EXPECT_EQ(cameras, c.split ? 2 : 1);
    SendAs(mHostPeer, kPktShellUpdate, Update(false, false, false, kSlotKey, 3, false, c.guest));
    Step();
    ASSERT_EQ(NetComm::GetLocalIndex(0), 3);
    EXPECT_EQ(first->GetID(), 3);
    EXPECT_EQ(first->GetTeam(), 1);
    EXPECT_EQ(second->GetID(), c.split ? c.guest : 9);
    EXPECT_EQ(second->GetTeam(), c.split ? 2 : 1);
    netIsSplit = false;
    GameChat::Destroy();
    gNetLobbyHooks = {};
    TearDown();
    SetUp();
  }
}

TEST_F(LobbyJoin, ACancelSendsLeavingMovesUntilTheHostConfirmsOrFiveSeconds) {
  Step();  // connected
  SendAs(mHostPeer, kPktShellUpdate, Update());
  Step();
  ASSERT_EQ(NetComm::GetLocalIndex(0), 3);
  mJoin->Cancel();
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_FALSE(mJoin->IsCancelled());
  SendAs(mHostPeer, kPktShellUpdate, Update(false, true, true));
  Step();
  EXPECT_TRUE(mJoin->IsCancelled());
  // Without the confirmation a cancel counts as done 5 s after it.
  delete mJoin;
  mJoin = nullptr;
}

// A cancel lets go of every slot this machine holds, its own among them: a Launch that makes it a
// host slot serving itself and slot 5 connects both, and the cancel leaves neither connected (the
// host slot it runs stays), and the host's confirmation still ends the cancel.
TEST_F(LobbyJoin, ACancelDisconnectsEverySlotThisMachineServesItsOwnToo) {
  gNetLobbyHooks.hasMission = [](const char* name) { return std::strcmp(name, "demo") == 0; };
  Step();
  SendAs(mHostPeer, kPktShellUpdate, Update());
  Step();
  ASSERT_EQ(NetComm::GetLocalIndex(0), 3);
  Bits launch;
  launch.N(0, 1).N(0, 1).Mask((1u << 3) | (1u << 5)).Str("demo").N(7, 32).N(0, 1).N(0, 1).N(0, 1).N(0, 8).N(0, 1);
  launch.N(1, 1).N(1, 4).Mask((1u << 3) | (1u << 5));  // host slot 1, serving slots 3 and 5
  launch.PublicAddr(0x7F000001u, 4000).N(0x5555u, 32);  // slot 5's address and key
  const sockaddr_in primary = *NetCommP::GetAddr(NetComm::kHostBase);
  launch.N(0, 1).N(1, 9).PublicAddr(NetAddrIp(primary), NetAddrPort(primary));  // the primary's
  launch.N(NetGame::GetKey(NetComm::kHostBase), 32);
  SendAs(mHostPeer, kPktLaunch, launch.Bytes(), NetGame::GetKey(NetComm::kHostBase));
  Step();
  ASSERT_FALSE(mJoin->IsFailed());
  ASSERT_TRUE(NetComm::IsConnected(3));
  ASSERT_TRUE(NetComm::IsConnected(5));
  mJoin->Cancel();
  EXPECT_FALSE(NetComm::IsConnected(3));
  EXPECT_FALSE(NetComm::IsConnected(5));
  EXPECT_TRUE(NetComm::IsConnected(NetComm::kHostBase));
  SendAs(mHostPeer, kPktShellUpdate, Update(false, true, true));
  Step();
  EXPECT_TRUE(mJoin->IsCancelled());
  delete mJoin;
  mJoin = nullptr;
  gNetLobbyHooks = {};
}

TEST_F(LobbyJoin, ABootFailsTheJoinWithReasonFive) {
  Step();
  SendAs(mHostPeer, kPktShellUpdate, Update());  // the admission
  Step();
  EXPECT_FALSE(mJoin->IsFailed());
  mHostPeer.Drain(0);
  LogCapture log;
  SendAs(mHostPeer, kPktShellUpdate, Update(true));
  Step();
  EXPECT_TRUE(mJoin->IsFailed());
  EXPECT_EQ(mJoin->GetReason(), uint32_t(kJoinBooted));
  // It says why in its log, and tells the host that it leaves (a ShellMove with the leave bit,
  // after the name and two flags).
  EXPECT_EQ(log.CountOf("network: the host's lobby update votes this machine out of the session; it leaves"), 1);
  int leaving = 0;
  for (const Got& g : Sent(mHostPeer, kSlotKey)) {
    if (g.kind != kPktShellMove) continue;
    NetPktGroup m(g.payload);
    m.BeginRead();
    char name[64];
    NetCodecs::ReadString(m, name, sizeof name);
    m.ReadBits(2);
    leaving += m.ReadBits(1) == 1 && !m.Failed() ? 1 : 0;
  }
  EXPECT_GE(leaving, 1);
  const char* key = nullptr;
  int level = 0;
  EXPECT_TRUE(NetSetup::GetGameError(key, level));
  EXPECT_STREQ(key, "ifs.mp.joinerrors.booted");
  NetSetup::ClearGameError();
}

// A joiner plays under the chosen session's rules: a campaign session's era comes with it.
TEST_F(LobbyJoin, AJoinerTakesTheChosenSessionsRules) {
  struct Case {
    const char* type;
    bool rules;
    const char* era;
  };
  static bool rules = false;
  gNetLobbyHooks.setMetagameRules = [](bool on) { rules = on; };
  for (const Case& c : {Case{"MetaGameRY", true, "RY"}, Case{"duel", false, ""},
                        Case{"metagameAVeryLongEraText", true, "AVeryLongEraText"}}) {
    SCOPED_TRACE(c.type);
    NetLobby::joinGame = nullptr;
    delete mJoin;
    delete NetLobby::findGame;
    NetLobby::findGame = NetLobby::FindGame(kFindBrowse, "", nullptr);
    const NetAddr addr(0x7F000001u, mHostPeer.Port(), 0);
    NetLobby::findGame->AddGame(addr);
    FindGameData data;
    std::snprintf(data.name, sizeof data.name, "demo");
    std::snprintf(data.gameType, sizeof data.gameType, "%s", c.type);
    NetLobby::findGame->UpdateGame(addr, nullptr, "1.2", data, nullptr);
    NetLobby::findGame->SelectFirst();
    rules = !c.rules;
    mJoin = NetLobby::JoinGame(NetLobby::findGame);
    NetLobby::joinGame = mJoin;
    EXPECT_EQ(rules, c.rules);
    EXPECT_STREQ(mJoin->GetEra(), c.era);
  }
}

// A cable that stays out while the joiner waits in the lobby raises the login error.
TEST_F(LobbyJoin, ALostCableRaisesTheLoginErrorInTheLobby) {
  NetSetup::mNoticeNoCable = true;
  NetSetup::ForceCableState(true, false);
  for (int i = 0; i < 5; ++i) Step();
  const char* key = nullptr;
  int level = 0;
  EXPECT_TRUE(NetSetup::GetLoginError(key, level));
  NetSetup::mNoticeNoCable = false;
  NetSetup::ForceCableState(false, true);
  NetSetup::ClearLoginError();
  NetSetup::SetErrorMode(false);
}

TEST_F(LobbyJoin, AnUpdateOrLoadInTheLobbyDisconnectsTheHost) {
  Step();
  SendAs(mHostPeer, kPktShellUpdate, Update());  // admitted: the host's key is this machine's
  Step();
  ASSERT_TRUE(NetComm::IsConnected(NetComm::kHostBase));
  SendAs(mHostPeer, kPktLoad, {0, 0, 0, 0}, NetGame::GetKey(NetComm::kHostBase));
  Step();
  EXPECT_FALSE(NetComm::IsConnected(NetComm::kHostBase));
  for (int i = 0; i < 700; ++i) Step();  // the silence check watches only a connected host
  EXPECT_FALSE(mJoin->IsFailed());
}

// A Launch naming a mission this machine does not have is not followed: the join fails with
// reason 8 (a mission is missing) and its error box, and the lobby never reports the launch.
TEST_F(LobbyJoin, ALaunchOfAMissionThisMachineLacksFailsTheJoinWithReasonEight) {
  gNetLobbyHooks.hasMission = [](const char* name) { return std::strcmp(name, "demo") == 0; };
  Step();
  SendAs(mHostPeer, kPktShellUpdate, Update());
  Step();
  ASSERT_EQ(NetComm::GetLocalIndex(0), 3);
  LogCapture log;
  Bits launch;
  launch.N(0, 1).N(0, 1).Mask(1u << 3).Str("nowhere").N(7, 32).N(0, 1).N(0, 1).N(0, 1).N(0, 8).N(0, 1);
  launch.N(0, 1).N(0, 4);  // served by the primary host
  SendAs(mHostPeer, kPktLaunch, launch.Bytes(), NetGame::GetKey(NetComm::kHostBase));
  Step();
  EXPECT_FALSE(mJoin->IsHostLaunched());
  EXPECT_TRUE(mJoin->IsFailed());
  EXPECT_EQ(mJoin->GetReason(), uint32_t(kJoinMissingDC));
  EXPECT_TRUE(log.Contains("\"nowhere\", which is not on this machine"));
  const char* key = nullptr;
  int level = 0;
  EXPECT_TRUE(NetSetup::GetGameError(key, level));
  EXPECT_STREQ(key, "ifs.mp.joinerrors.missingdc");
  NetSetup::ClearGameError();
  gNetLobbyHooks = {};
}

// Joining a session found online whose host sits behind an address translator needs a connect
// attempt, which no service here finishes: the attempt's three tries end after 15 s, and when
// every attempt record is taken (the attempt never starts) the join gives up itself after 20 s.
// Either way the join fails as a lost connection, with its text for the player's box.
TEST_F(LobbyJoin, AnOnlineJoinWhoseConnectionIsNeverSetUpFailsInBoundedTime) {
  struct Case {
    const char* name;
    bool recordsTaken;
    float seconds;
  };
  const Case cases[] = {{"the attempt's tries end", false, 15.0f}, {"no attempt record is free", true, 20.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delete mJoin;
    NetLobby::joinGame = mJoin = nullptr;
    delete NetLobby::findGame;
    NetMatch::Reset();
    NetSetup::ClearGameError();
    NetComm::SetConnectType(2);  // online
    NetAddr host;
    host.publicIp = 0x50000001u;
    host.publicPort = 3658;
    host.hasPrivate = true;
    host.privateIp = 0xC0A80005u;
    host.privatePort = 3658;
    host.publicPortValid = false;
    for (int i = 0; c.recordsTaken && i < NetMatch::kConnectRecords; ++i) {
      NetAddr other = host;
      other.privateIp = 0xC0A80100u + uint32_t(i);
      NetMatch::StartConnect(other, NetComm::kHostBase);
    }
    NetLobby::findGame = NetLobby::FindGame(kFindBrowse, "", nullptr);
    NetLobby::findGame->AddGame(host);
    FindGameData data;
    std::snprintf(data.name, sizeof data.name, "far");
    NetLobby::findGame->UpdateGame(host, nullptr, "1.2", data, nullptr);
    NetLobby::findGame->SelectFirst();
    LogCapture log;
    mJoin = NetLobby::JoinGame(NetLobby::findGame);
    NetLobby::joinGame = mJoin;
    const float start = netTime;
    while (!mJoin->IsFailed() && netTime - start < 40.0f) Step();
    ASSERT_TRUE(mJoin->IsFailed());
    EXPECT_NEAR(netTime - start, c.seconds, 0.5f);
    EXPECT_EQ(mJoin->GetReason(), uint32_t(kJoinConnectLost));
    EXPECT_FALSE(mJoin->IsConnected());
    const char* key = nullptr;
    int level = 0;
    EXPECT_TRUE(NetSetup::GetGameError(key, level));
    EXPECT_STREQ(key, "ifs.mp.joinerrors.connectlost");
    EXPECT_EQ(log.CountOf("no connection to the host could be set up"), 1);
  }
  NetSetup::ClearGameError();
}

// ---- launch and load ----

TEST_F(LobbyHost, LaunchIsDoneHalfASecondAfterTheLastAcknowledgement) {
  Peer a;
  const int slot = Admit(a);
  a.Drain(0);
  NetLaunchGame* launch = NetLobby::LaunchGame(true);
  launch->Update();
  // Unconfirmed Launches every 0.2 s while the acknowledgement is missing.
  std::vector<uint8_t> flags;
  for (int i = 0; i < 6; ++i) {
    Advance(0.1);
    launch->Update();
    for (const Got& g : Sent(a, NetGame::GetKey(slot))) {
      if (g.kind == kPktLaunch && !g.payload.empty()) flags.push_back((g.payload[0] >> 1) & 1);
    }
  }
  EXPECT_GE(flags.size(), 3u);
  for (uint8_t f : flags) EXPECT_EQ(f, 0);
  EXPECT_FALSE(launch->IsDone());
  SendAs(a, kPktLaunchAck, {0, 0, 0, 0});
  Advance(0.1);
  launch->Update();
  const float acked = netTime;
  while (!launch->IsDone() && netTime - acked < 2.0f) {
    Advance(0.1);
    launch->Update();
  }
  EXPECT_NEAR(netTime - acked, 0.6f, 0.06f);
  bool confirmed = false;
  for (const Got& g : Sent(a, NetGame::GetKey(slot))) {
    if (g.kind == kPktLaunch && !g.payload.empty()) confirmed = confirmed || ((g.payload[0] >> 1) & 1);
  }
  EXPECT_TRUE(confirmed);
  delete launch;
  EXPECT_TRUE(netInMultiplayer);
  netInMultiplayer = netInGame = false;
}

// The host sends its Load every 0.2 s until every machine has loaded. A client takes each team's
// count as it changes: one the team warns of (beyond what the updates carry) is warned of once
// however many Loads bring it, and one below zero is none, without a word.
class LobbyLoad : public NetSession {};

TEST_F(LobbyLoad, AClientTakesEachTeamsCountOnceHoweverManyLoadsBringIt) {
  StartClient(3);
  SpawnManager::Create();
  NetLoadGame* load = NetLobby::LoadGame(false);
  Bits b;
  b.Mask(0b1001).Mask(0b1000).N(100, 32);  // slot 0 is still loading
  for (int t = 0; t < TeamManager::kTeamCount; ++t) b.N(t == 1 ? 2000u : t == 2 ? uint32_t(-3) : 0u, 32);
  LogCapture log;
  for (int i = 0; i < 5; ++i) {
    SendFrom(NetComm::kHostBase, kPktLoad, b.Bytes());
    Advance(0.2);
    load->Update();
  }
  EXPECT_FALSE(load->IsDone());
  EXPECT_EQ(log.CountOf("reinforcements cannot reach the clients"), 1);
  EXPECT_EQ(log.CountOf("read as none"), 0);
  const int expected[] = {0, 2000, 0};
  for (int t = 1; t <= 2; ++t) {
    int count = -1, start = -1;
    ASSERT_NE(TeamManager::GetTeam(t), nullptr);
    TeamManager::GetTeam(t)->GetReinforcements(&count, &start, nullptr);
    EXPECT_EQ(count, expected[t]);
    EXPECT_EQ(start, expected[t]);
  }
  delete load;
  SpawnManager::Destroy();
}

// A player whose machine never finishes loading is taken out of play when the network clock
// passes 60 s: disconnected, and the voice that spoke for him released at once.
TEST_F(LobbyHost, ALoadThatNeverCompletesTakesThePlayerOutAtSixtySeconds) {
  Peer a;
  const int slot = Admit(a);
  hostPlayingMask = 1 | (uint64_t{1} << slot);
  auto* voice = new PlayerChat();  // the voice that speaks for him here
  voice->SetID(slot);
  NetLoadGame* load = NetLobby::LoadGame(true);
  while (netTime < 59.5f) {
    Advance(0.5);
    load->Update();
  }
  EXPECT_FALSE(load->IsDone());
  while (netTime < 61.0f && !load->IsDone()) {
    Advance(0.1);
    load->Update();
  }
  EXPECT_TRUE(load->IsDone());
  EXPECT_FALSE(NetComm::IsConnected(slot));
  EXPECT_FALSE(NetGame::IsPlayingNext(slot));
  EXPECT_EQ(voice->GetID(), -1);  // it speaks for nobody now
  EXPECT_EQ(PlayerChat::FindByID(slot), nullptr);
  delete load;
  GameChat::Destroy();
}

// A later mission of the session starts with the host's own slot alone: a player of the last
// mission who has loaded the rotation's next one gets, on his load acknowledgement, a Load whose
// two masks are equal (his load is done at once), answered again at the answers' pace for
// acknowledgements still in flight, and plays once a packet scrambled with his key follows it
// (his machine's mini moves until its first update). One that does not carry his key (forged
// with the old key, another slot's, or none), or an acknowledgement of a machine the session
// never admitted, puts no one into play; his slot is free five seconds after the Load.
// A host held at its mission's end has not started the rotation's next mission: a machine that
// has loaded that mission already gets no Load (it would start playing a mission the host has
// not started); once the host's mission is no longer over, its acknowledgement is answered.
TEST_F(LobbyHost, AHostHeldAtItsEndSendsNoLoadForTheNextMission) {
  Peer a;
  const int slot = Admit(a);
  ASSERT_GE(slot, 1);
  delete mHost;
  mHost = nullptr;
  hostPlayingMask = 1;
  hostNextPlayingMask = 1;
  static bool over = true;
  over = true;
  NetGame::sFrameHooks.isGameOver = [] { return over; };
  NetPostLoadHostGame* post = NetLobby::PostLoadHostGame();
  const uint32_t key = NetGame::GetKey(slot);
  a.Drain(0);
  for (int i = 0; i < 3; ++i) {
    SendAs(a, kPktLoadAck, {0, 0, 0, 0});
    Advance(0.3);
    post->Update();
  }
  EXPECT_EQ(Count(Sent(a, key), kPktLoad), 0);
  over = false;
  SendAs(a, kPktLoadAck, {0, 0, 0, 0});
  Advance(0.3);
  post->Update();
  EXPECT_EQ(Count(Sent(a, key), kPktLoad), 1);
  NetGame::sFrameHooks.isGameOver = nullptr;
  delete post;
  for (int p = 1; p < 50; ++p) NetComm::Disconnect(p);
}

// During play a lobby move comes from a machine on its way into play. One from a playing player's
// slot (late from the lobby, or forged with his key), whole or cut short, is dropped unread: it
// renames nobody, moves nobody to the other side, is not answered and frees no slot.
TEST_F(LobbyHost, APlayingPlayersLobbyMoveChangesNothingDuringPlay) {
  Peer a;
  const int slot = Admit(a);
  ASSERT_GE(slot, 1);
  delete mHost;
  mHost = nullptr;
  hostPlayingMask = 1 | (uint64_t{1} << slot);
  hostNextPlayingMask = hostPlayingMask;
  NetGame::SetStartTeam(slot, 2);
  const std::string name = NetGame::GetPlayerName(slot);
  NetPostLoadHostGame* post = NetLobby::PostLoadHostGame();
  const uint32_t key = NetGame::GetKey(slot);
  const std::vector<uint8_t> whole = MovePayload("renamed", true, 9, {slot});  // team 1, leaving
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + 3);
  for (const std::vector<uint8_t>* move : {&whole, &cut}) {
    SCOPED_TRACE(move == &whole ? "whole" : "cut short");
    a.Drain(0);
    SendAs(a, kPktShellMove, *move, key);
    Advance(0.3);
    post->Update();
    EXPECT_TRUE(NetComm::IsConnected(slot));
    EXPECT_EQ(NetGame::GetPlayerName(slot), name);
    EXPECT_EQ(NetGame::GetStartTeam(slot), 2);
    EXPECT_EQ(Count(Sent(a, key), kPktShellUpdate), 0);
  }
  delete post;
  for (int p = 1; p < 50; ++p) NetComm::Disconnect(p);
}

TEST_F(LobbyHost, APlayerWhoLoadedTheNextMissionPlaysOnceAKeyedPacketFollowsHisLoad) {
  struct Case {
    const char* what;
    int keyOf;  // whose key scrambles the mini move: 0 his, 1 another's, 2 none, -1 no mini move
    bool plays;
  };
  const Case cases[] = {
      {"his mini move", 0, true},
      {"a mini move scrambled with another key", 1, false},
      {"an unscrambled mini move", 2, false},
      {"no mini move", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (mHost == nullptr) mHost = NetLobby::HostGame();
    Peer a;
    Peer stranger;
    const int slot = Admit(a);
    ASSERT_GE(slot, 1);
    delete mHost;  // the session's next mission: the lobby during play takes over
    mHost = nullptr;
    hostPlayingMask = 1;
    hostNextPlayingMask = 1;
    NetPostLoadHostGame* post = NetLobby::PostLoadHostGame();
    a.Drain(0);
    SendAs(stranger, kPktLoadAck, {0, 0, 0, 0});
    Advance(0.3);
    post->Update();
    EXPECT_EQ(hostNextPlayingMask, 1u);
    const uint32_t key = NetGame::GetKey(slot);
    const auto loads = [&] {
      int n = 0;
      for (const Got& g : Sent(a, key)) {
        if (g.kind != kPktLoad) continue;
        ++n;
        NetPktGroup load(g.payload);
        load.BeginRead();
        uint64_t playing = 0;
        uint64_t loaded = 0;
        NetGame::ReadDestMask(load, playing);
        NetGame::ReadDestMask(load, loaded);
        EXPECT_EQ(playing, 1u | (uint64_t{1} << slot));
        EXPECT_EQ(loaded, playing);
      }
      return n;
    };
    SendAs(a, kPktLoadAck, {0, 0, 0, 0});
    Advance(0.3);
    post->Update();
    EXPECT_EQ(loads(), 1);
    EXPECT_FALSE(NetGame::IsPlayingNext(slot));  // his acknowledgement, unscrambled, proves nothing
    SendAs(a, kPktLoadAck, {0, 0, 0, 0});  // still in flight
    Advance(0.3);
    post->Update();
    EXPECT_EQ(loads(), 0);  // within half a second of the first answer
    SendAs(a, kPktLoadAck, {0, 0, 0, 0});
    Advance(0.3);
    post->Update();
    EXPECT_EQ(loads(), 1);
    EXPECT_FALSE(NetGame::IsPlayingNext(slot));
    // His machine's load is over: its mini move, then its moves once updates come.
    const std::vector<uint8_t> mini = lobbybits::Bits().N(1, 1).N(0, 32).N(0, 32).N(0, 32).N(0, 32).Bytes();
    const uint32_t keys[] = {key, key ^ 0x01000000u, 0u};
    if (c.keyOf >= 0) SendAs(a, kPktMoves, mini, keys[c.keyOf]);
    Advance(0.3);
    post->Update();
    EXPECT_EQ(NetGame::IsPlayingNext(slot), c.plays);
    for (int i = 0; i < 30; ++i) {
      if (c.plays && i % 5 == 0) SendAs(a, kPktMoves, mini, key);
      Advance(0.2);
      post->Update();
    }
    EXPECT_EQ(NetGame::IsPlayingNext(slot), c.plays);
    EXPECT_EQ(NetComm::IsConnected(slot), c.plays);
    while (NetPacket* p = NetComm::Recv(kPktMoves)) NetPacket::Free(p);  // the cycle's to read
    delete post;
    for (int p = 1; p < 50; ++p) NetComm::Disconnect(p);
    netlobby::ResetJoinBounds();
  }
}

}  // namespace lobbytest
