// The turn engine of the network game: moves and their bit coding, the host's ring of 32
// turns with its filing and readiness rules, the client's own ring, the send window of
// updates, and the turn clock (turn rate, frame lock, clock adjustment).

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "ai/ControllerManager.h"
#include "collision/CollisionManager.h"
#include "collision/TreeGridCache.h"
#include "core/Thread.h"
#include "core/VekClock.h"
#include "core/VekError.h"
#include "core/VekJournal.h"
#include "core/VekRandom.h"
#include "core/VekTimeBase.h"
#include "core/VekValues.h"
#include "entity/GameObject.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetPredict.h"
#include "net/game/NetUpdate.h"
#include "net/game/detail/NetGameState.h"
#include "net/transport/NetPktGroup.h"
#include "platform/PlatformClock.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "view/Trackable.h"
#include "view/Tracker.h"

int netTurnsPerSecond = 20;
float netSecondsPerTurn = 0.05f;
int MAX_PREDICT_STEPS = 10;

using namespace netgame;

namespace {

constexpr uint32_t kNone = UINT32_MAX;

// The global generator of the host turns (see IsTurnReady) and, while a turn runs, the
// machine's own global state it stands in for.
constexpr uint32_t kTurnGlobalStart = 0xC6C104E6u;
VekRandom gTurnGlobal(kTurnGlobalStart);
VekRandom gMachineGlobal;
bool gInTurnGlobal = false;

void EnterTurnGlobal() {
  if (gInTurnGlobal) return;
  gMachineGlobal = VekRandom::_Global;
  VekRandom::_Global = gTurnGlobal;
  gInTurnGlobal = true;
}

void LeaveTurnGlobal() {
  if (!gInTurnGlobal) return;
  gTurnGlobal = VekRandom::_Global;
  VekRandom::_Global = gMachineGlobal;
  gInTurnGlobal = false;
}

constexpr uint32_t kTurnCodeNone = 2047;
constexpr uint32_t kTurnCodeEscape = 2046;
constexpr int kLeadLimitSeconds = 3;
constexpr uint32_t kHostWindow = 16;  // turns ahead of the host a client's move may be
// Actions that act once per press (reload, enter/exit, the four squad commands): a frame that
// fills several turns presses them in its first turn only.
constexpr uint32_t kOneShotActions = 0x3Fu << (6 + ProcessedInputs::kActionShift);

NetTurnState gState;
NetTurn gHostTurns[NetGame::kRingTurns];
ProcessedInputs gLocalTurns[NetGame::kRingTurns][2];
const ProcessedInputs kNoInputs{};
float gFrameDeltaTime = 0.0f;

// Per slot, within one host receive step: the lowest turn stored, the newest turn sent.
uint32_t gLowestStored[NetGame::kMaxPlayers];
uint32_t gNewestSent[NetGame::kMaxPlayers];
uint64_t gSentThisStep = 0;
uint64_t gNewestSeen = 0;
// The host turn from which the current playing mask took effect, and on a replica the primary's
// mask changes as fed, oldest first, not yet taken over by a later one that is due.
uint32_t gPlayingMaskTurn = 0;
uint64_t gPlayingMaskBefore = 1;
struct FedMask {
  uint32_t turn;
  uint64_t mask;
};
// The primary's own changes, oldest first; the newest is gPlayingMaskTurn's.
PlayingMaskChange gMaskHistory[kMaskHistory];
int gMaskHistoryCount = 0;
constexpr int kFedMasks = 8;
FedMask gFedMasks[kFedMasks];
int gFedMaskCount = 0;

// The frame lock's clock: a time base advanced from the microsecond clock, and the stamp of
// the last frame's end.
VekTimeBase gLockBase;
uint64_t gLockLastMicros = 0;
uint64_t gLockStamp = 0;

void AdvanceLockBase() {
  const uint64_t now = VekClock::Now();
  gLockBase.AdvanceTicks(now - gLockLastMicros);
  gLockLastMicros = now;
}

float LockSecondsSinceStamp() {
  return float((gLockBase.Counter() - gLockStamp) >> VekTimeBase::TickShift()) *
         VekTimeBase::SecondsPerTick();
}

bool SameMove(const ProcessedInputs& a, const ProcessedInputs& b) {
  return a.word == b.word && std::memcmp(a.axes, b.axes, sizeof a.axes) == 0;
}

void SnapAxes(ProcessedInputs& move) {
  ClampFixed(StickAxisConvert{}, move.axes[0]);
  ClampFixed(StickAxisConvert{}, move.axes[1]);
  ClampFixed(MouseAxisConvert{}, move.axes[2]);
  ClampFixed(MouseAxisConvert{}, move.axes[3]);
}

void JournalMoveField(VekJournal* moves, void* p, int n) {
  if (moves->IsActive()) moves->RecordLow(p, n);
  VekValues::Check(kValuesLow, p, n);
}

// The host journal of one turn: the playing mask, then each playing slot's move.
void RecordTurn(uint32_t turn) {
  VekJournal* moves = VekJournal::Get(kJournalMoves);
  // Neither the journal nor the low value stream open, the usual run: the moves stay as they are.
  const VekValues* low = VekValues::Get(kValuesLow);
  if (!moves->IsActive() && !low->IsActive()) return;
  JournalMoveField(moves, &hostPlayingMask, 8);
  NetTurn& entry = NetHostTurn(turn);
  // The playing slots in ascending order, one bit at a time.
  for (uint64_t playing = hostPlayingMask; playing != 0; playing &= playing - 1) {
    const int slot = std::countr_zero(playing);
    if (slot >= NetGame::kMaxPlayers) break;
    ProcessedInputs& move = entry.moves[slot];
    uint32_t actions = move.word & ~ProcessedInputs::kMouseModeMask;
    uint32_t mode = move.word & ProcessedInputs::kMouseModeMask;
    JournalMoveField(moves, &actions, 4);
    JournalMoveField(moves, &mode, 4);
    for (float& axis : move.axes) JournalMoveField(moves, &axis, 4);
    move.word = (actions & ~ProcessedInputs::kMouseModeMask) | (mode & ProcessedInputs::kMouseModeMask);
  }
}

const ProcessedInputs& LocalInputs(int controller) {
  if (NetGame::sFrameHooks.localInputs) {
    if (const ProcessedInputs* in = NetGame::sFrameHooks.localInputs(controller)) return *in;
  }
  if (const ProcessedInputs* own = NetGame::GetJoystick(NetComm::GetLocalIndex(controller))) {
    return *own;
  }
  return kNoInputs;
}

void ChangePlayingMask() {
  if (hostPlayingMask == hostNextPlayingMask) return;
  const uint64_t left = hostPlayingMask & ~hostNextPlayingMask;
  const uint64_t joined = hostNextPlayingMask & ~hostPlayingMask;
  gPlayingMaskBefore = hostPlayingMask;
  hostPlayingMask = hostNextPlayingMask;
  gPlayingMaskTurn = gState.hostTurnNumber;
  if (gMaskHistoryCount == kMaskHistory) {
    std::copy(gMaskHistory + 1, gMaskHistory + kMaskHistory, gMaskHistory);
    --gMaskHistoryCount;
  }
  gMaskHistory[gMaskHistoryCount++] = {gPlayingMaskTurn, gPlayingMaskBefore, hostPlayingMask};
  for (int slot = 0; slot < NetGame::kMaxPlayers; ++slot) {
    if ((left >> slot) & 1u) NetGame::RemovePlayer(slot);
  }
  for (int slot = 0; slot < NetGame::kMaxPlayers; ++slot) {
    if ((joined >> slot) & 1u) NetGame::AddPlayer(slot);
  }
}

void CheckReinforcements() {
  int32_t counts[2] = {0, 0};
  for (int team = 1; team <= 2; ++team) {
    int startCount = 0;
    float defeatTimer = 0.0f;
    if (Team* t = TeamManager::GetTeam(team)) t->GetReinforcements(&counts[team - 1], &startCount, &defeatTimer);
  }
  VekValues::Check(kValuesHigh, counts, int(sizeof counts));
}

// The slot's move of the turn before, with its note of what his machine had acknowledged,
// stands for his move of this turn (none before turn 0).
void CarryMoveOn(int slot, uint32_t turn) {
  NetTurn& entry = NetHostTurn(turn);
  const uint64_t bit = uint64_t{1} << slot;
  if (turn == 0) {
    entry.moves[slot] = ProcessedInputs{};
    entry.ackKnown &= ~bit;
    return;
  }
  const NetTurn& before = NetHostTurn(turn - 1);
  entry.moves[slot] = before.moves[slot];
  entry.acked[slot] = before.acked[slot];
  entry.ackKnown = (entry.ackKnown & ~bit) | (before.ackKnown & bit);
}

}  // namespace

