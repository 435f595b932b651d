// The players' requests that ride in their move packets: boot votes, suicide and the spawn
// choice. The client keeps one stamped record per request and local player; the host keeps the
// last counter it read per player and acts on a change once. Every slot read from a packet is
// checked: a boot nomination beyond the table is malformed, a nomination of a slot that does
// not play is ignored, and a request for a guest the sender does not have is read and ignored.

#include <algorithm>

#include "core/VekError.h"
#include "entity/Controllable.h"
#include "entity/GameObject.h"
#include "net/game/NetGame.h"
#include "net/game/detail/NetGameState.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "weapon/DamageDesc.h"

using namespace netgame;

namespace {

constexpr float kBootNoticeSeconds = 2.0f;
constexpr int kLocalPlayers = 2;

// When a client request is due in the move packets. It is stamped with the client turn it was
// made in; the first packet that carries it raises the stamp to that packet's newest turn, and
// it rides on until the host acknowledges a turn at or after the stamp. A request made before
// the clock ran (turn 0, or before a joining client's clock jumps to the host's turn) is thus
// sent like any other, though the host's acknowledged turn may already stand at or past 0.
struct RequestStamp {
  uint32_t turn = 0;
  bool sent = false;
};

void Restamp(RequestStamp& stamp) { stamp = {NetTurns().clientTurnNumber, false}; }

// Whether the writer puts the request in the packet being written; notes that it did.
bool TakeDue(RequestStamp& stamp) {
  const NetTurnState& s = NetTurns();
  if (!stamp.sent) {
    const uint32_t newest = s.clientTurnNumber == 0 ? 0 : s.clientTurnNumber - 1;
    stamp = {std::max(stamp.turn, newest), true};
    return true;
  }
  return stamp.turn > s.clientAckedTurnNumber;
}

struct BootInfo {
  RequestStamp stamp;
  int slot = -1;
  uint32_t yes = 0;
};
struct SuicideInfo {
  uint32_t counter = 0;
  RequestStamp stamp;
  uint8_t flag = 0;
};
struct SpawnInfo {
  uint32_t counter = 0;
  RequestStamp stamp;
  uint8_t cancel = 0;
  CommandPost* post = nullptr;
  VekHandle<GameObject> carrier;
  int team = 1;
  int unitClass = 0;
};

BootInfo gBoot;
SuicideInfo gSuicide[kLocalPlayers];
SpawnInfo gSpawn[kLocalPlayers];
uint32_t gSuicideCounts[NetGame::kMaxPlayers] = {};
NetGame::HostBootVote gHostVote;
int gClientBootPlayer = -1;
uint32_t gClientBootTurn = 0;
int gClientBootVotes = 0;
bool gClientBootVoted = false;

bool Playing(int slot) { return InTable(slot) && ((hostPlayingMask >> slot) & 1u) != 0; }

// The post is still the one chosen: the same carrier (or none then and now).
bool SamePost(SpawnInfo& info) {
  if (info.post == nullptr) return false;
  const bool hadCarrier = info.carrier.GetRawPointer() != nullptr;
  GameObject* then = info.carrier.Get();
  if (hadCarrier && then == nullptr) return false;  // gone since the choice
  return info.post->GetCarrier() == then;
}

// The sender's slot, then its guest's: -1 when it has none.
int RequestSlot(int sender, int i) { return i == 0 ? sender : gPlayers[sender].mMyGuest; }

void StartNotice(NetPlayer& player) {
  if (player.mBootNotice) return;
  player.mBootNotice = 1;
  player.mBootDropTime = NetComm::GetTime() + kBootNoticeSeconds;
}

// True once the booted player is dropped.
bool DropWhenDue(int slot) {
  NetPlayer& player = gPlayers[slot];
  StartNotice(player);
  if (NetComm::GetTime() <= player.mBootDropTime) return false;
  hostNextPlayingMask &= ~(uint64_t{1} << slot);
  NetComm::Disconnect(slot);
  player.mBootDropTime = -1.0f;
  player.mBootNotice = 0;
  return true;
}

void ApplySpawn(int slot) {
  NetPlayer& p = gPlayers[slot];
  SpawnManager* spawns = SpawnManager::Instance();
  Character* character = spawns ? spawns->FindPlayer(slot) : nullptr;
  if (!p.mSpawnPending || character == nullptr || character->GetUnit() != nullptr) return;
  if (character->GetRespawnTimer() >= 0.25f) return;
  const int team = p.mStartTeamOne ? 1 : 2;
  const Team* side = spawns->GetTeamPtr(team);
  int unitClass = p.mSpawnClass;
  if (side == nullptr || unitClass < 0 || unitClass >= side->GetClassCount()) unitClass = 0;
  // Put on the primary between two host turns, and so before the next on a replica host, which
  // makes the same random draw there.
  if (IsPrimaryHost()) {
    p.mSpawnPut = uint8_t(p.mSpawnPut == 255 ? 1 : p.mSpawnPut + 1);
    p.mSpawnPutTurn = NetTurns().hostTurnNumber;
    p.mSpawnPutTeamOne = p.mStartTeamOne;
    p.mSpawnPutClass = p.mSpawnClass;
    p.mSpawnPutPost = p.mSpawnPost;
  }
  CommandPost* post = CommandPost::GetSlot(p.mSpawnPost);
  if (post == nullptr || !post->CanTeamSpawnHere(team)) post = spawns->GetRandomSpawnPoint(team);
  character->SelectSpawn(team, unitClass, post);
  character->SetReady(true);
  p.mSpawnPending = 0;
}

}  // namespace

