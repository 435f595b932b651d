// The host and client cycle against scripted peers over loopback: each peer is the test's UDP
// socket with its own writer and reader of the waiting packet, the wait-room list, the move
// packet, the mini move and the end-of-game report; this machine runs the real steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/VekRandom.h"
#include "net/game/NetCodecs.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetLobbyMessages.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetQOS.h"
#include "support/LogCapture.h"
#include "support/NetSession.h"
#include "tests/net/game/LobbyBits.h"
#include "tests/net/game/UpdateImage.h"

namespace {

using netsession::MovePacket;

// The scripted move of a slot for a turn: one action bit per turn, so that each is told apart.
ProcessedInputs ScriptedMove(int slot, uint32_t turn) {
  ProcessedInputs m;
  m.SetPressed(int((turn + uint32_t(slot)) % 30), true);
  return m;
}

// A move packet of a scripted client at its turn: the newest move and four older ones.
std::vector<uint8_t> ScriptedPacket(int slot, uint32_t newest) {
  MovePacket p;
  p.newest = newest;
  for (uint32_t t = newest;; --t) {
    p.moves.push_back(ScriptedMove(slot, t));
    if (t == 0 || newest - t == 4) break;
  }
  return p.Bytes();
}

class NetGameCycle : public NetSession {
 protected:
  // One frame of a dedicated host: its clock's turn, the receive step (then received, when
  // given), the ready turns (each noting the players' moves), the send step.
  void HostFrame(std::vector<std::vector<ProcessedInputs>>* simulated = nullptr,
                 const std::function<void()>& received = nullptr) {
    Advance(0.05);
    NetGame::SubmitMove(1);
    NetGame::ReceiveHost();
    if (received) received();
    for (int turns = 0; turns < NetGame::GetMaxSimTurns() && NetGame::IsTurnReady(); ++turns) {
      if (simulated) {
        simulated->push_back({*NetGame::GetJoystick(3), *NetGame::GetJoystick(4)});
      }
      NetGame::FinishTurn();
      NetGame::ReceiveHost();
    }
    NetGame::SendHost();
  }
  // Frames of a client, one turn each: the clock, the turn, the send step; every move packet
  // sent goes to seen, its group ready to read.
  template <typename Seen>
  void ClientFrames(int count, Seen seen) {
    for (int frame = 0; frame < count; ++frame) {
      Advance(0.05);
      NetGame::SubmitMove(1);
      NetGame::SendClient();
      for (const auto& payload : Received(NetComm::kHostBase, kPktMoves)) {
        NetPktGroup g(payload);
        g.BeginRead();
        seen(g, payload);
      }
    }
  }
};

TEST_F(NetGameCycle, AWaitingClientGetsTheWaitRoomListUntilPlayStarts) {
  netMinPlayersToAutoLaunchDedicated = 4;
  StartHost({3, 6});
  NetGameP::SetPlayerName(6, "sixth");
  NetComm::Disconnect(6);
  SendFrom(3, kPktWaiting, {0x00, 0x00, 0x00, 0x00});
  NetGame::ReceiveHost();
  const auto lists = Received(3, kPktWaitAnswer);
  ASSERT_EQ(lists.size(), 1u);
  NetPktGroup list(lists[0]);
  list.BeginRead();
  EXPECT_EQ(list.ReadBits(6), 4u);  // players needed
  const uint32_t n = list.ReadBits(6);
  EXPECT_EQ(n, 7u);
  for (uint32_t slot = 0; slot < n; ++slot) {
    const bool connected = list.ReadBits(1) == 1;
    EXPECT_EQ(connected, slot == 3) << slot;
    if (!connected) continue;
    std::string name(list.ReadBits(8), ' ');
    for (char& c : name) c = char(list.ReadBits(8));
    EXPECT_EQ(name, "peer");
  }
  EXPECT_FALSE(list.Failed());

  // Once the host plays, waiting packets are dropped unread.
  netMinPlayersToAutoLaunchDedicated = 0;
  HostFrame();
  SendFrom(3, kPktWaiting, {0x00, 0x00, 0x00, 0x00});
  NetGame::ReceiveHost();
  EXPECT_TRUE(Received(3, kPktWaitAnswer).empty());
}

// The waiting packet is not scrambled: a flood of them from one address brings that address one
// wait-room list a receive step, as a real machine's one waiting packet a frame does, and keeps
// no other waiting machine from its own.
TEST_F(NetGameCycle, AFloodOfWaitingPacketsBringsOneWaitRoomListAStep) {
  netMinPlayersToAutoLaunchDedicated = 4;
  StartHost({3, 6});
  for (int step = 0; step < 3; ++step) {
    for (int i = 0; i < 20; ++i) SendFrom(3, kPktWaiting, {0x00, 0x00, 0x00, 0x00});
    SendFrom(6, kPktWaiting, {0x00, 0x00, 0x00, 0x00});
    Advance(0.05);
    NetGame::ReceiveHost();
    EXPECT_EQ(Received(3, kPktWaitAnswer).size(), 1u) << step;
    EXPECT_EQ(Received(6, kPktWaitAnswer).size(), 1u) << step;
  }
}

// While the mission loads (the load session runs) a client does not tell the host that it
// waits: its waiting packets start once the load is over and it waits for the first update.
TEST_F(NetGameCycle, AClientSaysItWaitsOnlyOnceTheLoadIsOver) {
  StartClient(5);
  NetLobby::loadGame = NetLobby::LoadGame(false);
  NetGame::SubmitMove(1);
  EXPECT_TRUE(Received(NetComm::kHostBase, kPktWaiting).empty());
  delete NetLobby::loadGame;
  NetLobby::loadGame = nullptr;
  NetGame::SubmitMove(1);
  EXPECT_EQ(Received(NetComm::kHostBase, kPktWaiting).size(), 1u);
}

// A host lets a player who joins during play (or loads the rotation's next mission) in only once
// a packet scrambled with his key shows that his machine hears it. His machine, its load over,
// says so with a mini move at rest every 0.2 s until the first update comes; not while it loads,
// and not once it plays.
TEST_F(NetGameCycle, AClientWhoseLoadIsOverSendsMiniMovesUntilItsFirstUpdate) {
  StartClient(5);
  int mini = 0;
  int whole = 0;
  const auto count = [&](NetPktGroup& g, const std::vector<uint8_t>&) {
    if (g.ReadBits(1) == 0) {
      ++whole;
      return;
    }
    ++mini;
    for (int axis = 0; axis < 4; ++axis) EXPECT_EQ(g.ReadFixed(-1.0f, 1.0f, 3), 0.0f);
    EXPECT_FALSE(g.Failed());
  };
  NetLobby::loadGame = NetLobby::LoadGame(false);
  ClientFrames(10, count);  // half a second of loading
  EXPECT_EQ(mini, 0);
  delete NetLobby::loadGame;
  NetLobby::loadGame = nullptr;
  ClientFrames(40, count);  // two seconds between the load's end and the first update
  EXPECT_GE(mini, 8);  // about one every 0.2 s
  EXPECT_LE(mini, 11);
  EXPECT_EQ(whole, 0);
  SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, 40));
  NetGame::ReceiveClient();
  ASSERT_TRUE(NetGame::IsReadyToPlay());
  mini = 0;
  ClientFrames(4, count);
  EXPECT_EQ(mini, 0);
  EXPECT_EQ(whole, 4);
}

TEST_F(NetGameCycle, AClientWaitsThenSendsMovesAndMiniMovesOnABadLink) {
  StartClient(5);
  // Before the first update: a waiting packet per frame, and the lists read.
  NetGame::SubmitMove(1);
  const auto waiting = Received(NetComm::kHostBase, kPktWaiting);
  ASSERT_EQ(waiting.size(), 1u);
  NetPktGroup list;
  list.BeginWrite();
  list.WriteBits(3, 6);  // three players needed
  list.WriteBits(0, 6);
  SendFrom(NetComm::kHostBase, kPktWaitAnswer, netsession::Payload(list));
  NetGame::ReceiveClient();
  EXPECT_EQ(netMinPlayersToAutoLaunchDedicated, 3);
  EXPECT_FALSE(NetGame::IsReadyToPlay());

  // The first update starts play, and the clock jumps to the host's turn.
  SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, 40));
  NetGame::ReceiveClient();
  ASSERT_TRUE(NetGame::IsReadyToPlay());
  EXPECT_EQ(NetTurns().clientHostTurnNumber, 40u);
  // The catch-up jump: the host's turn and the turns of a ping (250 ms at 20 a second).
  EXPECT_EQ(NetTurns().clientTurnNumber, 45u);
  EXPECT_EQ(NetTurns().sendTurnNumber, 44u);

  // A frame with a new turn sends one move packet naming it; the update is acknowledged.
  Advance(0.05);
  NetGame::SubmitMove(1);
  NetGame::SendClient();
  auto moves = Received(NetComm::kHostBase, kPktMoves);
  ASSERT_EQ(moves.size(), 1u);
  {
    NetPktGroup g(moves[0]);
    g.BeginRead();
    EXPECT_EQ(g.ReadBits(1), 0u);
    uint32_t newest = 0;
    NetGame::ReadTurnLowBits(g, newest);
    EXPECT_EQ(newest, NetTurns().clientTurnNumber - 1);
    g.ReadBits(1);
    uint32_t acked = 0;
    NetGame::ReadTurnLowBits(g, acked);
    EXPECT_EQ(acked, 40u);
  }

  // Nothing from the host for half a second: mini moves, at most every 0.2 s.
  int mini = 0;
  ClientFrames(30, [&](NetPktGroup& g, const std::vector<uint8_t>& payload) {
    if (g.ReadBits(1) == 1) {
      ++mini;
      EXPECT_EQ(payload.size(), 4u);  // 13 bits in one word
    }
  });
  EXPECT_GE(mini, 5);
  EXPECT_LE(mini, 6);  // a second of bad link, one every 0.2 s
}

