// The turn engine on a primary host: submitting local moves, filing received move lists in the
// 32-turn ring, readying and forcing turns, players joining and leaving with the team balance,
// the send window, the turn rate and the client's clock adjustment, the frame lock, and the
// session's small tests (ready to play, quit, mouse mode, the journal's strings).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/VekClock.h"
#include "core/VekJournal.h"
#include "core/VekRandom.h"
#include "core/VekStateFolder.h"
#include "net/game/NetGame.h"
#include "net/game/NetPredict.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetPktGroup.h"
#include "support/LogCapture.h"
#include "support/NetSession.h"
#include "support/TempFolder.h"
#include "sound/GameChat.h"
#include "view/Trackable.h"
#include "view/Tracker.h"

namespace {

using netsession::MovePacket;
constexpr uint32_t kNoTurn = UINT32_MAX;

ProcessedInputs Move(float stick, int action = -1) {
  ProcessedInputs m;
  m.axes[0] = stick;
  if (action >= 0) m.SetPressed(action, true);
  return m;
}

std::vector<ProcessedInputs> Moves(int n, float first = 0.5f) {
  std::vector<ProcessedInputs> out;
  for (int i = 0; i < n; ++i) out.push_back(Move(first - 0.03125f * float(i)));
  return out;
}

class NetGameTurns : public ::testing::Test {
 protected:
  void SetUp() override {
    NetPacket::Init();
    NetPacket::Create();
    NetGame::Reset();
    netEnabled = true;
    netInShell = false;
    netIsHost = true;
    netIsDedicated = false;
    netHostIndex = 0;
    NetGameP::GetHostMode(0) = 0;
    netCurMaxPlayers = 8;
    NetGameP::SetTurnRate(20, 1);
    hostPlayingMask = hostNextPlayingMask = clientPlayingMask = 0;
    netMinPlayersToAutoLaunchDedicated = 0;  // the host plays without waiting for players
  }
  void TearDown() override {
    NetGame::sFrameHooks = {};
    NetGame::Reset();
    netEnabled = false;
    netHostIndex = 0;
    netCurMaxPlayers = 1;
    hostPlayingMask = hostNextPlayingMask = 1;
    netTime = 0.0f;
  }

