// The four network steps of the mission frame: the client receives and sends, the host
// receives and sends. They own the client's move packet, its mini move and end-of-game report,
// the waiting packet and the wait-room list, and the time-outs that drop silent peers.
//
// Every packet the primary host reads from a client is checked as it is read: a list longer
// than 32 moves, a read past the packet, a second player who is not the sender's guest or an
// acknowledgement of an update never sent makes the packet malformed, and nothing past the
// packet is read. A malformed packet is skipped with a warning (once per player). Only a player
// whose move packets, which pass his key's check, stay malformed (kMalformedStrikes of them over
// kMalformedSeconds, none well formed between) is dropped (out of the next playing mask and
// disconnected): the end report is not scrambled, so anybody who knows a player's address can
// forge one, and a malformed one counts toward no drop.
//
// Floats a peer sent raw that are not finite are replaced as they are read (NetPktGroup); the
// first such packet of each peer is warned about.

#include <algorithm>
#include <cstring>

#include "core/VekError.h"
#include "core/VekJournal.h"
#include "core/VekRandom.h"
#include "core/VekValues.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetNearObjects.h"
#include "net/transport/NetQOS.h"
#include "net/game/NetUpdate.h"
#include "net/game/detail/NetGameState.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetSetup.h"
#include "net/transport/NetSocket.h"
#include "rules/StatsManager.h"
#include "view/Tracker.h"

using namespace netgame;