// A player who quits sends his quit bit in whole move packets on a bad link too (a mini move
// has no room for it), so that the host hears it while he waits to be let go.
TEST_F(NetGameCycle, AQuittingClientSendsItsQuitBitOnABadLinkToo) {
  StartClient(5);
  static bool quitting = false;
  quitting = false;
  NetGame::sFrameHooks.quitRequested = [] { return quitting; };
  SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, 40));
  NetGame::ReceiveClient();
  ASSERT_TRUE(NetGame::IsReadyToPlay());
  // A second of silence from the host: the link is bad. Each frame sends what it may.
  const auto frames = [&](int count) {
    int whole = 0;
    int mini = 0;
    ClientFrames(count, [&](NetPktGroup& g, const std::vector<uint8_t>&) {
      if (g.ReadBits(1) == 1) {
        ++mini;
        return;
      }
      uint32_t newest = 0;
      NetGame::ReadTurnLowBits(g, newest);
      EXPECT_EQ(g.ReadBits(1), quitting ? 1u : 0u);
      ++whole;
    });
    return std::pair{whole, mini};
  };
  const auto before = frames(20);
  EXPECT_GE(before.second, 2);
  quitting = true;
  const auto after = frames(20);
  EXPECT_EQ(after.first, 20);
  EXPECT_EQ(after.second, 0);
}

// The update's quit and booted bits end the client's game as the host meant: a host that quits
// raises "hostquit" and the player's own quit (unless he was leaving anyway); a host that
// lets the leaving player go lets him leave at once; a booted player leaves with "booted". The
// errors are the set-up's, which the player's error box shows.
// A client's whole move packet read apart from the host's reader, for a client that asks
// nothing of the host: the newest turn and the moves of local player 0, newest first (turn by
// turn down from it). Empty for a mini move.
struct ClientMoves {
  uint32_t newest = 0;
  bool cockpit = false;  // the machine's cockpit-camera choice
  uint32_t sensitivity = 0;  // the profile's controller sensitivity setting
  std::vector<ProcessedInputs> moves;
};
ClientMoves ReadClientMoves(NetPktGroup& g) {
  ClientMoves read;
  if (g.ReadBits(1) == 1) return read;  // a mini move
  NetGame::ReadTurnLowBits(g, read.newest);
  uint32_t turn = 0;
  g.ReadBits(1);                       // quit
  NetGame::ReadTurnLowBits(g, turn);   // update acknowledgement
  g.ReadBits(1);                       // state switch answer
  NetGame::ReadTurnLowBits(g, turn);
  EXPECT_EQ(g.ReadBits(2), 0u);        // spawn selections: none
  EXPECT_EQ(g.ReadBits(1), 0u);        // boot vote: none
  uint8_t chat[4] = {};
  g.ReadBytes(chat, 4);                // the empty chat block
  g.ReadBits(1);                       // first person
  read.cockpit = g.ReadBits(1) == 1;
  read.sensitivity = g.ReadBits(4);
  g.ReadBits(1);                       // spare
  EXPECT_EQ(g.ReadBits(2), 0u);        // suicide requests: none
  EXPECT_EQ(g.ReadBits(1), 0u);        // statistics response: none
  ProcessedInputs move;
  ProcessedInputs prev;
  while (NetGame::ReadMove(g, prev, move) && !g.Failed() && read.moves.size() <= 32) {
    read.moves.push_back(move);
    prev = move;
  }
  EXPECT_FALSE(g.Failed());
  return read;
}

// The cockpit-camera bit of a client's moves is its profile's first-person choice, off without a
// profile: the host spawns the client's player in first person by it. The sensitivity field is
// the profile's controller sensitivity, 5 without one.
TEST_F(NetGameCycle, AClientsMovesCarryItsProfilesCockpitChoice) {
  struct Case {
    int profile;  // the current profile's first-person choice; -1 none
    bool cockpit;
    int sensitivity;  // the profile's setting; -1: no hook
    uint32_t sent;
  };
  static int profile;
  static int sensitivity;
  for (const Case c : {Case{1, true, 8, 8}, Case{0, false, 2, 2}, Case{-1, false, -1, 5}}) {
    SCOPED_TRACE(c.profile);
    StartClient(5);
    profile = c.profile;
    sensitivity = c.sensitivity;
    NetGame::sFrameHooks.profileFirstPerson = [] { return profile; };
    if (c.sensitivity >= 0) NetGame::sFrameHooks.profileSensitivity = [] { return sensitivity; };
    SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, 40));
    NetGame::ReceiveClient();
    ASSERT_TRUE(NetGame::IsReadyToPlay());
    int packets = 0;
    ClientFrames(2, [&](NetPktGroup& g, const std::vector<uint8_t>&) {
      const ClientMoves read = ReadClientMoves(g);
      if (read.moves.empty()) return;
      ++packets;
      EXPECT_EQ(read.cockpit, c.cockpit);
      EXPECT_EQ(read.sensitivity, c.sent);
    });
    EXPECT_GT(packets, 0);
    NetGame::sFrameHooks = {};
  }
}

// On a bad link a client sends mini moves, which carry no actions: a press made then (one
// turn of the enter control) goes in whole move packets instead, whose move lists reach back
// to it until an update confirms that the host has the turn; then mini moves again.
TEST_F(NetGameCycle, APressOnABadLinkRidesInWholePacketsUntilTheHostHasIt) {
  StartClient(5);
  static ProcessedInputs input;
  input = ProcessedInputs{};
  NetGame::sFrameHooks.localInputs = [](int) -> const ProcessedInputs* { return &input; };
  SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, 40));
  NetGame::ReceiveClient();
  ASSERT_TRUE(NetGame::IsReadyToPlay());
  struct Seen {
    int mini = 0;
    int whole = 0;
    int carried = 0;  // whole packets whose list holds the press at its turn
  };
  uint32_t pressTurn = 0;
  const auto frames = [&](int count) {
    Seen seen;
    ClientFrames(count, [&](NetPktGroup& g, const std::vector<uint8_t>&) {
      const ClientMoves read = ReadClientMoves(g);
      if (read.moves.empty()) {
        ++seen.mini;
        return;
      }
      ++seen.whole;
      const uint32_t back = read.newest - pressTurn;
      if (pressTurn != 0 && back < read.moves.size() &&
          read.moves[back].IsPressed(ProcessedInputs::kEnterExit)) {
        ++seen.carried;
      }
    });
    return seen;
  };
  // A second of silence from the host: mini moves.
  EXPECT_GE(frames(20).mini, 2);
  // The press: one turn down. The link stays bad for the next second; every packet is whole
  // and carries it, as far back as the ring reaches.
  input.SetPressed(ProcessedInputs::kEnterExit, true);
  pressTurn = NetTurns().clientTurnNumber;
  const Seen pressed = frames(1);
  input = ProcessedInputs{};
  const Seen after = frames(20);
  EXPECT_EQ(pressed.whole + after.whole, 21);
  EXPECT_EQ(pressed.carried + after.carried, 21);
  EXPECT_EQ(after.mini, 0);
  // An update confirms the press's turn: the lists end four turns before the last packet
  // again, and once the host is silent for half a second, mini moves again.
  SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, pressTurn));
  NetGame::ReceiveClient();
  const Seen confirmed = frames(20);
  EXPECT_EQ(confirmed.carried, 0);
  EXPECT_GE(confirmed.mini, 2);
}

TEST_F(NetGameCycle, AnUpdatesQuitAndBootedBitsEndTheClientsGame) {
  struct Case {
    const char* what;
    netupdate::Ends ends;
    bool quittingBefore;
    const char* error;
    bool canQuit;
    bool quitRequested;
  };
  const Case cases[] = {
      {"the host quits", {true, false, false}, false, "ifs.mp.joinerrors.hostquit", false, true},
      {"the host quits as the player leaves", {true, false, false}, true, nullptr, false, true},
      {"the host lets the player go", {true, true, false}, true, nullptr, true, true},
      {"the player is booted", {false, false, true}, false, "ifs.mp.joinerrors.booted", true, false},
      {"nothing ends", {}, false, nullptr, false, false},
  };
  static bool quitting = false;
  static int requests = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartClient(5);
    quitting = c.quittingBefore;
    requests = 0;
    NetGame::sFrameHooks.quitRequested = [] { return quitting; };
    NetGame::sFrameHooks.requestQuit = [] {
      quitting = true;
      ++requests;
    };
    netInGame = true;
    SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, 40, nullptr, c.ends));
    NetGame::ReceiveClient();
    EXPECT_EQ(NetTurns().clientHostTurnNumber, 40u);  // the rest of the update was read
    const char* error = NetGame::GetGameError();
    if (c.error == nullptr) {
      EXPECT_EQ(error, nullptr);
      EXPECT_FALSE(NetGame::DetectError());
    } else {
      ASSERT_NE(error, nullptr);
      EXPECT_STREQ(error, c.error);
      EXPECT_TRUE(NetGame::DetectError());
      EXPECT_FALSE(netInGame);
    }
    EXPECT_EQ(NetTurns().canQuit, c.canQuit);
    EXPECT_EQ(quitting, c.quitRequested);
    EXPECT_EQ(requests, c.ends.quit && !c.ends.ownQuit && !c.quittingBefore ? 1 : 0);
    // The host that quit goes on telling so, and once it lets the player go he may leave,
    // with the host's quit still the error.
    if (c.ends.quit && !c.ends.ownQuit && !c.quittingBefore) {
      SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, 41, nullptr, c.ends));
      NetGame::ReceiveClient();
      EXPECT_EQ(requests, 1);
      netupdate::Ends letGo = c.ends;
      letGo.ownQuit = true;
      SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, 42, nullptr, letGo));
      NetGame::ReceiveClient();
      EXPECT_TRUE(NetGame::CanQuit());
      EXPECT_STREQ(NetGame::GetGameError(), "ifs.mp.joinerrors.hostquit");
    }
    TearDown();
    SetUp();
  }
}

TEST_F(NetGameCycle, ADroppedPacketLosesNoMoveAndASilentPlayerIsCarriedOnHisLastMove) {
  StartHost({3, 4});
  std::vector<std::vector<ProcessedInputs>> simulated;
  int sent3 = 0;
  for (uint32_t frame = 0; frame < 40; ++frame) {
    if (++sent3 % 3 != 0) SendFrom(3, kPktMoves, ScriptedPacket(3, frame));  // every third lost
    if (frame < 10 || frame > 15) SendFrom(4, kPktMoves, ScriptedPacket(4, frame));
    HostFrame(&simulated);
  }
  ASSERT_GE(simulated.size(), 35u);
  uint32_t sent = 0, missed3 = 0, missed4 = 0;
  NetGameP::GetPlayerQOS(3, sent, missed3);
  NetGameP::GetPlayerQOS(4, sent, missed4);
  EXPECT_EQ(missed3, 0u);
  int forced = 0;
  for (uint32_t turn = 0; turn < simulated.size(); ++turn) {
    EXPECT_EQ(simulated[turn][0].word, ScriptedMove(3, turn).word) << turn;
    if (simulated[turn][1].word != ScriptedMove(4, turn).word) {
      ++forced;
      EXPECT_GE(turn, 10u);
      EXPECT_EQ(simulated[turn][1].word, ScriptedMove(4, 9).word) << turn;  // the last move
    }
  }
  // The host waits three turns of its own clock, so three of the six silent turns were forced
  // before the player's moves came again; each is counted.
  EXPECT_EQ(forced, 3);
  EXPECT_EQ(missed4, 3u);
}