  static void Play(uint64_t mask) { hostPlayingMask = hostNextPlayingMask = mask; }
  static bool Has(uint32_t turn, int slot) {
    return (NetTurns().hostRecv[turn % NetGame::kRingTurns] >> slot) & 1u;
  }
  static void HostAt(uint32_t turn) {
    NetTurns().hostTurnNumber = turn;
    NetTurns().turnHighBits = turn;
  }
};

// ---- submitting ----

ProcessedInputs gLocal;

TEST_F(NetGameTurns, SubmitMoveFilesAtMostThreeTurnsSnappedWithOneShotActionsOnlyFirst) {
  gLocal = ProcessedInputs{};
  gLocal.axes[0] = 0.3f;
  gLocal.axes[2] = 5.123f;
  gLocal.SetPressed(ProcessedInputs::kJump, true);
  gLocal.SetPressed(ProcessedInputs::kReload, true);     // action 6
  gLocal.SetPressed(ProcessedInputs::kSquadDown, true);  // action 11
  gLocal.SetMouseMode(true);
  NetGame::sFrameHooks.localInputs = [](int) -> const ProcessedInputs* { return &gLocal; };
  NetTurns().clientHostTurnNumber = 100;
  NetTurns().clientTurnNumber = 100;
  NetGame::SubmitMove(5);
  EXPECT_EQ(NetTurns().clientTurnNumber, 103u);
  for (uint32_t t = 100; t < 103; ++t) {
    const ProcessedInputs& m = NetLocalClientTurn(t, 0);
    float stick = 0.3f, look = 5.123f;
    ClampFixed(StickAxisConvert{}, stick);
    ClampFixed(MouseAxisConvert{}, look);
    EXPECT_EQ(m.axes[0], stick);
    EXPECT_EQ(m.axes[2], look);
    EXPECT_NE(m.axes[0], 0.3f);  // on the converter's grid, not the raw value
    EXPECT_TRUE(m.IsPressed(ProcessedInputs::kJump));
    EXPECT_TRUE(m.IsMouseMode());
    EXPECT_EQ(m.IsPressed(ProcessedInputs::kReload), t == 100) << t;
    EXPECT_EQ(m.IsPressed(ProcessedInputs::kSquadDown), t == 100) << t;
  }
  // A player in a menu or in free look sends the empty move, in his own input mode.
  NetGame::sFrameHooks.isMoveBlocked = [](int) { return true; };
  NetGame::SubmitMove(1);
  EXPECT_EQ(NetLocalClientTurn(103, 0).word, 2u);  // the mouse's source bits
  EXPECT_EQ(NetLocalClientTurn(103, 0).axes[0], 0.0f);
}

TEST_F(NetGameTurns, TheClientClockStaysWithinThreeSecondsOfTheNewestUpdate) {
  struct Case {
    uint32_t hostTurn;  // newest update, 0 none
    uint32_t client;
    int turns;
    uint32_t after;
  };
  const Case cases[] = {
      {100, 150, 3, 153},  // within the lead
      {100, 159, 3, 160},  // held at 100 + 3 x 20
      {100, 170, 2, 160},
      {0, 59, 3, 60},      // no update yet: held at 60 ...
      {0, 71, 3, 74},      // ... until the clock is past 70, then free
  };
  for (const Case& c : cases) {
    NetTurns().clientHostTurnNumber = c.hostTurn;
    NetTurns().clientTurnNumber = c.client;
    NetGame::SubmitMove(c.turns);
    EXPECT_EQ(NetTurns().clientTurnNumber, c.after) << c.hostTurn << " " << c.client;
  }
}

// ---- filing and readiness ----

TEST_F(NetGameTurns, MovesAreFiledOnlyWithinSixteenTurnsOfTheHost) {
  Play(1u << 3);
  struct Case {
    uint32_t newest;
    bool filed;
  };
  for (const Case& c : {Case{9, false}, Case{10, true}, Case{26, true}, Case{27, false}}) {
    NetGame::Reset();
    netEnabled = true;
    Play(1u << 3);
    HostAt(10);
    MovePacket packet;
    packet.newest = c.newest;
    packet.moves = Moves(1);
    EXPECT_TRUE(NetGame::ReadMovePacket(packet.Bytes(), 3));
    EXPECT_EQ(Has(c.newest, 3), c.filed) << c.newest;
    EXPECT_TRUE(NetGame::IsPlayingNext(3));
  }
}

TEST_F(NetGameTurns, OldMovesAreDroppedAndGapsFilledFromTheTurnBefore) {
  Play(1u << 3);
  HostAt(10);
  MovePacket late;
  late.newest = 12;
  late.moves = Moves(5);  // turns 12 down to 8
  ASSERT_TRUE(NetGame::ReadMovePacket(late.Bytes(), 3));
  NetGame::ReceivePrimary();  // ends the receive step
  for (uint32_t t : {10u, 11u, 12u}) EXPECT_TRUE(Has(t, 3)) << t;
  EXPECT_FALSE(Has(8, 3));
  EXPECT_FALSE(Has(9, 3));
  EXPECT_NEAR(NetHostTurn(10).moves[3].axes[0], Moves(5)[2].axes[0], 0.01f);

  // A later packet whose oldest move is turn 17: 13 to 16 are invented from the turn before.
  MovePacket ahead;
  ahead.newest = 18;
  ahead.moves = Moves(2, 0.75f);
  ASSERT_TRUE(NetGame::ReadMovePacket(ahead.Bytes(), 3));
  NetGame::ReceivePrimary();  // ends the receive step
  for (uint32_t t = 13; t <= 16; ++t) {
    EXPECT_TRUE(Has(t, 3)) << t;
    EXPECT_FLOAT_EQ(NetHostTurn(t).moves[3].axes[0], NetHostTurn(12).moves[3].axes[0]) << t;
  }
  uint32_t sent = 0, missed = 0;
  NetGameP::GetPlayerQOS(3, sent, missed);
  EXPECT_EQ(missed, 4u);
  // The lead sample: the host's own clock minus the newest turn the player sent.
  NetTurns().clientTurnNumber = 20;
  NetGame::ReadMovePacket(ahead.Bytes(), 3);
  NetGame::ReceivePrimary();
  EXPECT_EQ(NetGame::GetLag(3), 2);
}

TEST_F(NetGameTurns, ATurnIsReadyWhenEveryMoveIsInAndForcedThreeTurnsLate) {
  Play((1u << 3) | (1u << 5));
  NetTurns().clientTurnNumber = 2;
  // Turn 0: both moves in, one turn per call.
  for (int slot : {3, 5}) {
    MovePacket p;
    p.newest = 1;
    p.moves = Moves(2, slot == 3 ? 0.25f : -0.25f);
    ASSERT_TRUE(NetGame::ReadMovePacket(p.Bytes(), slot));
  }
  ASSERT_TRUE(NetGame::IsTurnReady());
  EXPECT_FLOAT_EQ(NetGame::GetTurnStep(), 0.05f);
  EXPECT_NEAR(NetGame::GetJoystick(3)->axes[0], Moves(2, 0.25f)[1].axes[0], 0.01f);
  NetGame::FinishTurn();
  EXPECT_EQ(NetTurns().hostTurnNumber, 1u);
  ASSERT_TRUE(NetGame::IsTurnReady());
  NetGame::FinishTurn();
  // Turn 2: slot 5 is silent; a newcomer (slot 6) joins. The host waits while its clock is
  // within three turns ...
  hostNextPlayingMask |= 1u << 6;
  MovePacket p;
  p.newest = 2;
  p.moves = Moves(1, 0.125f);
  ASSERT_TRUE(NetGame::ReadMovePacket(p.Bytes(), 3));
  for (uint32_t clock : {3u, 4u, 5u}) {
    NetTurns().clientTurnNumber = clock;
    EXPECT_FALSE(NetGame::IsTurnReady()) << clock;
  }
  // ... then forces the turn: slot 5 keeps its last move, the newcomer gets the empty move.
  NetGame::GetJoystick(6)->axes[0] = 0.9f;
  NetTurns().clientTurnNumber = 6;
  ASSERT_TRUE(NetGame::IsTurnReady());
  EXPECT_FLOAT_EQ(NetGame::GetJoystick(5)->axes[0], NetHostTurn(1).moves[5].axes[0]);
  EXPECT_EQ(NetGame::GetJoystick(6)->axes[0], 0.0f);
  EXPECT_FALSE(Has(2, 5));  // a forced move is not marked as arrived
  uint32_t sent = 0, missed5 = 0, missed6 = 0;
  NetGameP::GetPlayerQOS(5, sent, missed5);
  NetGameP::GetPlayerQOS(6, sent, missed6);
  EXPECT_EQ(missed5, 1u);
  EXPECT_EQ(missed6, 0u);
  EXPECT_TRUE(NetGame::IsPlaying(6));
}

// While a journal is played back each host turn begins the watched player's (slot 0's) checks:
// the first two values the soldier's update reports in the turn are kept under the turn's row;
// another player's, a third value, and any value outside a replay are not.
TEST_F(NetGameTurns, AReplayedHostTurnKeepsTheWatchedPlayersFirstTwoChecks) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  VekStateFolder::Set(folder.Path().c_str());
  VekJournal::Reset();
  const int cycle = VekJournal::Cycle();
  VekJournal::Begin(kJournalRecord, kJournalOff);
  VekJournal::End();
  std::filesystem::rename(folder.File("journal_f_" + std::to_string(cycle) + ".dat"),
                          folder.File("journal_f_" + std::to_string(cycle + 1) + ".dat"));
  VekJournal::Begin(kJournalPlayback, kJournalOff);
  ASSERT_EQ(VekJournal::Get(kJournalFrame)->Mode(), kJournalPlayback);
  Play(1u << 0);
  NetTurns().clientTurnNumber = 10;
  HostAt(4);
  NetTurns().hostRecv[4] = NetTurns().hostRecv[5] = 1u;
  ASSERT_TRUE(NetGame::IsTurnReady());
  NetPredict::CheckPosition(3, 7.0f);  // not the watched player
  NetPredict::CheckPosition(0, 1.5f);
  NetPredict::CheckVelocity(0, 2.5f);
  NetPredict::CheckValue(0, 9.0f, 0.0001f);  // a third value
  EXPECT_EQ(NetPredict::GetCheckTurn(0), 4u);
  EXPECT_EQ(NetPredict::GetCheckValue(0, 0), 1.5f);
  EXPECT_EQ(NetPredict::GetCheckValue(0, 1), 2.5f);
  NetGame::FinishTurn();
  VekJournal::Reset();  // the replay is over
  ASSERT_TRUE(NetGame::IsTurnReady());
  EXPECT_EQ(NetPredict::GetCheckTurn(1), 5u);
  NetPredict::CheckPosition(0, 3.0f);
  EXPECT_EQ(NetPredict::GetCheckValue(1, 0), 0.0f);
  NetGame::FinishTurn();
  VekStateFolder::Set(nullptr);
}