namespace {

constexpr uint32_t kCycleNoTurn = UINT32_MAX;
constexpr float kQuitSilentSeconds = 5.0f;
constexpr float kNoTimeOutSeconds = 1000000.0f;
constexpr float kBadLinkSeconds = 0.5f;
constexpr float kMiniMoveSeconds = 0.2f;

// The session's own generator (control packet spacing), apart from the simulation's.
VekRandom gNetRandom(0);

// The newest update turn sent to each player: an acknowledgement beyond it is malformed.
uint32_t gNewestUpdateSent[NetGame::kMaxPlayers] = {};

// The game's end by a lost host, as the set-up's game error shows it.
constexpr const char* kConnectLost = "ifs.mp.joinerrors.connectlost";
constexpr int kCycleErrorLevel = 6;

constexpr int kMalformedStrikes = 8;
constexpr float kMalformedSeconds = 3.0f;
// How long a player's moves must have stopped before what only his machine's leaving explains
// counts: a Join from his address (a machine that lost its game joins again), or a leave report
// (its kind is not scrambled, so anybody may send one from his address).
constexpr float kMovesStoppedSeconds = 1.0f;
// A player's machine numbers every message it sends the host, from 0 in each mission it enters
// (his key's check covers the number). One of his more than this many numbers behind the newest
// taken from him in this mission is a packet of long ago sent again: a move packet's turn tells
// apart only 2,048 turns, and his machine sends a message for every 3 turns at least.
constexpr int kReplayGroups = 256;
constexpr float kFirstCredit = 4096.0f;
constexpr float kCreditPerByte = 4.0f;

// What the host knows of each peer's packets (player slots and host slots).
struct PeerGuard {
  float lastMoves = -1.0f;  // network time of the last well-formed move packet; -1 none yet
  int strikes = 0;          // malformed packets since the last well-formed one
  float firstStrike = 0.0f;
  bool warnedMalformed = false;
  bool warnedValues = false;
  bool warnedControl = false;
  float leaveReport = -1.0f;  // network time of the first leave report since his last moves; -1 none
  // His silence is that of his new moves: a move packet under his key whose turn is beyond
  // the newest taken from him (a mini move, which has no turn: whose group number is), so a
  // replay of his own captured packets keeps no one in. -1: none since the mission's start.
  float lastFresh = -1.0f;
  bool haveTurn = false;
  uint32_t newestTurn = 0;
  bool haveGroup = false;
  uint16_t newestGroup = 0;
  // A player who has begun to play on this primary host and has yet to acknowledge an update
  // holds no match end, and is sent updates only while his credit lasts: kFirstCredit bytes,
  // then kCreditPerByte for every byte of his new moves. A real machine acknowledges its first
  // update with its next move packet; a machine that only answers with mini moves costs the
  // host a few times what it sends.
  bool confirmed = true;
  float credit = 0.0f;
};
PeerGuard gGuards[NetComm::kDestCount];

// When this client last had fresh word from its host, on the clock that counts a stall of the
// program in full (NetComm::GetClockSeconds): an update in which the host says it hears this
// machine, or a control packet (sent only to a machine heard within 3 s). Updates that waited
// in the socket while this program was stopped say that the host no longer hears it, and
// restart nothing: a host that dropped this machine meanwhile is given up at once, not after
// another 15 s of its stale traffic.
// The count starts with the session's first fresh word (or the end of its load), so that a
// long load before it is never taken for the host's silence.
double gHostFreshClock = 0.0;
bool gHostFreshSeen = false;

void NoteFreshHost() {
  gHostFreshClock = NetComm::GetClockSeconds();
  gHostFreshSeen = true;
}

// The host's turns follow its clock, which runs in real time: an update can be ahead of the
// newest one read by the turns of the time since (on the clock that counts a stall of this
// program in full) and a margin for updates delayed unevenly on their way. One further ahead is
// no update of the host's now but one of its packets captured over 1,024 turns ago and sent
// again, whose turn reads as ahead: taken, it would move this machine's clock so far past the
// host's that the host files none of its moves and drops its player as silent. The margin
// keeps such a clock within the lead the host takes moves from.
constexpr double kUpdateReachSeconds = 2.0;
double gUpdateReadClock = 0.0;
bool gUpdateReadSeen = false;
bool gWarnedUpdateReach = false;

bool WithinHostReach(uint32_t turn) {
  const NetTurnState& s = NetTurns();
  if (!gUpdateReadSeen || s.clientHostTurnNumber == 0 || turn <= s.clientHostTurnNumber) return true;
  const double since = std::max(0.0, NetComm::GetClockSeconds() - gUpdateReadClock);
  return double(turn - s.clientHostTurnNumber) <= (since + kUpdateReachSeconds) * double(netTurnsPerSecond);
}

PeerGuard* GuardOf(int dest) { return dest >= 0 && dest < NetComm::kDestCount ? &gGuards[dest] : nullptr; }

const char* NameOf(int dest) { return InTable(dest) ? gPlayers[dest].mName : "host"; }


bool IsLocalSlot(int slot) { return NetComm::GetJoystickIndex(slot) >= 0; }

int OwnHostDest() {
  const int local = NetComm::GetLocalIndex(0);
  const int clientOf = InTable(local) ? gPlayers[local].mClientOf : 0;
  return NetComm::kHostBase + std::clamp(clientOf, 0, NetGame::kMaxHosts - 1);
}

// The host whose silence this machine's client side watches: the one whose updates it reads,
// except on a machine that runs a relay or replica host, whose own updates are local: there the
// primary host, which feeds that host and takes the moves.
int WatchedHostDest() { return RunsRelayOrReplica() ? NetComm::kHostBase : OwnHostDest(); }

// The load session is over: play starts, and the silence of the host that serves this machine
// counts from here (its updates cannot come before; a relay sends no Load).
void EndLoad() {
  delete NetLobby::loadGame;
  NetLobby::loadGame = nullptr;
  VEK_WARNING(VuvWarning::kInform, "network: every machine in play has loaded the mission; play starts");
  NetCommP::GetLastRecv(OwnHostDest()) = NetComm::GetTime();
  NoteFreshHost();
  // On a host, each player's silence counts from here too: while loading, his machine sent only
  // acknowledgements, which carry no key.
  if (IsHostLike()) {
    for (int slot = 0; slot < NetGame::kMaxPlayers; ++slot) {
      if ((hostPlayingMask >> slot) & 1u) netgame::RestartSilence(slot);
    }
  }
}

// The game is lost: the host that fed this machine is given up, and the player sees the
// set-up's "connectlost" error (its box, then the shell).
void LoseGame(int hostDest) {
  NetTurns().inGame = false;
  netInGame = false;
  NetSetup::SetGameError(kConnectLost, kCycleErrorLevel);
  NetComm::Disconnect(hostDest);
}

bool SenderRunsHost(int slot) {
  const int own = gPlayers[slot].mOwnHost;
  return own >= 0 && own < NetGame::kMaxHosts && (gHosts[own].mode == 1 || gHosts[own].mode == 2);
}

bool GameOverHere() {
  return NetGame::sFrameHooks.isGameOver != nullptr && NetGame::sFrameHooks.isGameOver();
}

// This machine's player plays the mission: its first update has come, he is in the playing
// mask, and the game is not over here.
bool ClientInPlay() {
  const int own = NetComm::GetLocalIndex(0);
  return NetGame::IsReadyToPlay() && InTable(own) && ((clientPlayingMask >> own) & 1u) && !GameOverHere();
}

void WriteWaitRoomList(NetPktGroup& group) {
  group.WriteBits(uint32_t(std::clamp(netMinPlayersToAutoLaunchDedicated, 0, 63)), 6);
  const int n = std::clamp(netCurMaxPlayers, 0, NetGame::kMaxPlayers);
  group.WriteBits(uint32_t(n), 6);
  for (int slot = 0; slot < n; ++slot) {
    const bool connected = NetComm::IsConnected(slot);
    group.WriteBits(connected ? 1 : 0, 1);
    if (!connected) continue;
    const char* name = gPlayers[slot].mName;
    const uint32_t length = uint32_t(std::strlen(name));
    group.WriteBits(length, 8);
    for (uint32_t i = 0; i < length; ++i) group.WriteBits(uint8_t(name[i]), 8);
  }
}

void ReadWaitRoomList(NetPktGroup& group) {
  const int minPlayers = int(group.ReadBits(6));
  const int n = int(group.ReadBits(6));
  for (int slot = 0; slot < n && slot < NetGame::kMaxPlayers && !group.Failed(); ++slot) {
    if (group.ReadBits(1) == 0) continue;
    const uint32_t length = group.ReadBits(8);
    for (uint32_t i = 0; i < length && !group.Failed(); ++i) group.ReadBits(8);
  }
  if (!group.Failed() && !IsHostLike()) netMinPlayersToAutoLaunchDedicated = minPlayers;
}

// Whether a move presses an action that the move of the turn before did not hold.
bool Presses(const ProcessedInputs& move, const ProcessedInputs& before) {
  return ((move.word & ~before.word) & ~ProcessedInputs::kMouseModeMask) != 0;
}

// The oldest client turn whose move presses an action (of either local player) that the host
// has not confirmed yet (its newest acknowledged client turn is older), or kCycleNoTurn. A press
// lasts a turn or two: sent only in mini moves, which carry no actions, it would never reach
// the host. Only the turns a move list can still carry count.
uint32_t OldestUnconfirmedPress(int players) {
  const NetTurnState& s = NetTurns();
  if (s.clientTurnNumber < 2) return kCycleNoTurn;
  const uint32_t newest = s.clientTurnNumber - 1;
  const uint32_t reach = newest >= NetGame::kRingTurns - 1 ? newest - (NetGame::kRingTurns - 1) : 0;
  const uint32_t first = std::max({reach + 1, s.clientAckedTurnNumber + 1, 1u});
  for (uint32_t turn = first; turn <= newest; ++turn) {
    for (int player = 0; player < players; ++player) {
      if (Presses(NetLocalClientTurn(turn, player), NetLocalClientTurn(turn - 1, player))) return turn;
    }
  }
  return kCycleNoTurn;
}

int LocalPlayersSent() {
  const int second = NetComm::GetLocalIndex(1);
  return second >= 0 && second < 32 ? 2 : 1;
}

// The move packet; its move lists reach back to the turn `press` (kCycleNoTurn: none) when that is
// older than the usual four turns before the last packet, so that an unconfirmed press rides
// in every packet until the host confirms it.
void WriteMovePacket(NetPktGroup& group, uint32_t press) {
  const NetTurnState& s = NetTurns();
  group.WriteBits(0, 1);
  NetGame::WriteTurnLowBits(group, s.clientTurnNumber == 0 ? kCycleNoTurn : s.clientTurnNumber - 1);
  const bool quit = NetGame::sFrameHooks.quitRequested && NetGame::sFrameHooks.quitRequested();
  group.WriteBits(quit ? 1 : 0, 1);
  if (RunsRelayOrReplica()) NetGame::WriteTurnLowBits(group, s.hostTurnNumber);
  NetGame::WriteTurnLowBits(group, s.clientHostTurnNumber == 0 ? kCycleNoTurn : s.clientHostTurnNumber);
  NetUpdate::WriteSwitchAnswer(group);
  NetGame::WriteSpawnSelect(group);
  NetGame::WriteBootVote(group);
  NetGame::SendChatMessageToServer(group);
  // The first-person view as local player 0 sees it in the client world.
  Tracker::EnterClient();
  const Tracker* tracker = Tracker::GetTracker(NetComm::GetLocalIndex(0));
  const bool firstPerson = tracker != nullptr && tracker->IsFirstPerson();
  Tracker::LeaveClient();
  group.WriteBits(firstPerson ? 1 : 0, 1);
  // The cockpit camera: the current profile's first-person choice (off without a profile),
  // which the host gives this machine's player when he spawns.
  const int cockpit = NetGame::sFrameHooks.profileFirstPerson ? NetGame::sFrameHooks.profileFirstPerson() : -1;
  group.WriteBits(cockpit == 1 ? 1 : 0, 1);
  const int sensitivity = NetGame::sFrameHooks.profileSensitivity ? NetGame::sFrameHooks.profileSensitivity() : 5;
  group.WriteBits(uint32_t(std::clamp(sensitivity, 0, 10)), 4);  // controller sensitivity
  group.WriteBits(0, 1);  // spare
  NetGame::WriteSuicideRequest(group);
  const int second = NetComm::GetLocalIndex(1);
  const int players = LocalPlayersSent();
  const uint32_t newest = s.clientTurnNumber - 1;
  const uint32_t oldest = std::min(s.sendTurnNumber >= 4 ? s.sendTurnNumber - 4 : 0, press);
  for (int player = 0; player < players; ++player) {
    StatsManager::WriteStatsResponse(group);
    const ProcessedInputs* prev = nullptr;
    static const ProcessedInputs kEmptyMove{};
    for (uint32_t turn = newest;; --turn) {
      const ProcessedInputs& move = NetLocalClientTurn(turn, player);
      NetGame::WriteMove(group, prev ? *prev : kEmptyMove, &move);
      prev = &move;
      if (turn == oldest || turn == 0 || newest - turn >= NetGame::kRingTurns - 1) break;
    }
    NetGame::WriteMove(group, kEmptyMove, nullptr);
    const bool more = player + 1 < players;
    group.WriteBits(more ? 1 : 0, 1);
    if (more) group.WriteBits(uint32_t(second), 5);
  }
}

// The newest update turn a player can acknowledge: the newest this host sent it, or, for a
// player another host serves, the newest host turn (a relay's updates carry the turns of the
// primary's full states).
uint32_t NewestUpdateFor(int slot) {
  if (gPlayers[slot].mClientOf == netHostIndex) return gNewestUpdateSent[slot];
  return NetTurns().hostTurnNumber;
}

bool Malformed(int source) {
  PeerGuard* g = GuardOf(source);
  if (g == nullptr) return false;
  const float now = NetComm::GetTime();
  if (g->strikes++ == 0) g->firstStrike = now;
  if (g->strikes >= kMalformedStrikes && now - g->firstStrike >= kMalformedSeconds) {
    DropPeer(source);
    *g = PeerGuard{};
    return false;
  }
  if (!g->warnedMalformed) {
    g->warnedMalformed = true;
    VEK_WARN("network: a malformed packet from player %d (%s) skipped; he is dropped only if his "
             "packets stay malformed for %.0f s",
             source, NameOf(source), double(kMalformedSeconds));
  }
  return false;
}

// A malformed packet of a kind that travels unscrambled (the end-of-game report) says nothing
// of the player's machine: anybody may send one from his address. It is skipped with the same
// once-per-player warning, and counts toward no drop (nor does a well-formed one clear the
// count his own malformed packets keep).
bool SkipUnscrambled(int source) {
  PeerGuard* g = GuardOf(source);
  if (g != nullptr && !g->warnedMalformed) {
    g->warnedMalformed = true;
    VEK_WARN("network: a malformed packet from player %d (%s) skipped; its kind is not scrambled, so it "
             "need not be his (warned once)",
             source, NameOf(source));
  }
  return false;
}

// A well-formed move packet of the player's (his key's check passed): his malformed ones stop
// counting, and his machine plays.
bool WellFormed(int source) {
  if (PeerGuard* g = GuardOf(source)) {
    g->strikes = 0;
    g->lastMoves = NetComm::GetTime();
    g->leaveReport = -1.0f;  // his machine plays: a leave report before was not his
  }
  return true;
}

// Whether a player has announced that he quits: his own new move packets said so (they are
// scrambled with his key); a leave report is taken only after such a move (see
// ReadEndReportGroup), never in place of one.
// The network time of a player's last new move, or of the start of his play (the mission's
// start when nothing restarted it).
float LastFresh(int slot) {
  const PeerGuard* g = GuardOf(slot);
  return g != nullptr ? std::max(g->lastFresh, 0.0f) : 0.0f;
}

bool QuitAnnounced(int slot) {
  if (gPlayers[slot].mQuitRequested) return true;
  const PeerGuard* g = GuardOf(slot);
  return g != nullptr && g->leaveReport >= 0.0f && NetComm::GetTime() - g->leaveReport >= kMovesStoppedSeconds;
}

// Whether a move packet of a player is new, and if so his silence starts again: its turn is
// beyond the newest taken from him (within the 2,048 turns the turn field tells apart), or, for
// a mini move, its group number (which his key's check covers) is beyond the newest taken from
// him (within the 32,768 the 16-bit field tells apart). A packet the receive paths took under
// no key (the tests' own readers) has no group: its turn alone decides.
bool NoteFresh(const NetPktGroup& group, int source, uint32_t turn) {
  PeerGuard* g = GuardOf(source);
  if (g == nullptr) return false;
  const NetPacket* front = group.GetFront();
  bool fresh = true;
  if (turn != kCycleNoTurn) {
    fresh = !g->haveTurn || int32_t(turn - g->newestTurn) > 0;
    if (fresh) {
      g->haveTurn = true;
      g->newestTurn = turn;
    }
  } else if (front != nullptr) {
    fresh = !g->haveGroup || int16_t(uint16_t(front->GetGroupId() - g->newestGroup)) > 0;
  }
  if (!fresh) return false;
  if (front != nullptr) {
    // The newest number moves on at most kReplayGroups a packet: a packet from so long ago that
    // its number reads as ahead makes none of his own packets that follow read as replays.
    const int ahead = int16_t(uint16_t(front->GetGroupId() - g->newestGroup));
    if (!g->haveGroup) {
      g->newestGroup = front->GetGroupId();
    } else if (ahead > 0) {
      g->newestGroup = uint16_t(g->newestGroup + std::min(ahead, kReplayGroups));
    }
    g->haveGroup = true;
    // Its bytes on the wire: the header, the payload and the scramble's check.
    g->credit += kCreditPerByte * float(front->end - front->payloadStart + NetPacket::kHeaderSize + 4);
  }
  const float now = NetComm::GetTime();
  g->lastFresh = now;
  const int guest = gPlayers[source].mMyGuest;
  if (PeerGuard* gg = InTable(guest) ? GuardOf(guest) : nullptr) gg->lastFresh = now;
  return true;
}

// Whether a packet of a player is one of his from long ago sent again (see kReplayGroups). A
// packet the receive paths took under no key (the tests' own readers) has no group number.
bool Replayed(const NetPktGroup& group, int source) {
  const PeerGuard* g = GuardOf(source);
  const NetPacket* front = group.GetFront();
  if (g == nullptr || front == nullptr || !g->haveGroup) return false;
  return int16_t(uint16_t(front->GetGroupId() - g->newestGroup)) < -kReplayGroups;
}

bool ReadMoves(NetPktGroup& group, int source) {
  if (!InTable(source)) return false;
  const uint64_t bit = uint64_t{1} << source;
  const uint64_t playing = netOnClient ? clientPlayingMask : hostPlayingMask;
  if (!((playing | hostNextPlayingMask) & bit)) return true;  // dropped unread
  NetPlayer& p = gPlayers[source];
  // His packet of long ago sent again is dropped unread: its turn may read as one of now (its
  // quit, suicide and vote would act), and its moves would take the place of his.
  if (Replayed(group, source)) return true;
  if (group.ReadBits(1) == 1) {
    float axes[4];
    for (float& axis : axes) axis = group.ReadFixed(-1.0f, 1.0f, 3);
    if (group.Failed()) return Malformed(source);
    NoteFresh(group, source, kCycleNoTurn);
    FileMiniMove(source, axes);
    return WellFormed(source);
  }
  uint32_t newest = kCycleNoTurn;
  NetGame::ReadTurnLowBits(group, newest);
  // A turn beyond a client's lead is nobody's newest: a packet of his captured over 1,024
  // turns ago and replayed reads as a turn ahead, which would leave his own packets stale
  // until it passed (and him silent for the silence rule). A machine running ahead of the
  // moves the host files (a host starved of the processor) still counts: its requests and
  // its silence are its own.
  const bool inWindow = newest == kCycleNoTurn || WithinClientLead(newest);
  if (inWindow && newest != kCycleNoTurn && newest > p.mLastMoveTurn) p.mLastMoveTurn = newest;
  if (inWindow) NoteNewestTurn(source, newest);
  const bool fresh = inWindow && NoteFresh(group, source, newest);
  const bool quit = group.ReadBits(1) == 1;
  // A replayed packet of his that said he quits is no word of his now.
  if (quit && fresh && !IsLocalSlot(source)) p.mQuitRequested = 1;
  if (SenderRunsHost(source)) {
    uint32_t reported = kCycleNoTurn;
    NetGame::ReadTurnLowBits(group, reported);
    // His host plays turns this host has played, or takes full states this host wrote: a turn
    // beyond this host's own is no report of his (a packet of his captured over 1,024 turns ago
    // and replayed reads as a turn ahead), and kept as the largest it would leave his host
    // for ever ahead of this one: a replica given up at once, a relay's clients' events taken
    // as read.
    if (reported != kCycleNoTurn && reported <= NetTurns().hostTurnNumber) {
      NetGameP::ReportHostTurn(p.mOwnHost, reported);
    }
  }
  uint32_t acked = kCycleNoTurn;
  NetGame::ReadTurnLowBits(group, acked);
  if (acked == kCycleNoTurn) acked = 0;
  if (acked > NewestUpdateFor(source)) return Malformed(source);
  p.mAckedUpdateTurn = std::max(p.mAckedUpdateTurn, acked);
  if (acked != 0 && fresh) GuardOf(source)->confirmed = true;
  NetGame::ReceivedUpdateAck(source, acked);
  // The answer to the object-state maps is taken from a new packet of a player of this world.
  NetUpdate::ReadSwitchResponse(group, source, fresh && ((playing >> source) & 1u));
  // The requests and chat of a packet older than one read before (delivered late or twice, or
  // replayed) were read from it or from a newer one: they are read through and change nothing.
  if (!NetGame::ReadSpawnSelect(group, source, fresh)) return Malformed(source);
  if (!NetGame::ReadBootVote(group, source, fresh)) return Malformed(source);
  if (!NetGame::ReadChatMessageFromClient(group, source, fresh)) return Malformed(source);
  if (!ReadViewFlags(group, source)) return Malformed(source);
  if (!NetGame::ReadSuicideRequest(group, source, fresh)) return Malformed(source);
  int slot = source;
  for (int player = 0;; ++player) {
    if (!StatsManager::ReadStatsResponse(slot, group)) return Malformed(source);
    bool ignoreRest = false;
    if (!FileMoveList(group, slot, newest, acked, fresh, ignoreRest)) return Malformed(source);
    if (ignoreRest) return WellFormed(source);
    if (group.ReadBits(1) == 0) break;
    const int next = int(group.ReadBits(5));
    if (group.Failed() || player >= 1 || next != p.mMyGuest || !InTable(next)) {
      return Malformed(source);
    }
    slot = next;
  }
  if (group.Failed()) return Malformed(source);
  return WellFormed(source);
}

// The end report names the newest update its machine read in 19 bits: the whole turn is the
// latest with those low bits that is no newer than the newest update sent to the player (a
// mission may outlast 524,288 turns: two and a half hours at 60 turns a second). Before that
// many turns the bits are the turn, and one above the newest sent is the previous mission's.
constexpr int kReportTurnBits = 19;
uint32_t ReportedTurn(uint32_t low, uint32_t newest) {
  constexpr uint32_t kSpan = uint32_t{1} << kReportTurnBits;
  if (newest < kSpan) return low;
  const uint32_t turn = (newest & ~(kSpan - 1)) | low;
  return turn > newest ? turn - kSpan : turn;
}

bool ReadEndReportGroup(NetPktGroup& group, int source) {
  if (!InTable(source)) return false;
  if (group.ReadBits(1) == 0) {
    // A leave report: the player's machine has left the mission. It carries nothing of its
    // sender (anybody may send one from his address, at any moment of a pause of his moves), so
    // it counts only where his own keyed traffic agrees: his last new move said that he quits.
    // Otherwise it is dropped, and his silence is waited out as any silence.
    PeerGuard* g = GuardOf(source);
    const float now = NetComm::GetTime();
    if (!IsLocalSlot(source) && ((hostPlayingMask >> source) & 1u) && g->leaveReport < 0.0f &&
        gPlayers[source].mQuitRequested) {
      g->leaveReport = now;
    }
    return true;
  }
  const uint32_t newest = NewestUpdateFor(source);
  const uint32_t turn = ReportedTurn(group.ReadBits(kReportTurnBits), newest);
  if (group.Failed()) return SkipUnscrambled(source);
  // A turn newer than every update sent to the player in this mission comes from a report of
  // the previous one still in flight (a client reports until it leaves its mission, which the
  // host may already have left for the rotation's next): unread, and the player stays.
  if (turn > newest) return true;
  // The report is not scrambled either: anybody may send one from his address. His machine
  // sends reports in place of its moves once it has the game's end, which only this host's
  // records of its own game's end bring it: a report counts (its turn, its chat) only while the
  // game is over here, and only once his new moves have stopped; one while his machine still
  // plays, or while the game goes on here (his moves stalled a moment), changes nothing, and his
  // machine's own count a second after its last moves.
  const bool his = GameOverHere() &&
                   (IsLocalSlot(source) || NetComm::GetTime() - LastFresh(source) >= kMovesStoppedSeconds);
  if (his) {
    gPlayers[source].mGameOverAcked = 1;
    gPlayers[source].mAckedUpdateTurn = std::max(gPlayers[source].mAckedUpdateTurn, turn);
  }
  if (!NetGame::ReadChatMessageFromClient(group, source, his) || group.Failed()) return SkipUnscrambled(source);
  return true;
}

int SourceOf(const NetPktGroup& group) {
  const NetPacket* first = group.GetFront();
  return first ? int(first->GetPeer()) : -1;
}

}  // namespace