// A player on a bad link sends mini moves, which bring only his sticks: each fills his first
// missing turn with those sticks and the actions of his move of the turn before, as a missing
// move is carried on. Never the actions the host's move ring still holds from 32 turns before:
// a press came again with them (a player put out of the vehicle he had just boarded).
TEST_F(NetGameCycle, AMiniMoveBringsTheSticksAndCarriesOnTheActionsOfTheTurnBefore) {
  StartHost({3, 4});
  NetPktGroup mini;
  mini.BeginWrite();
  mini.WriteBits(1, 1);
  const float sticks[4] = {1.0f, -1.0f, 0.0f, 1.0f};
  for (float axis : sticks) mini.WriteFixed(axis, -1.0f, 1.0f, 3);
  const std::vector<uint8_t> payload = netsession::Payload(mini);
  std::vector<std::vector<ProcessedInputs>> simulated;
  constexpr uint32_t kLastSent = 39;
  for (uint32_t frame = 0; frame < 80; ++frame) {
    SendFrom(3, kPktMoves, frame <= kLastSent ? ScriptedPacket(3, frame) : payload);
    SendFrom(4, kPktMoves, ScriptedPacket(4, frame));
    HostFrame(&simulated);
  }
  ASSERT_GE(simulated.size(), 75u);
  int filled = 0;
  for (uint32_t turn = kLastSent + 1; turn < simulated.size(); ++turn) {
    SCOPED_TRACE(turn);
    const ProcessedInputs& move = simulated[turn][0];
    EXPECT_EQ(move.word, ScriptedMove(3, kLastSent).word);
    if (std::equal(std::begin(sticks), std::end(sticks), move.axes)) ++filled;
  }
  EXPECT_GE(filled, 30);  // one a frame, whatever turns the host forced on him
}

// A player's machine that runs ahead of the host sends the moves of turns the host simulates
// later, and with its later packets acknowledgements of newer updates. A press counts for what
// his machine had acknowledged when it sent the move: he may leave the vehicle he boarded only
// with a move made once his machine had seen an update more than 10 turns after the entry,
// however new the acknowledgement the host holds when it runs the turn. A press of one that
// lags behind counts as ever.
TEST_F(NetGameCycle, AnExitPressCountsForWhatHisMachineHadSeenWhenItMadeTheMove) {
  struct Case {
    const char* what;
    uint32_t lead;  // turns his machine's moves run ahead of the host's turn
  };
  for (const Case c : {Case{"ahead of the host", 12}, Case{"behind the host", 0}}) {
    SCOPED_TRACE(c.what);
    StartHost({3, 4});
    constexpr uint32_t kEntry = 20;
    constexpr uint32_t kUpdateDelay = 2;  // his acknowledgement trails the host's turn
    // The acknowledgement his packet of the newest turn T carries: what he had seen by then.
    const auto ackOf = [&](uint32_t newest) {
      const uint32_t seen = newest - c.lead;
      return seen > kUpdateDelay ? seen - kUpdateDelay : 0u;
    };
    uint32_t firstFree = 0;
    for (uint32_t frame = 0; frame < 60 && firstFree == 0; ++frame) {
      MovePacket p3;
      p3.newest = frame + c.lead;
      p3.ackedUpdate = std::min(ackOf(p3.newest), NetGame::GetTurnNumber());
      for (uint32_t t = p3.newest;; --t) {
        p3.moves.push_back(ScriptedMove(3, t));
        if (t == 0 || p3.newest - t == 4) break;
      }
      SendFrom(3, kPktMoves, p3.Bytes());
      SendFrom(4, kPktMoves, ScriptedPacket(4, frame + c.lead));
      Advance(0.05);
      NetGame::SubmitMove(1);
      NetGame::ReceiveHost();
      while (NetGame::IsTurnReady()) {
        const uint32_t turn = NetGame::GetTurnNumber();
        if (turn == kEntry) NetGame::SetEnterVehicleTurn(3);
        if (turn > kEntry && firstFree == 0 && NetGame::CanExitVehicle(3)) firstFree = turn;
        NetGame::FinishTurn();
      }
      NetGame::SendHost();
    }
    // The first turn whose own packet acknowledged an update past the entry's 10 turns.
    uint32_t expected = kEntry + 1;
    while (ackOf(expected) <= kEntry + 10) ++expected;
    EXPECT_EQ(firstFree, expected);
    TearDown();
    SetUp();
  }
}

// A dedicated host short of its minimum of players simulates nothing however long it runs: its
// clock waits with the play, so no turn is forced on the players already in.
TEST_F(NetGameCycle, ADedicatedHostWaitsForItsMinimumOfPlayers) {
  netMinPlayersToAutoLaunchDedicated = 3;
  StartHost({3, 4});
  std::vector<std::vector<ProcessedInputs>> simulated;
  for (uint32_t frame = 0; frame < 40; ++frame) {
    SendFrom(3, kPktMoves, ScriptedPacket(3, frame));
    HostFrame(&simulated);
  }
  EXPECT_TRUE(simulated.empty());
  EXPECT_FALSE(NetGame::IsReadyToPlay());
  EXPECT_EQ(NetTurns().hostTurnNumber, 0u);
  uint32_t sent = 0, missed = 0;
  NetGameP::GetPlayerQOS(4, sent, missed);
  EXPECT_EQ(missed, 0u);
  // With the minimum met the turns run from the first.
  netMinPlayersToAutoLaunchDedicated = 2;
  for (uint32_t frame = 0; frame < 10; ++frame) {
    SendFrom(3, kPktMoves, ScriptedPacket(3, frame));
    SendFrom(4, kPktMoves, ScriptedPacket(4, frame));
    HostFrame(&simulated);
  }
  ASSERT_GE(simulated.size(), 5u);
  EXPECT_EQ(simulated[0][0].word, ScriptedMove(3, 0).word);
  EXPECT_EQ(simulated[0][1].word, ScriptedMove(4, 0).word);
  netMinPlayersToAutoLaunchDedicated = 0;
}

TEST_F(NetGameCycle, SilentPlayersAreDroppedAfterFifteenSecondsOrFiveAfterQuitting) {
  StartHost({3, 4});
  LogCapture log;
  MovePacket quit;
  quit.newest = 0;
  quit.quit = true;
  quit.moves = {ProcessedInputs{}};
  SendFrom(4, kPktMoves, quit.Bytes());
  NetGame::ReceiveHost();
  EXPECT_EQ(NetGame::GetPlayer(4)->mQuitRequested, 1);
  Advance(5.2);
  NetGame::ReceiveHost();
  EXPECT_FALSE(NetGame::IsPlayingNext(4));
  EXPECT_TRUE(NetGame::IsPlayingNext(3));
  // Each drop says whom and why, once.
  ASSERT_EQ(log.Count(), 1u);
  EXPECT_NE(log.Entries()[0].line.find("network: player 4 ("), std::string::npos);
  EXPECT_NE(log.Entries()[0].line.find(") has quit; dropped at "), std::string::npos);
  Advance(9.7);
  NetGame::ReceiveHost();
  EXPECT_TRUE(NetGame::IsPlayingNext(3));
  Advance(0.3);
  NetGame::ReceiveHost();
  EXPECT_FALSE(NetGame::IsPlayingNext(3));
  EXPECT_FALSE(NetComm::IsConnected(3));
  ASSERT_EQ(log.Count(), 2u);
  EXPECT_NE(log.Entries()[1].line.find("network: player 3 ("), std::string::npos);
  EXPECT_NE(log.Entries()[1].line.find(") is silent; dropped at "), std::string::npos);
}

// While the mission loads the host neither drops its silent players nor answers waiting
// packets; once the load is done, the silence counts again.
TEST_F(NetGameCycle, TheHostDropsNoOneAndAnswersNoWaitingWhileTheMissionLoads) {
  StartHost({3, 4});
  NetLobby::loadGame = NetLobby::LoadGame(true);
  ASSERT_NE(NetLobby::loadGame, nullptr);
  Advance(20.0);
  SendFrom(3, kPktWaiting, {0x00, 0x00, 0x00, 0x00});
  NetGame::ReceiveHost();
  EXPECT_TRUE(Received(3, kPktWaitAnswer).empty());
  EXPECT_TRUE(NetGame::IsPlayingNext(3));
  EXPECT_TRUE(NetGame::IsPlayingNext(4));
  EXPECT_TRUE(NetComm::IsConnected(4));
  delete NetLobby::loadGame;
  NetLobby::loadGame = nullptr;
  LogCapture log;
  NetGame::ReceiveHost();
  EXPECT_FALSE(NetGame::IsPlayingNext(4));
  EXPECT_FALSE(NetComm::IsConnected(4));
}

// The main loop's network pass steps the link measurement too: a client that has its host
// starts listening for the host's probes.
TEST_F(NetGameCycle, TheMainLoopPassStepsTheLinkMeasurement) {
  StartClient(5);
  NetQOS::BeginShell();
  ASSERT_EQ(NetQOS::GetState(), NetQOS::kWaitHost);
  NetGame::Update();
  EXPECT_EQ(NetQOS::GetState(), NetQOS::kListen);
}

// A leave report says that the player's machine has left the mission; it carries nothing of its
// sender, so it counts only where his own keyed moves agree. After moves that said he quits, he
// is dropped 5 s after his last packet; after moves that did not, the report changes nothing
// and his silence is waited out (15 s). A report from a slot that does not play changes nothing.
TEST_F(NetGameCycle, ALeaveReportCountsOnlyAfterHisOwnMovesSaidHeQuits) {
  for (const bool quitBit : {true, false}) {
    SCOPED_TRACE(quitBit ? "his last moves said he quits" : "his last moves did not say so");
    StartHost({3, 4});
    LogCapture log;
    MovePacket last;
    last.moves = {ScriptedMove(3, 0)};
    last.quit = quitBit;
    SendFrom(3, kPktMoves, last.Bytes());  // his last moves, just before his machine left
    NetGame::ReceiveHost();
    NetPktGroup leave;
    leave.BeginWrite();
    leave.WriteBits(0, 1);
    SendFrom(3, kPktEndReport, netsession::Payload(leave));
    NetGame::ReceiveHost();
    EXPECT_TRUE(NetGame::ReadEndReport(netsession::Payload(leave), 7));
    EXPECT_EQ(NetGame::GetPlayer(7)->mQuitRequested, 0);
    Advance(5.2);
    NetGame::ReceiveHost();
    EXPECT_EQ(NetGame::IsPlayingNext(3), !quitBit);
    EXPECT_TRUE(NetGame::IsPlayingNext(4));
    Advance(10.0);
    NetGame::ReceiveHost();
    EXPECT_FALSE(NetGame::IsPlayingNext(3));
    EXPECT_EQ(log.CountOf("player 3 (peer) has quit; dropped at "), quitBit ? 1 : 0);
    EXPECT_EQ(log.CountOf("player 3 (peer) is silent; dropped at "), quitBit ? 0 : 1);
    TearDown();
    SetUp();
  }
}