// The AI and the rules draw some choices from the global generator, which every machine also
// steps for its own frames and pictures: within host turns that generator is the turns' own,
// started alike on every machine at the first turn and stepped only by turns, and each turn
// hands the machine's own state back untouched.
TEST_F(NetGameTurns, HostTurnsDrawTheGlobalGeneratorsChoicesFromTheirOwn) {
  Play(1u << 3);
  NetTurns().clientTurnNumber = 2;
  MovePacket p;
  p.newest = 1;
  p.moves = Moves(2, 0.25f);
  ASSERT_TRUE(NetGame::ReadMovePacket(p.Bytes(), 3));
  VekRandom turns(0xC6C104E6u);  // the turns' generator at the first turn
  for (uint32_t machine : {12345u, 0xDEADBEEFu}) {
    VekRandom::_Global.SetState(machine);
    ASSERT_TRUE(NetGame::IsTurnReady());
    EXPECT_EQ(VekRandom::_Global.GetUInt32(), turns.GetUInt32()) << machine;
    NetGame::FinishTurn();
    EXPECT_EQ(VekRandom::_Global.GetState(), machine);
  }
}

TEST_F(NetGameTurns, AJoinerIsPutOnTheSmallerTeam) {
  struct Case {
    std::vector<int> teamOne, teamTwo;
    int expected;
  };
  const Case cases[] = {
      {{1, 3}, {2, 4}, 2},     // a tie: team 2
      {{1, 3}, {2, 4, 6}, 1},  // three on team 2, two on team 1: team 1
      {{1, 3, 5}, {2}, 2},
  };
  for (const Case& c : cases) {
    uint64_t mask = 0;
    for (int s : c.teamOne) NetGame::SetStartTeam(s, 1), mask |= 1u << s;
    for (int s : c.teamTwo) NetGame::SetStartTeam(s, 2), mask |= 1u << s;
    Play(mask);
    NetGame::AddPlayer(7);
    EXPECT_EQ(NetGame::GetStartTeam(7), c.expected);
  }
}