// ---- boot votes ----

void NetGame::NominateBootPlayer(int slot) {
  gBoot.slot = slot;
  gBoot.yes = 0;
  Restamp(gBoot.stamp);
  gClientBootVoted = true;
}

void NetGame::ConfirmBootPlayer() {
  Restamp(gBoot.stamp);
  gBoot.yes = 1;
  gClientBootVoted = true;
}

void NetGame::ForceBootPlayer(int slot) {
  if (IsHostLike()) gHostVote.forcePlayer = slot;
}

int NetGame::GetBootPlayer() {
  if (gClientBootPlayer >= 0 && NetTurns().clientTurnNumber > gClientBootTurn) gClientBootPlayer = -1;
  if (gClientBootPlayer < 0) gClientBootVoted = false;
  return gClientBootPlayer;
}

float NetGame::GetBootTime() {
  return NetComm::GetTime() +
         netSecondsPerTurn * float(int32_t(gClientBootTurn - NetTurns().clientTurnNumber));
}

int NetGame::GetBootVotes() { return gClientBootVotes; }
bool NetGame::IsBootVoted() { return gClientBootVoted; }

void NetGame::SetClientBootVote(int slot, uint32_t turn, int votes) {
  gClientBootPlayer = slot;
  gClientBootTurn = turn;
  gClientBootVotes = votes;
  if (slot < 0) gClientBootVoted = false;
}

const NetGame::HostBootVote& NetGame::GetHostBootVote() { return gHostVote; }

void NetGame::WriteBootVote(NetPktGroup& group) {
  const bool pending = gBoot.slot >= 0 && TakeDue(gBoot.stamp);
  group.WriteBits(pending ? 1 : 0, 1);
  if (!pending) return;
  const bool nomination = gBoot.yes == 0;
  group.WriteBits(nomination ? 1 : 0, 1);
  if (nomination) group.WriteBits(uint32_t(gBoot.slot) & 63u, 6);
}

bool NetGame::ReadBootVote(NetPktGroup& group, int slot) {
  if (group.ReadBits(1) == 0) return !group.Failed();
  if (group.ReadBits(1) == 1) {
    const int nominee = int(group.ReadBits(6));
    if (group.Failed() || nominee >= kMaxPlayers) return false;
    if (gHostVote.player < 0 && Playing(nominee) && InTable(slot)) {
      gHostVote.player = nominee;
      gHostVote.turn = NetTurns().hostTurnNumber + uint32_t(60 * netTurnsPerSecond);
      gHostVote.agreeMask = uint64_t{1} << slot;
    }
    return true;
  }
  if (gHostVote.player >= 0 && InTable(slot)) gHostVote.agreeMask |= uint64_t{1} << slot;
  return !group.Failed();
}

void NetGame::UpdateBootVote() {
  if (gHostVote.player >= 0) {
    const int nominee = gHostVote.player;
    if (!Playing(nominee)) {
      // The nominee left: the vote is over, and later nominations are free again.
      gHostVote.player = -1;
    } else {
      const uint8_t side = gPlayers[nominee].mStartTeamOne;
      int electorate = 0;
      int yes = 0;
      for (int p = 0; p < netCurMaxPlayers && p < kMaxPlayers; ++p) {
        if (!Playing(p) || gPlayers[p].mStartTeamOne != side) continue;
        ++electorate;
        if ((gHostVote.agreeMask >> p) & 1u) ++yes;
      }
      if (2 * yes < electorate) {
        if (NetTurns().hostTurnNumber >= gHostVote.turn) gHostVote.player = -1;
      } else if (DropWhenDue(nominee)) {
        gHostVote.player = -1;
      }
    }
  }
  if (gHostVote.forcePlayer >= 0) {
    if (!Playing(gHostVote.forcePlayer) || DropWhenDue(gHostVote.forcePlayer)) gHostVote.forcePlayer = -1;
  }
}