uint32_t netgame::PlayingMaskTurn() { return gPlayingMaskTurn; }

int netgame::EarlierPlayingMaskChanges(uint32_t from, PlayingMaskChange* out, int max) {
  int n = 0;
  for (int i = 0; i + 1 < gMaskHistoryCount && n < max; ++i) {
    if (gMaskHistory[i].turn >= from) out[n++] = gMaskHistory[i];
  }
  return n;
}
uint64_t netgame::PlayingMaskBefore() { return gPlayingMaskBefore; }

void netgame::FeedPlayingMask(uint32_t turn, uint64_t mask) {
  if (gFedMaskCount > 0) {
    const FedMask& last = gFedMasks[gFedMaskCount - 1];
    // The same change again (every feed repeats the newest), or an older message overtaken.
    if (mask == last.mask || turn <= last.turn) return;
  }
  if (gFedMaskCount == kFedMasks) {
    std::copy(gFedMasks + 1, gFedMasks + kFedMasks, gFedMasks);
    --gFedMaskCount;
  }
  gFedMasks[gFedMaskCount++] = {turn, mask};
}

uint64_t netgame::FedPlayingMask(uint32_t turn, uint64_t current) {
  int due = -1;
  for (int i = 0; i < gFedMaskCount && gFedMasks[i].turn <= turn; ++i) due = i;
  if (due < 0) return current;
  // The changes before the one due are past.
  std::copy(gFedMasks + due, gFedMasks + gFedMaskCount, gFedMasks);
  gFedMaskCount -= due;
  return gFedMasks[0].mask;
}

