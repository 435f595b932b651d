// The primary host's feed of replica hosts (packet kind 15): every turn, each replica host gets
// the playing mask with the host turn from which it holds, the state of the players it serves and every player's moves from the turn it
// last reported up to the newest move that has arrived, so that it simulates its host world in
// step with the primary's, never inventing a move. A replica 32 or more turns behind would be
// sent ring entries that already hold newer turns: it is given up instead (its host slot goes to
// mode 3, and the players it serves time out as with a silent host). The reader checks every
// list against its limit and the end of the data.

#include <algorithm>
#include <cstdarg>

#include "core/VekError.h"
#include "core/VekLogBound.h"
#include "net/game/NetGame.h"
#include "net/game/NetUpdate.h"
#include "net/game/detail/NetGameState.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetPktGroup.h"

using namespace netgame;

namespace {

constexpr uint32_t kReplicaNoTurn = UINT32_MAX;
constexpr int kReplicaMode = 2;
constexpr int kUnusedMode = 3;
const ProcessedInputs kNoMove{};

// A broken feed is refused as it comes, as often as it comes: why is logged at most once a
// second, with the count of those left unsaid.
VekLogBound gRefusedFeedLines{1, 1.0};
__attribute__((format(printf, 1, 2))) void WarnRefusedFeed(const char* format, ...) {
  va_list args;
  va_start(args, format);
  gRefusedFeedLines.WarnV(netTime, "network", "and %d more malformed replica messages since the last such line",
                          format, args);
  va_end(args);
}

}  // namespace

void NetGame::WriteReplicaMessage(NetPktGroup& group, int h) {
  const NetTurnState& s = NetTurns();
  const uint32_t first = gHosts[h].reportedTurn;
  NetGame::WriteDestMask(group, hostPlayingMask);
  // A change before the turn the replica reported is one it has not taken yet: it takes it at
  // once (and the turn stays near the replica's own, as the turns' low bits need).
  NetGame::WriteTurnLowBits(group, std::max(PlayingMaskTurn(), first));
  // Earlier changes the replica has not simulated yet either, oldest first: each is taken at its
  // own turn, so two joins or leaves within the replica's lag are both played as the primary did.
  PlayingMaskChange earlier[kMaskHistory];
  const int changes = EarlierPlayingMaskChanges(first, earlier, kMaskHistory);
  // Players who left play at a turn the replica has not simulated yet: their moves up to it are
  // fed too, as that turn's record holds them.
  uint64_t before = PlayingMaskTurn() >= first ? PlayingMaskBefore() : 0;
  for (int i = 0; i < changes; ++i) before |= earlier[i].before | earlier[i].after;
  const uint64_t leaving = before & ~hostPlayingMask;
  group.WriteBits(leaving != 0 ? 1 : 0, 1);
  if (leaving != 0) NetGame::WriteDestMask(group, leaving);
  for (int i = 0; i < changes; ++i) {
    group.WriteBits(1, 1);
    NetGame::WriteDestMask(group, earlier[i].after);
    NetGame::WriteTurnLowBits(group, earlier[i].turn);
  }
  group.WriteBits(0, 1);
  NetGame::WriteTurnLowBits(group, first);
  const int top = std::min(netCurMaxPlayers, NetGame::kMaxPlayers);
  for (int p = 0; p < top; ++p) {
    const NetPlayer& player = gPlayers[p];
    if (player.mClientOf != h) continue;
    NetGame::WriteTurnLowBits(group, player.mAckedUpdateTurn);
    group.WriteBits(uint32_t(std::clamp(NetGame::GetLag(p) + 128, 0, 255)), 8);
    group.WriteBits(player.mSwitchState == 1 ? 1 : 0, 1);
    NetGame::WriteTurnLowBits(group, player.mSwitchState == 0 ? kReplicaNoTurn : player.mSwitchTurn);
  }
  for (int p = 0; p < top; ++p) {
    if (!(((hostPlayingMask | leaving) >> p) & 1u)) continue;
    const ProcessedInputs* prev = &kNoMove;
    for (uint32_t t = first; t - first < uint32_t(NetGame::kMaxMovesInPacket); ++t) {
      if (t >= s.hostTurnNumber && !((s.hostRecv[t % NetGame::kRingTurns] >> p) & 1u)) break;
      const ProcessedInputs& move = NetHostTurn(t).moves[p];
      NetGame::WriteMove(group, *prev, &move);
      prev = &move;
    }
    NetGame::WriteMove(group, kNoMove, nullptr);
  }
  // What the primary does between turns at the players' requests (spawns, suicides, spawn
  // cancels, view changes): without it the replica's world would part from the primary's.
  WriteFedRequests(group);
}