// The leave report is not scrambled: one forged from a playing player's address (nine bytes),
// at any moment of a pause of his moves, or one every 0.25 s through it, does not drop him
// before his silence would: a stall of 7 or 8 s, which alone drops nobody, does not. His
// machine's own leaving (moves that said he quits, then its reports) drops him 5 s after his
// last packet.
TEST_F(NetGameCycle, OneForgedLeaveReportChangesNoPlayersStanding) {
  const std::vector<uint8_t> report = {0x00, 0x00, 0x00, 0x00};  // the bit 0, in its word
  ASSERT_EQ(netsession::WireImage(kPktEndReport, 0, report, 0).size(), 9u);
  struct Stall {
    int from, to;  // frames (of 0.05 s) without player 3's moves
  };
  struct Case {
    const char* what;
    int reportFrame;  // the leave report from player 3's address
    std::vector<Stall> stalls;
    bool dropped;
  };
  const Case cases[] = {
      {"forged while he plays, then a stall of 7 s", 20, {{40, 180}}, false},
      {"forged in a stall of 2 s, then a stall of 7 s", 50, {{40, 80}, {100, 240}}, false},
      {"his machine leaves: its moves say he quits, stop, and its report follows", 45, {{40, 240}}, true},
      {"forged 0.4 s into a stall of 8 s", 48, {{40, 200}}, false},
      {"forged 1.2 s into a stall of 8 s", 64, {{40, 200}}, false},
      {"forged every 0.25 s through a stall of 8 s", -5, {{40, 200}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartHost({3, 4});
    LogCapture log;
    const int frames = c.stalls.back().to;
    for (int frame = 0; frame < frames; ++frame) {
      if (frame == c.reportFrame || (c.reportFrame < 0 && frame % -c.reportFrame == 0)) {
        SendFrom(3, kPktEndReport, report);
      }
      bool stalled = false;
      for (const Stall& st : c.stalls) stalled = stalled || (frame >= st.from && frame < st.to);
      if (!stalled) {
        MovePacket moves;
        moves.newest = uint32_t(frame);
        moves.moves = {ScriptedMove(3, uint32_t(frame))};
        moves.quit = c.dropped && frame >= 35;  // his machine's own quit, in its last moves
        SendFrom(3, kPktMoves, moves.Bytes());
      }
      SendFrom(4, kPktMoves, ScriptedPacket(4, uint32_t(frame)));
      HostFrame();
    }
    EXPECT_EQ(!NetGame::IsPlayingNext(3), c.dropped);
    EXPECT_TRUE(NetGame::IsPlayingNext(4));
    EXPECT_EQ(log.CountOf(") has quit; dropped at "), c.dropped ? 1 : 0);
    EXPECT_EQ(log.CountOf(") is silent; dropped at "), 0);
    TearDown();
    SetUp();
  }
}

// A player's silence is that of his new moves: replays of his own captured packets, which pass
// the key's check, keep a gone machine in the game no longer than silence does. His move packets
// replayed in a loop (their turns are behind his newest), or his mini moves (their group numbers
// are), refresh nothing: he is dropped as silent 15 s after his last new packet.
TEST_F(NetGameCycle, AReplayedMoveDoesNotRefreshAPlayersSilence) {
  std::vector<uint8_t> mini;
  {
    NetPktGroup g;
    g.BeginWrite();
    g.WriteBits(1, 1);
    for (int axis = 0; axis < 4; ++axis) g.WriteFixed(0.0f, -1.0f, 1.0f, 3);
    mini = netsession::Payload(g);
  }
  for (const bool minis : {false, true}) {
    SCOPED_TRACE(minis ? "mini moves" : "move packets");
    StartHost({3, 4});
    LogCapture log;
    std::vector<std::vector<uint8_t>> captured;
    for (uint32_t frame = 0; frame < 340; ++frame) {  // 17 s; his machine is gone after 1 s
      if (frame < 20) {
        const uint16_t id = mGroupIds[3]++;
        captured.push_back(
            netsession::WireImage(kPktMoves, id, minis ? mini : ScriptedPacket(3, frame), KeyOf(3)));
        NetCommP::RecvBytes(captured.back(), PeerOf(3).Addr());
      } else {
        NetCommP::RecvBytes(captured[frame % captured.size()], PeerOf(3).Addr());
      }
      SendFrom(4, kPktMoves, ScriptedPacket(4, frame));
      HostFrame();
    }
    EXPECT_FALSE(NetGame::IsPlayingNext(3));
    EXPECT_TRUE(NetGame::IsPlayingNext(4));
    EXPECT_EQ(log.CountOf("network: player 3 (peer) is silent; dropped at "), 1);
    TearDown();
    SetUp();
  }
}

// A move packet's turn tells apart only 2,048 turns. A packet of player 3's captured 2,048 turns
// before and sent again reads as his next turn or his newest: its boot nomination (the vote it
// started then has long ended) starts no vote, and its moves take the place of none of his. Nor
// do those of a packet of his so old that its group number reads as ahead: a packet that is not
// new fills only turns whose moves have not come, and his own packets that follow are taken.
TEST_F(NetGameCycle, HisPacketOfTwoThousandFortyEightTurnsBeforeChangesNothing) {
  struct Case {
    const char* what;
    bool beforeHis;  // sent before his own packet of the turn (reads as his next turn), or after
    bool ancient;    // its group number so far behind that it reads as ahead
  };
  const Case cases[] = {
      {"read as his next turn", true, false},
      {"read as his newest turn", false, false},
      {"from so long ago its number reads as ahead, read as his newest turn", false, true},
  };
  constexpr uint32_t kNominated = 10;  // his packet of turn 10 nominates player 4
  constexpr uint32_t kReplayAt = kNominated + 2048;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartHost({3, 4});
    NetGame::GetPlayer(3)->mStartTeamOne = NetGame::GetPlayer(4)->mStartTeamOne = 1;
    const auto packet = [](uint32_t turn) {
      MovePacket his;
      his.newest = turn;
      for (uint32_t t = turn;; --t) {
        his.moves.push_back(ScriptedMove(3, t));
        if (t == 0 || turn - t == 4) break;
      }
      his.bootNominee = turn == kNominated ? 4 : -1;
      return his.Bytes();
    };
    std::vector<uint8_t> captured;  // his packet of turn 10 as it went by
    std::vector<std::vector<ProcessedInputs>> simulated;
    for (uint32_t frame = 0; frame <= kReplayAt + 10; ++frame) {
      std::vector<uint8_t> replay;
      if (frame == kReplayAt) {
        replay = c.ancient ? netsession::WireImage(kPktMoves, uint16_t(mGroupIds[3] - 40000), packet(kNominated), KeyOf(3))
                           : captured;
      }
      if (c.beforeHis && !replay.empty()) NetCommP::RecvBytes(replay, PeerOf(3).Addr());
      const std::vector<uint8_t> image = netsession::WireImage(kPktMoves, mGroupIds[3]++, packet(frame), KeyOf(3));
      if (frame == kNominated) captured = image;
      NetCommP::RecvBytes(image, PeerOf(3).Addr());
      if (!c.beforeHis && !replay.empty()) NetCommP::RecvBytes(replay, PeerOf(3).Addr());
      SendFrom(4, kPktMoves, ScriptedPacket(4, frame));
      HostFrame(&simulated);
      if (frame == kNominated) {
        ASSERT_EQ(NetGame::GetHostBootVote().player, 4);
      }
      if (frame == kReplayAt - 1) {
        ASSERT_EQ(NetGame::GetHostBootVote().player, -1);  // the vote of turn 10 has ended
      }
    }
    EXPECT_EQ(NetGame::GetHostBootVote().player, -1);
    ASSERT_GE(simulated.size(), size_t(kReplayAt + 5));
    for (uint32_t turn = kReplayAt - 10; turn < simulated.size(); ++turn) {
      EXPECT_EQ(simulated[turn][0].word, ScriptedMove(3, turn).word) << turn;
    }
    EXPECT_TRUE(NetGame::IsPlayingNext(3));
    TearDown();
    SetUp();
  }
}

// A machine that plays but confirms nothing (it sends a keyed mini move at rest every 0.5 s and
// never acknowledges an update) holds no match end, and the host sends it no more than a few
// times what it sends (a first allowance aside); the player who acknowledges is served in full.
TEST_F(NetGameCycle, APlayerWhoConfirmsNothingHoldsNoEndAndCostsTheHostLittle) {
  StartHost({3, 4});
  // Both machines load: the host's load session ends, and both begin to play.
  NetLobby::loadGame = NetLobby::LoadGame(true);
  SendFrom(3, kPktLoadAck, {0x00, 0x00, 0x00, 0x00});
  SendFrom(4, kPktLoadAck, {0x00, 0x00, 0x00, 0x00});
  for (int i = 0; i < 20 && NetLobby::loadGame != nullptr; ++i) HostFrame();
  ASSERT_EQ(NetLobby::loadGame, nullptr);
  PeerOf(3).Drain();
  NetPktGroup g;
  g.BeginWrite();
  g.WriteBits(1, 1);
  for (int axis = 0; axis < 4; ++axis) g.WriteFixed(0.0f, -1.0f, 1.0f, 3);
  const std::vector<uint8_t> mini = netsession::Payload(g);
  constexpr uint32_t kRecordTurn = 1;
  NetGame::SetFinalRecordSent(0, kRecordTurn);
  NetGame::SetFinalRecordSent(1, kRecordTurn);
  size_t fromFake = 0;
  size_t toFake = 0;
  for (uint32_t frame = 0; frame < 400; ++frame) {  // 20 s
    if (frame % 10 == 0) {
      fromFake += netsession::WireImage(kPktMoves, 0, mini, KeyOf(3)).size();
      SendFrom(3, kPktMoves, mini);
    }
    MovePacket moves;
    moves.newest = frame;
    moves.ackedUpdate = frame >= 10 ? kRecordTurn : UINT32_MAX;
    moves.moves = {ScriptedMove(4, frame)};
    SendFrom(4, kPktMoves, moves.Bytes());
    HostFrame();
    for (const auto& image : PeerOf(3).Drain(0)) toFake += image.size();
  }
  for (const auto& image : PeerOf(3).Drain()) toFake += image.size();
  EXPECT_TRUE(NetGame::IsPlayingNext(3));  // he is not silent
  EXPECT_TRUE(NetGame::IsGameOver());
  EXPECT_LE(toFake, 4096 + 4 * fromFake);
  EXPECT_GT(toFake, 0u);
}

// A machine that plays but never confirms the reliable events its updates carry is dropped once
// they fill the ring, and its address waits a minute before a Join from it is admitted again:
// until then each is told to try again, so that a machine which joins again at once (any
// program can) is not back in play at once; the first Join after the minute is admitted.
TEST_F(NetGameCycle, AnAddressDroppedForNotConfirmingEventsIsAdmittedAgainOnlyAfterAMinute) {
  StartHost({3});
  // The lobby during play, as the mission's set-up makes it in a session.
  NetLobby::postLoadHostGame = NetLobby::PostLoadHostGame();
  ASSERT_TRUE(NetGame::IsPlayingNext(3));
  LogCapture log;
  uint32_t frame = 0;
  for (; frame < 200 && NetGame::IsPlayingNext(3); ++frame) {
    SendFrom(3, kPktMoves, ScriptedPacket(3, frame));  // his moves never acknowledge an update
    NetGame::CreateEvent_Message(NetGame::kMessageKilled, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    HostFrame();
  }
  ASSERT_FALSE(NetGame::IsPlayingNext(3));
  EXPECT_EQ(frame, 64u);  // the 64th event found the ring full of his 63
  EXPECT_EQ(log.CountOf("network: player 3 has not confirmed 63 reliable events"), 1);
  EXPECT_FALSE(NetComm::IsConnected(3));
  PeerOf(3).Drain();
  const float dropped = netTime;
  struct Case {
    float after;  // seconds after the drop
    bool admitted;
  };
  const Case cases[] = {{0.5f, false}, {30.0f, false}, {59.5f, false}, {60.5f, true}};
  uint16_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    while (netTime - dropped < c.after) HostFrame();
    NetCommP::RecvBytes(netsession::WireImage(kPktJoin, id++,
                                              lobbybits::JoinPayload(netlobby::kProtocolVersion,
                                                                     NetSetup::mPasswordHash, false, "peer"),
                                              0),
                        PeerOf(3).Addr());
    for (int step = 0; step < 5; ++step) HostFrame();  // the lobby reads Joins every 0.2 s
    int slot = -1;
    for (int p = 0; p < NetGame::kMaxPlayers; ++p) {
      const sockaddr_in* a = NetCommP::GetAddr(p);
      if (NetComm::IsConnected(p) && a != nullptr && NetAddrPort(*a) == PeerOf(3).Port()) slot = p;
    }
    int refusal = -1;
    for (const auto& image : PeerOf(3).Drain()) {
      const std::vector<uint8_t> reply = netsession::PayloadOf(image, kPktJoinReply, 0);
      if (!reply.empty()) refusal = reply[0] & 15;
    }
    EXPECT_EQ(slot >= 0, c.admitted);
    EXPECT_EQ(refusal, c.admitted ? -1 : int(kJoinTryAgain));
  }
  delete NetLobby::postLoadHostGame;
  NetLobby::postLoadHostGame = nullptr;
}

// A host whose user quits may quit once every player has quit: a leave report alone never says
// so, whenever it comes (anybody may send one from his address); his own moves do.
TEST_F(NetGameCycle, ALeaveReportAloneLetsNoHostQuit) {
  struct Case {
    const char* what;
    double wait;     // seconds after the report
    bool movesAgain;  // a move packet of his comes 0.5 s after it
    bool canQuit;
  };
  const Case cases[] = {
      {"0.9 s after it", 0.9, false, false},
      {"1.1 s after it", 1.1, false, false},
      {"1.1 s after it, his moves came again", 1.1, true, false},
  };
  static bool quitting = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartHost({3});
    quitting = true;
    NetGame::sFrameHooks.quitRequested = [] { return quitting; };
    SendFrom(3, kPktMoves, ScriptedPacket(3, 0));
    NetGame::ReceiveHost();
    Advance(0.2);
    SendFrom(3, kPktEndReport, {0x00, 0x00, 0x00, 0x00});
    NetGame::ReceiveHost();
    double left = c.wait;
    if (c.movesAgain) {
      Advance(0.5);
      SendFrom(3, kPktMoves, ScriptedPacket(3, 1));
      NetGame::ReceiveHost();
      left -= 0.5;
    }
    Advance(left);
    NetGame::ReceiveHost();
    EXPECT_EQ(NetTurns().canQuit, c.canQuit);
    EXPECT_TRUE(NetGame::IsPlayingNext(3));
    NetGame::sFrameHooks.quitRequested = nullptr;
    quitting = false;
    TearDown();
    SetUp();
  }
}