NetTurnState& NetTurns() { return gState; }
NetTurn& NetHostTurn(uint32_t turn) { return gHostTurns[turn % NetGame::kRingTurns]; }
ProcessedInputs& NetLocalClientTurn(uint32_t turn, int localPlayer) {
  return gLocalTurns[turn % NetGame::kRingTurns][localPlayer & 1];
}

void netgame::ResetTurnEngine() {
  const bool lock = gState.frameLockEnabled;
  gState = NetTurnState{};
  gState.frameLockEnabled = lock;
  for (NetTurn& turn : gHostTurns) {
    for (ProcessedInputs& move : turn.moves) move = ProcessedInputs{};
    turn.ackKnown = 0;
  }
  for (auto& turn : gLocalTurns) turn[0] = turn[1] = ProcessedInputs{};
  hostPlayingMask = 1;
  clientPlayingMask = 0;
  gFrameDeltaTime = 0.0f;
  gSentThisStep = 0;
  gNewestSeen = 0;
  gPlayingMaskTurn = 0;
  gPlayingMaskBefore = 1;
  gMaskHistoryCount = 0;
  gFedMaskCount = 0;
  // A turn left open hands the machine's global state back.
  LeaveTurnGlobal();
  gTurnGlobal.SetState(kTurnGlobalStart);
}

// ---- move coding ----

void NetGame::WriteMove(NetPktGroup& group, const ProcessedInputs& prev, const ProcessedInputs* move) {
  if (move == nullptr) {
    group.WriteBits(0, 1);
    group.WriteBits(1, 1);
    return;
  }
  if (SameMove(*move, prev)) {
    group.WriteBits(1, 1);
    return;
  }
  group.WriteBits(0, 2);
  WriteFixed(StickAxisConvert{}, group, move->axes[0]);
  WriteFixed(StickAxisConvert{}, group, move->axes[1]);
  WriteFixed(MouseAxisConvert{}, group, move->axes[2]);
  WriteFixed(MouseAxisConvert{}, group, move->axes[3]);
  group.WriteBits(move->word >> ProcessedInputs::kActionShift, ProcessedInputs::kActionCount);
  group.WriteBits(move->word & ProcessedInputs::kMouseModeMask, 2);
}

bool NetGame::ReadMove(NetPktGroup& group, const ProcessedInputs& prev, ProcessedInputs& out) {
  if (group.ReadBits(1) == 1) {
    out = prev;
    return true;
  }
  if (group.ReadBits(1) == 1) return false;
  ReadFixed(StickAxisConvert{}, group, out.axes[0]);
  ReadFixed(StickAxisConvert{}, group, out.axes[1]);
  ReadFixed(MouseAxisConvert{}, group, out.axes[2]);
  ReadFixed(MouseAxisConvert{}, group, out.axes[3]);
  const uint32_t actions = group.ReadBits(ProcessedInputs::kActionCount);
  const uint32_t mode = group.ReadBits(2);
  out.word = (actions << ProcessedInputs::kActionShift) | mode;
  return true;
}

void NetGame::WriteTurnLowBits(NetPktGroup& group, uint32_t turn) {
  if (turn == kNone) {
    group.WriteBits(kTurnCodeNone, 11);
    return;
  }
  const uint32_t low = turn & 2047u;
  if (low == kTurnCodeNone || low == kTurnCodeEscape) {
    group.WriteBits(kTurnCodeEscape, 11);
    group.WriteBits(low == kTurnCodeEscape ? 1 : 0, 1);
    return;
  }
  group.WriteBits(low, 11);
}