void NetGameP::ReportHostTurn(int hostSlot, uint32_t turn) {
  if (hostSlot < 0 || hostSlot >= NetGame::kMaxHosts || turn == kReplicaNoTurn) return;
  gHosts[hostSlot].reportedTurn = std::max(gHosts[hostSlot].reportedTurn, turn);
}

void NetGame::SendToReplicas() {
  if (!netEnabled || !IsPrimaryHost()) return;
  const uint32_t host = NetTurns().hostTurnNumber;
  for (int h = 0; h < netCurMaxHosts && h < kMaxHosts; ++h) {
    HostSlot& slot = gHosts[h];
    if (slot.mode != kReplicaMode || !NetComm::IsConnected(NetComm::kHostBase + h) || slot.sentTurn >= host) continue;
    if (host - slot.reportedTurn >= uint32_t(kRingTurns)) {
      VEK_WARN("network: replica host %d is %u turns behind; it is given up", h, host - slot.reportedTurn);
      slot.mode = kUnusedMode;
      continue;
    }
    NetPktGroup group;
    group.BeginWrite();
    WriteReplicaMessage(group, h);
    NetComm::Send(NetComm::kHostBase + h, kPktReplica, &group);
    slot.sentTurn = host;
  }
}

bool NetGame::ReadReplicaMessage(NetPktGroup& group) {
  NetTurnState& s = NetTurns();
  uint64_t mask = 0;
  ReadDestMask(group, mask);
  uint32_t maskTurn = kReplicaNoTurn;
  ReadTurnLowBits(group, maskTurn);
  uint64_t leaving = 0;
  if (group.ReadBits(1) == 1) ReadDestMask(group, leaving);
  PlayingMaskChange earlier[kMaskHistory];
  int changes = 0;
  while (group.ReadBits(1) == 1) {
    if (changes == kMaskHistory || group.Failed()) return false;
    PlayingMaskChange& change = earlier[changes++];
    change.before = 0;
    ReadDestMask(group, change.after);
    change.turn = kReplicaNoTurn;
    ReadTurnLowBits(group, change.turn);
    if (group.Failed() || change.turn == kReplicaNoTurn) return false;
  }
  uint32_t first = kReplicaNoTurn;
  ReadTurnLowBits(group, first);
  if (group.Failed() || first == kReplicaNoTurn || maskTurn == kReplicaNoTurn) return false;
  uint64_t seen = mask | leaving | hostPlayingMask;
  for (int i = 0; i < changes; ++i) seen |= earlier[i].after;
  UpdateCurMaxPlayers(seen, true);
  // Each mask takes effect at the primary's turn of its change (StepTurn), not now, the earlier
  // ones first.
  for (int i = 0; i < changes; ++i) FeedPlayingMask(earlier[i].turn, earlier[i].after);
  FeedPlayingMask(maskTurn, mask);
  const int top = std::min(netCurMaxPlayers, int(kMaxPlayers));
  for (int p = 0; p < top; ++p) {
    NetPlayer& player = gPlayers[p];
    if (player.mClientOf != netHostIndex) continue;
    uint32_t acked = kReplicaNoTurn;
    ReadTurnLowBits(group, acked);
    const int lag = int(group.ReadBits(8)) - 128;
    if (group.Failed()) return false;
    if (acked != kReplicaNoTurn) player.mAckedUpdateTurn = acked;
    player.mLeadHistory[0] = lag;
    NetUpdate::ReadSwitchResponse(group, p);
  }
  for (int p = 0; p < top; ++p) {
    if (!(((mask | leaving) >> p) & 1u)) continue;
    ProcessedInputs prev = kNoMove;
    for (uint32_t t = first;; ++t) {
      ProcessedInputs move;
      if (!ReadMove(group, prev, move)) break;
      if (group.Failed() || t - first >= uint32_t(kMaxMovesInPacket)) return false;
      NetHostTurn(t).moves[p] = move;
      if (t >= s.hostTurnNumber) s.hostRecv[t % kRingTurns] |= uint64_t{1} << p;
      prev = move;
    }
  }
  return ReadFedRequests(group, mask) && !group.Failed();
}

void netgame::ResetReplicaLines() { gRefusedFeedLines.Reset(); }

void NetGame::ReceiveReplica() {
  if (!netEnabled || netHostIndex < 0 || netHostIndex >= kMaxHosts || gHosts[netHostIndex].mode != kReplicaMode) {
    return;
  }
  NetPktGroup group;
  while (NetComm::Recv(group, kPktReplica)) {
    if (!ReadReplicaMessage(group)) {
      // A broken feed means this replica and the primary no longer agree.
      WarnRefusedFeed("a malformed replica message from the primary host; the feed is refused");
    }
    NoteReplacedValues(group, NetComm::kHostBase);
    group.Free();
  }
}