void netgame::DropPeer(int slot) {
  if (!InTable(slot)) return;
  VEK_WARN("network: player %d (%s) sent only malformed packets for %.0f s; he is dropped", slot,
           gPlayers[slot].mName, double(kMalformedSeconds));
  hostNextPlayingMask &= ~(uint64_t{1} << slot);
  NetComm::Disconnect(slot);
}


void netgame::NoteUpdateSent(int slot, uint32_t turn) {
  if (InTable(slot)) gNewestUpdateSent[slot] = std::max(gNewestUpdateSent[slot], turn);
}

void netgame::NoteReplacedValues(const NetPktGroup& group, int source) {
  PeerGuard* g = GuardOf(source);
  if (g == nullptr || group.Replaced() == 0 || g->warnedValues) return;
  g->warnedValues = true;
  VEK_WARN("network: %u values from %s %d (%s) are not finite; replaced by 0 (warned once)",
           group.Replaced(), InTable(source) ? "player" : "host slot",
           InTable(source) ? source : source - NetComm::kHostBase, NameOf(source));
}

void netgame::RestartSilence(int slot) {
  NetComm::RestartKeyed(slot);
  PeerGuard* g = GuardOf(slot);
  if (g == nullptr) return;
  g->lastFresh = NetComm::GetTime();
  g->haveTurn = g->haveGroup = false;
  // Only the primary host reads the player's moves, and with them his acknowledgements.
  if (IsPrimaryHost()) {
    g->confirmed = false;
    g->credit = kFirstCredit;
  }
}