TEST_F(NetGameCycle, AClientLeavesAfterFifteenSilentSecondsUnlessTimeOutsAreOff) {
  for (bool timeOuts : {true, false}) {
    StartClient(5);
    doTimeOut = timeOuts;
    SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, 10));
    NetGame::ReceiveClient();
    Advance(14.9);
    NetGame::ReceiveClient();
    EXPECT_EQ(NetGame::GetGameError(), nullptr);
    Advance(0.3);
    NetGame::ReceiveClient();
    int code = 0;
    const char* error = NetGame::GetGameError(&code);
    if (timeOuts) {
      ASSERT_NE(error, nullptr);
      EXPECT_STREQ(error, "ifs.mp.joinerrors.connectlost");
      EXPECT_EQ(code, 6);
      EXPECT_TRUE(NetGame::DetectError());
      EXPECT_FALSE(NetComm::IsConnected(NetComm::kHostBase));
    } else {
      EXPECT_EQ(error, nullptr);
    }
    TearDown();
    SetUp();
  }
}

// A client whose program was stopped finds, once resumed, the updates that waited in its socket
// meanwhile. Those in which the host says it no longer hears this machine restart nothing: after
// a stop longer than the host's 15 s the game is lost at once (the stall counts in full though
// the network time steps over it). A shorter stop, or an update in which the host still hears
// the client, keeps the game.
TEST_F(NetGameCycle, UpdatesThatWaitedOutAStopKeepNoLostGame) {
  struct Case {
    double stop;    // seconds the program stood still
    bool unheard;   // the waiting update says the host no longer hears this machine
    bool lost;
  };
  for (const Case& c : {Case{20.0, true, true}, Case{10.0, true, false}, Case{20.0, false, false}}) {
    SCOPED_TRACE(c.stop);
    StartClient(5);
    SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, 10));
    NetGame::ReceiveClient();
    Advance(0.05);
    NetGame::ReceiveClient();
    // The stop: the clock runs on, the program does not; the host's update waits meanwhile.
    mClock.Advance(uint64_t(c.stop * 1e6));
    netupdate::Ends ends;
    ends.unheard = c.unheard;
    SendFrom(NetComm::kHostBase, kPktUpdate,
             netupdate::EmptyUpdate(5, 10 + uint32_t(c.stop * 20.0), nullptr, ends));
    NetComm::AdvanceTime(true);
    NetGame::ReceiveClient();
    EXPECT_EQ(NetGame::GetGameError() != nullptr, c.lost);
    EXPECT_EQ(NetComm::IsConnected(NetComm::kHostBase), !c.lost);
    TearDown();
    SetUp();
  }
}

// The host's turns follow its clock: an update ahead of the newest read by more than the turns
// of the time since and a margin of 2 s is one of the host's packets captured over 1,024 turns
// ago and sent again, whose turn reads as ahead. It is dropped unread (warned once): the
// client's clock stays by the host's, and the host's next update is read. An update as far
// ahead as the time since allows is read.
TEST_F(NetGameCycle, AnUpdateFarPastTheNewestReadIsDroppedUnread) {
  StartClient(5);
  for (uint32_t turn = 10; turn <= 14; ++turn) {
    SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, turn));
    Advance(0.05);
    NetGame::SubmitMove(1);
    NetGame::ReceiveClient();
  }
  ASSERT_EQ(NetTurns().clientHostTurnNumber, 14u);
  const uint32_t clock = NetTurns().clientTurnNumber;
  LogCapture log;
  for (int copy = 0; copy < 2; ++copy) {
    SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, 14 + 1000));
    Advance(0.05);
    NetGame::SubmitMove(1);
    NetGame::ReceiveClient();
    EXPECT_EQ(NetTurns().clientHostTurnNumber, 14u);
    EXPECT_LE(NetTurns().clientTurnNumber, clock + 2);
  }
  EXPECT_EQ(log.CountOf("no update of the host's now"), 1);
  SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, 15));
  Advance(0.05);
  NetGame::ReceiveClient();
  EXPECT_EQ(NetTurns().clientHostTurnNumber, 15u);
  // A second on: 3 s of turns past the newest read is within reach.
  Advance(1.0);
  SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, 15 + 58));
  NetGame::ReceiveClient();
  EXPECT_EQ(NetTurns().clientHostTurnNumber, 15u + 58u);
  EXPECT_EQ(NetGame::GetGameError(), nullptr);
}

