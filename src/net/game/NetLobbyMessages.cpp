/*
 * Turns the lobby's messages into bits and back, and applies what arrives to the session's state.
 * A client's Join gets it a key on the host, the host's lobby update brings slot and key to the
 * client, the client answers with moves, and the launch and load messages then start the mission.
 * The stream has no field tags, so a writer and its reader must keep the same order, widths and
 * conditions. The readers gather fields in locals and apply them after checking for a failed
 * stream and bad slots; only the campaign blocks go straight to their hooks.
 */
#include "net/game/NetLobbyMessages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/VekError.h"
#include "core/VekLogBound.h"
#include "net/game/NetCodecs.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/detail/NetLobbyShared.h"
#include "net/transport/MissionPlayList.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetDrag.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetSetup.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"

NetLobbyHooks gNetLobbyHooks;

namespace netlobby {
namespace {

constexpr int kMessageSlots = NetComm::kMaxPlayers;
static_assert(kMaxDcHashes == MissionPlayList::kMaxSize, "a ShellUpdate lists at most a rotation's missions");

// Callers cast a signed slot to unsigned, so one test covers both ends: -1 becomes 4294967295 and
// is refused.
bool ValidSlot(uint32_t slot) { return slot < uint32_t(kMessageSlots); }

void WriteBytes32(NetPktGroup& g, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  g.WriteBytes(b, 4);
}
uint32_t ReadBytes32(NetPktGroup& g) {
  uint8_t b[4] = {};
  g.ReadBytes(b, 4);
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// Takes 34 bits: the ping, then the up and down rates in units of 1024. Larger values saturate and
// remainders are lost: a rate of 5000 is sent as 4 and read back as 4096, and a ping of 2000
// arrives as 1023.
void WriteQuality(NetPktGroup& g, int dest) {
  int up = 0, down = 0;
  NetComm::GetBandwidth(dest, up, down);
  g.WriteBits(uint32_t(std::clamp(NetComm::GetPing(dest), 0, 1023)), 10);
  g.WriteBits(uint32_t(std::clamp(up / 1024, 0, 4095)), 12);
  g.WriteBits(uint32_t(std::clamp(down / 1024, 0, 4095)), 12);
}

struct Quality {
  int ping = 0, up = 0, down = 0;
};
Quality ReadQuality(NetPktGroup& g) {
  Quality q;
  q.ping = int(g.ReadBits(10));
  q.up = int(g.ReadBits(12)) * 1024;
  q.down = int(g.ReadBits(12)) * 1024;
  return q;
}

bool IsPlainClient() { return !netIsHost && netHostIndex < 0; }

uint64_t MessageBit(int slot) { return uint64_t{1} << slot; }

// A lobby update is not scrambled: anybody may send malformed ones from the host's address. Why
// one is refused is logged at most once a second, with the count of those left unsaid.
VekLogBound gRefusedUpdateLines{1, 1.0};
__attribute__((format(printf, 1, 2))) void WarnRefusedUpdate(const char* format, ...) {
  va_list args;
  va_start(args, format);
  gRefusedUpdateLines.WarnV(netTime, "network",
                            "and %d more refused lobby updates since the last such line", format,
                            args);
  va_end(args);
}

// The key of a new player: 32 bits of the system's random source, or its key of the previous
// session when the host kept it.
uint32_t DrawKey(uint32_t previous, int count) {
  const uint32_t key = NetSetup::DrawKey();
  if (netPrevSessionId != 0 && previous != 0 && IsPreviousKey(previous, count)) return previous;
  return key;
}

// The two addresses of a Join completed from the source of the client's packets.
void HostGetAddr(NetAddr& hostAddr, NetAddr& clientAddr, int dest) {
  const sockaddr_in* source = NetCommP::GetAddr(dest);
  if (source == nullptr) return;
  const uint32_t ip = NetAddrIp(*source);
  const uint32_t port = NetAddrPort(*source);
  if (!NetIsPrivateIp(ip)) {
    clientAddr.publicIp = ip;
    clientAddr.publicPort = port;
    // The private part survives only where it names another address than the one heard.
    clientAddr.hasPrivate = clientAddr.hasPrivate && clientAddr.privateIp != ip;
    clientAddr.publicPortValid = true;
  } else {
    // A private source is treated as being on the host's network: the client gets the host's
    // public address and is told apart by its private part. The copy comes before publicPortValid
    // is cleared, so that change touches the host's address only.
    clientAddr = hostAddr;
    clientAddr.hasPrivate = true;
    clientAddr.privateIp = ip;
    clientAddr.privatePort = port;
    hostAddr.publicPortValid = false;
  }
  // The host address that the client sent in its Join becomes this machine's own, and OwnPublicIp
  // returns its public part from here on.
  NetSetupP::GetMyAddr() = hostAddr;
}

bool IsSameNet(const NetAddr& a, const NetAddr& b) {
  return NetComm::IsLAN() || a.publicIp == b.publicIp;
}

sockaddr_in SocketOf(const NetAddr& addr) { return addr.GetAddr(OwnPublicIp()); }

}  // namespace

const char* MissionName() {
  const char* name = gNetLobbyHooks.missionName ? gNetLobbyHooks.missionName() : nullptr;
  return name ? name : "";
}

bool MissionPlayable(const char* name) {
  if (name == nullptr || name[0] == 0) return false;
  return gNetLobbyHooks.hasMission == nullptr || gNetLobbyHooks.hasMission(name);
}

// The campaign blocks are used only with the full set of hooks, so a machine that writes them can
// also read them. The answer decides whether a block is in the stream at all, so sender and
// receiver must come to the same one.
bool MetagameBlocks() {
  const NetLobbyHooks& h = gNetLobbyHooks;
  return h.metagameRules && h.writeMetagameState && h.readMetagameState && h.writeMetagameVotes &&
         h.readMetagameVotes && h.loadMetagameVoteTallies && h.metagameRules();
}

int HostTurnRate() {
  int rate = netFPS;
  // A profile rate of 0 or less leaves netFPS in force. A rate of 5 passes this test but falls
  // back to netFPS at the lower bound of 10 below.
  if (useProfile && gNetLobbyHooks.profileTurnRate) {
    const int profile = gNetLobbyHooks.profileTurnRate();
    if (profile > 0) rate = profile;
  }
  // The rate goes to every machine in 10 bits: a profile's beyond them is no rate of a session.
  return rate < 10 || rate > NetGameP::kMaxTurnRate ? netFPS : rate;
}

bool IsPreviousKey(uint32_t key, int count) {
  for (int slot = 0; slot < std::min(count, kMessageSlots); ++slot) {
    if (NetSetupP::IntraSessionPlayer(slot) == key) return true;
  }
  return false;
}

uint32_t OwnPublicIp() { return NetSetupP::GetMyAddr().publicIp; }

// Control characters become question marks, so a line break in a name or mission cannot split a
// log line. The cast to unsigned keeps bytes from 0x80 up as they are: as a signed char, 0xC3
// would be -61 and fall under 0x20.
void ReadText(NetPktGroup& g, char* text, uint32_t size) {
  NetCodecs::ReadString(g, text, size);
  for (char* c = text; c != nullptr && *c != '\0'; ++c) {
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) *c = '?';
  }
}

void ResetRefusedUpdateLines() { gRefusedUpdateLines.Reset(); }

// ---- Join ----

void WriteJoin(NetPktGroup& g, bool hasGuest) {
  g.WriteBits(kProtocolVersion, 12);
  g.WriteBits(NetSetup::mPasswordHash, 32);
  g.WriteBits(hasGuest ? 1 : 0, 1);
  g.WriteBits(uint32_t(NetComm::GetMyArch()), 2);
  NetCodecs::WriteString(g, netLoginName);
  WriteBytes32(g, 0);  // no online-service id without the service
  g.WriteBits(NetSetupP::IntraSessionPlayerId(0), 32);
  if (hasGuest) g.WriteBits(NetSetupP::IntraSessionPlayerId(1), 32);
  g.WriteBits(netCrashAddr != 0 ? 1 : 0, 1);
  if (netCrashAddr != 0) g.WriteBits(netCrashAddr, 32);
  g.WriteBits(netReplicaOk ? 1 : 0, 1);
  g.WriteBits(netRelayOk ? 1 : 0, 1);
  WriteAddr(g, NetSetupP::GetMyAddr());
  WriteAddr(g, NetSetupP::HostAddr(0));
}

void ReadJoinHead(NetPktGroup& g, JoinHead& head) {
  head.version = g.ReadBits(12);
  head.passwordHash = g.ReadBits(32);
  head.hasGuest = g.ReadBits(1) != 0;
}

// Everything is read first, and only then are names, keys, address and pipe set, so a false result
// leaves no trace. The stream must stand right after the head, and hasGuest must be the head's
// value, or the guest key's 32 bits would be misread.
bool ReadJoin(NetPktGroup& g, int s, bool hasGuest, ShellState& state) {
  if (!ValidSlot(uint32_t(s))) return false;
  const uint32_t arch = g.ReadBits(2);
  char name[kNameBuffer] = {};
  ReadText(g, name, sizeof name);
  const uint32_t gsid = ReadBytes32(g);
  const uint32_t previousKey = g.ReadBits(32);
  const uint32_t previousGuestKey = hasGuest ? g.ReadBits(32) : 0u;
  if (g.ReadBits(1) != 0) g.ReadBits(32);  // the crash marker is not used
  const bool replica = g.ReadBits(1) != 0;
  const bool relay = g.ReadBits(1) != 0;
  NetAddr a, b;
  ReadAddr(g, a);
  ReadAddr(g, b);
  if (g.Failed()) return false;
  // The guest's slot must have been assigned already. A negative one fails ValidSlot, and the
  // whole Join is refused rather than admitted without its guest.
  const int guest = hasGuest ? NetGame::GetMyGuest(s) : -1;
  if (hasGuest && !ValidSlot(uint32_t(guest))) return false;

  NetCommP::SetArch(s, int(arch));
  NetGameP::SetPlayerName(s, name);
  NetGame::SetPlayerGSID(s, int(gsid));
  state.players[s].key = DrawKey(previousKey, kMessageSlots);
  NetGameP::SetKey(s, state.players[s].key);
  if (hasGuest) state.players[guest].key = DrawKey(previousGuestKey, netCurMaxPlayers);
  HostGetAddr(b, a, s);
  if (NetGame::GetJoystickIndex(s) < 0) {
    NetSetupP::ClientAddr(s) = a;
    // Compared after HostGetAddr has completed the addresses: a client heard from a private
    // address carries the host's public IP by now, so it counts as the same net and gets pipe 0.
    NetCommP::GetPipe(s) = IsSameNet(a, b) ? 0 : 1;
  }
  // A machine can replicate or relay only if it offers to and joins while this host is still in
  // the shell; a later joiner is marked as unable to do either.
  NetGameP::SetPlayerCanHost(s, netInShell && replica, netInShell && relay);
  NetGameP::GetClientOfIndex(s) = 0;
  if (hasGuest) {
    // The guest sits at the same machine as s, so it shares the pipe and cannot be a host itself,
    // but it has a key of its own.
    NetGameP::SetPlayerName(guest, "Guest");
    NetGameP::SetPlayerCanHost(guest, false, false);
    NetGameP::GetClientOfIndex(guest) = 0;
    NetCommP::GetPipe(guest) = NetCommP::GetPipe(s);
    NetGameP::SetKey(guest, state.players[guest].key);
  }
  return true;
}

// Four bits hold reasons 0 to 15; a 17 would go out as 1.
void WriteJoinReply(NetPktGroup& g, uint32_t reason) { g.WriteBits(reason & 15u, 4); }

// ---- ShellUpdate ----

void WriteShellUpdate(NetPktGroup& g, int d, const ShellUpdate& update, const ShellState& state) {
  if (!ValidSlot(uint32_t(d))) return;
  g.WriteBits(uint32_t(d), 6);
  const int guest = NetGame::GetMyGuest(d);
  g.WriteBits(guest >= 0 ? 1 : 0, 1);
  if (guest >= 0) g.WriteBits(uint32_t(guest), 6);
  WriteAddr(g, NetSetupP::ClientAddr(d));
  int latency = 0, bandwidth = 0, loss = 0;
  const bool drag = NetDrag::GetSettings(latency, bandwidth, loss);
  g.WriteBits(drag ? 1 : 0, 1);
  if (drag) {
    g.WriteBits(uint32_t(std::clamp(latency, 0, 4095)), 12);
    g.WriteBits(uint32_t(std::clamp(bandwidth, 0, 4095)), 12);
    g.WriteBits(uint32_t(std::clamp(loss, 0, 127)), 7);
  }
  g.WriteBits(netIsDedicated ? 1 : 0, 1);
  g.WriteBits(uint32_t(NetComm::GetMyArch()), 2);
  const int hostLocal = NetComm::GetLocalIndex(0);
  g.WriteBits(hostLocal >= 0 ? 1 : 0, 1);
  if (hostLocal >= 0) g.WriteBits(uint32_t(hostLocal), 6);
  g.WriteBits((update.bootMask >> d) & 1u, 1);
  // The leave pair has three forms: 0 for nothing, 1 0 when the host is closing and has not heard
  // d leave, and 1 1 once it has. The second bit exists only after a first bit of 1.
  const bool left = state.players[d].left != 0;
  g.WriteBits(state.cancelling || left ? 1 : 0, 1);
  if (state.cancelling || left) g.WriteBits(left ? 1 : 0, 1);
  WriteQuality(g, NetComm::kHostBase);
  // An empty slot costs one bit, and the list carries no slot numbers: a player's place in it is
  // his slot.
  for (int p = 0; p < kMessageSlots; ++p) {
    const bool connected = NetComm::IsConnected(p);
    g.WriteBits(connected ? 1 : 0, 1);
    if (!connected) continue;
    WriteQuality(g, p);
    g.WriteBits(1, 1);  // details follow
    NetCodecs::WriteString(g, NetGame::GetPlayerName(p));
    g.WriteBits(netAutoAssignTeams ? 1 : 0, 1);
    g.WriteBits(NetGame::GetStartTeam(p) == 1 ? 1 : 0, 1);
    WriteBytes32(g, uint32_t(NetGame::GetPlayerGSID(p)));
    WriteAddr(g, NetSetupP::ClientAddr(p));
  }
  // The host counts as playing only once its load handshake object is gone; during loading this
  // bit is 0 while the turn is already sent.
  g.WriteBits(update.inGame && NetLobby::loadGame == nullptr ? 1 : 0, 1);
  // The turn wraps at 21 bits: 2097151 is followed by 0.
  g.WriteBits(update.inGame ? NetGame::GetTurnNumber() & 0x1FFFFFu : 0u, 21);
  g.WriteBits(state.players[d].key, 32);
  if (guest >= 0 && ValidSlot(uint32_t(guest))) g.WriteBits(state.players[guest].key, 32);
  uint64_t playing = 0;
  if (update.inGame) {
    for (int p = 0; p < std::min(netCurMaxPlayers, kMessageSlots); ++p) {
      if (NetGame::IsPlaying(p, false)) playing |= MessageBit(p);
    }
  }
  NetGame::WriteDestMask(g, playing);
  NetCodecs::WriteString(g, MissionName());
  uint32_t team1 = 0, team2 = 0;
  MissionPlayList::GetCurrentTeamNames(&team1, &team2);
  g.WriteBits(team1, 32);
  g.WriteBits(team2, 32);
  // The list ends with the 0 written below, which is there even when no mission is listed. A hash
  // of 0 is therefore left out, as it would end the list early and shift all that follows.
  if (gNetLobbyHooks.isMissionDownloaded) {
    for (int i = 0; i < MissionPlayList::GetCount(); ++i) {
      const uint32_t hash = MissionPlayList::GetNameHash(i);
      if (hash != 0 && gNetLobbyHooks.isMissionDownloaded(hash)) g.WriteBits(hash, 32);
    }
  }
  g.WriteBits(0, 32);
  g.WriteBits(update.moveEcho, 32);
  g.WriteBits(uint32_t(HostTurnRate()) & 1023u, 10);
  if (MetagameBlocks()) gNetLobbyHooks.writeMetagameState(g);
  if (d != NetGame::GetLocalIndex(0)) NetGameP::SetKey(50, NetSetupP::IntraSessionPlayerId(0));
}

namespace {

// Holds one entry of the player list until the whole message has passed its checks. With present
// or details false, the fields after that flag keep their defaults and must not be applied.
struct ReadPlayer {
  bool present = false;
  Quality quality;
  bool details = false;
  char name[kNameBuffer] = {};
  bool autoAssign = false;
  bool teamOne = false;
  uint32_t gsid = 0;
  NetAddr addr;
};

}  // namespace

// Returns false when the update is refused; foreign then tells an update for another slot or key,
// dropped silently, from a malformed one. On success the session's globals, update and move are
// filled in, and changed says whether something the lobby shows differs from before.
bool ReadShellUpdate(NetPktGroup& g, ShellUpdate& update, ShellMove& move, bool& changed, bool& foreign) {
  changed = false;
  foreign = false;
  const uint32_t d = g.ReadBits(6);
  const bool hasGuest = g.ReadBits(1) != 0;
  const uint32_t guest = hasGuest ? g.ReadBits(6) : 0u;
  NetAddr myAddr;
  ReadAddr(g, myAddr);
  const bool drag = g.ReadBits(1) != 0;
  int dragValues[3] = {};
  if (drag) {
    dragValues[0] = int(g.ReadBits(12));
    dragValues[1] = int(g.ReadBits(12));
    dragValues[2] = int(g.ReadBits(7));
  }
  const bool hostDedicated = g.ReadBits(1) != 0;
  const uint32_t arch = g.ReadBits(2);
  const bool hasHostPlayer = g.ReadBits(1) != 0;
  const uint32_t hostSlot = hasHostPlayer ? g.ReadBits(6) : 0u;
  const bool booted = g.ReadBits(1) != 0;
  const bool leavePair = g.ReadBits(1) != 0;
  const bool leftConfirmed = leavePair && g.ReadBits(1) != 0;
  const Quality hostQuality = ReadQuality(g);
  std::vector<ReadPlayer> players(kMessageSlots);
  for (ReadPlayer& p : players) {
    p.present = g.ReadBits(1) != 0;
    if (!p.present) continue;
    p.quality = ReadQuality(g);
    p.details = g.ReadBits(1) != 0;
    if (!p.details) continue;
    ReadText(g, p.name, sizeof p.name);
    p.autoAssign = g.ReadBits(1) != 0;
    p.teamOne = g.ReadBits(1) != 0;
    p.gsid = ReadBytes32(g);
    ReadAddr(g, p.addr);
  }
  const bool hostPlaying = g.ReadBits(1) != 0;
  const uint32_t turn = g.ReadBits(21);
  const uint32_t key0 = g.ReadBits(32);
  const uint32_t key1 = hasGuest ? g.ReadBits(32) : 0u;
  uint64_t mask = 0;
  NetGame::ReadDestMask(g, mask);
  char mission[kNameBuffer] = {};
  ReadText(g, mission, sizeof mission);
  const uint32_t team1 = g.ReadBits(32);
  const uint32_t team2 = g.ReadBits(32);
  bool missingDc = false;
  int hashes = 0;
  for (;;) {
    const uint32_t hash = g.ReadBits(32);
    if (hash == 0 || g.Failed()) break;
    if (++hashes > kMaxDcHashes) {
      WarnRefusedUpdate("a lobby update lists more than %d downloadable missions", kMaxDcHashes);
      return false;
    }
    if (!gNetLobbyHooks.isMissionDownloaded || !gNetLobbyHooks.isMissionDownloaded(hash)) {
      missingDc = true;
    }
  }
  g.ReadBits(32);  // the move echo is not kept
  const uint32_t rate = g.ReadBits(10);
  // Once the host has admitted this machine, only it and this machine know the key it drew: an
  // update that names another slot or key is not the host's (the kind is not scrambled, and
  // anybody may send it from the host's address). It is dropped unread, before the campaign's
  // block, whose reader applies the state it reads.
  const uint32_t held = NetSetupP::IntraSessionPlayerId(0);
  // Applies only to a machine that has a slot and a key other than 0. Before that the update
  // passes, and its slot and key are the ones this machine adopts below.
  if (!g.Failed() && NetComm::GetLocalIndex(0) >= 0 && held != 0 &&
      (int(d) != NetComm::GetLocalIndex(0) || key0 != held)) {
    foreign = true;
    return false;
  }
  if (!g.Failed() && MetagameBlocks() && !gNetLobbyHooks.readMetagameState(g)) {
    WarnRefusedUpdate(
        "a lobby update's campaign state ran short or holds a time that is no number");
    return false;
  }
  // Six bits can name slots up to 63, so each is checked before it indexes a table; a guest in the
  // player's own slot is refused as well.
  if (g.Failed() || !ValidSlot(d) || (hasGuest && (!ValidSlot(guest) || guest == d)) ||
      (hasHostPlayer && !ValidSlot(hostSlot))) {
    WarnRefusedUpdate("a malformed lobby update from the host");
    return false;
  }

  const int own = int(d);
  // Taken before the slot is stored: it marks the update that admits this machine, and the
  // handling of drag, boot, leave and team names below depends on it.
  const bool newSlot = own != NetComm::GetLocalIndex(0);
  if (newSlot) {
    NetCommP::GetLocalIndex(0) = own;
    NetCommP::GetLocalIndex(1) = hasGuest ? int(guest) : -1;
    uint64_t bits = MessageBit(own);
    if (hasGuest) bits |= MessageBit(int(guest));
    UpdateCurMaxPlayers(bits, true);
    changed = true;
  }
  if (myAddr.publicIp != 0) NetSetupP::GetMyAddr() = myAddr;
  // The host's drag comes with an update that carries the key this machine holds: the one that
  // admits it carries nothing anybody could not forge, and a drag once on stays on for the run
  // (at full loss, every later session would be cut off).
  if (drag && !newSlot && !netIsHost && !NetDrag::IsEnabled()) {
    NetDrag::SetSettings(true, dragValues[1], dragValues[0], dragValues[2]);
  }
  netIsHostDedicated = hostDedicated;
  if (newSlot) NetCommP::SetArch(NetComm::kHostBase, int(arch));
  if (hasHostPlayer) {
    hostPlayer = int(hostSlot);
    // The host's player sits at the host's machine, so his slot is linked to the address already
    // known for the host.
    if (!NetComm::IsConnected(int(hostSlot)) && int(hostSlot) != own) {
      const sockaddr_in* host = NetCommP::GetAddr(NetComm::kHostBase);
      if (host) NetCommP::Connect(int(hostSlot), *host);
    }
  }
  // The update that admits this machine is the first it has from the host: a boot or a leave in
  // it counts from the next one, which carries the key this one brought.
  update.bootMask = booted && !newSlot ? MessageBit(own) : 0;
  update.leftAck = leftConfirmed && !newSlot ? MessageBit(own) : 0;
  // The host is closing: a move written with this flag says that this machine leaves,
  // ReadShellMove notes it on the host, and a following update confirms it with 1 1, which sets
  // leftAck.
  if (leavePair && !leftConfirmed && !newSlot) move.leaving = 1;
  // Only a plain client takes the host's figures; a machine with a host role keeps its own, and
  // for it they cannot raise changed.
  auto applyQuality = [&](int dest, const Quality& q) {
    if (!IsPlainClient()) return;
    int up = 0, down = 0;
    NetComm::GetBandwidth(dest, up, down);
    if (NetComm::GetPing(dest) != q.ping || up != q.up || down != q.down) changed = true;
    NetComm::SetPing(dest, q.ping);
    NetComm::SetBandwidth(dest, q.up, q.down);
  };
  applyQuality(NetComm::kHostBase, hostQuality);
  update.players = 0;
  for (int p = 0; p < kMessageSlots; ++p) {
    const ReadPlayer& r = players[size_t(p)];
    // A player gone from the list is blanked while his slot is still connected here; this
    // machine's own slot is left alone.
    if (!r.present) {
      if (NetComm::IsConnected(p) && p != own) {
        changed = true;
        NetGameP::SetPlayerName(p, "");
        NetGame::SetPlayerGSID(p, 0);
      }
      continue;
    }
    update.players |= MessageBit(p);
    if (!NetComm::IsConnected(p)) changed = true;
    applyQuality(p, r.quality);
    if (!r.details || !IsPlainClient()) continue;
    if (std::strncmp(NetGame::GetPlayerName(p), r.name, NetPlayer::kNameSize - 1) != 0) changed = true;
    NetGameP::SetPlayerName(p, r.name);
    netAutoAssignTeams = r.autoAssign;
    const int team = r.teamOne ? 1 : 2;
    if (NetGame::GetStartTeam(p) != team) changed = true;
    NetGame::SetStartTeam(p, team);
    if (uint32_t(NetGame::GetPlayerGSID(p)) != r.gsid) changed = true;
    NetGame::SetPlayerGSID(p, int(r.gsid));
    NetSetupP::ClientAddr(p) = r.addr;
  }
  NetGameP::SetPlaying(update.players, false);
  UpdateCurMaxPlayers(update.players, true);
  update.hostPlaying = hostPlaying ? 1 : 0;
  update.turn = turn;
  // From the next update on, this is the key that the check for foreign updates compares with.
  NetSetupP::IntraSessionPlayerId(0) = key0;
  if (hasGuest) NetSetupP::IntraSessionPlayerId(1) = key1;
  NetGameP::SetKey(50, key0);
  if (newSlot) MissionPlayList::SetCurrentTeamNames(team1, team2);
  if (missingDc) netJoinFailedMissingDC = true;
  NetGameP::SetTurnRate(int(rate), 1);
  (void)mask;
  return true;
}

// ---- ShellMove ----

void WriteShellMove(NetPktGroup& g, const ShellMove& move) {
  NetCodecs::WriteString(g, netLoginName);
  g.WriteBits(0, 1);  // spare
  g.WriteBits(move.teamOne ? 1 : 0, 1);
  g.WriteBits(move.leaving ? 1 : 0, 1);
  NetCodecs::WriteString(g, netGameName);
  NetCodecs::WriteString(g, MissionName());
  g.WriteBits(move.nextHost & 0xFFFFu, 16);
  g.WriteBits(move.sequence & 0xFFFFFFu, 24);
  for (int i = 0; i < 2; ++i) {
    const int slot = NetComm::GetLocalIndex(i);
    if (slot < 0) break;
    g.WriteBits(1, 1);
    g.WriteBits(uint32_t(slot), 6);
    if (i == 0) WriteBytes32(g, 0);  // no online-service id
  }
  g.WriteBits(0, 1);
  if (MetagameBlocks()) gNetLobbyHooks.writeMetagameVotes(g);
}

// Reads a move sent by slot f. A false result leaves names, teams and the players' flags
// untouched; those are set only after the slots and the stream have passed their checks.
bool ReadShellMove(NetPktGroup& g, int f, ShellMove& move, ShellState& state, bool& changed) {
  changed = false;
  if (!ValidSlot(uint32_t(f))) return false;
  char name[kNameBuffer] = {};
  ReadText(g, name, sizeof name);
  g.ReadBits(1);  // spare
  const bool teamOne = g.ReadBits(1) != 0;
  const bool leaving = g.ReadBits(1) != 0;
  char ignored[kNameBuffer];
  NetCodecs::ReadString(g, ignored, sizeof ignored);
  NetCodecs::ReadString(g, ignored, sizeof ignored);
  const uint32_t nextHost = g.ReadBits(16);
  const uint32_t sequence = g.ReadBits(24);
  int locals[2] = {-1, -1};
  uint32_t gsid = 0;
  int count = 0;
  // A move of player 3 with guest 5 comes as 1, 3, id, 1, 5, 0. Slot 5 passes because
  // GetGuestOf(5) is 3; a third entry or another player's slot refuses the whole move.
  while (g.ReadBits(1) != 0 && !g.Failed()) {
    const uint32_t q = g.ReadBits(6);
    if (count == 0) gsid = ReadBytes32(g);
    // Two local players at most, each the sender or its guest.
    if (count >= 2 || !ValidSlot(q) || (int(q) != f && NetGame::GetGuestOf(int(q)) != f)) {
      VEK_WARN("network: a lobby move from player %d names a slot that is not its own", f);
      return false;
    }
    locals[count++] = int(q);
  }
  const bool votesChanged = !g.Failed() && MetagameBlocks() && gNetLobbyHooks.readMetagameVotes(g, f);
  if (g.Failed()) {
    VEK_WARN("network: a malformed lobby move from player %d", f);
    return false;
  }
  // The host's own name, team and id are held on this machine already and are not taken back from
  // its move.
  const bool hostOwn = f == NetComm::GetLocalIndex(0) && netIsHost;
  if (!hostOwn && std::strncmp(NetGame::GetPlayerName(f), name, NetPlayer::kNameSize - 1) != 0) {
    NetGameP::SetPlayerName(f, name);
    changed = true;
  }
  const int team = teamOne ? 1 : 2;
  if (!hostOwn && NetGame::GetStartTeam(f) != team) {
    NetGame::SetStartTeam(f, team);
    changed = true;
  }
  move.leaving = leaving ? 1 : 0;
  // Once set, left stays: a later move without the leaving bit does not take it back here.
  if (leaving && state.players[f].left == 0) {
    state.players[f].left = 1;
    changed = true;
  }
  move.nextHost = nextHost;
  move.sequence = sequence;
  move.teamOne = teamOne ? 1 : 0;
  state.players[f].admitted = -1.0f;  // its machine hears this host: its admission is answered
  for (int i = 0; i < count; ++i) {
    ShellPlayer& p = state.players[locals[i]];
    if (p.joined == 0) {
      p.joined = 1;
      changed = true;
    }
  }
  // The id is on the wire only with a first slot; without the count test an empty list would
  // overwrite a known id with 0.
  if (count > 0 && !hostOwn && uint32_t(NetGame::GetPlayerGSID(f)) != gsid) {
    NetGame::SetPlayerGSID(f, int(gsid));
    changed = true;
  }
  if (votesChanged) {
    // A changed tally goes to every player with the next lobby update.
    if (gNetLobbyHooks.loadMetagameVoteTallies() && NetLobby::hostGame) NetLobby::hostGame->ForceWriteShellUpdate();
    changed = true;
  }
  return true;
}

// ---- Launch ----

void WriteLaunch(NetPktGroup& g, bool acknowledged, int d, bool usePlaying) {
  g.WriteBits(netAutoAssignTeams ? 1 : 0, 1);
  g.WriteBits(acknowledged ? 1 : 0, 1);
  uint64_t mask = ValidSlot(uint32_t(d)) ? MessageBit(d) : 0;
  for (int p = 0; p < std::min(netCurMaxPlayers, kMessageSlots); ++p) {
    if (usePlaying ? NetGame::IsPlaying(p, false) : NetComm::IsConnected(p)) mask |= MessageBit(p);
  }
  NetGame::WriteDestMask(g, mask);
  NetCodecs::WriteString(g, MissionName());
  WriteSessionId(g, netSessionId);
  g.WriteBits(netHeroesEnabled ? 1 : 0, 1);
  g.WriteBits(netTeamDamage ? 1 : 0, 1);
  g.WriteBits(NetGame::IsAutoAim() ? 1 : 0, 1);
  g.WriteBits(uint32_t(std::clamp(gSpawnInvicibility, 0, 255)), 8);
  g.WriteBits(netShowNames ? 1 : 0, 1);
  const int h = NetGame::GetPlayer(d) ? NetGame::GetPlayer(d)->mOwnHost : -1;
  // A destination whose host slot is in mode 0 gets no role part, and ReadLaunch, run with
  // netIsHost set, looks for none.
  if (h >= 0 && h < NetGame::kMaxHosts && NetGameP::GetHostMode(h) == 0) return;
  if (h >= 0 && h < NetGame::kMaxHosts) {
    const int mode = NetGameP::GetHostMode(h);
    g.WriteBits(1, 1);
    g.WriteBits(uint32_t(h), 4);
    if (const sockaddr_in* a = NetCommP::GetAddr(d)) NetCommP::Connect(NetComm::kHostBase + h, *a);
    // The entries follow the mask in rising slot order without numbers. With players 2, 4 and 7
    // served and d = 4, two entries are written, for 2 and 7.
    uint64_t served = 0;
    for (int p = 0; p < kMessageSlots; ++p) {
      if (NetGameP::GetClientOfIndex(p) == h) served |= MessageBit(p);
    }
    NetGame::WriteDestMask(g, served);
    // Each address is followed by the key of the link with that machine (the key of the
    // player served on it), so that the host can scramble what it sends there.
    for (int p = 0; p < kMessageSlots; ++p) {
      if (((served >> p) & 1u) && p != d) {
        WriteAddr(g, NetSetupP::ClientAddr(p));
        g.WriteBits(NetGame::GetKey(p), 32);
      }
    }
    g.WriteBits(mode == 2 ? 1 : 0, 1);
    // Names the hosts of the same mode, h among them. With slots 1 and 3 in mode 2 the mask is 10,
    // and for h = 1 only slot 3's address and key follow.
    uint32_t hosts = 0;
    for (int slot = 0; slot < NetGame::kMaxHosts; ++slot) {
      if (NetGameP::GetHostMode(slot) == mode) hosts |= 1u << slot;
    }
    g.WriteBits(hosts, 9);
    for (int slot = 0; slot < NetGame::kMaxHosts; ++slot) {
      if (((hosts >> slot) & 1u) && slot != h) {
        WriteAddr(g, NetSetupP::HostAddr(slot));
        g.WriteBits(NetGame::GetKey(NetComm::kHostBase + slot), 32);
      }
    }
    return;
  }
  g.WriteBits(0, 1);
  // A negative index, for a client without a host, is sent as slot 0. No address follows a 0, and
  // the reader expects none.
  const int serving = std::clamp(NetGameP::GetClientOfIndex(d), 0, NetGame::kMaxHosts - 1);
  g.WriteBits(uint32_t(serving), 4);
  if (serving > 0) WriteAddr(g, NetSetupP::HostAddr(serving));
}

// Reads the launch on a client, a further host or the primary itself. A false result has changed
// nothing, since the checks come before the first assignment.
bool ReadLaunch(NetPktGroup& g, bool& acknowledged) {
  const bool autoAssign = g.ReadBits(1) != 0;
  const bool ack = g.ReadBits(1) != 0;
  uint64_t mask = 0;
  NetGame::ReadDestMask(g, mask);
  char mission[kNameBuffer] = {};
  ReadText(g, mission, sizeof mission);
  NetSessionId session = 0;
  ReadSessionId(g, session);
  const bool heroes = g.ReadBits(1) != 0;
  const bool teamDamage = g.ReadBits(1) != 0;
  const bool autoAim = g.ReadBits(1) != 0;
  const int invincibility = int(g.ReadBits(8));
  const bool showNames = g.ReadBits(1) != 0;
  const bool primary = netIsHost;
  // The role part, read whole before anything of it is applied.
  bool role = false;
  uint32_t h = 0;
  uint64_t served = 0;
  std::vector<NetAddr> servedAddrs(kMessageSlots);
  std::vector<uint32_t> servedKeys(kMessageSlots);
  bool replica = false;
  uint32_t hosts = 0;
  std::vector<NetAddr> hostAddrs(NetGame::kMaxHosts);
  std::vector<uint32_t> hostKeys(NetGame::kMaxHosts);
  uint32_t serving = 0;
  NetAddr servingAddr;
  const int own = NetComm::GetLocalIndex(0);
  if (!primary) {
    role = g.ReadBits(1) != 0;
    if (role) {
      h = g.ReadBits(4);
      NetGame::ReadDestMask(g, served);
      for (int p = 0; p < kMessageSlots; ++p) {
        // The writer leaves out the entry of its destination, so this skip works only when own
        // equals the d the message was written for.
        if (((served >> p) & 1u) && p != own) {
          ReadAddr(g, servedAddrs[size_t(p)]);
          servedKeys[size_t(p)] = g.ReadBits(32);
        }
      }
      replica = g.ReadBits(1) != 0;
      hosts = g.ReadBits(9);
      for (uint32_t slot = 0; slot < uint32_t(NetGame::kMaxHosts); ++slot) {
        if (((hosts >> slot) & 1u) && slot != h) {
          ReadAddr(g, hostAddrs[slot]);
          hostKeys[slot] = g.ReadBits(32);
        }
      }
    } else {
      serving = g.ReadBits(4);
      if (serving > 0 && serving < uint32_t(NetGame::kMaxHosts)) ReadAddr(g, servingAddr);
    }
  }
  if (g.Failed() || (role && h >= uint32_t(NetGame::kMaxHosts)) ||
      (!role && serving >= uint32_t(NetGame::kMaxHosts))) {
    VEK_WARN("network: a malformed launch message from the host");
    return false;
  }
  if (IsPlainClient()) netAutoAssignTeams = autoAssign;
  acknowledged = ack;
  UpdateCurMaxPlayers(mask, false);
  NetGameP::SetPlaying(mask, false);
  if (!primary) {
    // A missing mission does not refuse the launch: the flag is set, the next mission stays as it
    // was, and the rest is still applied.
    if (!MissionPlayable(mission)) {
      VEK_WARN("network: the host launches the mission \"%s\", which is not on this machine",
               mission);
      netJoinFailedMissingDC = true;
    } else if (gNetLobbyHooks.setNextMission) {
      gNetLobbyHooks.setNextMission(mission);
    }
    netSessionId = session;
  }
  // These are set on a primary host too, so it plays by the values as sent: a spawn time of 300
  // was clamped to 255 by the writer and becomes 255 here as well.
  netHeroesEnabled = heroes;
  netTeamDamage = teamDamage;
  NetGame::SetAutoAim(autoAim);
  gSpawnInvicibility = invincibility;
  netShowNames = showNames;
  if (primary) return true;
  if (role) {
    if (NetGameP::GetHostIndex() != int(h)) {
      VEK_WARNING(VuvWarning::kInform, "network: this machine %s for the primary host as host slot %u",
                  replica ? "replicates" : "relays", h);
    }
    NetGameP::GetHostIndex() = int(h);
    NetCommP::Connect(NetComm::kHostBase + int(h), NetMakeAddr(0, 0));
    // Players served by h are linked and get the key sent for them; no key came for this machine's
    // own player. All others are marked -1, as not served here.
    for (int p = 0; p < std::min(netCurMaxPlayers, kMessageSlots); ++p) {
      if ((served >> p) & 1u) {
        NetGameP::GetClientOfIndex(p) = int(h);
        NetCommP::Connect(p, p == own ? NetMakeAddr(0, 0) : SocketOf(servedAddrs[size_t(p)]));
        if (p != own) NetGameP::SetKey(p, servedKeys[size_t(p)]);
      } else {
        NetGameP::GetClientOfIndex(p) = -1;
      }
    }
    const int mode = replica ? 2 : 1;
    NetGameP::GetHostMode(int(h)) = mode;
    UpdateCurMaxHosts(hosts, false);
    for (int slot = 0; slot < NetGame::kMaxHosts; ++slot) {
      if ((hosts >> slot) & 1u) {
        NetGameP::GetHostMode(slot) = mode;
        NetCommP::Connect(NetComm::kHostBase + slot, uint32_t(slot) == h
                                                         ? NetMakeAddr(0, 0)
                                                         : SocketOf(hostAddrs[size_t(slot)]));
        if (uint32_t(slot) != h) NetGameP::SetKey(NetComm::kHostBase + slot, hostKeys[size_t(slot)]);
      } else {
        // Every slot outside the mask is set to mode 3, so a mode from an earlier launch does not
        // linger.
        NetGameP::GetHostMode(slot) = 3;
      }
    }
  } else {
    if (serving > 0 && NetGameP::GetClientOfIndex(own) != int(serving)) {
      VEK_WARNING(VuvWarning::kInform, "network: this machine is served by host slot %u", serving);
    }
    NetGameP::GetClientOfIndex(own) = int(serving);
    if (serving > 0) {
      UpdateCurMaxHosts(1u << serving, true);
      NetCommP::Connect(NetComm::kHostBase + int(serving), SocketOf(servingAddr));
      // The link with the host that serves this machine is scrambled with this player's key.
      NetGameP::SetKey(NetComm::kHostBase + int(serving), NetSetupP::IntraSessionPlayerId(0));
    }
  }
  return true;
}

// ---- Load ----

void WriteLoad(NetPktGroup& g, uint64_t playing, uint64_t loaded, uint32_t turn) {
  NetGame::WriteDestMask(g, playing);
  NetGame::WriteDestMask(g, loaded);
  g.WriteBits(turn, 32);
  for (int t = 0; t < TeamManager::kTeamCount; ++t) {
    int count = 0, start = 0;
    float timer = 0.0f;
    if (SpawnManager::Instance()) {
      if (const Team* team = TeamManager::GetTeam(t)) team->GetReinforcements(&count, &start, &timer);
    }
    g.WriteBits(uint32_t(start), 32);
  }
}

bool ReadLoad(NetPktGroup& g, bool& done) {
  uint64_t playing = 0, loaded = 0;
  NetGame::ReadDestMask(g, playing);
  NetGame::ReadDestMask(g, loaded);
  const uint32_t turn = g.ReadBits(32);
  int32_t counts[TeamManager::kTeamCount] = {};
  for (int32_t& c : counts) c = int32_t(g.ReadBits(32));
  if (g.Failed()) {
    VEK_WARN("network: a malformed load message from the host");
    return false;
  }
  // Done when no playing slot is missing from loaded: playing 0111 and loaded 0101 leave 0010, so
  // one player is still awaited. Loaded slots that do not play make no difference.
  done = (playing & ~loaded) == 0;
  // The client's turn is set 4 ahead of the one received: 100 gives 104. Until all have loaded it
  // is not touched.
  if (done) NetGameP::SetClientTurnNumber(turn + 4);
  // The teams below are looked up between entering and leaving the client's side. The two calls
  // must stay paired, so nothing between them may return.
  SpawnManager::EnterClient();
  if (SpawnManager::Instance()) {
    for (int t = 0; t < TeamManager::kTeamCount; ++t) {
      Team* team = TeamManager::GetTeam(t);
      if (team == nullptr) continue;
      // The host sends its Load every 0.2 s until every machine has loaded: a count is taken
      // when it changes, so that one the team warns of (beyond what the updates carry) is
      // warned of once, not with every Load. A count below zero is none.
      const int count = std::max(counts[t], 0);
      int current = 0, start = 0;
      team->GetReinforcements(&current, &start, nullptr);
      if (count != current || count != start) team->SetReinforcementCount(count);
    }
  }
  SpawnManager::LeaveClient();
  return true;
}

// Closes the group and hands its single packet to the caller, who must expect null: a message that
// grew to two packets, or holds none, is logged and freed instead.
NetPacket* TakeLonePacket(NetPktGroup& g) {
  g.FinishWrite();
  if (g.GetCount() != 1) {
    VEK_WARN("network: a lobby message of %d packets was not sent", g.GetCount());
    g.Free();
    return nullptr;
  }
  NetPacket* p = g.PopFront();
  g.Reset();
  p->SetCount(1);
  p->SetIndex(0);
  return p;
}

// The kind tells the host what is acknowledged; the single 0 bit is filler that gives the message
// a body.
void SendAck(int kind) {
  NetPktGroup g;
  g.BeginWrite();
  g.WriteBits(0, 1);
  if (NetPacket* p = TakeLonePacket(g)) NetComm::Send(NetComm::kHostBase, kind, p);
}

// ---- from bytes ----

bool ReadShellUpdateBytes(std::span<const uint8_t> payload, ShellUpdate& update, ShellMove& move) {
  NetPktGroup g(payload);
  g.BeginRead();
  bool changed = false;
  bool foreign = false;
  return ReadShellUpdate(g, update, move, changed, foreign);
}
// The sender's slot comes from the caller, not from the payload, and decides which slots the move
// may name.
bool ReadShellMoveBytes(std::span<const uint8_t> payload, int from, ShellMove& move, ShellState& state) {
  NetPktGroup g(payload);
  g.BeginRead();
  bool changed = false;
  return ReadShellMove(g, from, move, state, changed);
}
bool ReadLaunchBytes(std::span<const uint8_t> payload, bool& acknowledged) {
  NetPktGroup g(payload);
  g.BeginRead();
  return ReadLaunch(g, acknowledged);
}
// Here done is written only when the message was whole, so a caller should give it a value
// beforehand or look at the result first.
bool ReadLoadBytes(std::span<const uint8_t> payload, bool& done) {
  NetPktGroup g(payload);
  g.BeginRead();
  return ReadLoad(g, done);
}

}  // namespace netlobby