void NetGame::ReadTurnLowBits(NetPktGroup& group, uint32_t& turn) {
  uint32_t low = group.ReadBits(11);
  if (low == kTurnCodeNone) {
    turn = kNone;
    return;
  }
  if (low == kTurnCodeEscape) low = group.ReadBits(1) == 1 ? kTurnCodeEscape : kTurnCodeNone;
  const uint32_t high = gState.turnHighBits;
  const uint32_t h = high & 2047u;
  turn = (high & ~2047u) | low;
  if (h < 1024 && low > h + 1024) {
    turn -= 2048;
  } else if (h >= 1024 && low < h - 1024) {
    turn += 2048;
  }
}

void NetGame::WriteDestMask(NetPktGroup& group, uint64_t mask) {
  group.WriteBits(uint32_t(mask), 32);
  group.WriteBits(uint32_t(mask >> 32) & 0x3FFFFu, 18);
}

void NetGame::ReadDestMask(NetPktGroup& group, uint64_t& mask) {
  const uint64_t low = group.ReadBits(32);
  const uint64_t high = group.ReadBits(18);
  mask = low | (high << 32);
}

// ---- submitting moves ----

void NetGame::SetFrameDeltaTime(float seconds) { gFrameDeltaTime = seconds; }

void NetGame::SubmitMove(int turns) {
  if (turns <= 0) return;
  NetTurnState& s = gState;
  if (!netEnabled) {
    s.clientTurnNumber += uint32_t(turns);
    s.singleTime += gFrameDeltaTime;
    return;
  }
  if (!IsReadyToPlay()) {
    // While the mission loads the load session speaks for this machine.
    if (netIsClient && NetLobby::loadGame == nullptr) {
      NetPktGroup group;
      group.BeginWrite();
      group.WriteBits(0, 1);
      NetComm::Send(NetComm::kHostBase, kPktWaiting, &group);
    }
    return;
  }
  // A dedicated host has no moves of its own; its clock starts only once enough players are
  // in, so a host short of its minimum never forces a turn.
  if (IsHostLike() && netIsDedicated) {
    s.clientTurnNumber += uint32_t(turns);
    s.singleTime += gFrameDeltaTime;
    return;
  }
  turns = std::min(turns, 3);
  const uint32_t lead = uint32_t(kLeadLimitSeconds * netTurnsPerSecond);
  const uint32_t limit = s.clientHostTurnNumber + lead;
  const bool waived = s.clientHostTurnNumber == 0 && s.clientTurnNumber > lead + 10;
  if (!waived && s.clientTurnNumber + uint32_t(turns) > limit) {
    s.clientTurnNumber = limit - uint32_t(turns);
    s.sendTurnNumber = s.clientTurnNumber - 1;
  }
  const bool second = NetComm::GetLocalIndex(1) >= 0;
  for (int i = 0; i < turns; ++i) {
    for (int player = 0; player < (second ? 2 : 1); ++player) {
      ProcessedInputs move = LocalInputs(player);
      SnapAxes(move);
      if (i > 0) move.word &= ~kOneShotActions;
      if (sFrameHooks.isMoveBlocked && sFrameHooks.isMoveBlocked(player)) move.ClearMove();
      NetLocalClientTurn(s.clientTurnNumber, player) = move;
    }
    ++s.clientTurnNumber;
  }
}

// ---- host turns ----

bool NetGame::RunsRelayHost() { return netEnabled && RunsRelay(); }

