/*
 * Holds the lobby's session pointers and tells players during a match who has joined or which team
 * a player is on. On a host, AddGamePlayer marks a slot as news for the connected remote players,
 * WriteGameUpdate repeats that news to each of them until a later turn is acknowledged, and
 * ReadGameUpdate takes it in on the receiving machine. The pending news lives in three tables
 * indexed by destination, which adding, removing, writing and clearing share. Writer and reader
 * must agree bit for bit, including on when the block is left out.
 */
#include "net/game/NetLobby.h"

#include <unistd.h>

#include <algorithm>

#include "net/game/NetCodecs.h"
#include "net/game/NetGame.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetSetup.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"

NetFindGame* NetLobby::findGame = nullptr;
NetJoinGame* NetLobby::joinGame = nullptr;
NetHostGame* NetLobby::hostGame = nullptr;
NetLoadGame* NetLobby::loadGame = nullptr;
NetPostLoadHostGame* NetLobby::postLoadHostGame = nullptr;
NetPostLoadJoinGame* NetLobby::postLoadJoinGame = nullptr;
NetFindGame* (*NetLobby::sFindGameFactory)(FindType, const char*, const NetSessionId*) = nullptr;
NetJoinGame* (*NetLobby::sJoinGameFactory)(NetFindGame*) = nullptr;
void (*NetLobby::sWaitHook)(uint64_t micros) = [](uint64_t micros) { usleep(useconds_t(micros)); };

namespace {

constexpr int kLobbySlots = NetComm::kMaxPlayers;

// Bit d is set while destination d still has changes to be told; the tables below hold which slots
// those are and the turn of the latest one.
uint64_t gPlayerChangedSendMask = 0;
uint64_t gPlayerChangedMask[kLobbySlots] = {};
uint32_t gPlayerChangeTurn[kLobbySlots] = {};

bool LobbyHostLike() { return netIsHost || netHostIndex >= 0; }
uint64_t LobbyBit(int slot) { return uint64_t{1} << slot; }

void WriteLobbyBytes32(NetPktGroup& g, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  g.WriteBytes(b, 4);
}

}  // namespace

void NetLobby::CancelPostLoad() {
  if (postLoadHostGame) {
    postLoadHostGame->Cancel();
  } else if (postLoadJoinGame) {
    postLoadJoinGame->Cancel();
  }
}

void NetLobby::SetAsDedicated(bool dedicated) { netIsDedicated = dedicated; }
void NetLobby::SetPlayerCount(int n) { netPlayerCount = n; }
int NetLobby::GetMaxPlayers() { return netPlayerLimit; }

void NetLobby::ClearPlayerChanges() {
  gPlayerChangedSendMask = 0;
  std::fill(std::begin(gPlayerChangedMask), std::end(gPlayerChangedMask), 0);
  std::fill(std::begin(gPlayerChangeTurn), std::end(gPlayerChangeTurn), 0u);
}

void NetLobby::AddGamePlayer(int s) {
  if (s < 0 || s >= kLobbySlots || !LobbyHostLike() || NetGame::IsInClient()) return;
  for (int d = 0; d < std::min(netCurMaxPlayers, kLobbySlots); ++d) {
    if (!NetComm::IsConnected(d) || NetGame::GetJoystickIndex(d) >= 0) continue;
    gPlayerChangedSendMask |= LobbyBit(d);
    // A further change restarts the wait: with changes at turns 100 and 120, an acknowledgement of
    // 110 no longer ends the sending, and both slots are repeated.
    gPlayerChangeTurn[d] = NetGame::GetTurnNumber();
    gPlayerChangedMask[d] |= LobbyBit(s);
  }
}

void NetLobby::RemoveGamePlayer(int s) {
  if (s < 0 || s >= kLobbySlots || !LobbyHostLike() || NetGame::IsInClient()) return;
  // The slot is wiped both as a destination and as a subject, so that the next player to take it
  // inherits no news.
  gPlayerChangedSendMask &= ~LobbyBit(s);
  gPlayerChangeTurn[s] = 0;
  gPlayerChangedMask[s] = 0;
  for (int d = 0; d < std::min(netCurMaxPlayers, kLobbySlots); ++d) gPlayerChangedMask[d] &= ~LobbyBit(s);
}

