// Matchmaking's online half and its cable watch, against scripted peers over loopback: an
// online host answers connect requests (kind 26) with their cookie (kind 27), a connect attempt
// toward a machine behind an address translator asks the primary host, and the joining side
// takes the replies; the cable watch raises its login error from the fifth update without a
// cable and stops the players in a mission.

#include "net/game/NetMatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/PlayerController.h"
#include "net/game/NetCodecs.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetSetup.h"
#include "net/transport/NetSocket.h"
#include "rules/PlayerPrefs.h"
#include "support/NetSession.h"

namespace {

std::vector<uint8_t> ConnectRequest(uint32_t slot, uint32_t cookie) {
  NetPktGroup g;
  g.BeginWrite();
  g.WriteBits(slot, 6);
  g.WriteBits(cookie, 32);
  return netsession::Payload(g);
}

class NetMatchOnline : public NetSession {
 protected:
  void TearDown() override {
    NetMatch::EndRegisterGame();
    NetMatch::Reset();
    NetSetup::mNoticeNoCable = false;
    NetSetup::ForceCableState(false, true);
    PlayerController::sEnabled = true;
    NetSession::TearDown();
  }
};

TEST_F(NetMatchOnline, AnOnlineHostAnswersConnectRequestsWithTheirCookie) {
  for (bool online : {true, false}) {
    SCOPED_TRACE(online ? "online" : "not online");
    StartHost({4});
    ASSERT_FALSE(NetComm::IsLAN());
    NetMatch::StartRegisterGame(online);
    SendFrom(4, kPktConnect, ConnectRequest(4, 0xC0FFEE01u));
    SendFrom(4, kPktConnect, {0x04});  // short: dropped
    NetMatch::UpdateRegisterGame();
    const auto replies = Received(4, kPktConnectReply);
    if (online) {
      ASSERT_EQ(replies.size(), 1u);
      NetPktGroup g(replies[0]);
      g.BeginRead();
      EXPECT_EQ(g.ReadBits(32), 0xC0FFEE01u);
    } else {
      EXPECT_TRUE(replies.empty());
    }
    EXPECT_EQ(NetComm::Recv(kPktConnect), nullptr);  // none left waiting
    NetMatch::EndRegisterGame();
    NetMatch::Reset();
    TearDown();
    SetUp();
  }
}

// An online session that ends keeps its direct socket for 5 s of network time: then it closes,
// unless a search uses it; a session hosted again meanwhile stays advertised on the same socket.
// A session that is not online closes its socket at once.
TEST_F(NetMatchOnline, AnEndedOnlineSessionKeepsItsSocketForFiveSeconds) {
  enum Then { kNothing, kHostAgain, kSearch };
  struct Case {
    const char* what;
    bool online;
    Then then;
    int stateWhileEnding;  // 4.8 s after the end
    int stateAfter;        // 5.2 s after it
    bool socketAfter;
  } cases[] = {
      {"online, ended", true, kNothing, 2, 0, false},
      {"online, hosted again", true, kHostAgain, 3, 1, true},
      {"online, a search meanwhile", true, kSearch, 2, 0, true},
      {"not online", false, kNothing, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lobby();
    ASSERT_FALSE(NetComm::IsLAN());
    NetMatch::StartRegisterGame(c.online);
    const int port = NetSocket::GetDirectPortNumber();
    ASSERT_GT(port, 0);
    NetMatch::EndRegisterGame();
    EXPECT_EQ(NetSocket::GetDirectPortNumber(), c.online ? port : 0);
    Advance(1.0);
    if (c.then == kHostAgain) NetMatch::StartRegisterGame(c.online);
    if (c.then == kSearch) NetMatch::StartFindGames(0, nullptr);
    Advance(3.8);
    NetMatch::UpdateRegisterGame();
    EXPECT_EQ(NetMatch::GetRegisterState(), c.stateWhileEnding);
    EXPECT_EQ(NetSocket::GetDirectPortNumber(), c.online ? port : 0);
    Advance(0.4);
    NetMatch::UpdateRegisterGame();
    EXPECT_EQ(NetMatch::GetRegisterState(), c.stateAfter);
    EXPECT_EQ(NetSocket::GetDirectPortNumber(), c.socketAfter ? port : 0);
    NetMatch::Reset();
    TearDown();
    SetUp();
  }
}

TEST_F(NetMatchOnline, AnAttemptBehindATranslatorAsksThePrimaryHostAndTakesItsReplies) {
  StartClient(5);
  ASSERT_FALSE(NetComm::IsLAN());
  NetAddr target;
  target.publicIp = 0x50000001u;  // another public address than this machine's
  target.publicPort = 3658;
  target.hasPrivate = true;
  target.privateIp = 0xC0A80005u;
  target.privatePort = 3658;
  target.publicPortValid = false;
  EXPECT_EQ(NetMatch::StartConnect(target, 7), 0);  // pending
  const auto requests = Received(NetComm::kHostBase, kPktConnect);
  ASSERT_EQ(requests.size(), 1u);
  NetPktGroup g(requests[0]);
  g.BeginRead();
  EXPECT_EQ(g.ReadBits(6), 7u);
  g.ReadBits(32);
  EXPECT_FALSE(g.Failed());
  // Toward the primary host itself no request goes.
  NetAddr host = target;
  host.privateIp = 0xC0A80006u;
  EXPECT_EQ(NetMatch::StartConnect(host, NetComm::kHostBase), 0);
  EXPECT_TRUE(Received(NetComm::kHostBase, kPktConnect).empty());
  NetMatch::EndConnect(target, 7);
  NetMatch::EndConnect(host, NetComm::kHostBase);
  // The host's replies are taken and counted.
  NetPktGroup reply;
  reply.BeginWrite();
  reply.WriteBits(0x1234u, 32);
  SendFrom(NetComm::kHostBase, kPktConnectReply, netsession::Payload(reply));
  NetMatch::UpdateJoinGame();
  EXPECT_EQ(NetMatch::GetConnectReplyCount(), 1);
  EXPECT_EQ(NetComm::Recv(kPktConnectReply), nullptr);
}

// No matchmaking service negotiates a port here, so nothing finishes a try with a result: each
// try ends without one 5 s after it began (a new connect request each time), and the third's
// end is the attempt's failure, 15 s after its start.
TEST_F(NetMatchOnline, AConnectAttemptNobodyFinishesFailsAfterThreeTriesOfFiveSeconds) {
  StartClient(5);
  NetAddr target;
  target.publicIp = 0x50000001u;
  target.publicPort = 3658;
  target.hasPrivate = true;
  target.privateIp = 0xC0A80005u;
  target.privatePort = 3658;
  target.publicPortValid = false;
  ASSERT_EQ(NetMatch::StartConnect(target, 7), 0);
  const float start = netTime;
  bool ok = true;
  bool outcome = false;
  while (!outcome && netTime - start < 30.0f) {
    Advance(0.1);
    outcome = NetMatch::UpdateConnect(target, 7, ok);
  }
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(ok);
  EXPECT_NEAR(netTime - start, 15.0f, 0.5f);
  EXPECT_EQ(Received(NetComm::kHostBase, kPktConnect).size(), 3u);
  // The record is free again: a new attempt for the same address starts pending.
  EXPECT_EQ(NetMatch::StartConnect(target, 7), 0);
  NetMatch::EndConnect(target, 7);
}

// The watch counts updates without a cable only while the scripts asked for it; the fifth in
// a row raises the login error (number 1, level 8, login-error mode) and, in a mission, stops
// the players; the cable back starts the count again.
TEST_F(NetMatchOnline, TheCableWatchRaisesItsErrorFromTheFifthUpdateWithoutACable) {
  StartClient(5);
  const char* key = nullptr;
  int level = 0;
  NetSetup::ForceCableState(true, false);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(NetMatch::UpdateLogin());
  EXPECT_EQ(NetMatch::GetNoCableCount(), 0);  // not asked to watch
  EXPECT_FALSE(NetSetup::GetLoginError(key, level));

  NetSetup::mNoticeNoCable = true;
  for (int i = 0; i < 4; ++i) NetMatch::UpdateLogin();
  EXPECT_FALSE(NetSetup::GetLoginError(key, level));
  EXPECT_TRUE(PlayerController::sEnabled);
  NetSetup::ForceCableState(true, true);  // back for one update: counting starts again
  NetMatch::UpdateLogin();
  EXPECT_EQ(NetMatch::GetNoCableCount(), 0);
  NetSetup::ForceCableState(true, false);
  for (int i = 0; i < 4; ++i) NetMatch::UpdateLogin();
  EXPECT_FALSE(NetSetup::GetLoginError(key, level));
  NetMatch::UpdateLogin();
  ASSERT_TRUE(NetSetup::GetLoginError(key, level));
  EXPECT_STREQ(key, "xlive.errors.nocable_syslink");
  EXPECT_EQ(level, 8);
  EXPECT_EQ(NetSetup::GetLoginErrorNumber(), 1);
  EXPECT_TRUE(NetSetup::IsLoginErrorMode());
  EXPECT_FALSE(PlayerController::sEnabled);
  EXPECT_TRUE(NetGame::DetectError());
}

// A browser's query is answered with the hosted session's rules, the difficulty among them:
// the first local player's.
// A flagged query (a search at a typed address) is answered by a host that is not online and
// left unanswered by an online one.
TEST_F(NetMatchOnline, AFlaggedQueryGoesUnansweredInAnOnlineSession) {
  for (bool online : {false, true}) {
    SCOPED_TRACE(online ? "online" : "not online");
    StartHost({4});
    NetMatch::StartRegisterGame(online);
    NetPktGroup query;
    query.BeginWrite();
    query.WriteBits(1, 1);  // the flag alone
    SendFrom(4, kPktQuery, netsession::Payload(query));
    NetMatch::UpdateRegisterGame();
    EXPECT_EQ(Received(4, kPktQueryAnswer).size(), online ? 0u : 1u);
    NetMatch::EndRegisterGame();
    NetMatch::Reset();
    TearDown();
    SetUp();
  }
}

TEST_F(NetMatchOnline, AQueryAnswerCarriesTheFirstLocalPlayersDifficulty) {
  StartHost({4});
  NetMatch::StartRegisterGame(false);
  const int saved = PlayerPrefs::mAllUserPrefs[0].difficulty;
  for (int difficulty : {1, 3, 2}) {
    SCOPED_TRACE(difficulty);
    PlayerPrefs::mAllUserPrefs[0].difficulty = difficulty;
    NetPktGroup query;
    query.BeginWrite();
    query.WriteBits(0, 1);
    query.WriteBits(0x5EED0000u + uint32_t(difficulty), 32);  // the nonce
    query.WriteBits(7, 4);
    Advance(0.6);  // one answer per address in half a second
    SendFrom(4, kPktQuery, netsession::Payload(query));
    NetMatch::UpdateRegisterGame();
    const auto answers = Received(4, kPktQueryAnswer);
    ASSERT_EQ(answers.size(), 1u);
    NetPktGroup g(answers[0]);
    g.BeginRead();
    EXPECT_EQ(g.ReadBits(32), 0x5EED0000u + uint32_t(difficulty));
    EXPECT_EQ(g.ReadBits(4), 7u);
    char text[64];
    for (int i = 0; i < 3; ++i) NetCodecs::ReadString(g, text, sizeof text);  // name, type, map
    g.ReadBits(5);                 // auto-aim, auto-assign, heroes, team damage, password
    g.ReadBits(8);                 // bots
    g.ReadBits(22);                // the two sides' reinforcements
    g.ReadBits(14);                // players and the limit
    g.ReadBits(3 + 8 + 7);         // dedicated, profile value, players to launch
    EXPECT_EQ(g.ReadBits(2), uint32_t(difficulty));
    g.ReadBits(1 + 6);             // show names, spawn protection
    EXPECT_FALSE(g.Failed());
  }
  PlayerPrefs::mAllUserPrefs[0].difficulty = saved;
}

}  // namespace