bool NetGame::IsTurnReady() {
  NetTurnState& s = gState;
  if (!netEnabled) {
    if (sFrameHooks.localInputs) {
      if (const ProcessedInputs* in = sFrameHooks.localInputs(0)) gJoysticks[0] = *in;
    }
    if (s.clientTurnNumber == s.hostTurnNumber) return false;
    s.hostTurnNumber = s.clientTurnNumber;
    // The single machine's move passes through the moves journal as a host's turn does.
    NetHostTurn(s.hostTurnNumber).moves[0] = gJoysticks[0];
    RecordTurn(s.hostTurnNumber);
    gJoysticks[0] = NetHostTurn(s.hostTurnNumber).moves[0];
    return true;
  }
  s.stepTurns = 0;
  if (RunsRelay()) return false;  // its host turns come with the full states
  uint32_t t = s.hostTurnNumber;
  if (t > s.clientTurnNumber) return false;
  // A replica may hold every move of a turn the primary has not simulated yet, but not what
  // the primary will do at the requests it reads before simulating it.
  if (RunsReplica() && !FedBefore(t)) return false;
  // A replica plays each turn with the primary's mask of that turn: a player who joined or left
  // the primary's play does so here at the same turn, not when the feed said so.
  if (RunsReplica()) hostNextPlayingMask = FedPlayingMask(t, hostNextPlayingMask);
  const uint64_t missing = hostNextPlayingMask & ~s.hostRecv[t % kRingTurns];
  const bool ready = IsReadyToPlay() && missing == 0;
  if (!ready) {
    const bool late = IsPrimaryHost() && s.clientTurnNumber > 3 && s.clientTurnNumber - 3 > t;
    if (!late) return false;
    NetTurn& entry = NetHostTurn(t);
    for (int slot = 0; slot < kMaxPlayers; ++slot) {
      if (!((missing >> slot) & 1u)) continue;
      if (!((hostPlayingMask >> slot) & 1u)) {
        entry.moves[slot] = ProcessedInputs{};
        entry.ackKnown &= ~(uint64_t{1} << slot);
      } else {
        CarryMoveOn(slot, t);
        ++gPlayers[slot].mMovesMissed;
      }
    }
  }
  s.stepTurns = 1;
  // A replica host does what the primary did at requests between the last turn and this one.
  if (!IsPrimaryHost()) PutFedRequests();
  // Every host world starts its first turn from the same random state: what each machine drew
  // while it loaded and waited for the others differs, and a replica host simulates in step.
  if (s.hostTurnNumber == 0) {
    VekRandom::_Sim.SetState(0);
    gTurnGlobal.SetState(kTurnGlobalStart);
  }
  // The rules and the AI draw some choices from the global generator, which every machine also
  // steps for its own pictures and frames: within a host turn the global generator is the host
  // world's own, stepped only by turns, so that a replica host's bots choose as the primary's do.
  EnterTurnGlobal();
  t += 1;
  s.turnHighBits = t;
  RecordTurn(s.hostTurnNumber);
  ChangePlayingMask();
  const NetTurn& entry = NetHostTurn(s.hostTurnNumber);
  for (int slot = 0; slot < kMaxPlayers; ++slot) {
    if ((hostPlayingMask >> slot) & 1u) gJoysticks[slot] = entry.moves[slot];
  }
  NetPredict::BeginChecks();
  CheckReinforcements();
  return true;
}

void NetGame::FinishTurn() {
  if (!netEnabled) return;
  LeaveTurnGlobal();
  for (int i = 0; i < gState.stepTurns; ++i) {
    gState.hostRecv[gState.hostTurnNumber % kRingTurns] = 0;
    NetHostTurn(gState.hostTurnNumber).ackKnown = 0;
    ++gState.hostTurnNumber;
  }
  gState.stepTurns = 0;
}

float NetGame::GetTurnStep() {
  return netEnabled ? float(gState.stepTurns) * netSecondsPerTurn : gFrameDeltaTime;
}

uint32_t NetGame::GetTurnNumber() {
  return netOnClient ? gState.predictTurnNumber : gState.hostTurnNumber;
}

// ---- filing received moves on the primary host ----

bool netgame::WithinHostWindow(uint32_t newest) {
  return newest != kNone && newest <= gState.hostTurnNumber + kHostWindow;
}

bool netgame::WithinClientLead(uint32_t newest) {
  // A client runs at most its lead limit ahead of the newest update it has read, which is no
  // newer than the host's own turn (before its first update it may run further: it plays then
  // only once that update has come).
  const uint32_t lead = uint32_t(kLeadLimitSeconds * netTurnsPerSecond);
  return newest != kNone && newest <= gState.hostTurnNumber + lead;
}

bool netgame::FileMoveList(NetPktGroup& group, int slot, uint32_t newest, uint32_t acked, bool fresh,
                           bool& ignoreRest) {
  NetTurnState& s = gState;
  ignoreRest = !(newest != kNone && s.hostTurnNumber <= newest && WithinHostWindow(newest));
  if (ignoreRest) return true;
  ProcessedInputs prev = kNoInputs;
  uint32_t turn = newest;
  for (int count = 0;; ++count) {
    ProcessedInputs move;
    if (!NetGame::ReadMove(group, prev, move)) break;
    if (group.Failed() || count >= NetGame::kMaxMovesInPacket || turn == kNone) return false;
    const uint64_t arrived = s.hostRecv[turn % NetGame::kRingTurns] >> slot & 1u;
    if (turn >= s.hostTurnNumber && (fresh || !arrived)) {
      NetTurn& entry = NetHostTurn(turn);
      entry.moves[slot] = move;
      // The move was made before any acknowledgement its packets carry: the lowest counts.
      const uint64_t bit = uint64_t{1} << slot;
      entry.acked[slot] = (entry.ackKnown & bit) != 0 ? std::min(entry.acked[slot], acked) : acked;
      entry.ackKnown |= bit;
      s.hostRecv[turn % NetGame::kRingTurns] |= uint64_t{1} << slot;
      gLowestStored[slot] = (gSentThisStep >> slot) & 1u ? std::min(gLowestStored[slot], turn) : turn;
      gSentThisStep |= uint64_t{1} << slot;
    }
    prev = move;
    turn = turn == 0 ? kNone : turn - 1;  // a move below turn 0 is malformed
  }
  return !group.Failed();
}