void NetLobby::WriteGameUpdate(NetPktGroup& g, int d) {
  if (d < 0 || d >= kLobbySlots || NetGame::GetJoystickIndex(d) >= 0) return;
  if (!((gPlayerChangedSendMask >> d) & 1u)) {
    g.WriteBits(0, 1);
    return;
  }
  // The acknowledged turn must be strictly later: for a change at turn 100 the block stops once
  // 101 is acknowledged, not 100.
  if (NetGame::GetAckedUpdateTurn(d) > gPlayerChangeTurn[d]) {
    gPlayerChangedSendMask &= ~LobbyBit(d);
    gPlayerChangedMask[d] = 0;
    g.WriteBits(0, 1);
    return;
  }
  g.WriteBits(1, 1);
  const uint64_t mask = gPlayerChangedMask[d];
  NetGame::WriteDestMask(g, mask);
  for (int p = 0; p < std::min(netCurMaxPlayers, kLobbySlots); ++p) {
    if (!((mask >> p) & 1u)) continue;
    g.WriteBits(NetGame::GetStartTeam(p) == 1 ? 1 : 0, 1);
    // The destination gets only the team bit about itself; ReadGameUpdate skips the rest for its
    // own slot in the same way.
    if (p == d) continue;
    NetCodecs::WriteString(g, NetGame::GetPlayerName(p));
    WriteLobbyBytes32(g, uint32_t(NetGame::GetPlayerGSID(p)));
    WriteAddr(g, NetSetupP::ClientAddr(p));
  }
}

namespace {

// A player's start team, as the host told it: his character in the world this machine shows
// moves to that team.
void TakeStartTeam(int p, int team) {
  NetGame::SetStartTeam(p, team);
  // The world is entered only when the caller is not in it already, so the leave below cannot take
  // a caller out of a world it had entered itself.
  const bool enter = NetGame::HasClientWorld() && !NetGame::IsInClient();
  if (enter) NetGame::EnterClient();
  if (SpawnManager* spawns = SpawnManager::Instance()) {
    if (Character* character = spawns->FindPlayer(p)) character->SelectTeam(team);
  }
  if (enter) NetGame::LeaveClient();
}

}  // namespace

bool NetLobby::ReadGameUpdate(NetPktGroup& g) {
  // A host reads its own player's updates, which carry no block (the writer leaves it out for
  // a player of its own machine); every other update carries one.
  const int own = NetComm::GetLocalIndex(0);
  if ((netIsHost || netHostIndex >= 0) && NetGame::GetJoystickIndex(own) >= 0) return true;
  if (g.ReadBits(1) == 0) return !g.Failed();
  uint64_t mask = 0;
  NetGame::ReadDestMask(g, mask);
  for (int p = 0; p < std::min(netCurMaxPlayers, kLobbySlots); ++p) {
    if (!((mask >> p) & 1u)) continue;
    const int team = g.ReadBits(1) != 0 ? 1 : 2;
    if (p == own) {
      if (!g.Failed()) TakeStartTeam(p, team);
      continue;
    }
    char name[NetPlayer::kNameSize] = {};
    netlobby::ReadText(g, name, sizeof name);
    uint8_t b[4] = {};
    g.ReadBytes(b, 4);
    NetAddr addr;
    ReadAddr(g, addr);
    // Each entry is applied as soon as it is whole; a failure in a later one leaves the earlier
    // ones in place.
    if (g.Failed()) return false;
    TakeStartTeam(p, team);
    NetGameP::SetPlayerName(p, name);
    NetGame::SetPlayerGSID(p, int(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]));
    NetSetupP::ClientAddr(p) = addr;
  }
  return !g.Failed();
}