TEST_F(NetGameTurns, ALeavingPlayerLosesHisRecordAtTheNextTurn) {
  Play((1u << 2) | (1u << 3));
  NetGameP::SetPlayerName(3, "a very long player name of forty letters");
  EXPECT_EQ(std::string(NetGame::GetPlayerName(3)).size(), 31u);
  NetGameP::SetKey(3, 0x1234);
  hostNextPlayingMask = 1u << 2;
  NetTurns().clientTurnNumber = 10;
  ASSERT_TRUE(NetGame::IsTurnReady());  // forced: nothing arrived
  EXPECT_FALSE(NetGame::IsPlaying(3));
  EXPECT_STREQ(NetGame::GetPlayerName(3), "");
  EXPECT_EQ(std::string(NetGame::GetPlayer(3)->mLastName).size(), 31u);
  EXPECT_EQ(NetGame::GetKey(3), 0u);
}

// A player's leave, at the host's next turn, lets go of the leaver's camera only: the host's
// second local player (when there is one) and the other players keep what they follow.
TEST_F(NetGameTurns, ALeaveLetsGoOfTheLeaversCameraOnly) {
  constexpr int kLeaver = 3, kSecond = 5, kOther = 2;
  for (const bool hasSecond : {true, false}) {
    SCOPED_TRACE(hasSecond);
    Trackable leaverBody, secondBody, otherBody;
    NetCommP::GetLocalIndex(1) = hasSecond ? kSecond : -1;
    Play((1u << kOther) | (1u << kLeaver) | (1u << kSecond));
    Tracker::SetTrackable(&leaverBody, kLeaver);
    Tracker::SetTrackable(&secondBody, kSecond);
    Tracker::SetTrackable(&otherBody, kOther);
    hostNextPlayingMask = (1u << kOther) | (1u << kSecond);
    HostAt(0);
    NetTurns().clientTurnNumber = 10;
    ASSERT_TRUE(NetGame::IsTurnReady());
    ASSERT_FALSE(NetGame::IsPlaying(kLeaver));
    EXPECT_EQ(Tracker::GetTracker(kLeaver)->GetFollowed(), nullptr);
    EXPECT_EQ(Tracker::GetTracker(kSecond)->GetFollowed(), &secondBody);
    EXPECT_EQ(Tracker::GetTracker(kOther)->GetFollowed(), &otherBody);
    Tracker::Cleanup();
  }
  NetCommP::GetLocalIndex(1) = -1;
}

// A player of this machine who comes into play at the host's turn (here its second player)
// speaks through his controller's voice participant; when he leaves it speaks for nobody.
TEST_F(NetGameTurns, ALocalPlayerInPlaySpeaksThroughHisControllersVoice) {
  constexpr int kSecond = 5;
  NetCommP::GetLocalIndex(0) = 0;
  NetCommP::GetLocalIndex(1) = kSecond;
  auto* first = new PlayerChat();
  auto* second = new PlayerChat();
  first->SetID(0);
  Play(1u << 0);
  hostNextPlayingMask = (1u << 0) | (1u << kSecond);
  HostAt(0);
  NetTurns().clientTurnNumber = 10;
  ASSERT_TRUE(NetGame::IsTurnReady());
  ASSERT_TRUE(NetGame::IsPlaying(kSecond));
  EXPECT_EQ(second->GetID(), kSecond);
  EXPECT_EQ(first->GetID(), 0);
  NetGame::FinishTurn();
  hostNextPlayingMask = 1u << 0;
  NetTurns().clientTurnNumber = 20;
  ASSERT_TRUE(NetGame::IsTurnReady());
  ASSERT_FALSE(NetGame::IsPlaying(kSecond));
  EXPECT_EQ(second->GetID(), -1);
  EXPECT_EQ(first->GetID(), 0);
  GameChat::Destroy();
  NetCommP::GetLocalIndex(0) = -1;
  NetCommP::GetLocalIndex(1) = -1;
}

TEST_F(NetGameTurns, AMovePacketCarriesTheSendersViewAndSettings) {
  Play(1u << 3);
  MovePacket p;
  p.newest = 0;
  p.moves = Moves(1);
  p.firstPerson = true;
  p.sensitivity = 12;  // above 10: taken as 9
  ASSERT_TRUE(NetGame::ReadMovePacket(p.Bytes(), 3));
  EXPECT_TRUE(Tracker::GetTracker(3)->GetFirstPersonWish());
  EXPECT_TRUE(NetGame::IsCockpitCam(3));
  // Setting 9 as the player's scale: 2^((9 - 5) / 5).
  EXPECT_FLOAT_EQ(NetGame::GetControllerSensitivity(3), std::exp2(0.8f));
  p.sensitivity = 5;
  NetGame::ReadMovePacket(p.Bytes(), 3);
  EXPECT_FLOAT_EQ(NetGame::GetControllerSensitivity(3), 1.0f);
  p.firstPerson = false;
  NetGame::ReadMovePacket(p.Bytes(), 3);
  EXPECT_FALSE(Tracker::GetTracker(3)->GetFirstPersonWish());
  Tracker::Cleanup();
}

// ---- malformed packets ----

