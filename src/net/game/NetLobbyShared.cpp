#include "net/game/detail/NetLobbyShared.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "core/VekError.h"
#include "core/VekLogBound.h"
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

// Joins are bounded so that replayed or forged Joins can neither fill the session nor keep a
// real joiner out. A forged Join comes from an address that never hears the host: its machine
// never answers the admission (with a ShellMove in the lobby, a launch acknowledgement during
// play), while a real one answers within a round trip.
//  - At most kMachinesPerAddress machines (a guest rides with its machine) from one IP address.
//  - At most kWaitingMachines admitted machines wait at once: in the lobby those that have not
//    answered their admission, during play those that have not loaded and played yet.
//  - A machine that has not answered its admission within kAnswerSeconds loses its slot; when a
//    Join finds no room, or every waiting place taken, the one that has waited longest loses it
//    for the newcomer once it has had kAnswerGraceSeconds to answer.
//  - The address (IP address and port) of a machine that never answered is not admitted again
//    for kUnansweredSeconds, so a flood from a few dozen forged addresses uses them up within
//    seconds and a real joiner gets the next place.
// A Join refused for a waiting place, or from an address that never answered, is told to try
// again, which a joining lobby does without failing. Every admission, refusal and freed slot is logged with the joining address,
// at most kJoinLinesPerSecond lines a second; the next line written counts those left out.
constexpr int kMachinesPerAddress = 8;
constexpr int kWaitingMachines = 16;
constexpr float kAnswerSeconds = 3.0f;
constexpr float kAnswerGraceSeconds = 0.5f;
constexpr float kUnansweredSeconds = 60.0f;
constexpr int kJoinLinesPerSecond = 8;
// Admissions are paced: at most kAdmissionBurst at once (as many as may wait), then
// kAdmissionsPerSecond, so that a burst of machines that answer everything (any program can)
// cannot take every slot at once; a Join over the pace is told to try again, unless a machine
// that never answered makes room for it (a slot freed unproven gives its admission back).
// Against machines that answer the host has its password and the players their boot vote.
constexpr float kAdmissionBurst = 16.0f;
constexpr float kAdmissionsPerSecond = 2.0f;
float gAdmissions = kAdmissionBurst;  // admissions that may go now
float gAdmissionTime = 0.0f;          // network time gAdmissions was counted at

bool AdmissionDue() {
  // A clock that went back (a new state's) starts the count again.
  if (netTime < gAdmissionTime) gAdmissionTime = netTime;
  gAdmissions = std::min(kAdmissionBurst, gAdmissions + (netTime - gAdmissionTime) * kAdmissionsPerSecond);
  gAdmissionTime = netTime;
  return gAdmissions >= 1.0f;
}

VekLogBound gJoinLines{kJoinLinesPerSecond, 1.0};

// Addresses whose machine did not answer its admission, oldest overwritten.
struct Unanswered {
  uint32_t ip = 0;
  uint16_t port = 0;
  float time = -1.0f;  // network time its slot was freed; -1 unused
};
Unanswered gUnanswered[64];
int gUnansweredNext = 0;

bool Unheard(const sockaddr_in& a) {
  for (const Unanswered& u : gUnanswered) {
    if (u.time >= 0.0f && u.ip == NetAddrIp(a) && u.port == NetAddrPort(a) && netTime >= u.time &&
        netTime - u.time < kUnansweredSeconds) {
      return true;
    }
  }
  return false;
}