void netgame::FileMiniMove(int slot, const float (&axes)[4]) {
  NetTurnState& s = gState;
  uint32_t turn = s.hostTurnNumber + kHostWindow;
  for (uint32_t t = s.hostTurnNumber; t < s.hostTurnNumber + kHostWindow; ++t) {
    if (!((s.hostRecv[t % NetGame::kRingTurns] >> slot) & 1u)) {
      turn = t;
      break;
    }
  }
  // Only the sticks come with it: the actions and the input mode are the slot's move of the
  // turn before, as a missing move is carried on. The ring's entry itself still holds the move
  // of a turn kRingTurns back, whose presses would be pressed again (a player put out of the
  // vehicle he has just boarded by the press that boarded it).
  CarryMoveOn(slot, turn);
  std::copy(std::begin(axes), std::end(axes), NetHostTurn(turn).moves[slot].axes);
  s.hostRecv[turn % NetGame::kRingTurns] |= uint64_t{1} << slot;
}

void netgame::NoteNewestTurn(int slot, uint32_t newest) {
  if (!InTable(slot) || newest == kNone) return;
  if (!((gNewestSeen >> slot) & 1u) || newest > gNewestSent[slot]) gNewestSent[slot] = newest;
  gNewestSeen |= uint64_t{1} << slot;
}

void netgame::FillMoveGaps() {
  NetTurnState& s = gState;
  for (int slot = 0; slot < NetGame::kMaxPlayers; ++slot) {
    if ((gNewestSeen >> slot) & 1u) {
      NetPlayer& p = gPlayers[slot];
      p.mLeadHistory[p.mLeadIndex] = int32_t(s.clientTurnNumber - gNewestSent[slot]);
      p.mTurnHistory[p.mLeadIndex] = gNewestSent[slot];
      p.mLeadIndex = (p.mLeadIndex + 1) % NetPlayer::kLeadSamples;
    }
    if (!((gSentThisStep >> slot) & 1u)) continue;
    for (uint32_t t = s.hostTurnNumber; t < gLowestStored[slot]; ++t) {
      uint64_t& recv = s.hostRecv[t % NetGame::kRingTurns];
      if ((recv >> slot) & 1u) continue;
      CarryMoveOn(slot, t);
      recv |= uint64_t{1} << slot;
      ++gPlayers[slot].mMovesMissed;
    }
  }
  gSentThisStep = 0;
  gNewestSeen = 0;
}

// ---- the send window ----

bool NetGame::IsSendWindowOpen(int slot) {
  if (!InTable(slot)) return false;
  NetPlayer& p = gPlayers[slot];
  int inFlight = 0;
  for (int i = 0; i < 2; ++i) {
    if (p.mInFlightTurn[i] == 0) continue;
    if (netTime - p.mInFlightTime[i] > p.mRoundTrip + p.mRoundTripDev) {
      --p.mUpdatesSent;
      p.mInFlightTurn[i] = 0;
      p.mSendWindow = std::max(p.mSendWindow - 1, 1);
    } else {
      ++inFlight;
    }
  }
  return inFlight < p.mSendWindow;
}

void NetGame::SentUpdate(int slot) {
  if (!InTable(slot)) return;
  NetPlayer& p = gPlayers[slot];
  for (int i = 0; i < 2; ++i) {
    if (p.mInFlightTurn[i] != 0) continue;
    p.mInFlightTurn[i] = gState.hostTurnNumber;
    p.mInFlightTime[i] = netTime;
    break;
  }
  // The update writer has counted the update in mUpdatesSent already.
  NoteUpdateSent(slot, gState.hostTurnNumber);
  const float seconds = std::max(0.1f, (p.mRoundTrip + p.mRoundTripDev) / float(p.mSendWindow));
  p.mNextUpdateTurn = gState.hostTurnNumber + uint32_t(seconds * float(netTurnsPerSecond) + 0.5f);
}

void NetGame::ReceivedUpdateAck(int slot, uint32_t turn) {
  if (!InTable(slot) || turn == 0) return;
  NetPlayer& p = gPlayers[slot];
  int entry = -1;
  for (int i = 0; i < 2 && entry < 0; ++i) {
    if (p.mInFlightTurn[i] == turn) entry = i;
  }
  if (entry < 0) return;
  p.mInFlightTurn[entry] = 0;
  const float e = (netTime - p.mInFlightTime[entry]) - p.mRoundTrip;
  p.mRoundTrip += e / 8.0f;
  if (e < 0.0f) p.mSendWindow = std::min(p.mSendWindow + 1, 2);
  p.mRoundTripDev += (std::fabs(e) - p.mRoundTripDev) / 4.0f;
  p.mRoundTripDev = std::max(p.mRoundTripDev, 0.5f * netSecondsPerTurn);
  NetComm::SetPing(slot, int(1000.0f * p.mRoundTrip));
}