// A malformed update (here a removal list past its 63 slots) is dropped with one warning and the
// game goes on: the next well-formed update is read. Malformed updates do not count as hearing
// the host: a host that sends nothing else is given up after its 15 silent seconds.
TEST_F(NetGameCycle, AMalformedUpdateIsDroppedAndTheGameGoesOn) {
  const auto broken = [](uint32_t turn) {
    netupdate::Crafted update(5, turn);
    update.g.WriteBits(1, 1);
    for (int i = 0; i < 70; ++i) update.g.WriteBits(uint32_t(i % 63), 6);
    return update.Bytes();
  };
  StartClient(5);
  LogCapture log;
  SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, 10));
  NetGame::ReceiveClient();
  uint32_t turn = 10;
  for (int i = 0; i < 3; ++i) {
    Advance(0.05);
    SendFrom(NetComm::kHostBase, kPktUpdate, broken(++turn));
    NetGame::ReceiveClient();
  }
  EXPECT_EQ(NetGame::GetGameError(), nullptr);
  EXPECT_TRUE(NetComm::IsConnected(NetComm::kHostBase));
  EXPECT_EQ(log.CountOf("malformed update from the host"), 1);
  SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, ++turn));
  NetGame::ReceiveClient();
  EXPECT_EQ(NetTurns().clientHostTurnNumber, turn);
  EXPECT_EQ(NetGame::GetGameError(), nullptr);
  // From here on only malformed updates: 14.9 s keep the game, 15 s more lose it.
  for (double waited = 0.0; waited < 15.2; waited += 0.1) {
    Advance(0.1);
    SendFrom(NetComm::kHostBase, kPktUpdate, broken(++turn));
    NetGame::ReceiveClient();
    if (waited < 14.8) {
      ASSERT_EQ(NetGame::GetGameError(), nullptr) << waited;
    }
  }
  int code = 0;
  const char* error = NetGame::GetGameError(&code);
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error, "ifs.mp.joinerrors.connectlost");
  EXPECT_EQ(code, 6);
  EXPECT_FALSE(NetComm::IsConnected(NetComm::kHostBase));
  EXPECT_EQ(log.CountOf("malformed update from the host"), 1);
}

// The end-of-game report names the newest update turn its machine read, in 19 bits: the host
// raises the player's acknowledged turn to it, however many turns the mission has lasted (the
// whole turn is the latest with those bits no newer than the newest update sent him). The
// reports come once the players' machines have stopped sending moves.
TEST_F(NetGameCycle, TheEndOfGameReportRaisesTheAcknowledgedTurn) {
  struct Case {
    uint32_t hostTurn;  // the host's turn of the updates sent to both players
    uint32_t seen;      // the newest update player 3's machine read
  };
  const Case cases[] = {
      {30, 25},
      {(1u << 19) + 40, (1u << 19) + 35},
      {(1u << 19) + 4, (1u << 19) - 6},  // read before the bits wrapped, reported after
      {(3u << 19) + 700, (3u << 19) + 650},
  };
  const auto report = [](uint32_t turn) {
    NetPktGroup g;
    g.BeginWrite();
    g.WriteBits(1, 1);
    g.WriteBits(turn & 0x7FFFFu, 19);
    const uint8_t chat[4] = {0x00, 0x00, 0xFF, 0xFF};
    g.WriteBytes(chat, 4);
    return netsession::Payload(g);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostTurn);
    StartHost({3, 4});
    NetGame::sFrameHooks.isGameOver = [] { return true; };
    NetTurns().hostTurnNumber = c.seen;
    NetGame::SentUpdate(3);
    NetTurns().hostTurnNumber = c.hostTurn;
    NetGame::SentUpdate(3);
    NetGame::SentUpdate(4);
    Advance(1.1);  // their machines' moves have stopped
    SendFrom(3, kPktEndReport, report(c.seen));
    // Newer than any update sent in this mission: a report of the previous mission still in
    // flight, left unread; the player stays.
    if (c.hostTurn < (1u << 19)) SendFrom(4, kPktEndReport, report(c.hostTurn + 1));
    NetGame::ReceiveHost();
    EXPECT_EQ(NetGame::GetAckedUpdateTurn(3), c.seen);
    EXPECT_EQ(NetGame::GetPlayer(3)->mGameOverAcked, 1);
    EXPECT_TRUE(NetGame::IsPlayingNext(4));
    EXPECT_EQ(NetGame::GetPlayer(4)->mGameOverAcked, 0);
    EXPECT_LT(NetGame::GetAckedUpdateTurn(4), c.hostTurn);
    // A leave report carries nothing more.
    NetPktGroup leave;
    leave.BeginWrite();
    leave.WriteBits(0, 1);
    EXPECT_TRUE(NetGame::ReadEndReport(netsession::Payload(leave), 3));
    TearDown();
    SetUp();
  }
}

// The end-of-game report is not scrambled: anybody may send one from a player's address. While
// his machine still plays (its new moves keep coming; it has yet to read the game's end records)
// forged reports naming the records' turn, with a chat line, neither count his end as seen nor
// speak for him: the host holds the match's end for him and keeps sending him updates. Once his
// machine has the records, its moves stop and its own reports come: they count a second after
// its last moves.
TEST_F(NetGameCycle, AnEndReportCountsOnlyOnceHisMachinesMovesHaveStopped) {
  StartHost({3});
  NetGame::sFrameHooks.isGameOver = [] { return true; };
  constexpr uint32_t kRecordTurn = 5;
  NetGame::SetFinalRecordSent(0, kRecordTurn);
  NetGame::SetFinalRecordSent(1, kRecordTurn);
  const auto report = [](const std::u16string& chat) {
    NetPktGroup g;
    g.BeginWrite();
    g.WriteBits(1, 1);
    g.WriteBits(kRecordTurn, 19);
    const std::vector<uint8_t> line = netsession::ChatRecord(3, 0, 0, chat);
    g.WriteBytes(line.data(), line.size());
    return netsession::Payload(g);
  };
  // The lines the host took from him, as each receive step leaves them queued for the players.
  std::vector<std::u16string> taken;
  const auto note = [&taken] {
    for (const NetGame::QueuedChat& line : NetGame::GetQueuedChat()) {
      if (line.sender == 3 && (taken.empty() || taken.back() != line.text)) taken.push_back(line.text);
    }
  };
  uint32_t frame = 0;
  for (; frame < 60; ++frame) {  // 3 s of his play; a forged report every 0.25 s from 1 s on
    if (frame >= 20 && frame % 5 == 0) SendFrom(3, kPktEndReport, report(u"forged"));
    SendFrom(3, kPktMoves, ScriptedPacket(3, frame));
    HostFrame(nullptr, note);
    ASSERT_EQ(NetGame::GetPlayer(3)->mGameOverAcked, 0) << frame;
    ASSERT_LT(NetGame::GetAckedUpdateTurn(3), kRecordTurn) << frame;
    ASSERT_FALSE(NetGame::IsGameOver()) << frame;
  }
  EXPECT_TRUE(taken.empty());
  EXPECT_FALSE(Received(3, kPktUpdate).empty());  // he is still sent updates
  // His machine reads the records: its reports take the place of its moves.
  int seenAt = -1;
  for (int after = 0; after < 40; ++after, ++frame) {
    SendFrom(3, kPktEndReport, report(u"gg"));
    HostFrame(nullptr, note);
    if (seenAt < 0 && NetGame::IsGameOver()) seenAt = after;
  }
  EXPECT_GE(seenAt, 19);  // a second after his last moves
  EXPECT_LE(seenAt, 21);
  EXPECT_EQ(NetGame::GetPlayer(3)->mGameOverAcked, 1);
  EXPECT_EQ(NetGame::GetAckedUpdateTurn(3), kRecordTurn);
  EXPECT_EQ(taken, std::vector<std::u16string>{u"gg"});
}

// ---- what one datagram may do ----

// A LAN client sends its axes raw: not-a-number and the infinities become 0 as the host reads
// them (finite ones beyond the axis are held to it), so no move the host simulates holds them;
// each sender is warned about once, however many such packets come.
TEST_F(NetGameCycle, NonFiniteAxesFromALanClientNeverReachTheSimulatedMoves) {
  StartHost({3, 4});
  NetPacket::SetHiRes(true);  // as on a LAN: floats travel raw
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  LogCapture log;
  std::vector<std::vector<ProcessedInputs>> simulated;
  for (uint32_t frame = 0; frame < 20; ++frame) {
    MovePacket p3;
    p3.newest = frame;
    p3.moves = {ScriptedMove(3, frame)};
    p3.moves[0].axes[0] = nan;
    p3.moves[0].axes[1] = 0.5f;
    p3.moves[0].axes[2] = inf;
    p3.moves[0].axes[3] = -inf;
    SendFrom(3, kPktMoves, p3.Bytes());
    MovePacket p4;
    p4.newest = frame;
    p4.moves = {ScriptedMove(4, frame)};
    p4.moves[0].axes[0] = -inf;
    p4.moves[0].axes[1] = 7.0f;  // finite, beyond the stick
    p4.moves[0].axes[2] = nan;
    p4.moves[0].axes[3] = 1e30f;
    SendFrom(4, kPktMoves, p4.Bytes());
    HostFrame(&simulated);
  }
  ASSERT_GE(simulated.size(), 15u);
  for (size_t turn = 0; turn < simulated.size(); ++turn) {
    SCOPED_TRACE(turn);
    const float* a3 = simulated[turn][0].axes;
    const float* a4 = simulated[turn][1].axes;
    EXPECT_EQ(a3[0], 0.0f);
    EXPECT_EQ(a3[1], 0.5f);
    EXPECT_EQ(a3[2], 0.0f);
    EXPECT_EQ(a3[3], 0.0f);
    EXPECT_EQ(a4[0], 0.0f);
    EXPECT_EQ(a4[1], 1.0f);
    EXPECT_EQ(a4[2], 0.0f);
    EXPECT_EQ(a4[3], 16.0f);
    EXPECT_EQ(simulated[turn][0].word, ScriptedMove(3, uint32_t(turn)).word);  // the rest as sent
  }
  EXPECT_EQ(log.CountOf("are not finite; replaced by 0"), 2);
  EXPECT_EQ(log.CountOf("from player 3 (peer) are not finite"), 1);
  EXPECT_EQ(log.CountOf("from player 4 (peer) are not finite"), 1);
  EXPECT_TRUE(NetGame::IsPlayingNext(3));
  EXPECT_TRUE(NetGame::IsPlayingNext(4));
  NetPacket::SetHiRes(false);
}

// The end-of-game report is not scrambled: anybody who knows a player's address can send one. A
// malformed one (nine bytes: the header and four payload bytes) is skipped with one warning, and
// the player, whose move packets keep coming, plays on however many follow, for as long as they
// come.
TEST_F(NetGameCycle, ForgedEndReportsFromAPlayersAddressDropNobody) {
  StartHost({3, 4});
  LogCapture log;
  for (uint32_t frame = 0; frame < 100; ++frame) {  // five seconds
    for (int i = 0; i < 4; ++i) SendFrom(3, kPktEndReport, {0x01, 0x00, 0x00, 0x00});
    SendFrom(3, kPktMoves, ScriptedPacket(3, frame));
    SendFrom(4, kPktMoves, ScriptedPacket(4, frame));
    HostFrame();
  }
  EXPECT_TRUE(NetGame::IsPlayingNext(3));
  EXPECT_TRUE(NetComm::IsConnected(3));
  EXPECT_EQ(log.CountOf("malformed packet from player 3"), 1);
  EXPECT_FALSE(log.Contains("sent only malformed packets"));
}

