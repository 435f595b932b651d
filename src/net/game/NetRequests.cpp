// The players' requests that ride in their move packets: boot votes, suicide, the spawn choice
// and the view flags. The client keeps one stamped record per request and local player; the
// host keeps the last counter it read per player and acts on a change once. Every slot read
// from a packet is checked: a boot nomination beyond the table is malformed, a nomination of a
// slot that does not play is ignored, and a request for a guest the sender does not have is
// read and ignored.
//
// A boot vote can never end the session for anybody but its nominee: a host (this machine's own
// players, and a player whose machine serves others as a relay or replica host) is never a
// nominee, and neither the nominee's machine nor the host's own command ever drops a slot played
// on this machine. The nominee has no say: a nomination of a player on the sender's own machine
// is ignored, and his machine's yes votes are not counted. A boot takes at least kMinBootVotes
// yes votes and more than half of the other players of his side, so no single player ever
// boots another, whatever the sides. Only a player of the nominee's side nominates, and a
// running vote gives way to a nomination of its own nominator.
//
// What the primary host does to the world between two host turns at a request (a spawn put, a
// suicide, a spawn cancel, a view change) a replica host must do before the same turn: the
// primary numbers each in the player's record with that turn and the order of its puts, feeds
// the newest of each kind, and the replica acts on those fed before each turn it simulates, in
// the primary's order. It simulates a turn only once a feed written after the primary simulated
// it has come, which holds everything the primary put before it.

#include <algorithm>
#include <utility>
#include <vector>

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
#include "view/Tracker.h"
#include "weapon/DamageDesc.h"

using namespace netgame;