// One line of the join path, with the joining address, while the budget lasts.
[[gnu::format(printf, 3, 4)]] void JoinLine(uint32_t severity, const sockaddr_in* a, const char* format, ...) {
  int skipped = 0;
  if (!gJoinLines.Take(netTime, &skipped)) return;
  const uint32_t ip = a != nullptr ? NetAddrIp(*a) : 0;
  char what[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(what, sizeof what, format, args);
  va_end(args);
  char more[48] = "";
  if (skipped > 0) std::snprintf(more, sizeof more, " (and %d join lines not logged)", skipped);
  VEK_WARNING(severity, "network: a join from %u.%u.%u.%u:%u %s%s", ip >> 24, (ip >> 16) & 255u, (ip >> 8) & 255u,
              ip & 255u, a != nullptr ? unsigned(NetAddrPort(*a)) : 0u, what, more);
}

bool SlotFree(int slot, bool duringPlay) {
  return !NetComm::IsConnected(slot) && !(duringPlay && NetGame::IsPlaying(slot, false));
}

// The player's slot and, with a guest, the guest's (below 32: the move packet names a guest in
// 5 bits); false when there is no room.
bool ChooseSlots(bool duringPlay, bool guest, int& p, int& guestSlot) {
  const int limit = std::min({netPlayerLimit, netCurMaxPlayers + 2, kSharedSlots});
  p = -1;
  guestSlot = -1;
  for (int i = 0; i < limit && p < 0; ++i) {
    if (SlotFree(i, duringPlay)) p = i;
  }
  for (int i = p + 1; p >= 0 && i < std::min(limit, kMaxGuestSlot) && guestSlot < 0; ++i) {
    if (SlotFree(i, duringPlay)) guestSlot = i;
  }
  return p >= 0 && (!guest || guestSlot >= 0);
}

// A remote machine's own slot (not a guest's, not one played here).
bool RemoteMachine(int p) {
  return NetComm::IsConnected(p) && NetGame::GetGuestOf(p) < 0 && NetComm::GetJoystickIndex(p) < 0;
}

// Admitted machines that wait (see the bounds above).
int WaitingMachines(const ShellState& state, bool duringPlay) {
  int n = 0;
  for (int p = 0; p < kSharedSlots; ++p) {
    if (!RemoteMachine(p)) continue;
    const bool waits = duringPlay ? !NetGame::IsPlaying(p, false) && !NetGame::IsPlayingNext(p)
                                  : state.players[p].admitted >= 0.0f;
    if (waits) ++n;
  }
  return n;
}

// The machine that has waited longest for its admission's answer, at least `age` seconds; -1.
int LongestUnanswered(const ShellState& state, float age) {
  int found = -1;
  for (int p = 0; p < kSharedSlots; ++p) {
    const float admitted = state.players[p].admitted;
    if (!RemoteMachine(p) || admitted < 0.0f || netTime < admitted || netTime - admitted < age) continue;
    if (found < 0 || admitted < state.players[found].admitted) found = p;
  }
  return found;
}

// Frees the slot (and its guest's) of a machine that did not answer its admission; its address
// is not admitted again for a while. Returns the slots freed.
uint64_t FreeUnansweredSlot(int p, ShellState& state, const char* why) {
  char what[128];
  std::snprintf(what, sizeof what, "was admitted to slot %d %.1f s ago and never answered; the slot is freed %s", p,
                double(netTime - state.players[p].admitted), why);
  return FreeUnproven(p, state, what);
}

}  // namespace

void BarAddress(int p) {
  const sockaddr_in* a = NetCommP::GetAddr(p);
  if (a == nullptr) return;
  gUnanswered[gUnansweredNext] = {NetAddrIp(*a), NetAddrPort(*a), netTime};
  gUnansweredNext = (gUnansweredNext + 1) % int(std::size(gUnanswered));
}

uint64_t FreeUnproven(int p, ShellState& state, const char* what) {
  const sockaddr_in* a = NetCommP::GetAddr(p);
  BarAddress(p);
  gAdmissions = std::min(kAdmissionBurst, gAdmissions + 1.0f);
  JoinLine(VuvWarning::kWarning, a, "%s", what);
  uint64_t freed = uint64_t{1} << p;
  const int guest = NetGame::GetMyGuest(p);
  if (guest >= 0 && guest < kSharedSlots && NetGame::GetGuestOf(guest) == p) {
    FreeSlot(guest, state);
    freed |= uint64_t{1} << guest;
  }
  FreeSlot(p, state);
  return freed;
}