bool netgame::HasConfirmed(int slot) {
  const PeerGuard* g = GuardOf(slot);
  return g == nullptr || g->confirmed;
}

bool netgame::MovesStopped(int slot) {
  const PeerGuard* g = GuardOf(slot);
  return g != nullptr && g->lastMoves >= 0.0f && NetComm::GetTime() - g->lastMoves > kMovesStoppedSeconds;
}

void netgame::ResetCycle() {
  ResetReplicaLines();
  ResetRelayLines();
  gHostFreshSeen = false;
  gUpdateReadSeen = false;
  gWarnedUpdateReach = false;
  std::fill(std::begin(gNewestUpdateSent), std::end(gNewestUpdateSent), 0u);
  std::fill(std::begin(gGuards), std::end(gGuards), PeerGuard{});
}

const char* NetGame::GetGameError(int* code) {
  const char* key = nullptr;
  int level = 0;
  NetSetup::GetGameError(key, level);
  if (code) *code = level;
  return key;
}

void NetGame::WritePingData(NetPktGroup& group, int dest) {
  const uint32_t host = NetTurns().hostTurnNumber;
  if (!InTable(dest) || host < gPlayers[dest].mNextPingTurn) {
    group.WriteBits(0, 1);
    return;
  }
  gPlayers[dest].mNextPingTurn = host + uint32_t(5 * netTurnsPerSecond);
  group.WriteBits(1, 1);
  for (int slot = 0; slot < netCurMaxPlayers && slot < kMaxPlayers; ++slot) {
    if (!((hostPlayingMask >> slot) & 1u)) continue;
    group.WriteBits(uint32_t(NetComm::GetPing(slot)) & 1023u, 10);
    // Kills below -50 or above 461 would not fit the 9 bits: held at the ends.
    group.WriteBits(uint32_t(std::clamp(NetComm::GetPLKills(slot) + 50, 0, 511)), 9);
  }
}