namespace {

constexpr float kBootNoticeSeconds = 2.0f;
constexpr int kMinBootVotes = 2;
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
// The primary's running count of its puts; a replica's newest fed primary host turn (every
// request put before a lower turn has been fed).
uint16_t gPutOrder = 0;
uint32_t gFedHostTurn = 0;
int gHostVoteNominator = -1;  // the slot whose nomination started the running vote

bool Playing(int slot) { return InTable(slot) && ((hostPlayingMask >> slot) & 1u) != 0; }

// The post is still the one chosen: the same carrier (or none then and now).
bool SamePost(SpawnInfo& info) {
  if (info.post == nullptr) return false;
  const bool hadCarrier = info.carrier.GetRawPointer() != nullptr;
  GameObject* then = info.carrier.Get();
  if (hadCarrier && then == nullptr) return false;  // gone since the choice
  return info.post->GetCarrier() == then;
}

// The primary numbers what it puts before its next host turn.
void Put(FedPut& fed) {
  fed.number = uint8_t(fed.number == 255 ? 1 : fed.number + 1);
  fed.turn = NetTurns().hostTurnNumber;
  fed.order = ++gPutOrder;
}

// The sender's slot, then its guest's: -1 when it has none.
int RequestSlot(int sender, int i) { return i == 0 ? sender : gPlayers[sender].mMyGuest; }

void StartNotice(NetPlayer& player) {
  if (player.mBootNotice) return;
  player.mBootNotice = 1;
  player.mBootDropTime = NetComm::GetTime() + kBootNoticeSeconds;
}

// Whether two slots are played on one machine (the same slot, or a player and his guest).
bool SameMachine(int a, int b) {
  if (!InTable(a) || !InTable(b)) return false;
  return a == b || gPlayers[a].mMyGuest == b || gPlayers[b].mMyGuest == a;
}

// A host of the session: a player of this machine, or one whose machine runs a relay or replica
// host for others. Dropping one would take the session from more than him.
bool IsSessionHost(int slot) {
  if (NetComm::GetJoystickIndex(slot) >= 0) return true;
  const int own = gPlayers[slot].mOwnHost;
  return own >= 0 && own < NetGame::kMaxHosts && (gHosts[own].mode == 1 || gHosts[own].mode == 2);
}

// True once the booted player is dropped (or cannot be: a host is never dropped). His machine's
// updates carry the booted bit meanwhile, which ends its session there; his guest goes with him.
bool DropWhenDue(int slot) {
  if (IsSessionHost(slot)) return true;
  NetPlayer& player = gPlayers[slot];
  StartNotice(player);
  if (NetComm::GetTime() <= player.mBootDropTime) return false;
  VEK_WARN("network: player %d (%s) is booted; dropped at turn %u", slot, player.mName,
           NetTurns().hostTurnNumber);
  const int guest = player.mMyGuest;
  for (int dropped : {slot, guest}) {
    if (!InTable(dropped) || (dropped == guest && gPlayers[guest].mGuestOf != slot)) continue;
    hostNextPlayingMask &= ~(uint64_t{1} << dropped);
    NetComm::Disconnect(dropped);
  }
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
  // A side's special classes (its hero's) are given by the rules, never chosen: a request naming
  // one, as one beyond the list, spawns with class 0.
  if (side == nullptr || unitClass < 0 || unitClass >= side->GetOrdinaryClassCount()) unitClass = 0;
  // Put on the primary between two host turns, and so before the next on a replica host, which
  // makes the same random draw there.
  if (IsPrimaryHost()) {
    Put(p.mSpawnFed);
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

// The player's unit dies at once, unless he has none or sits in a vehicle; true when it died.
bool DealSuicide(int slot) {
  SpawnManager* spawns = SpawnManager::Instance();
  Character* character = spawns ? spawns->FindPlayer(slot) : nullptr;
  Controllable* unit = character ? character->GetUnit() : nullptr;
  GameObject* object = unit ? unit->GetGameObject() : nullptr;
  if (object == nullptr || character->GetVehicle() != nullptr) return false;
  DamageOwner owner;
  owner.character = character;
  owner.team = character->GetTeamIndex();
  object->InstantDeath(owner, false);
  return true;
}

void CancelSpawnOf(int slot) {
  gPlayers[slot].mSpawnPending = 0;
  SpawnManager* spawns = SpawnManager::Instance();
  Character* character = spawns ? spawns->FindPlayer(slot) : nullptr;
  if (character && character->GetUnit() == nullptr) character->SetReady(false);
}

// The player's view as his machine has it (the first-person view too unless not asked);
// true when anything changed.
bool ApplyView(int slot, bool firstPerson, uint8_t cockpit, uint32_t sensitivity,
               bool withFirstPerson = true) {
  const float scale = ConvertControllerScaleToRawScale(static_cast<char>(sensitivity));
  bool changed = gCockpitCams[slot] != cockpit || gSensitivity[slot] != scale;
  gCockpitCams[slot] = cockpit;
  gSensitivity[slot] = scale;
  const Tracker* tracker = Tracker::GetTracker(slot);
  if (withFirstPerson && tracker != nullptr && tracker->IsFirstPerson() != firstPerson) {
    Tracker::SetFirstPersonView(slot, firstPerson);
    changed = true;
  }
  return changed;
}

// A fed put: its number (0 none), then its host turn and order.
void WriteFedPut(NetPktGroup& group, const FedPut& fed) {
  group.WriteBits(fed.number, 8);
  if (fed.number == 0) return;
  NetGame::WriteTurnLowBits(group, fed.turn);
  group.WriteBits(fed.order, 16);
}

// Reads a fed put into incoming; false when malformed. fresh: it is one this replica has
// neither acted on nor holds yet, whose values replace the held ones.
bool ReadFedPut(NetPktGroup& group, const FedPut& held, FedPut& incoming, bool& fresh) {
  incoming.number = uint8_t(group.ReadBits(8));
  fresh = false;
  if (incoming.number == 0) return !group.Failed();
  uint32_t turn = UINT32_MAX;
  NetGame::ReadTurnLowBits(group, turn);
  incoming.order = uint16_t(group.ReadBits(16));
  if (group.Failed() || turn == UINT32_MAX) return false;
  incoming.turn = turn;
  incoming.shown = held.shown;
  fresh = incoming.number != held.shown && incoming.number != held.number;
  return true;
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
  // A yes vote names nobody: a machine that did not nominate anyone sends it as well.
  const bool pending = (gBoot.slot >= 0 || gBoot.yes != 0) && TakeDue(gBoot.stamp);
  group.WriteBits(pending ? 1 : 0, 1);
  if (!pending) return;
  const bool nomination = gBoot.yes == 0;
  group.WriteBits(nomination ? 1 : 0, 1);
  if (nomination) group.WriteBits(uint32_t(gBoot.slot) & 63u, 6);
}

bool NetGame::ReadBootVote(NetPktGroup& group, int slot, bool act) {
  if (group.ReadBits(1) == 0) return !group.Failed();
  if (group.ReadBits(1) == 1) {
    const int nominee = int(group.ReadBits(6));
    if (group.Failed() || nominee >= kMaxPlayers) return false;
    if (!act) return true;
    // Only a voter (a player of the nominee's side) nominates, and a vote its nominator started
    // gives way to a nomination of him: nobody keeps himself unbootable by keeping a vote on
    // somebody else running.
    const bool free = gHostVote.player < 0 || SameMachine(gHostVoteNominator, nominee);
    if (free && Playing(nominee) && Playing(slot) && !SameMachine(slot, nominee) && !IsSessionHost(nominee) &&
        gPlayers[slot].mStartTeamOne == gPlayers[nominee].mStartTeamOne) {
      gHostVote.player = nominee;
      gHostVote.turn = NetTurns().hostTurnNumber + uint32_t(60 * netTurnsPerSecond);
      gHostVote.agreeMask = uint64_t{1} << slot;
      gHostVoteNominator = slot;
    }
    return true;
  }
  if (act && gHostVote.player >= 0 && InTable(slot) && !SameMachine(slot, gHostVote.player)) {
    gHostVote.agreeMask |= uint64_t{1} << slot;
  }
  return !group.Failed();
}

void NetGame::UpdateBootVote() {
  if (gHostVote.player >= 0) {
    const int nominee = gHostVote.player;
    if (!Playing(nominee)) {
      // The nominee left: the vote is over, and later nominations are free again.
      gHostVote.player = -1;
    } else {
      // The other players of his side vote; he and his guest do not.
      const uint8_t side = gPlayers[nominee].mStartTeamOne;
      int electorate = 0;
      int yes = 0;
      for (int p = 0; p < netCurMaxPlayers && p < kMaxPlayers; ++p) {
        if (!Playing(p) || gPlayers[p].mStartTeamOne != side || SameMachine(p, nominee)) continue;
        ++electorate;
        if ((gHostVote.agreeMask >> p) & 1u) ++yes;
      }
      if (yes < kMinBootVotes || 2 * yes <= electorate) {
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

bool NetGame::ReadSuicideRequest(NetPktGroup& group, int sender, bool act) {
  if (!InTable(sender)) return false;
  for (int i = 0; i < kLocalPlayers; ++i) {
    if (group.ReadBits(1) == 0) continue;
    const uint32_t counter = group.ReadBits(8);
    const bool flag = group.ReadBits(1) == 1;
    if (group.Failed()) return false;
    const int slot = RequestSlot(sender, i);
    if (!InTable(slot) || !act) continue;  // a guest the sender does not have, or a stale packet
    const bool changed = counter != gSuicideCounts[slot];
    gSuicideCounts[slot] = counter;
    if (!changed || !flag) continue;
    if (DealSuicide(slot) && IsPrimaryHost()) Put(gPlayers[slot].mSuicideFed);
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

bool NetGame::ReadSpawnSelect(NetPktGroup& group, int sender, bool act) {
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
      if (!InTable(slot) || !act) continue;  // a guest the sender does not have, or a stale packet
      NetPlayer& p = gPlayers[slot];
      const bool changed = int32_t(counter) != p.mSpawnCounter;
      p.mSpawnCounter = int32_t(counter);
      if (changed && cancel) {
        CancelSpawnOf(slot);
        if (IsPrimaryHost()) Put(p.mCancelFed);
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

// ---- view flags ----

bool netgame::ReadViewFlags(NetPktGroup& group, int slot) {
  const bool firstPerson = group.ReadBits(1) == 1;
  const uint8_t cockpit = uint8_t(group.ReadBits(1));
  uint32_t sensitivity = group.ReadBits(4);
  if (sensitivity > 10) sensitivity = 9;
  group.ReadBits(1);  // spare
  if (group.Failed() || !InTable(slot)) return false;
  NetPlayer& p = gPlayers[slot];
  // The first view read in a mission is fed whatever it changed: a replica's tables may hold
  // another machine's or another mission's values.
  const bool first = p.mViewFed.number == 0;
  if ((ApplyView(slot, firstPerson, cockpit, sensitivity) || first) && IsPrimaryHost()) {
    Put(p.mViewFed);
    p.mViewPutFirstPerson = firstPerson ? 1 : 0;
    p.mViewPutCockpit = cockpit;
    p.mViewPutSensitivity = uint8_t(sensitivity);
  }
  return true;
}

// ---- the replica feed's requests ----

void netgame::WriteFedRequests(NetPktGroup& group) {
  NetGame::WriteTurnLowBits(group, NetTurns().hostTurnNumber);
  const int top = std::min(netCurMaxPlayers, int(NetGame::kMaxPlayers));
  for (int slot = 0; slot < top; ++slot) {
    if (!Playing(slot)) continue;
    const NetPlayer& p = gPlayers[slot];
    WriteFedPut(group, p.mSpawnFed);
    if (p.mSpawnFed.number != 0) {
      group.WriteBits(p.mSpawnPutTeamOne ? 1 : 0, 1);
      group.WriteBits(uint32_t(std::clamp(p.mSpawnPutClass, 0, 15)), 4);
      group.WriteBits(uint32_t(std::clamp(p.mSpawnPutPost + 1, 0, 31)), 5);
    }
    WriteFedPut(group, p.mSuicideFed);
    WriteFedPut(group, p.mCancelFed);
    WriteFedPut(group, p.mViewFed);
    if (p.mViewFed.number != 0) {
      group.WriteBits(p.mViewPutFirstPerson, 1);
      group.WriteBits(p.mViewPutCockpit, 1);
      group.WriteBits(uint32_t(std::min<uint8_t>(p.mViewPutSensitivity, 15)), 4);
    }
  }
}

bool netgame::ReadFedRequests(NetPktGroup& group, uint64_t playing) {
  uint32_t hostTurn = UINT32_MAX;
  NetGame::ReadTurnLowBits(group, hostTurn);
  if (group.Failed() || hostTurn == UINT32_MAX) return false;
  const int top = std::min(netCurMaxPlayers, int(NetGame::kMaxPlayers));
  for (int slot = 0; slot < top; ++slot) {
    if (!((playing >> slot) & 1u)) continue;
    NetPlayer& p = gPlayers[slot];
    FedPut fed;
    bool fresh = false;
    if (!ReadFedPut(group, p.mSpawnFed, fed, fresh)) return false;
    if (fed.number != 0) {
      const bool teamOne = group.ReadBits(1) != 0;
      const int unitClass = int(group.ReadBits(4));
      const int post = int(group.ReadBits(5)) - 1;
      if (group.Failed()) return false;
      if (fresh) {
        p.mSpawnFed = fed;
        p.mSpawnPutTeamOne = teamOne ? 1 : 0;
        p.mSpawnPutClass = unitClass;
        p.mSpawnPutPost = post;
      }
    }
    for (FedPut* held : {&p.mSuicideFed, &p.mCancelFed}) {
      if (!ReadFedPut(group, *held, fed, fresh)) return false;
      if (fresh) *held = fed;
    }
    if (!ReadFedPut(group, p.mViewFed, fed, fresh)) return false;
    if (fed.number != 0) {
      const uint8_t firstPerson = uint8_t(group.ReadBits(1));
      const uint8_t cockpit = uint8_t(group.ReadBits(1));
      const uint32_t sensitivity = group.ReadBits(4);
      if (group.Failed() || sensitivity > 10) return false;
      if (fresh) {
        p.mViewFed = fed;
        p.mViewPutFirstPerson = firstPerson;
        p.mViewPutCockpit = cockpit;
        p.mViewPutSensitivity = uint8_t(sensitivity);
      }
    }
  }
  gFedHostTurn = std::max(gFedHostTurn, hostTurn);
  return true;
}

bool netgame::FedBefore(uint32_t turn) { return turn < gFedHostTurn; }

void netgame::PutFedRequests() {
  enum Kind { kSpawn, kSuicide, kCancel, kView };
  struct Due {
    uint32_t turn;
    uint16_t order;
    int slot;
    Kind kind;
  };
  const uint32_t turn = NetTurns().hostTurnNumber;
  std::vector<Due> due;
  for (int slot = 0; slot < NetGame::kMaxPlayers; ++slot) {
    NetPlayer& p = gPlayers[slot];
    const std::pair<const FedPut*, Kind> kinds[] = {
        {&p.mSpawnFed, kSpawn}, {&p.mSuicideFed, kSuicide}, {&p.mCancelFed, kCancel}, {&p.mViewFed, kView}};
    for (const auto& [fed, kind] : kinds) {
      if (fed->number != fed->shown && fed->turn <= turn) due.push_back({fed->turn, fed->order, slot, kind});
    }
  }
  // The primary's order, which runs on across the 16 bits it travels in.
  std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
    if (a.turn != b.turn) return a.turn < b.turn;
    return int16_t(uint16_t(a.order - b.order)) < 0;
  });
  for (const Due& d : due) {
    NetPlayer& p = gPlayers[d.slot];
    switch (d.kind) {
      case kSpawn:
        p.mSpawnFed.shown = p.mSpawnFed.number;
        p.mStartTeamOne = p.mSpawnPutTeamOne;
        p.mSpawnClass = p.mSpawnPutClass;
        p.mSpawnPost = p.mSpawnPutPost;
        p.mSpawnPending = 1;
        ApplySpawn(d.slot);
        break;
      case kSuicide:
        p.mSuicideFed.shown = p.mSuicideFed.number;
        DealSuicide(d.slot);
        break;
      case kCancel:
        p.mCancelFed.shown = p.mCancelFed.number;
        CancelSpawnOf(d.slot);
        break;
      case kView:
        p.mViewFed.shown = p.mViewFed.number;
        // A player of this machine keeps the view it gives him: on his own soldier first person
        // also drops what only a local view may drop, which the primary's copy keeps.
        ApplyView(d.slot, p.mViewPutFirstPerson != 0, p.mViewPutCockpit, p.mViewPutSensitivity,
                  NetComm::GetJoystickIndex(d.slot) < 0);
        break;
    }
  }
}

void netgame::ForgetRequests(int slot) {
  if (InTable(slot)) gSuicideCounts[slot] = 0;
}

void netgame::ResetRequests() {
  gBoot = BootInfo{};
  for (SuicideInfo& s : gSuicide) s = SuicideInfo{};
  for (SpawnInfo& s : gSpawn) s = SpawnInfo{};
  std::fill(std::begin(gSuicideCounts), std::end(gSuicideCounts), 0u);
  gHostVote = NetGame::HostBootVote{};
  gHostVoteNominator = -1;
  gClientBootPlayer = -1;
  gClientBootTurn = 0;
  gClientBootVotes = 0;
  gClientBootVoted = false;
  gPutOrder = 0;
  gFedHostTurn = 0;
}