// No machine sends an end-of-game report before the host's game is over: only the host's
// records of its end bring a machine to report. While the host plays on, reports from a
// player's address (unscrambled: anybody may send them) while his moves stall for seven seconds
// put no chat line in his name, and malformed ones, five seconds of them, drop nobody: he plays
// on once his moves come again, well within the 15 s his silence may last.
TEST_F(NetGameCycle, EndReportsWhileTheHostPlaysOnAreNobodysWord) {
  StartHost({3, 4});
  LogCapture log;
  NetPktGroup g;
  g.BeginWrite();
  g.WriteBits(1, 1);
  g.WriteBits(0, 19);  // the newest update seen
  const std::vector<uint8_t> line = netsession::ChatRecord(3, 0, 0, u"forged");
  g.WriteBytes(line.data(), line.size());
  const std::vector<uint8_t> withChat = netsession::Payload(g);
  const std::vector<uint8_t> cut = {0x01, 0x00, 0x00, 0x00};  // the chat block cut off
  bool forgedTaken = false;
  const auto note = [&forgedTaken] {
    for (const NetGame::QueuedChat& queued : NetGame::GetQueuedChat()) forgedTaken |= queued.text == u"forged";
  };
  for (uint32_t frame = 0; frame < 220; ++frame) {  // 11 s; his moves stall from 1 s to 8 s
    if (frame < 20 || frame >= 160) {
      SendFrom(3, kPktMoves, ScriptedPacket(3, frame));
    } else {
      SendFrom(3, kPktEndReport, frame < 60 ? withChat : cut);
    }
    SendFrom(4, kPktMoves, ScriptedPacket(4, frame));
    HostFrame(nullptr, note);
  }
  EXPECT_TRUE(NetGame::IsPlayingNext(3));
  EXPECT_TRUE(NetComm::IsConnected(3));
  EXPECT_FALSE(forgedTaken);
  EXPECT_EQ(NetGame::GetPlayer(3)->mGameOverAcked, 0);
  EXPECT_FALSE(log.Contains("sent only malformed packets"));
  EXPECT_EQ(log.CountOf("malformed packet from player 3"), 1);
}

// A player's machine that is gone (killed after 1 s) sends no more moves. Whatever unscrambled
// datagram a stranger sends from its address once a second keeps him in the game no longer than
// silence does: he is dropped after 15 s (5 s after a forged leave report) and the end of the
// match, which waits for every playing player's confirmation, is reached without his.
TEST_F(NetGameCycle, DatagramsForgedFromAGoneMachinesAddressKeepNoOneInTheGame) {
  struct Case {
    const char* what;
    uint8_t kind;  // -1 as 0xFF: nothing forged
    std::vector<uint8_t> payload;
  };
  const std::vector<uint8_t> flag = {0x00, 0x00, 0x00, 0x00};  // one bit 0, in its word
  const Case cases[] = {
      {"nothing forged", 0xFF, {}},
      {"a leave report", kPktEndReport, flag},
      {"a waiting packet", kPktWaiting, flag},
      {"a launch acknowledgement", kPktLaunchAck, flag},
      {"a load acknowledgement", kPktLoadAck, flag},
      {"a link-test answer", kPktQosAnswer, flag},
      {"voice data", kPktVoice, {0x01, 0x02, 0x03, 0x04}},
      {"a join request", kPktJoin, flag},
  };
  constexpr uint32_t kRecordTurn = 1;  // the match's two final records went out at turn 1
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartHost({3, 4});
    LogCapture log;
    NetGame::SetFinalRecordSent(0, kRecordTurn);
    NetGame::SetFinalRecordSent(1, kRecordTurn);
    for (uint32_t frame = 0; frame < 340; ++frame) {  // 17 s
      if (frame < 20) SendFrom(3, kPktMoves, ScriptedPacket(3, frame));
      if (frame >= 30 && frame % 20 == 0 && c.kind != 0xFF) SendFrom(3, c.kind, c.payload);
      MovePacket moves;
      moves.newest = frame;
      moves.ackedUpdate = frame >= 10 ? kRecordTurn : UINT32_MAX;
      moves.moves = {ScriptedMove(4, frame)};
      SendFrom(4, kPktMoves, moves.Bytes());
      HostFrame();
    }
    EXPECT_FALSE(NetGame::IsPlayingNext(3));
    EXPECT_FALSE(NetComm::IsConnected(3));
    EXPECT_TRUE(NetGame::IsPlayingNext(4));
    EXPECT_TRUE(NetGame::IsGameOver());
    TearDown();
    SetUp();
  }
}

// A host sends control packets only to a player who does not play or whose end of the game it
// has heard. One that reaches a playing client is dropped unread (its kind is not scrambled:
// anybody could have sent it), its chat never shown; once the game is over here, the host's
// control packets are read and their chat shown.
TEST_F(NetGameCycle, AHostControlPacketWhileThisMachinePlaysIsDroppedUnread) {
  StartClient(5);
  static int shown = 0;
  shown = 0;
  NetGame::sChatLineHook = [](const uint16_t*, VuvColor) { ++shown; };
  SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, 40));
  NetGame::ReceiveClient();
  ASSERT_TRUE(NetGame::IsReadyToPlay());
  NetPktGroup control;
  control.BeginWrite();
  control.WriteBits(1, 1);  // playing
  const std::vector<uint8_t> chat = netsession::ChatRecord(0, 0, 0, u"FORGED by nobody");
  control.WriteBytes(chat.data(), chat.size());
  const std::vector<uint8_t> payload = netsession::Payload(control);
  LogCapture log;
  for (int i = 0; i < 3; ++i) {
    SendFrom(NetComm::kHostBase, kPktHostControl, payload);
    NetGame::ReceiveClient();
  }
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(log.CountOf("host control packet while this machine plays"), 1);
  NetGame::sFrameHooks.isGameOver = [] { return true; };
  SendFrom(NetComm::kHostBase, kPktHostControl, payload);
  NetGame::ReceiveClient();
  EXPECT_EQ(shown, 1);
  NetGame::sChatLineHook = nullptr;
}

// While a client loads the next mission the host, which does not count him as playing yet,
// sends him control packets; nothing reads them during the load, so they wait and come in the
// same receive step as the first update. They were the host's, sent before he played: read,
// their chat shown, and no warning of a stranger's packet.
TEST_F(NetGameCycle, ControlPacketsThatWaitedThroughTheLoadAreReadWithTheFirstUpdate) {
  StartClient(5);
  static int shown = 0;
  shown = 0;
  NetGame::sChatLineHook = [](const uint16_t*, VuvColor) { ++shown; };
  ASSERT_FALSE(NetGame::IsReadyToPlay());
  const std::vector<uint8_t> chat = netsession::ChatRecord(0, 0, 0, u"welcome back");
  for (int i = 0; i < 2; ++i) {
    NetPktGroup control;
    control.BeginWrite();
    control.WriteBits(0, 1);  // not playing yet
    if (i == 0) {
      control.WriteBytes(chat.data(), chat.size());
    } else {
      control.WriteBytes(netsession::MovePacket{}.chat.data(), 4);  // no chat
    }
    SendFrom(NetComm::kHostBase, kPktHostControl, netsession::Payload(control));
  }
  SendFrom(NetComm::kHostBase, kPktUpdate, netupdate::EmptyUpdate(5, 40));
  LogCapture log;
  NetGame::ReceiveClient();
  ASSERT_TRUE(NetGame::IsReadyToPlay());
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(log.CountOf("host control packet while this machine plays"), 0);
  NetGame::sChatLineHook = nullptr;
}

// ---- a hostile peer ----

// One mutation of a wire image: a bit flipped, a byte changed, the image cut or grown, its
// header's group id, index or count changed, or its kind.
void Mutate(std::vector<uint8_t>& b, std::mt19937& rng) {
  for (int ops = 1 + int(rng() % 3); ops > 0; --ops) {
    switch (rng() % 6) {
      case 0:
        if (!b.empty()) b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8));
        break;
      case 1:
        if (!b.empty()) b[rng() % b.size()] = uint8_t(rng());
        break;
      case 2:
        b.resize(rng() % (b.size() + 1));
        break;
      case 3:
        for (int n = int(rng() % 40); n > 0; --n) b.push_back(uint8_t(rng()));
        break;
      case 4:
        if (b.size() >= 5) b[1 + rng() % 4] = uint8_t(rng());
        break;
      default:
        if (!b.empty()) b[0] = uint8_t(rng() % 30);
        break;
    }
  }
}