bool NetGame::ReadMovePacket(std::span<const uint8_t> payload, int source) {
  NetPktGroup group(payload);
  group.BeginRead();
  return ReadMoves(group, source);
}

bool NetGame::ReadEndReport(std::span<const uint8_t> payload, int source) {
  NetPktGroup group(payload);
  group.BeginRead();
  return ReadEndReportGroup(group, source);
}

// ---- the client's steps ----

void NetGame::ReceiveClient() {
  if (!netEnabled) return;
  NetTurnState& s = NetTurns();
  NetComm::Update();
  if (NetLobby::loadGame != nullptr) return;
  // Whether this machine's player already played before this step's update: control packets
  // that waited behind the update that starts his play were sent while he did not.
  const bool playedBefore = ClientInPlay();
  // The host answers each load acknowledgement: those still in flight when the load ended
  // bring Loads that nothing reads any more.
  while (NetPacket* p = NetComm::Recv(kPktLoad)) NetPacket::Free(p);
  NetPktGroup group;
  if (!IsReadyToPlay()) {
    while (NetComm::Recv(group, kPktWaitAnswer)) {
      ReadWaitRoomList(group);
      group.Free();
    }
  }
  Checkpoint('5');
  // Of all waiting updates only the newest is read; the others are freed unread.
  bool any = false;
  uint32_t best = 0;
  NetPktGroup newest;
  while (NetComm::Recv(group, kPktUpdate)) {
    uint32_t turn = kCycleNoTurn;
    ReadTurnLowBits(group, turn);
    if (!group.Failed() && turn != kCycleNoTurn && !WithinHostReach(turn)) {
      if (!gWarnedUpdateReach) {
        gWarnedUpdateReach = true;
        VEK_WARN("network: an update of turn %u, %u turns past the newest read, is no update of the "
                 "host's now; dropped unread (warned once)",
                 turn, turn - s.clientHostTurnNumber);
      }
      group.Free();
      continue;
    }
    if (!group.Failed() && turn != kCycleNoTurn && (!any || turn > best)) {
      best = turn;
      any = true;
      newest.Free();
      newest = std::move(group);
    } else {
      group.Free();
    }
  }
  if (any) {
    Checkpoint('6');
    newest.BeginRead();
    const NetUpdate::ReadResult read = NetUpdate::ReadUpdate(newest);
    NoteReplacedValues(newest, OwnHostDest());
    if (read == NetUpdate::ReadResult::kMalformed) {
      newest.Free();
      // A broken update is dropped like a lost one: the next repairs this client (its map, if
      // it started one, is answered as missed). It does not count as hearing the host, so a
      // host whose updates stay unreadable falls silent and times out below.
      PeerGuard* g = GuardOf(OwnHostDest());
      if (g != nullptr && !g->warnedMalformed) {
        g->warnedMalformed = true;
        VEK_WARN("network: a malformed update from the host dropped; the next one is read (warned once)");
      }
      any = false;
    } else if (read == NetUpdate::ReadResult::kRead) {
      gUpdateReadClock = NetComm::GetClockSeconds();
      gUpdateReadSeen = true;
    }
  }
  if (any) {
    newest.Free();
    s.clientHostTurnNumber = std::max(s.clientHostTurnNumber, best);
    s.turnHighBits = s.clientHostTurnNumber;
    const float now = NetComm::GetTime();
    if (s.clientTurnNumber < s.clientHostTurnNumber) {
      // Behind the host: the clock jumps ahead by the turns a ping takes.
      const int ping = NetComm::GetPing(NetComm::GetLocalIndex(0));
      s.clientTurnNumber =
          s.clientHostTurnNumber + uint32_t(float(netTurnsPerSecond) * float(ping) / 1000.0f + 0.9f);
      s.sendTurnNumber = s.clientTurnNumber - 1;
      s.clientLag = 0;
      s.timeScale = 1.0f;
      s.finishedTimeScale = true;
      s.adjustTime = now + 1.0f;
      s.timeStableCount = 0;
    }
    NetCommP::GetLastRecv(OwnHostDest()) = now;
    s.hostCycleTime = now + 3.0f;
    if (!s.clientHostCommProblems) NoteFreshHost();
  }
  Checkpoint('7');
  const float now = NetComm::GetTime();
  // A machine that runs a relay or replica host watches the primary in its host step.
  const bool silent = now - NetComm::GetLastRecv(OwnHostDest()) > kSilentSeconds ||
                      (gHostFreshSeen && NetComm::GetClockSeconds() - gHostFreshClock > kSilentSeconds);
  if (!GameOverHere() && doTimeOut && s.inGame && !RunsRelayOrReplica() && silent) {
    VEK_WARN("network: nothing from the host for %.0f s; the game is lost", double(kSilentSeconds));
    LoseGame(OwnHostDest());
  }
  // A host sends control packets only to a player who does not play, or whose end of the game
  // it has heard: one that reaches this machine while its player plays comes from no host (the
  // kind is not scrambled) and is dropped unread, its chat unseen. Those the host sent while
  // this machine loaded the mission wait through the load and come with its first update: they
  // are read, as sent, and warn of nothing.
  const bool inPlay = playedBefore && ClientInPlay();
  while (NetComm::Recv(group, kPktHostControl)) {
    if (inPlay) {
      PeerGuard* g = GuardOf(OwnHostDest());
      if (g != nullptr && !g->warnedControl) {
        g->warnedControl = true;
        VEK_WARN("network: a host control packet while this machine plays; dropped unread (warned once)");
      }
      group.Free();
      continue;
    }
    const bool playing = group.ReadBits(1) == 1;
    NetGame::ReadChatMessageFromServer(group);
    if (!group.Failed()) NoteFreshHost();
    if (playing && !group.Failed()) s.hostCycleTime = now + 3.0f;
    group.Free();
  }
  netgame::ListNearObjects();
}