// ---- suicide ----

void NetGame::RequestSuicide(int local) {
  if (local < 0 || local >= kLocalPlayers) return;
  SuicideInfo& info = gSuicide[local];
  info.counter += 1;
  Restamp(info.stamp);
  info.flag = 1;
}

void NetGame::WriteSuicideRequest(NetPktGroup& group) {
  for (int local = 0; local < kLocalPlayers; ++local) {
    SuicideInfo& info = gSuicide[local];
    const bool request = NetComm::GetLocalIndex(local) >= 0 && info.counter != 0 && TakeDue(info.stamp);
    group.WriteBits(request ? 1 : 0, 1);
    if (!request) continue;
    group.WriteBits(info.counter & 0xFFu, 8);
    group.WriteBits(info.flag, 1);
  }
}

bool NetGame::ReadSuicideRequest(NetPktGroup& group, int sender) {
  if (!InTable(sender)) return false;
  for (int i = 0; i < kLocalPlayers; ++i) {
    if (group.ReadBits(1) == 0) continue;
    const uint32_t counter = group.ReadBits(8);
    const bool flag = group.ReadBits(1) == 1;
    if (group.Failed()) return false;
    const int slot = RequestSlot(sender, i);
    if (!InTable(slot)) continue;  // a guest the sender does not have
    const bool changed = counter != gSuicideCounts[slot];
    gSuicideCounts[slot] = counter;
    if (!changed || !flag) continue;
    SpawnManager* spawns = SpawnManager::Instance();
    Character* character = spawns ? spawns->FindPlayer(slot) : nullptr;
    Controllable* unit = character ? character->GetUnit() : nullptr;
    GameObject* object = unit ? unit->GetGameObject() : nullptr;
    if (object == nullptr || character->GetVehicle() != nullptr) continue;
    DamageOwner owner;
    owner.character = character;
    owner.team = character->GetTeamIndex();
    object->InstantDeath(owner, false);
  }
  return !group.Failed();
}

// ---- spawn choice ----

void NetGame::SelectSpawn(int local, int team, int unitClass, CommandPost* post) {
  if (local < 0 || local >= kLocalPlayers) return;
  SpawnInfo& info = gSpawn[local];
  info.counter += 1;
  Restamp(info.stamp);
  info.cancel = 0;
  info.team = team;
  info.unitClass = unitClass;
  info.post = post;
  info.carrier = post ? post->GetCarrier() : nullptr;
}

void NetGame::CancelSpawn(int local) {
  if (local < 0 || local >= kLocalPlayers) return;
  SpawnInfo& info = gSpawn[local];
  info.counter += 1;
  Restamp(info.stamp);
  info.cancel = 1;
}

void NetGame::WriteSpawnSelect(NetPktGroup& group) {
  for (int local = 0; local < kLocalPlayers; ++local) {
    SpawnInfo& info = gSpawn[local];
    const bool request = NetComm::GetLocalIndex(local) >= 0 && info.counter != 0 && TakeDue(info.stamp);
    group.WriteBits(request ? 1 : 0, 1);
    if (!request) continue;
    group.WriteBits(info.counter & 0xFFu, 8);
    group.WriteBits(info.cancel, 1);
    if (info.cancel) continue;
    group.WriteBits(info.team == 1 ? 1 : 0, 1);
    group.WriteBits(uint32_t(std::clamp(info.unitClass, 0, 15)), 4);
    const bool post = SamePost(info);
    group.WriteBits(post ? 0 : 1, 1);
    if (post) group.WriteBits(uint32_t(info.post->GetIndex()) & 15u, 4);
  }
}