namespace {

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

void ResetJoinBounds() {
  gJoinLines.Reset();
  gAdmissions = kAdmissionBurst;
  gAdmissionTime = netTime;
  for (Unanswered& u : gUnanswered) u = Unanswered{};
  gUnansweredNext = 0;
}

uint64_t FreeUnanswered(ShellState& state) {
  uint64_t freed = 0;
  for (int p = LongestUnanswered(state, kAnswerSeconds); p >= 0; p = LongestUnanswered(state, kAnswerSeconds)) {
    freed |= FreeUnansweredSlot(p, state, "");
  }
  return freed;
}

void SendJoinReply(int dest, uint32_t reason) {
  NetPktGroup g;
  g.BeginWrite();
  WriteJoinReply(g, reason);
  NetComm::Send(dest, kPktJoinReply, &g);
}

void RefuseJoin(int source, uint32_t reason, const char* detail) {
  LogRefusal(source, reason, detail);
  SendJoinReply(source, reason);
  // The source's join slot is let go at once (with what else it queued), so that refused
  // senders do not hold the transport's join slots against the next joiner.
  NetCommP::FreeJoinSlot(source);
}

void LogSlot(int slot, const char* what) {
  JoinLine(VuvWarning::kInform, NetCommP::GetAddr(slot), "in slot %d (%s) %s", slot, NetGame::GetPlayerName(slot),
           what);
}

void LogFreed(int slot, const char* why) {
  JoinLine(VuvWarning::kInform, NetCommP::GetAddr(slot), "in slot %d (%s) is freed: %s", slot,
           NetGame::GetPlayerName(slot), why);
}

void LogRefusal(int source, uint32_t reason, const char* detail) {
  JoinLine(VuvWarning::kWarning, NetCommP::GetAddr(source), "refused, reason %u (%s): %s", reason, ReasonText(reason),
           detail);
}

uint32_t Admit(NetPktGroup& g, int s, ShellState& state, bool duringPlay, int& slot, uint64_t& freed) {
  slot = -1;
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
  // A machine that has waited too long for its answer makes room (see the bounds above).
  const auto makeRoom = [&state, &freed]() {
    const int p = LongestUnanswered(state, kAnswerGraceSeconds);
    if (p < 0) return false;
    freed |= FreeUnansweredSlot(p, state, "for a newcomer");
    return true;
  };
  int p = -1;
  int guestSlot = -1;
  bool room = ChooseSlots(duringPlay, head.hasGuest, p, guestSlot);
  if (!room && makeRoom()) room = ChooseSlots(duringPlay, head.hasGuest, p, guestSlot);
  uint32_t reason = kJoinNone;
  const char* detail = "";
  if (!room) {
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
  } else if (Unheard(address)) {
    reason = kJoinTryAgain;
    detail = "its machine did not answer its last admission";
  } else if (WaitingMachines(state, duringPlay) >= kWaitingMachines) {
    if (makeRoom()) {
      ChooseSlots(duringPlay, head.hasGuest, p, guestSlot);
    } else {
      reason = kJoinTryAgain;
      detail = duringPlay ? "as many admitted machines as may be have yet to load and play"
                          : "as many admitted machines as may be have yet to answer";
    }
  }
  if (reason == kJoinNone && !AdmissionDue()) {
    if (makeRoom()) {
      ChooseSlots(duringPlay, head.hasGuest, p, guestSlot);
    } else {
      reason = kJoinTryAgain;
      detail = "admissions are paced (at most 2 a second after a burst)";
    }
  }
  if (reason != kJoinNone) {
    RefuseJoin(s, reason, detail);
    return reason;
  }
  gAdmissions -= 1.0f;
  NetCommP::Connect(p, address);
  UpdateCurMaxPlayers(uint64_t{1} << p, true);
  if (head.hasGuest) {
    NetCommP::Connect(guestSlot, address);
    UpdateCurMaxPlayers(uint64_t{1} << guestSlot, true);
    NetGameP::SetGuestOf(guestSlot, p);
  }
  if (!ReadJoin(g, p, head.hasGuest, state)) {
    if (head.hasGuest) FreeSlot(guestSlot, state);
    FreeSlot(p, state);
    // A Join cut short after its head admitted nobody: it gives back the admission it took, so
    // that a stream of them (from any address, no answer needed) keeps no real joiner waiting,
    // and its refusal is a join line under their budget.
    gAdmissions = std::min(kAdmissionBurst, gAdmissions + 1.0f);
    LogRefusal(s, kJoinGame, "the request is malformed after its version and password (no reply)");
    NetCommP::FreeJoinSlot(s);
    return kJoinGame;
  }
  NetCommP::FreeJoinSlot(s);
  state.players[p].admitted = netTime;
  JoinLine(VuvWarning::kInform, &address, "admitted to slot %d (%s)%s", p, NetGame::GetPlayerName(p),
           duringPlay ? " in the middle of a mission" : "");
  // Its first ShellUpdate goes at once: the machine's answer to it is what keeps the slot.
  SendShellUpdate(p, state, duringPlay, 0, 0);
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