// A malformed move packet is skipped with a warning (once per player) and its sender plays on:
// one bad packet never costs a player his match. Only a sender whose packets stay malformed,
// eight of them over three seconds with no well-formed one between, is dropped.
TEST_F(NetGameTurns, AMalformedMovePacketIsSkippedAndASenderWhosePacketsStayMalformedIsDropped) {
  const auto fresh = [this] {
    SetUp();
    Play((1u << 3) | (1u << 4));
    NetGameP::SetGuestOf(9, 4);
    HostAt(40);
    netTime = 10.0f;
  };
  struct Case {
    const char* what;
    MovePacket packet;
    int sender;
  };
  MovePacket truncated;
  truncated.newest = 42;
  truncated.moves = Moves(2);
  truncated.endMarker = false;
  MovePacket forty;
  forty.newest = 50;
  forty.moves = Moves(40);
  MovePacket stranger;
  stranger.newest = 42;
  stranger.moves = Moves(1);
  stranger.guest = 7;  // not slot 3's guest
  MovePacket future;
  future.newest = 42;
  future.moves = Moves(1);
  future.ackedUpdate = 5;  // no update was ever sent
  MovePacket good;
  good.newest = 42;
  good.moves = Moves(1);
  const Case cases[] = {{"truncated list", truncated, 3},
                        {"40 moves", forty, 3},
                        {"second player not the guest", stranger, 3},
                        {"acknowledgement from the future", future, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    LogCapture log;
    EXPECT_FALSE(NetGame::ReadMovePacket(c.packet.Bytes(), c.sender));
    EXPECT_TRUE(NetGame::IsPlayingNext(c.sender));
    EXPECT_EQ(log.CountOf("malformed packet from player 3"), 1);
    // Malformed for three seconds, with a well-formed packet after the seventh: he plays on.
    for (int i = 1; i < 7; ++i) {
      netTime += 0.5f;
      NetGame::ReadMovePacket(c.packet.Bytes(), c.sender);
    }
    EXPECT_TRUE(NetGame::ReadMovePacket(good.Bytes(), c.sender));
    netTime += 0.5f;
    NetGame::ReadMovePacket(c.packet.Bytes(), c.sender);
    EXPECT_TRUE(NetGame::IsPlayingNext(c.sender));
    EXPECT_EQ(log.CountOf("malformed packet from player 3"), 1);  // warned once
    // Nothing but malformed packets for three seconds: he is dropped.
    for (int i = 1; i < 8; ++i) {
      netTime += 0.5f;
      NetGame::ReadMovePacket(c.packet.Bytes(), c.sender);
    }
    EXPECT_FALSE(NetGame::IsPlayingNext(c.sender));
    EXPECT_TRUE(NetGame::IsPlayingNext(4));
  }
  // The sender's real guest is welcome.
  fresh();
  MovePacket guest;
  guest.newest = 42;
  guest.moves = Moves(1);
  guest.guest = 9;
  EXPECT_TRUE(NetGame::ReadMovePacket(guest.Bytes(), 4));
  EXPECT_TRUE(Has(42, 9));
  // Random bytes never read past their span.
  fresh();
  std::vector<uint8_t> noise(37);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 89 + 13);
  NetGame::ReadMovePacket(noise, 4);
  NetGame::ReadEndReport(noise, 3);
}

// ---- the send window ----

TEST_F(NetGameTurns, TheSendWindowGrowsToTwoAndShrinksOnALostUpdate) {
  NetPlayer& p = *NetGame::GetPlayer(3);
  netTime = 10.0f;
  HostAt(100);
  ASSERT_TRUE(NetGame::IsSendWindowOpen(3));
  NetGame::SentUpdate(3);
  EXPECT_EQ(p.mNextUpdateTurn, 105u);  // 0.25 s at 20 turns per second
  EXPECT_FALSE(NetGame::IsSendWindowOpen(3));
  netTime = 10.1f;
  NetGame::ReceivedUpdateAck(3, 100);  // faster than the average: the window grows
  EXPECT_EQ(p.mSendWindow, 2);
  EXPECT_NEAR(p.mRoundTrip, 0.25f - 0.15f / 8, 1e-5);
  HostAt(110);
  NetGame::SentUpdate(3);
  HostAt(112);
  NetGame::SentUpdate(3);
  EXPECT_FALSE(NetGame::IsSendWindowOpen(3));
  netTime = 10.15f;
  NetGame::ReceivedUpdateAck(3, 110);
  EXPECT_EQ(p.mSendWindow, 2);  // its limit
  // The other one is given up after the round trip and its deviation.
  netTime = 11.0f;
  EXPECT_TRUE(NetGame::IsSendWindowOpen(3));
  EXPECT_EQ(p.mSendWindow, 1);
  // The update writer counts what is sent (not run here); the one given up is taken off.
  EXPECT_EQ(p.mUpdatesSent, -1);
  // The deviation never falls below half a turn.
  for (int i = 0; i < 50; ++i) {
    HostAt(200 + uint32_t(i));
    NetGame::SentUpdate(3);
    NetGame::ReceivedUpdateAck(3, 200 + uint32_t(i));
  }
  EXPECT_FLOAT_EQ(p.mRoundTripDev, 0.025f);
  NetGame::ReceivedUpdateAck(3, 999);  // unknown: nothing happens
}