bool NetGame::ReadSpawnSelect(NetPktGroup& group, int sender) {
  if (!InTable(sender)) return false;
  SpawnManager* spawns = SpawnManager::Instance();
  for (int i = 0; i < kLocalPlayers; ++i) {
    const int slot = RequestSlot(sender, i);
    if (group.ReadBits(1) == 1) {
      const uint32_t counter = group.ReadBits(8);
      const bool cancel = group.ReadBits(1) == 1;
      int team = 2;
      int unitClass = 0;
      int postIndex = -1;
      if (!cancel) {
        team = group.ReadBits(1) == 1 ? 1 : 2;
        unitClass = int(group.ReadBits(4));
        if (group.ReadBits(1) == 0) postIndex = int(group.ReadBits(4));
      }
      if (group.Failed()) return false;
      if (!InTable(slot)) continue;  // a guest the sender does not have
      NetPlayer& p = gPlayers[slot];
      const bool changed = int32_t(counter) != p.mSpawnCounter;
      p.mSpawnCounter = int32_t(counter);
      if (changed && cancel) {
        p.mSpawnPending = 0;
        Character* character = spawns ? spawns->FindPlayer(slot) : nullptr;
        if (character && character->GetUnit() == nullptr) character->SetReady(false);
      } else if (changed) {
        if (!netAutoAssignTeams && !p.mSpawnTeamLocked) p.mStartTeamOne = team == 1 ? 1 : 0;
        const int own = p.mStartTeamOne ? 1 : 2;
        CommandPost* post = postIndex >= 0 ? CommandPost::GetSlot(postIndex) : nullptr;
        // Another side's post, or none: a random post of his side, drawn when the choice is put
        // to his character (a draw between host turns, which a replica host makes at the same
        // point in its turns).
        if (team != own) post = nullptr;
        p.mSpawnPending = 1;
        p.mSpawnClass = unitClass;
        p.mSpawnPost = post ? post->GetIndex() : -1;
      }
    }
    if (InTable(slot)) ApplySpawn(slot);
  }
  if (group.Failed()) return false;
  // A machine of architecture 3 spawns its player at once.
  Character* character = spawns ? spawns->FindPlayer(sender) : nullptr;
  if (NetComm::GetArch(sender) == 3 && character && character->GetUnit() == nullptr) {
    const int team = (sender & 1) + 1;
    character->SelectSpawn(team, 0, spawns->GetRandomSpawnPoint(team));
    character->SetReady(true);
  }
  return true;
}

void netgame::WriteFedSpawns(NetPktGroup& group) {
  const int top = std::min(netCurMaxPlayers, int(NetGame::kMaxPlayers));
  for (int slot = 0; slot < top; ++slot) {
    if (!Playing(slot)) continue;
    const NetPlayer& p = gPlayers[slot];
    group.WriteBits(p.mSpawnPut, 8);
    if (p.mSpawnPut == 0) continue;
    NetGame::WriteTurnLowBits(group, p.mSpawnPutTurn);
    group.WriteBits(p.mSpawnPutTeamOne ? 1 : 0, 1);
    group.WriteBits(uint32_t(std::clamp(p.mSpawnPutClass, 0, 15)), 4);
    group.WriteBits(uint32_t(std::clamp(p.mSpawnPutPost + 1, 0, 31)), 5);
  }
}

bool netgame::ReadFedSpawns(NetPktGroup& group, uint64_t playing) {
  const int top = std::min(netCurMaxPlayers, int(NetGame::kMaxPlayers));
  for (int slot = 0; slot < top; ++slot) {
    if (!((playing >> slot) & 1u)) continue;
    NetPlayer& p = gPlayers[slot];
    const uint32_t put = group.ReadBits(8);
    if (put == 0) continue;
    uint32_t turn = UINT32_MAX;
    NetGame::ReadTurnLowBits(group, turn);
    const bool teamOne = group.ReadBits(1) != 0;
    const int unitClass = int(group.ReadBits(4));
    const int post = int(group.ReadBits(5)) - 1;
    if (group.Failed() || turn == UINT32_MAX) return false;
    // A choice already put, or already held for its turn, changes nothing.
    if (put == p.mSpawnShown || put == p.mSpawnPut) continue;
    p.mSpawnPut = uint8_t(put);
    p.mSpawnPutTurn = turn;
    p.mSpawnPutTeamOne = teamOne ? 1 : 0;
    p.mSpawnPutClass = unitClass;
    p.mSpawnPutPost = post;
  }
  return true;
}

void netgame::PutFedSpawns() {
  const uint32_t turn = NetTurns().hostTurnNumber;
  for (int slot = 0; slot < NetGame::kMaxPlayers; ++slot) {
    NetPlayer& p = gPlayers[slot];
    if (p.mSpawnPut == p.mSpawnShown || p.mSpawnPutTurn > turn) continue;
    p.mSpawnShown = p.mSpawnPut;
    p.mStartTeamOne = p.mSpawnPutTeamOne;
    p.mSpawnClass = p.mSpawnPutClass;
    p.mSpawnPost = p.mSpawnPutPost;
    p.mSpawnPending = 1;
    ApplySpawn(slot);
  }
}

void netgame::ResetRequests() {
  gBoot = BootInfo{};
  for (SuicideInfo& s : gSuicide) s = SuicideInfo{};
  for (SpawnInfo& s : gSpawn) s = SpawnInfo{};
  std::fill(std::begin(gSuicideCounts), std::end(gSuicideCounts), 0u);
  gHostVote = NetGame::HostBootVote{};
  gClientBootPlayer = -1;
  gClientBootTurn = 0;
  gClientBootVotes = 0;
  gClientBootVoted = false;
}