void NetGame::SendClient() {
  if (!netEnabled) return;
  NetTurnState& s = NetTurns();
  NetComm::AdvanceTime(true);
  const float now = NetComm::GetTime();
  if (!IsHostLike() && NetLobby::loadGame != nullptr) {
    NetLobby::loadGame->Update();
    if (NetLobby::loadGame->IsDone()) EndLoad();
  }
  if (NetLobby::postLoadJoinGame != nullptr) NetLobby::postLoadJoinGame->Update();
  AdjustClock();
  NetQOS::Update(false);
  // Between the end of its load and the host's first update this machine's player is not in
  // play yet: a host lets a player in only once a packet scrambled with his key shows that his
  // machine hears it (its acknowledgements, unscrambled, anybody may send). A mini move with
  // the sticks at rest says so every kMiniMoveSeconds until the updates come.
  if (!IsHostLike() && NetLobby::loadGame == nullptr && !IsReadyToPlay() && NetComm::GetLocalIndex(0) >= 0 &&
      NetComm::IsConnected(NetComm::kHostBase)) {
    if (now < s.miniMoveTime) return;
    s.miniMoveTime = now + kMiniMoveSeconds;
    NetPktGroup proof;
    proof.BeginWrite();
    proof.WriteBits(1, 1);
    for (int axis = 0; axis < 4; ++axis) proof.WriteFixed(0.0f, -1.0f, 1.0f, 3);
    NetComm::Send(NetComm::kHostBase, kPktMoves, &proof);
    return;
  }
  if (s.clientTurnNumber <= s.sendTurnNumber) return;
  if (!IsHostLike() && GameOverHere() && IsGameOver()) s.netGameOver = true;
  NetPktGroup group;
  group.BeginWrite();
  if (s.netGameOver) {
    group.WriteBits(1, 1);
    group.WriteBits(s.clientHostTurnNumber & ((1u << kReportTurnBits) - 1), kReportTurnBits);
    SendChatMessageToServer(group);
    NetComm::Send(NetComm::kHostBase, kPktEndReport, &group);
    s.sendTurnNumber = s.clientTurnNumber;
    return;
  }
  // The bad link is judged on the host whose updates this machine reads: the primary for its
  // own clients, the relay for a relay's (the primary sends those nothing while they play).
  // A player who quits sends whole move packets, whose quit bit the mini move lacks, until the
  // mission lets him go: on a bad link too, the host must hear of it. So does a player whose
  // press the host has not confirmed: the mini move carries no actions.
  const bool quitting = sFrameHooks.quitRequested && sFrameHooks.quitRequested();
  const uint32_t press = OldestUnconfirmedPress(LocalPlayersSent());
  if (!quitting && press == kCycleNoTurn &&
      (NetComm::GetLastRecv(WatchedHostDest()) < now - kBadLinkSeconds || s.clientHostCommProblems)) {
    if (now < s.miniMoveTime) return;
    s.miniMoveTime = now + kMiniMoveSeconds;
    const ProcessedInputs& move = NetLocalClientTurn(s.clientTurnNumber - 1, 0);
    group.WriteBits(1, 1);
    for (float axis : move.axes) group.WriteFixed(std::clamp(axis, -1.0f, 1.0f), -1.0f, 1.0f, 3);
    NetComm::Send(NetComm::kHostBase, kPktMoves, &group);
    s.sendTurnNumber = s.clientTurnNumber;
    return;
  }
  WriteMovePacket(group, press);
  NetComm::Send(NetComm::kHostBase, kPktMoves, &group);
  s.sendTurnNumber = s.clientTurnNumber;
}

