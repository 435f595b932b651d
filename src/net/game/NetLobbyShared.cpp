#include "net/game/detail/NetLobbyShared.h"

#include <algorithm>
#include <cstdio>

#include "core/VekError.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetPlayer.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetSetup.h"

namespace netlobby {
namespace {

constexpr int kSharedSlots = NetComm::kMaxPlayers;
constexpr int kMaxGuestSlot = 32;  // a guest's slot travels in 5 bits

// Joins are bounded so that replayed or forged Joins cannot fill the session: at most
// kMachinesPerAddress machines (a guest rides with its machine) from one IP address, and at
// most kAdmissionsPerSecond admissions a second in all (the others are told to try again, which
// a joining lobby does without failing). Refusals are logged, at most kRefusalLinesPerSecond
// lines a second; the rest are counted in the next second's first line.
constexpr int kMachinesPerAddress = 8;
constexpr int kAdmissionsPerSecond = 4;
constexpr int kRefusalLinesPerSecond = 8;

struct JoinWindow {
  float start = -1.0f;  // network time the current second began
  int admitted = 0;
  int logged = 0;
  int unlogged = 0;  // refusals of earlier seconds not logged
};
JoinWindow gJoins;

// The current second of the join bounds (a new one also when the network clock restarted).
JoinWindow& JoinSecond() {
  if (gJoins.start < 0.0f || netTime < gJoins.start || netTime - gJoins.start >= 1.0f) {
    gJoins.start = netTime;
    gJoins.admitted = 0;
    gJoins.logged = 0;
  }
  return gJoins;
}

bool SlotFree(int slot, bool duringPlay) {
  return !NetComm::IsConnected(slot) && !(duringPlay && NetGame::IsPlaying(slot, false));
}

// Connected machines (guests aside) whose address has the IP address of the source.
int MachinesFrom(const sockaddr_in& source) {
  int n = 0;
  for (int p = 0; p < kSharedSlots; ++p) {
    if (!NetComm::IsConnected(p) || NetGame::GetGuestOf(p) >= 0 || NetComm::GetJoystickIndex(p) >= 0) continue;
    const sockaddr_in* a = NetCommP::GetAddr(p);
    if (a != nullptr && NetAddrIp(*a) == NetAddrIp(source)) ++n;
  }
  return n;
}

const char* ReasonText(uint32_t reason) {
  switch (reason) {
    case kJoinFull: return "no room";
    case kJoinPassword: return "wrong password";
    case kJoinVersion: return "another protocol version";
    case kJoinTryAgain: return "try again later";
    case kJoinGame: return "malformed";
    default: return "refused";
  }
}

}  // namespace

uint64_t ConnectedMask() {
  uint64_t mask = 0;
  for (int p = 0; p < std::min(netCurMaxPlayers, kSharedSlots); ++p) {
    if (NetComm::IsConnected(p)) mask |= uint64_t{1} << p;
  }
  return mask;
}

void AssignHostSlots() {
  constexpr int kRelaySlot = 1;
  int remote[kSharedSlots];
  int count = 0;
  int relay = -1;
  int mode = 0;  // of the host slot the chosen machine takes
  for (int p = 0; p < std::min(netCurMaxPlayers, kSharedSlots); ++p) {
    const NetPlayer* player = NetGame::GetPlayer(p);
    if (!NetComm::IsConnected(p) || player == nullptr || player->mGuestOf >= 0) continue;
    if (NetComm::GetJoystickIndex(p) >= 0) continue;  // played on this machine
    remote[count++] = p;
    // The machine that may relay does, as a relay costs it no simulation; one that may only
    // replicate serves the same players by simulating in step instead.
    if (relay < 0 && (player->mCanRelay || player->mCanReplica)) {
      relay = p;
      mode = player->mCanRelay ? 1 : 2;
    }
  }
  int up = 0, down = 0;
  NetComm::GetBandwidth(NetComm::kHostBase, up, down);
  const int fed = std::max(1, up / kUpstreamPerMachine);
  if (count <= fed || relay < 0) return;
  VEK_WARNING(VuvWarning::kInform,
              "network: the upstream feeds %d of %d remote machines; player %d %s for the rest", fed, count,
              relay, mode == 1 ? "relays" : "replicates");
  NetGameP::GetHostMode(kRelaySlot) = mode;
  NetGame::GetPlayer(relay)->mOwnHost = kRelaySlot;
  // A player is served with his guest, by the host of his machine.
  const auto serve = [](int p) {
    NetGameP::GetClientOfIndex(p) = kRelaySlot;
    const int guest = NetGame::GetMyGuest(p);
    if (guest >= 0) NetGameP::GetClientOfIndex(guest) = kRelaySlot;
  };
  serve(relay);
  NetSetupP::HostAddr(kRelaySlot) = NetSetupP::ClientAddr(relay);
  NetGameP::SetKey(NetComm::kHostBase + kRelaySlot, NetGame::GetKey(relay));
  UpdateCurMaxHosts(1u << kRelaySlot, true);
  // The feed to the relay is one of the streams the primary sends; the rest go to the relay.
  int moved = count - fed;
  for (int i = count - 1; i >= 0 && moved > 0; --i) {
    const int p = remote[i];
    if (p == relay) continue;
    serve(p);
    --moved;
  }
}

void ForgetPlayers() {
  for (int p = 0; p < kSharedSlots; ++p) {
    NetGameP::SetPlayerName(p, "");
    NetGame::SetPlayerGSID(p, 0);
  }
}

void FreeSlot(int p, ShellState& state) {
  if (p < 0 || p >= kSharedSlots) return;
  NetGameP::SetPlayerName(p, "");
  NetGame::SetPlayerGSID(p, 0);
  if (NetPlayer* player = NetGame::GetPlayer(p)) {
    if (player->mOwnHost >= 0) NetGameP::GetHostMode(player->mOwnHost) = 3;
    if (NetPlayer* guest = NetGame::GetPlayer(player->mMyGuest)) {
      if (guest->mGuestOf == p) guest->mGuestOf = -1;
    }
    player->mMyGuest = -1;
    player->mGuestOf = -1;
  }
  NetComm::Disconnect(p);
  state.players[p] = ShellPlayer{};
  NetGameP::SetKey(p, 0);
}

void ResetJoinBounds() { gJoins = JoinWindow{}; }

void SendJoinReply(int dest, uint32_t reason) {
  NetPktGroup g;
  g.BeginWrite();
  WriteJoinReply(g, reason);
  NetComm::Send(dest, kPktJoinReply, &g);
}

void RefuseJoin(int source, uint32_t reason, const char* detail) {
  LogRefusal(source, reason, detail);
  SendJoinReply(source, reason);
}

void LogRefusal(int source, uint32_t reason, const char* detail) {
  JoinWindow& w = JoinSecond();
  if (w.logged < kRefusalLinesPerSecond) {
    ++w.logged;
    const sockaddr_in* a = NetCommP::GetAddr(source);
    const uint32_t ip = a != nullptr ? NetAddrIp(*a) : 0;
    char more[48] = "";
    if (w.unlogged > 0) std::snprintf(more, sizeof more, " (and %d refusals not logged)", w.unlogged);
    w.unlogged = 0;
    VEK_WARN("network: a join from %u.%u.%u.%u:%u refused, reason %u (%s): %s%s", ip >> 24, (ip >> 16) & 255u,
             (ip >> 8) & 255u, ip & 255u, a != nullptr ? unsigned(NetAddrPort(*a)) : 0u, reason,
             ReasonText(reason), detail, more);
  } else {
    ++w.unlogged;
  }
}

uint32_t Admit(NetPktGroup& g, int s, ShellState& state, bool duringPlay, int& slot) {
  slot = -1;
  const int limit = std::min({netPlayerLimit, netCurMaxPlayers + 2, kSharedSlots});
  int p = -1;
  for (int i = 0; i < limit && p < 0; ++i) {
    if (SlotFree(i, duringPlay)) p = i;
  }
  int guestSlot = -1;
  for (int i = p + 1; p >= 0 && i < std::min(limit, kMaxGuestSlot) && guestSlot < 0; ++i) {
    if (SlotFree(i, duringPlay)) guestSlot = i;
  }
  JoinHead head;
  ReadJoinHead(g, head);
  if (g.Failed()) {
    LogRefusal(s, kJoinGame, "the request is cut short (no reply)");
    NetCommP::FreeJoinSlot(s);
    return kJoinGame;
  }
  const sockaddr_in* source = NetCommP::GetAddr(s);
  if (source == nullptr) return kJoinGame;
  const sockaddr_in address = *source;
  uint32_t reason = kJoinNone;
  const char* detail = "";
  if (p < 0 || (head.hasGuest && guestSlot < 0)) {
    reason = kJoinFull;
    detail = "every player slot is taken";
  } else if (head.passwordHash != NetSetup::mPasswordHash) {
    reason = kJoinPassword;
    detail = "its password is not the session's";
  } else if (head.version != kProtocolVersion) {
    reason = kJoinVersion;
    detail = "its protocol version is not this host's";
  } else if (MachinesFrom(address) >= kMachinesPerAddress) {
    reason = kJoinFull;
    detail = "that address has as many machines in the session as one may";
  } else if (JoinSecond().admitted >= kAdmissionsPerSecond) {
    reason = kJoinTryAgain;
    detail = "as many machines were admitted in the last second as may be";
  }
  if (reason != kJoinNone) {
    RefuseJoin(s, reason, detail);
    return reason;
  }
  ++JoinSecond().admitted;
  NetCommP::Connect(p, address);
  UpdateCurMaxPlayers(uint64_t{1} << p, true);
  if (head.hasGuest) {
    NetCommP::Connect(guestSlot, address);
    UpdateCurMaxPlayers(uint64_t{1} << guestSlot, true);
    NetGameP::SetGuestOf(guestSlot, p);
  }
  if (!ReadJoin(g, p, head.hasGuest, state)) {
    VEK_WARN("network: a malformed join request; the joining machine is dropped");
    if (head.hasGuest) FreeSlot(guestSlot, state);
    FreeSlot(p, state);
    NetCommP::FreeJoinSlot(s);
    return kJoinGame;
  }
  NetCommP::FreeJoinSlot(s);
  slot = p;
  return kJoinNone;
}

void SendShellUpdate(int slot, ShellState& state, bool inGame, uint64_t bootMask, uint32_t echo) {
  if (!NetComm::IsConnected(slot)) return;
  ShellUpdate update;
  update.inGame = inGame ? 1 : 0;
  update.moveEcho = echo;
  update.bootMask = bootMask;
  if (state.players[slot].left) NetGameP::SetPlayerName(slot, "");
  NetPktGroup g;
  g.BeginWrite();
  WriteShellUpdate(g, slot, update, state);
  NetComm::Send(slot, kPktShellUpdate, &g);
}

void SendUpdates(uint64_t& pending, ShellState& state, bool inGame, uint64_t bootMask, bool echoMoves) {
  for (int n = 0; n < 4 && pending != 0; ++n) {
    const uint32_t start = (NetSetup::DrawRandom() & 0xFFFFu) & 255u;
    for (int j = 0; j < kSharedSlots; ++j) {
      const int slot = int((start + uint32_t(j)) % uint32_t(kSharedSlots));
      if (!((pending >> slot) & 1u)) continue;
      pending &= ~(uint64_t{1} << slot);
      SendShellUpdate(slot, state, inGame, bootMask, echoMoves ? state.players[slot].moveSequence : 0u);
      break;
    }
  }
}

}  // namespace netlobby