// ---- the clock ----

void NetGameP::SetTurnRate(int rate, int divisor) {
  if (divisor <= 0 || rate / divisor <= 0) return;  // a zero rate would divide by zero
  // Every machine of a session runs the rate the lobby's messages carry: one beyond them is no
  // session's (and its prediction steps would overflow).
  if (rate / divisor > kMaxTurnRate) {
    VEK_WARN("network: a turn rate of %d per second is beyond the %d a session runs; the rate stays %d",
             rate / divisor, kMaxTurnRate, netTurnsPerSecond);
    return;
  }
  netTurnsPerSecond = rate / divisor;
  netSecondsPerTurn = 1.0f / float(netTurnsPerSecond);
  MAX_PREDICT_STEPS = (netTurnsPerSecond + 1) / 2;
}

void NetGameP::SetClientTurnNumber(uint32_t turn) {
  if (turn == 0) return;
  NetTurnState& s = gState;
  s.clientTurnNumber = turn;
  s.sendTurnNumber = turn - 1;
  s.predictLocalTurnNumber = s.updateTurnNumber = turn;
  s.clientLag = 0;
  s.timeScale = 1.0f;
  s.adjustTime = netTime + 1.0f;
  s.timeStableCount = 0;
  s.turnHighBits = turn;
}

bool NetGameP::HasHostCycled() {
  if (!netEnabled || netIsHost) return true;
  return netTime > gState.hostCycleTime;
}

void NetGame::AdjustClock() {
  if (IsPrimaryHost()) return;
  NetTurnState& s = gState;
  const float now = netTime;
  if (now < s.adjustTime) return;
  if (s.timeScale != 1.0f) {
    s.timeScale = 1.0f;
    s.finishedTimeScale = true;
    s.adjustTime = now + 0.5f;
    s.timeStableCount = 0;
    s.clientLag = 0;
    return;
  }
  const int tolerance = s.timeStableCount < 5 ? 2 : s.timeStableCount < 15 ? 1 : 0;
  if (std::abs(s.clientLag) <= tolerance) {
    s.adjustTime = now + 1.0f;
    ++s.timeStableCount;
    return;
  }
  const int m = (2 * netTurnsPerSecond) / 3;
  const int lag = std::clamp(s.clientLag, -m, m);
  s.timeScale = float(lag + netTurnsPerSecond) / float(netTurnsPerSecond);
  s.adjustTime = now + 1.0f;
}

int NetGame::GetLag(int slot) {
  if (!InTable(slot)) return 0;
  const NetPlayer& p = gPlayers[slot];
  if (!IsPrimaryHost()) return p.mLeadHistory[0];
  const int newest = (p.mLeadIndex + NetPlayer::kLeadSamples - 1) % NetPlayer::kLeadSamples;
  const uint32_t latest = p.mTurnHistory[newest];
  bool any = false;
  int best = 0;
  for (int i = 0; i < NetPlayer::kLeadSamples; ++i) {
    const uint32_t turn = p.mTurnHistory[i];
    if (turn == 0 || int32_t(latest - turn) >= netTurnsPerSecond) continue;
    best = any ? std::max(best, p.mLeadHistory[i]) : p.mLeadHistory[i];
    any = true;
  }
  return any ? best : 0;
}

void (*NetGame::sSleepHook)(uint64_t micros) = PlatformClock::SleepMicroseconds;

namespace {
// The longest sleep between two clock readings at the end of a locked frame.
constexpr uint64_t kFrameLockPollMicros = 1000;
}  // namespace

void netgame::FrameLockStart(uint64_t micros) {
  gLockLastMicros = micros;
  gLockStamp = gLockBase.Counter();
}

bool NetGame::IsFrameLocked() { return gState.frameLockEnabled && netFrameLock; }

void NetGame::FrameLock() {
  if (!IsFrameLocked()) return;
  if (!gReadingJournal) {
    AdvanceLockBase();
    float elapsed = LockSecondsSinceStamp();
    while (elapsed < netSecondsPerTurn) {
      const int remainingMs = int((netSecondsPerTurn - elapsed) * 1000.0f);
      if (remainingMs > 15) {
        sSleepHook(uint64_t(remainingMs - 15) * 1000u);
      } else {
        // The last 15 ms are measured by re-reading the clock, as before, but between two
        // readings the processor is given away for at most a millisecond (never past the
        // deadline): polling alone kept a core busy for 30 % of every turn.
        const uint64_t remainingMicros = uint64_t((netSecondsPerTurn - elapsed) * 1e6f);
        sSleepHook(std::clamp<uint64_t>(remainingMicros, 1u, kFrameLockPollMicros));
      }
      AdvanceLockBase();
      elapsed = LockSecondsSinceStamp();
    }
  }
  AdvanceLockBase();
  gLockStamp = gLockBase.Counter();
}