// Three thousand mutated copies of real packets go through the host's receive path: the move
// packet (with chat, spawn and suicide requests; and one whose axes are NaN and infinities),
// the mini move, the end report, the waiting
// packet, the lobby messages (Join, ShellMove, launch and load acknowledgements), an update, the
// replica feed and a two-packet group. The hostile machine is a third player's: it holds its own
// key, so its scrambled kinds reach the readers; it also sends from the honest players' addresses
// and from strangers'. The honest players' own packets keep coming: the match goes on with both
// in it, every turn simulated with their moves as sent, and no move of the hostile player the
// host simulates is non-finite.
TEST_F(NetGameCycle, MutatedCopiesOfRealPacketsLeaveTheMatchGoingOn) {
  StartHost({3, 4, 5});
  NetPacket::SetHiRes(true);  // as on a LAN: the hostile player's axes travel raw
  // Keys are random 32-bit values; the fixture's are neighbours, which a forged image scrambled
  // with one may pass the checksum of another.
  NetGameP::SetKey(5, 0x9E3779B9u);
  NetGame::GetPlayer(3)->mStartTeamOne = NetGame::GetPlayer(4)->mStartTeamOne = 1;
  NetGame::GetPlayer(5)->mStartTeamOne = 0;  // its boot votes carry nobody of the other side
  struct Base {
    uint8_t kind;
    uint8_t index, count;
    std::vector<uint8_t> payload;
  };
  MovePacket busy;
  busy.newest = 3;
  busy.moves = {ScriptedMove(5, 3), ScriptedMove(5, 2), ScriptedMove(5, 1)};
  busy.chat = netsession::ChatRecord(5, 1, 0, u"all of you");
  busy.spawnTeam = 2;
  busy.suicide = 4;
  MovePacket poisoned;  // the measured attack: a LAN client writing NaN and infinities as axes
  poisoned.newest = 3;
  poisoned.moves = {ScriptedMove(5, 3), ScriptedMove(5, 2)};
  for (ProcessedInputs& m : poisoned.moves) {
    m.axes[0] = std::numeric_limits<float>::quiet_NaN();
    m.axes[2] = std::numeric_limits<float>::infinity();
    m.axes[3] = -std::numeric_limits<float>::infinity();
  }
  NetPktGroup mini;
  mini.BeginWrite();
  mini.WriteBits(1, 1);
  for (int i = 0; i < 4; ++i) mini.WriteBits(5, 3);
  NetPktGroup report;
  report.BeginWrite();
  report.WriteBits(1, 1);
  report.WriteBits(2, 19);
  const std::vector<uint8_t> chat = netsession::ChatRecord(5, 0, 0, u"gg");
  report.WriteBytes(chat.data(), chat.size());
  NetPktGroup join;
  join.BeginWrite();
  join.WriteBits(2, 12);  // version
  join.WriteBits(0, 32);  // password hash
  join.WriteBits(0, 1);   // no guest
  join.WriteBits(1, 2);   // architecture
  NetCodecs::WriteString(join, "intruder");
  NetPktGroup replica;
  replica.BeginWrite();
  NetGame::WriteReplicaMessage(replica, 1);
  std::vector<uint8_t> big(1400);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 + 3);
  const std::vector<Base> bases = {
      {kPktMoves, 0, 1, busy.Bytes()},
      {kPktMoves, 0, 1, poisoned.Bytes()},
      {kPktMoves, 0, 1, netsession::Payload(mini)},
      {kPktEndReport, 0, 1, netsession::Payload(report)},
      {kPktWaiting, 0, 1, {0, 0, 0, 0}},
      {kPktJoin, 0, 1, netsession::Payload(join)},
      {kPktShellMove, 0, 1, busy.Bytes()},
      {kPktLaunchAck, 0, 1, {0, 0, 0, 0}},
      {kPktLoadAck, 0, 1, {0, 0, 0, 0}},
      {kPktUpdate, 0, 1, netupdate::EmptyUpdate(5, 40)},
      {kPktReplica, 0, 1, netsession::Payload(replica)},
      {kPktMoves, 0, 2, {big.begin(), big.begin() + 700}},
      {kPktMoves, 1, 2, {big.begin() + 700, big.end()}},
  };
  std::mt19937 rng(121);
  LogCapture log;
  std::vector<std::vector<ProcessedInputs>> simulated;
  int fed = 0;
  for (uint32_t frame = 0; frame < 150; ++frame) {
    for (int slot : {3, 4, 5}) SendFrom(slot, kPktMoves, ScriptedPacket(slot, frame));
    for (int i = 0; i < 20; ++i, ++fed) {
      const Base& b = bases[rng() % bases.size()];
      std::vector<uint8_t> image = wire::Plain(b.kind, uint16_t(rng()), b.index, b.count, b.payload);
      Mutate(image, rng);
      if (image.empty()) continue;
      if (image.size() >= 5 && image[0] >= 7 && image[0] <= 15) image = wire::Scramble(image, KeyOf(5));
      const uint32_t who = rng() % 10;
      const sockaddr_in from = who < 6   ? PeerOf(5).Addr()
                               : who < 9 ? PeerOf(3 + int(who & 1)).Addr()
                                         : NetMakeAddr(netsession::kLoopback + 1 + (rng() % 8), uint16_t(2000 + rng() % 64));
      NetCommP::RecvBytes(image, from);
    }
    HostFrame(&simulated);
    // Every move in the host's ring (filed for any turn) and in the hostile player's record.
    for (uint32_t t = 0; t < NetGame::kRingTurns; ++t) {
      for (float axis : NetHostTurn(t).moves[5].axes) ASSERT_TRUE(std::isfinite(axis)) << frame;
    }
    for (float axis : NetGame::GetJoystick(5)->axes) ASSERT_TRUE(std::isfinite(axis)) << frame;
  }
  EXPECT_EQ(fed, 3000);
  for (int slot : {3, 4}) {
    EXPECT_TRUE(NetGame::IsPlayingNext(slot)) << slot;
    EXPECT_TRUE(NetComm::IsConnected(slot)) << slot;
  }
  ASSERT_GE(simulated.size(), 140u);
  for (uint32_t turn = 0; turn < simulated.size(); ++turn) {
    EXPECT_EQ(simulated[turn][0].word, ScriptedMove(3, turn).word) << turn;
    EXPECT_EQ(simulated[turn][1].word, ScriptedMove(4, turn).word) << turn;
  }
  EXPECT_GE(NetTurns().hostTurnNumber, 140u);
  NetPacket::SetHiRes(false);
}

TEST_F(NetGameCycle, ALaterMissionStartsWithOnlyTheHostsOwnSlot) {
  StartHost({3, 4}, /*dedicated=*/false);
  EXPECT_EQ(hostPlayingMask, (1u << 0) | (1u << 3) | (1u << 4));
  NetGame::Reset();
  netEnabledNext = true;
  EnterMission();
  EXPECT_EQ(netGameCount, 2u);
  EXPECT_EQ(hostPlayingMask, 1u);
  EXPECT_EQ(hostNextPlayingMask, 1u);
}

// The update sender serves at most half the slots in use, ten at most, per call; players with
// the same next update turn are drawn between by the global generator, two steps per tie; a
// connected player who does not play gets a control packet every 0.2 to 0.7 s and no update.
TEST_F(NetGameCycle, TheUpdateSenderBudgetsTiesAndControlPackets) {
  struct Case {
    int slots;  // remote players in slots 1 .. slots - 1
    size_t budget;
  };
  for (const Case& c : {Case{40, 10}, Case{7, 3}}) {
    SCOPED_TRACE(c.slots);
    std::vector<int> remote;
    for (int slot = 1; slot < c.slots; ++slot) remote.push_back(slot);
    StartHost(remote);
    ASSERT_EQ(netCurMaxPlayers, c.slots);
    VekRandom::_Global.SetState(77);
    NetGame::SendToClients();
    std::vector<int> served;  // loopback delivers at once: a short wait per peer
    for (int slot : remote) {
      for (const auto& image : PeerOf(slot).Drain(1)) {
        if (!netsession::PayloadOf(image, kPktUpdate, KeyOf(slot)).empty()) served.push_back(slot);
      }
    }
    EXPECT_EQ(served.size(), c.budget);
    // Every player starts at the same next update turn: each candidate after the first is a tie,
    // two steps of the generator, and the later slot wins when bit 24 of the first is set.
    VekRandom expected;
    expected.SetState(77);
    std::vector<int> waiting = remote;
    std::vector<int> drawn;
    for (size_t i = 0; i < c.budget; ++i) {
      size_t chosen = 0;
      for (size_t tie = 1; tie < waiting.size(); ++tie) {
        const uint32_t first = expected.Step();
        expected.Step();
        if (first & (1u << 24)) chosen = tie;
      }
      drawn.push_back(waiting[chosen]);
      waiting.erase(waiting.begin() + std::ptrdiff_t(chosen));
    }
    EXPECT_EQ(VekRandom::_Global.GetState(), expected.GetState());
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(served, drawn);
    // Each update sent counts once towards the player's connection quality.
    for (int slot : remote) {
      const bool got = std::find(served.begin(), served.end(), slot) != served.end();
      EXPECT_EQ(NetGame::GetPlayer(slot)->mUpdatesSent, got ? 1 : 0) << slot;
    }
    NetGame::Reset();
  }

  // A waiting player: control packets only, 0.2 to 0.7 s apart.
  StartHost({3, 4});
  hostPlayingMask &= ~(uint64_t{1} << 4);
  std::vector<double> times;
  for (int frame = 0; frame < 60; ++frame) {
    Advance(0.05);
    NetGame::SendToClients();
    for (const auto& image : PeerOf(4).Drain(1)) {
      EXPECT_TRUE(netsession::PayloadOf(image, kPktUpdate, KeyOf(4)).empty());
      const std::vector<uint8_t> packet = netsession::PayloadOf(image, kPktHostControl, KeyOf(4));
      if (packet.empty()) continue;
      NetPktGroup g(packet);
      g.BeginRead();
      EXPECT_EQ(g.ReadBits(1), 0u);  // not playing
      times.push_back(frame * 0.05);
    }
  }
  ASSERT_GE(times.size(), 4u);
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], 0.2 - 1e-6);
    EXPECT_LE(times[i] - times[i - 1], 0.7 + 0.05 + 1e-6);
  }
}

}  // namespace

// A player's chat line rides in his move packet; the host files it under the packet's sender
// (whatever the record claims) and writes it once into the next update to each playing player,
// dropping it once all have had it; a packet with a malformed chat block is skipped with a
// warning, and its sender plays on.
TEST_F(NetGameCycle, ChatTravelsFromAPlayerToEveryPlayer) {
  StartHost({3, 4});
  HostFrame();
  MovePacket p;
  p.newest = 1;
  p.moves = {ScriptedMove(3, 1), ScriptedMove(3, 0)};
  // Length 22, sender 9 (forged), to all, mask all-ones (forged), "hi".
  p.chat = {22, 0, 0xFF, 0xFF, 9, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            'h', 0, 'i', 0, 0, 0};
  SendFrom(3, kPktMoves, p.Bytes());
  NetGame::ReceiveHost();
  ASSERT_EQ(NetGame::GetQueuedChat().size(), 1u);
  EXPECT_EQ(NetGame::GetQueuedChat()[0].sender, 3);
  EXPECT_EQ(NetGame::GetQueuedChat()[0].sentMask & 0b11000u, 0u);  // neither player has had it
  EXPECT_EQ(NetGame::GetQueuedChat()[0].text, u"hi");
  for (int frame = 0; frame < 10 && !NetGame::GetQueuedChat().empty(); ++frame) HostFrame();
  EXPECT_TRUE(NetGame::GetQueuedChat().empty());
  EXPECT_FALSE(Received(3, kPktUpdate).empty());
  EXPECT_FALSE(Received(4, kPktUpdate).empty());

  MovePacket bad = p;
  bad.chat = {0xFF, 0xFF, 0xFF, 0xFF};  // length 65535
  LogCapture log;
  SendFrom(4, kPktMoves, bad.Bytes());
  NetGame::ReceiveHost();
  EXPECT_NE(hostNextPlayingMask & (uint64_t{1} << 4), 0u);
  EXPECT_TRUE(log.Contains("malformed packet from player 4"));
  EXPECT_TRUE(NetGame::GetQueuedChat().empty());
}