TEST_F(NetGameTurns, ThePingBlockComesEveryFiveSecondsWithKillsHeldToNineBits) {
  Play((1u << 1) | (1u << 2));
  NetComm::SetPing(1, 1030);  // only the low 10 bits travel
  NetComm::SetPLKills(1, 600);
  NetComm::SetPLKills(2, -80);
  HostAt(1);
  NetPktGroup early;
  early.BeginWrite();
  NetGame::WritePingData(early, 2);  // slot 2's first block is due at turn 4
  EXPECT_EQ(early.GetBitCount(), 1);
  HostAt(4);
  NetPktGroup block;
  block.BeginWrite();
  NetGame::WritePingData(block, 2);
  block.EndWrite();
  block.BeginRead();
  EXPECT_EQ(block.ReadBits(1), 1u);
  EXPECT_EQ(block.ReadBits(10), 6u);
  EXPECT_EQ(block.ReadBits(9), 511u);
  block.ReadBits(10);
  EXPECT_EQ(block.ReadBits(9), 0u);
  EXPECT_EQ(NetGame::GetPlayer(2)->mNextPingTurn, 104u);
}

// ---- the clock ----

TEST_F(NetGameTurns, TheTurnRateSetsTheTurnLengthAndPredictionSteps) {
  NetGameP::SetTurnRate(20, 1);
  EXPECT_FLOAT_EQ(netSecondsPerTurn, 0.05f);
  EXPECT_EQ(MAX_PREDICT_STEPS, 10);
  NetGameP::SetTurnRate(15, 1);
  EXPECT_EQ(MAX_PREDICT_STEPS, 8);
  NetGameP::SetTurnRate(0, 1);  // refused
  EXPECT_EQ(netTurnsPerSecond, 15);
}

TEST_F(NetGameTurns, AClientAdjustsItsClockAfterStableChecks) {
  netIsHost = false;
  netHostIndex = -1;
  netTime = 0.0f;
  NetGameP::SetClientTurnNumber(100);  // the first decision after 1 s
  NetTurnState& s = NetTurns();
  int checks = 0;
  for (; checks < 40 && s.timeScale == 1.0f; ++checks) {
    s.clientLag = 1;
    netTime += 1.0f;
    NetGame::AdjustClock();
  }
  EXPECT_EQ(s.timeStableCount, 15);  // tolerance 2, then 1, then 0 from 15 on
  EXPECT_FLOAT_EQ(s.timeScale, 21.0f / 20.0f);
  netTime += 1.0f;
  NetGame::AdjustClock();  // the adjustment ends: half a second at scale 1
  EXPECT_EQ(s.timeScale, 1.0f);
  EXPECT_TRUE(NetGame::FinishedTimeScale());
  EXPECT_FALSE(NetGame::FinishedTimeScale());
  EXPECT_FLOAT_EQ(s.adjustTime, netTime + 0.5f);
  netTime += 0.5f;
  s.clientLag = 40;
  NetGame::AdjustClock();
  EXPECT_FLOAT_EQ(NetGame::GetTimeScale(), 1.65f);  // limited to 13 turns
  // The primary host never adjusts.
  netHostIndex = 0;
  s.timeScale = 1.0f;
  netTime += 5.0f;
  NetGame::AdjustClock();
  EXPECT_EQ(s.timeScale, 1.0f);
}

// A clock that moves a millisecond each time it is read, and the sleeps it is asked for.
class SteppingClock final : public VekClock {
 public:
  uint64_t Microseconds() override { return now += 1000; }
  uint64_t now = 5000000;
};
SteppingClock gStepping;
std::vector<uint64_t> gSleeps;

// The frame lock's sleeps after its first: each at most a millisecond (the processor is given
// away between two readings of the clock), and the frame ends within a reading of the turn.
void ExpectShortSleepsToTheTurnsEnd(uint64_t frameStart) {
  for (size_t i = 1; i < gSleeps.size(); ++i) {
    EXPECT_GE(gSleeps[i], 1u) << i;
    EXPECT_LE(gSleeps[i], 1000u) << i;
  }
  EXPECT_GE(gStepping.now - frameStart, 49000u);  // from the stamp, taken at a reading
  EXPECT_LE(gStepping.now - frameStart, 50000u + 3000u);  // the readings after the deadline
}

TEST_F(NetGameTurns, TheFrameLockSleepsAllButFifteenMillisecondsOfTheTurn) {
  VekClock::Install(&gStepping);
  const auto platformSleep = NetGame::sSleepHook;
  NetGame::sSleepHook = [](uint64_t micros) {
    gSleeps.push_back(micros);
    gStepping.now += micros;
  };
  netInShell = false;
  netEnabledNext = true;
  journalMode = 0;
  NetGame::Create(true);  // a networked mission switches the lock on and stamps the clock
  ASSERT_TRUE(NetTurns().frameLockEnabled);
  gSleeps.clear();
  uint64_t frameStart = gStepping.now;
  gStepping.now += 10000;  // 10 ms of frame
  NetGame::FrameLock();
  ASSERT_GE(gSleeps.size(), 2u);
  EXPECT_GT(gSleeps[0], 15000u);  // the turn's 50 ms, less the frame, less 15 ms
  EXPECT_LT(gSleeps[0], 25000u);
  ExpectShortSleepsToTheTurnsEnd(frameStart);
  // The next frame is measured from the end of this one: a quick frame sleeps almost a turn.
  gSleeps.clear();
  frameStart = gStepping.now;
  NetGame::FrameLock();
  ASSERT_GE(gSleeps.size(), 2u);
  EXPECT_NEAR(double(gSleeps[0]), 33000.0, 1500.0);
  ExpectShortSleepsToTheTurnsEnd(frameStart);
  // Without the setting nothing waits.
  gSleeps.clear();
  netFrameLock = false;
  NetGame::FrameLock();
  EXPECT_TRUE(gSleeps.empty());
  netFrameLock = true;
  NetGame::sSleepHook = platformSleep;
  VekClock::Install(nullptr);
}