// ---- the host's steps ----

void NetGame::ReceivePrimary() {
  if (!IsPrimaryHost()) return;
  NetPktGroup group;
  while (NetComm::Recv(group, kPktEndReport)) {
    ReadEndReportGroup(group, SourceOf(group));
    group.Free();
  }
  while (NetComm::Recv(group, kPktMoves)) {
    ReadMoves(group, SourceOf(group));
    NoteReplacedValues(group, SourceOf(group));
    group.Free();
  }
  FillMoveGaps();
}

void NetGame::ReceiveHost() {
  if (!netEnabled) return;
  NetTurnState& s = NetTurns();
  NetComm::AdvanceTime(true);
  NetComm::Update();
  // The wait room is open before play, not while the mission loads.
  const bool waitRoom = !IsReadyToPlay() && NetLobby::loadGame == nullptr;
  // A waiting machine is answered once a step: it sends one waiting packet a frame, and the
  // kind is not scrambled, so anybody may send any number of them from its address, each worth
  // a list of every player's name sent to that address.
  static_assert(NetComm::kDestCount <= 64, "one bit per destination");
  uint64_t answered = 0;
  while (NetPacket* p = NetComm::Recv(kPktWaiting)) {
    const int source = p->GetPeer();
    NetPacket::Free(p);
    if (!waitRoom || source < 0 || source >= NetComm::kDestCount || ((answered >> source) & 1u)) continue;
    answered |= uint64_t{1} << source;
    NetPktGroup list;
    list.BeginWrite();
    WriteWaitRoomList(list);
    NetComm::Send(source, kPktWaitAnswer, &list);
  }
  ReceivePrimary();
  ReceiveReplica();
  ReceiveRelay();
  const float now = NetComm::GetTime();
  // A relay or replica host is fed by the primary host as a client is by its host: silent for
  // 15 s, the primary is given up and the game lost. Its own clients then hear nothing more
  // and give it up in turn.
  if (RunsRelayOrReplica() && !GameOverHere() && doTimeOut && s.inGame &&
      now - NetComm::GetLastRecv(NetComm::kHostBase) > kSilentSeconds) {
    VEK_WARN("network: nothing from the primary host for %.0f s; the game is lost", double(kSilentSeconds));
    LoseGame(NetComm::kHostBase);
  }
  // A player's machine loading the mission sends nothing: no one is dropped for it.
  if (IsPrimaryHost() && NetLobby::loadGame == nullptr) {
    for (int slot = 0; slot < kMaxPlayers; ++slot) {
      const uint64_t bit = uint64_t{1} << slot;
      if (!(hostPlayingMask & bit) || !NetComm::IsConnected(slot) || IsLocalSlot(slot)) continue;
      const bool quit = QuitAnnounced(slot);
      const float limit = quit ? kQuitSilentSeconds : doTimeOut ? kSilentSeconds : kNoTimeOutSeconds;
      // A player's silence is that of his keyed packets (his moves): any datagram from his
      // address, which anybody may send, would keep a machine that is gone in the game and hold
      // the match's end for it. Once he has confirmed the game's end, his machine sends only
      // unscrambled end reports, and he holds nothing: those count.
      const float last = gPlayers[slot].mGameOverAcked ? NetComm::GetLastRecv(slot) : LastFresh(slot);
      if (now - last <= limit) continue;
      // The host's own times: an operator sees why the player went and how long after he last
      // heard from him.
      VEK_WARN("network: player %d (%s) %s; dropped at %.2f s, %.2f s after his last packet at "
               "%.2f s",
               slot, gPlayers[slot].mName,
               quit ? "has quit" : "is silent", double(now),
               double(now - last), double(last));
      hostNextPlayingMask &= ~bit;
      NetComm::Disconnect(slot);
    }
  }
  if (sFrameHooks.quitRequested && sFrameHooks.quitRequested()) {
    bool all = true;
    for (int slot = 0; slot < kMaxPlayers; ++slot) {
      if (((hostPlayingMask >> slot) & 1u) && !IsLocalSlot(slot) && !QuitAnnounced(slot)) {
        all = false;
      }
    }
    if (all) s.canQuit = true;
  }
}