bool NetGame::FinishedTimeScale() {
  const bool finished = gState.finishedTimeScale;
  gState.finishedTimeScale = false;
  return finished;
}
float NetGame::GetTimeScale() { return gState.timeScale; }
void NetGame::SetTurnRatio(float ratio) { gState.turnRatio = netFrameLock ? 0.0f : ratio; }
float NetGame::GetTurnRatio() { return gState.turnRatio; }
float NetGame::GetLocalTime() {
  if (!netEnabled) return gState.singleTime;
  return netSecondsPerTurn * (float(gState.clientTurnNumber) + gState.turnRatio);
}
namespace {
ProcessedInputs gRemoteMoves[NetGame::kMaxPlayers];
}  // namespace

ProcessedInputs* NetGame::GetRemoteMove(int player) {
  return InTable(player) ? &gRemoteMoves[player] : nullptr;
}

bool NetGame::Predict() {
  if (!netEnabled) return true;
  NetTurnState& s = NetTurns();
  // Collision queries of the predicted turns go through the grid's cache around what the
  // camera of the last update's destination follows.
  VekVector3 centre{0.0f, 0.0f, 0.0f};
  if (const Tracker* tracker = Tracker::GetTracker(NetUpdate::GetCurDst())) {
    if (Trackable* followed = tracker->GetFollowed()) {
      if (const GameObject* object = followed->GetGameObject()) centre = object->GetMatrix().GetTranslation();
    }
  }
  CollisionManager* collision = CollisionManager::GetInstance();
  TreeGrid* grid = collision ? collision->GetGrid() : nullptr;
  const VekVector3 reach{200.0f, 200.0f, 200.0f};
  if (grid) TreeGridCache::Prime(grid, centre - reach, centre + reach);

  // The turns a client simulates again depend on when updates arrived: the host-turn and
  // team streams record nothing while predicting, so a replayed run compares the same values.
  VekValues::Get(kValuesLow)->Suspend();
  VekValues::Get(kValuesHigh)->Suspend();
  if (s.predictLocalTurnNumber < s.updateTurnNumber) s.predictLocalTurnNumber = s.updateTurnNumber;
  s.predictTurnNumber = s.updateTurnNumber;
  int localTurns = 0;
  int updateTurns = 0;
  for (int step = 0; step < MAX_PREDICT_STEPS && s.predictTurnNumber < s.clientTurnNumber; ++step) {
    const uint64_t playing = netOnClient ? clientPlayingMask : hostPlayingMask;
    for (int p = 0; p < netCurMaxPlayers && p < kMaxPlayers; ++p) {
      if (!((playing >> p) & 1u)) continue;
      const int j = GetJoystickIndex(p);
      gJoysticks[p] = j >= 0 && j < 2 ? NetLocalClientTurn(s.predictTurnNumber, j) : gRemoteMoves[p];
    }
    NetPredict::BeginChecks();
    netIsLocalTurn = s.predictLocalTurnNumber == s.predictTurnNumber;
    netIsUpdateTurn = s.updateTurnNumber == s.predictTurnNumber;
    const float dt = netSecondsPerTurn;
    if (sFrameHooks.setTurnDelta) sFrameHooks.setTurnDelta(dt);
    NetPredict::SetRenderTime(netSecondsPerTurn * float(s.predictTurnNumber + 1));
    netIsLastLocalTurn = netIsLocalTurn && s.clientTurnNumber == s.predictTurnNumber + 1;
    netIsLastUpdateTurn = netIsUpdateTurn && s.predictLocalTurnNumber == s.predictTurnNumber + 1;
    ControllerManager::Update(dt);
    Thread::UpdateAll(dt, false, netIsLocalTurn);
    if (netIsLocalTurn) {
      s.predictLocalTurnNumber += 1;
      ++localTurns;
    }
    if (netIsUpdateTurn) {
      s.updateTurnNumber += 1;
      ++updateTurns;
    }
    s.predictTurnNumber += 1;
  }
  const bool caughtUp = s.predictTurnNumber == s.clientTurnNumber;
  if (updateTurns > 0 && localTurns == 0) {
    // Only turns already shown were simulated again: a minimal local step on that state.
    netIsLocalTurn = true;
    netIsUpdateTurn = false;
    netIsLastUpdateTurn = false;
    Thread::UpdateAll(0.0001f, false, true);
  }
  netIsLocalTurn = netIsLastLocalTurn = netIsUpdateTurn = netIsLastUpdateTurn = true;
  if (grid) TreeGridCache::Flush();
  VekValues::Get(kValuesLow)->Resume();
  VekValues::Get(kValuesHigh)->Resume();
  return caughtUp;
}