// ---- the session's small tests ----

TEST_F(NetGameTurns, ReadyToPlayQuitAndMouseModeEdges) {
  // A host starts at once without a minimum, with four it waits for four slots.
  Play(1u << 1);
  EXPECT_TRUE(NetGame::IsReadyToPlay());
  netMinPlayersToAutoLaunchDedicated = 4;
  EXPECT_FALSE(NetGame::IsReadyToPlay());
  hostNextPlayingMask = 0xF;
  EXPECT_TRUE(NetGame::IsReadyToPlay());
  netMinPlayersToAutoLaunchDedicated = 0;
  // A client is ready with its first update.
  netIsHost = false;
  netHostIndex = -1;
  EXPECT_FALSE(NetGame::IsReadyToPlay());
  NetTurns().clientHostTurnNumber = 1;
  EXPECT_TRUE(NetGame::IsReadyToPlay());

  // Quit: 3 s on a client, 6 s on a host, from the first question.
  netTime = 100.0f;
  EXPECT_FALSE(NetGame::CanQuit());
  netTime = 103.01f;
  EXPECT_TRUE(NetGame::CanQuit());
  netIsHost = true;
  NetTurns().canQuit = false;
  NetTurns().canQuitTimeOut = 0.0f;
  netTime = 200.0f;
  EXPECT_FALSE(NetGame::CanQuit());
  netTime = 205.9f;
  EXPECT_FALSE(NetGame::CanQuit());
  netTime = 206.1f;
  EXPECT_TRUE(NetGame::CanQuit());

  EXPECT_FALSE(NetGame::IsMouseMode(-1));
  NetGame::GetJoystick(1)->SetMouseMode(true);
  NetGame::GetJoystick(3)->SetMouseMode(false);  // a pad's record
  EXPECT_FALSE(NetGame::IsMouseMode(3));  // networked: slot 3's own record
  netEnabled = false;
  EXPECT_TRUE(NetGame::IsMouseMode(3));  // outside a session: record 3 AND 1
  EXPECT_TRUE(NetGame::IsGameOver());
  EXPECT_TRUE(NetGame::CanQuit());
}

TEST_F(NetGameTurns, TheGameIsOverWhenEveryPlayingClientHasTheFinalRecords) {
  // A primary host without connected players: at once.
  Play((1u << 0) | (1u << 3));
  EXPECT_TRUE(NetGame::IsGameOver());
  // With a connected client, both records must reach it.
  NetCommP::GetConnected(3) = true;
  EXPECT_FALSE(NetGame::IsGameOver());
  NetGame::SetFinalRecordSent(0, 120);
  NetGame::SetFinalRecordSent(1, NetGame::kNoRecordTurn);
  NetGame::SetAckedUpdateTurn(3, 119);
  EXPECT_FALSE(NetGame::IsGameOver());
  NetGame::SetAckedUpdateTurn(3, 120);
  EXPECT_TRUE(NetGame::IsGameOver());
  NetCommP::GetConnected(3) = false;
  // A client waits for both records.
  netIsHost = false;
  netHostIndex = -1;
  EXPECT_FALSE(NetGame::IsGameOver());
  NetGame::SetFinalRecordReceived(0);
  EXPECT_FALSE(NetGame::IsGameOver());
  NetGame::SetFinalRecordReceived(1);
  EXPECT_TRUE(NetGame::IsGameOver());
}