void NetGame::SendToClients() {
  if (!netEnabled || NetLobby::loadGame != nullptr) return;
  const uint32_t host = NetTurns().hostTurnNumber;
  const int budget = std::min(netCurMaxPlayers / 2, 10);
  bool ticket[2] = {};
  for (int pipe = 0; pipe < 2; ++pipe) ticket[pipe] = NetComm::IsTicketReady(0, pipe);
  const bool over = GameOverHere();
  for (int sent = 0; budget == 0 || sent < budget; ++sent) {
    bool full[2] = {};
    for (int pipe = 0; pipe < 2; ++pipe) full[pipe] = NetComm::IsPipeFull(pipe, 1024);
    int chosen = -1;
    for (int slot = 0; slot < netCurMaxPlayers && slot < kMaxPlayers; ++slot) {
      const NetPlayer& p = gPlayers[slot];
      if (!NetComm::IsConnected(slot) || !((hostPlayingMask >> slot) & 1u)) continue;
      if (p.mGuestOf >= 0 || p.mClientOf != netHostIndex || host < p.mNextUpdateTurn) continue;
      const int pipe = NetComm::GetPipe(slot);
      if (pipe < 0 || pipe > 1 || !NetComm::IsTicketReady(0, pipe) || full[pipe]) continue;
      if (!IsSendWindowOpen(slot) || (over && p.mGameOverAcked)) continue;
      if (!gGuards[slot].confirmed && gGuards[slot].credit <= 0.0f) continue;
      if (chosen < 0 || p.mNextUpdateTurn < gPlayers[chosen].mNextUpdateTurn) {
        chosen = slot;
      } else if (p.mNextUpdateTurn == gPlayers[chosen].mNextUpdateTurn) {
        // A tie is decided by the global generator, the same on a replay.
        const uint32_t first = VekRandom::_Global.Step();
        VekRandom::_Global.Step();
        if (first & (1u << 24)) chosen = slot;
      }
    }
    if (chosen < 0) break;
    uint32_t in = 0, before = 0, after = 0;
    NetComm::GetBytes(in, before);
    NetUpdate::SendUpdate(chosen);
    NetComm::GetBytes(in, after);
    if (!gGuards[chosen].confirmed) gGuards[chosen].credit -= float(after - before);
    NoteUpdateSent(chosen, host);
    SentUpdate(chosen);
  }
  const float now = NetComm::GetTime();
  for (int slot = 0; slot < netCurMaxPlayers && slot < kMaxPlayers; ++slot) {
    NetPlayer& p = gPlayers[slot];
    if (!NetComm::IsConnected(slot)) continue;
    const bool playing = ((hostPlayingMask >> slot) & 1u) != 0;
    if (playing && !(over && p.mGameOverAcked)) continue;
    if (now - NetComm::GetLastRecv(slot) > 3.0f || now < p.mNextControlTime) continue;
    p.mNextControlTime = now + 0.2f + 0.5f * gNetRandom.GetFloat();
    NetPktGroup control;
    control.BeginWrite();
    control.WriteBits(playing ? 1 : 0, 1);
    SendChatMessageToClient(control, slot);
    NetComm::Send(slot, kPktHostControl, &control);
  }
  for (int pipe = 0; pipe < 2; ++pipe) {
    if (!ticket[pipe]) continue;
    NetComm::UseTicket(0, pipe);
    NetComm::GetTicket(0, pipe);
  }
}

void NetGame::SendHost() {
  if (!netEnabled) return;
  NetComm::AdvanceTime(true);
  // A vote that passes in this step is told to its nominee by the updates of this step.
  if (IsHostLike()) UpdateBootVote();
  // Every host serves its own clients: the primary, a replica and a relay alike.
  if (IsPrimaryHost() || RunsRelayOrReplica()) SendToClients();
  SendToReplicas();
  SendToRelays();
  if (IsHostLike() && NetLobby::loadGame != nullptr) {
    NetLobby::loadGame->Update();
    if (NetLobby::loadGame->IsDone()) EndLoad();
  }
  if (NetLobby::postLoadHostGame != nullptr) NetLobby::postLoadHostGame->Update();
  NetQOS::Update(false);
  netgame::ListNearObjects();
}

void NetGame::Update() {
  Checkpoint('$');
  if (!netEnabled) return;
  if (!gReadingJournal) NetSocket::UpdateSockets(IsHostLike(), netIsClient);
  NetComm::Update();
  NetQOS::Update(false);
  Checkpoint('*');
}