// The primary waits for the players a relay host serves as for its own (their acknowledgements
// come in their own move packets), as long as the relay's machine plays: dropped, as any
// silent player is, it can bring its clients nothing more.
TEST_F(NetGameTurns, ThePrimaryWaitsForARelaysClientsWhileTheRelayPlays) {
  constexpr int kRelay = 1;
  constexpr int kRelayMachine = 2;  // the relay's own player, a client of his own relay
  constexpr int kServed = 3;
  constexpr int kOwn = 4;
  Play((1u << kRelayMachine) | (1u << kServed) | (1u << kOwn));
  netCurMaxHosts = 2;
  NetGameP::GetHostMode(kRelay) = 1;
  NetCommP::GetConnected(NetComm::kHostBase + kRelay) = true;
  for (int slot : {kRelayMachine, kServed, kOwn}) NetCommP::GetConnected(slot) = true;
  NetGame::GetPlayer(kRelayMachine)->mOwnHost = kRelay;
  for (int slot : {kRelayMachine, kServed}) NetGame::GetPlayer(slot)->mClientOf = kRelay;
  NetGame::SetFinalRecordSent(0, 120);
  NetGame::SetFinalRecordSent(1, 121);
  NetGame::SetAckedUpdateTurn(kOwn, 121);
  NetGame::SetAckedUpdateTurn(kRelayMachine, 121);
  EXPECT_FALSE(NetGame::IsGameOver());
  NetGame::SetAckedUpdateTurn(kServed, 120);
  EXPECT_FALSE(NetGame::IsGameOver());  // the next mission's record not yet
  NetGame::SetAckedUpdateTurn(kServed, 121);
  EXPECT_TRUE(NetGame::IsGameOver());
  NetGame::GetPlayer(kServed)->mAckedUpdateTurn = 119;
  EXPECT_FALSE(NetGame::IsGameOver());
  NetCommP::GetConnected(kRelayMachine) = false;
  EXPECT_TRUE(NetGame::IsGameOver());

  for (int slot : {kRelayMachine, kServed, kOwn}) NetCommP::GetConnected(slot) = false;
  NetCommP::GetConnected(NetComm::kHostBase + kRelay) = false;
  NetGameP::GetHostMode(kRelay) = 3;
  for (int slot : {kRelayMachine, kServed}) *NetGame::GetPlayer(slot) = NetPlayer{};
}

// A relay or replica host's game is over once it has the records (a relay's come in the feed,
// a dedicated replica takes its own) and its own clients have acknowledged them, which the
// primary's feed tells it; others' clients are not its to wait for. Once the primary has been
// silent for 15 s no acknowledgement can come, and it waits no more.
TEST_F(NetGameTurns, AFurtherHostWaitsForItsOwnClientsWhileThePrimaryIsHeard) {
  constexpr int kClient = 3;
  constexpr int kOther = 5;  // the primary's client
  for (const int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    NetGame::Reset();
    netIsHost = false;
    netHostIndex = 1;
    netCurMaxHosts = 2;
    NetGameP::GetHostMode(1) = mode;
    Play((1u << kClient) | (1u << kOther));
    for (int slot : {kClient, kOther}) NetCommP::GetConnected(slot) = true;
    NetGame::GetPlayer(kClient)->mClientOf = 1;
    netTime = 50.0f;
    NetCommP::GetLastRecv(NetComm::kHostBase) = 50.0f;
    EXPECT_FALSE(NetGame::IsGameOver());
    if (mode == 1) {
      NetGame::SetFinalRecordReceived(0);
      NetGame::SetFinalRecordReceived(1);
      EXPECT_FALSE(NetGame::IsGameOver());  // not yet sent to its client
    }
    NetGame::SetFinalRecordSent(0, 200);
    NetGame::SetFinalRecordSent(1, 201);
    EXPECT_FALSE(NetGame::IsGameOver());
    NetGame::SetAckedUpdateTurn(kClient, 201);
    EXPECT_TRUE(NetGame::IsGameOver());
    NetGame::GetPlayer(kClient)->mAckedUpdateTurn = 200;
    EXPECT_FALSE(NetGame::IsGameOver());
    netTime = 64.9f;
    EXPECT_FALSE(NetGame::IsGameOver());
    netTime = 65.1f;
    EXPECT_TRUE(NetGame::IsGameOver());
  }
  for (int slot : {kClient, kOther}) NetCommP::GetConnected(slot) = false;
  *NetGame::GetPlayer(kClient) = NetPlayer{};
  NetGameP::GetHostMode(1) = 3;
  NetCommP::GetLastRecv(NetComm::kHostBase) = 0.0f;
  netIsHost = true;
}

TEST_F(NetGameTurns, JournalStringCutsTheTextAtTheLimit) {
  char text[64] = "0123456789012345678901234567890123456789";  // 40 characters
  NetGame::JournalString(text, 31);
  EXPECT_EQ(std::strlen(text), 31u);
  char shorter[8] = "abc";
  NetGame::JournalString(shorter, 31);
  EXPECT_STREQ(shorter, "abc");
}

TEST_F(NetGameTurns, SinglePlayerTurnsAreTheFramesMoves) {
  netEnabled = false;
  NetGame::SetFrameDeltaTime(0.02f);
  EXPECT_FALSE(NetGame::IsTurnReady());
  NetGame::SubmitMove(1);
  ASSERT_TRUE(NetGame::IsTurnReady());
  EXPECT_FLOAT_EQ(NetGame::GetTurnStep(), 0.02f);
  EXPECT_FALSE(NetGame::IsTurnReady());  // one turn for the frame's move
  NetGame::FinishTurn();
  EXPECT_EQ(NetGame::GetTurnNumber(), 1u);
  NetGame::SubmitMove(1);
  NetGame::SubmitMove(1);
  ASSERT_TRUE(NetGame::IsTurnReady());
  EXPECT_FALSE(NetGame::IsTurnReady());  // late moves catch up in one turn
  EXPECT_EQ(NetGame::GetTurnNumber(), 3u);
  EXPECT_FLOAT_EQ(NetGame::GetLocalTime(), 0.06f);
}

}  // namespace
