#include "net/game/NetGame.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "collision/CollisionManager.h"
#include "core/Thread.h"
#include "core/VekClock.h"
#include "core/VekCompression.h"
#include "core/VekJournal.h"
#include "core/VekNotBuilt.h"
#include "core/VekRandom.h"
#include "core/VekTimeBase.h"
#include "core/VekValues.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/NetRecordHooks.h"
#include "net/game/AtleastOnce.h"
#include "net/game/NetClientObjects.h"
#include "net/game/NetStaticObjects.h"
#include "net/game/NetCodecs.h"
#include "net/game/NetEntityTable.h"
#include "net/game/NetEvents.h"
#include "net/game/NetPredict.h"
#include "net/game/NetUpdate.h"
#include "net/game/ZAlloc.h"
#include "net/game/detail/NetGameState.h"
#include "net/game/detail/NetLobbyShared.h"
#include "net/transport/NetDrag.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetQOS.h"
#include "net/transport/NetSetup.h"
#include "net/game/NetLobby.h"
#include "net/game/NetMatch.h"
#include "props/PropNetwork.h"
#include "rules/PlayerPrefs.h"
#include "rules/CommandPost.h"
#include "rules/SpawnManager.h"
#include "sound/GameChat.h"
#include "view/Tracker.h"
#include "weapon/OrdnanceTowCable.h"
#include "weapon/WeaponCannon.h"

bool netIsClient = true;
bool netIsDedicated = false;
bool netIsSplit = false;
bool netOnClient = false;
uint32_t netGameCount = 0;
bool netIsLocalTurn = true;
bool netIsLastLocalTurn = true;
bool netIsUpdateTurn = true;
bool netIsLastUpdateTurn = true;
uint64_t hostPlayingMask = 1;
uint64_t hostNextPlayingMask = 1;
uint64_t clientPlayingMask = 0;

int netNumBots = 16;
int netPlayerCount = 1;
int netPlayerLimit = 50;
bool netAutoAssignTeams = true;
bool netTeamDamage = true;
bool netFrameLock = true;
bool netRelayOk = true;
bool netReplicaOk = true;
uint32_t netCrashAddr = 0;
bool doTimeOut = true;
int netMinPlayersToAutoLaunchDedicated = 0;
int journalMode = 0;
bool defaultValuesMode = true;

bool NetGameNetworkingEnabled() { return netInShell ? netEnabledNext : netEnabled; }

namespace netgame {

NetPlayer gPlayers[NetGame::kMaxPlayers];
HostSlot gHosts[NetGame::kMaxHosts];
ProcessedInputs gJoysticks[NetGame::kMaxPlayers];
uint8_t gCockpitCams[NetGame::kMaxPlayers];
float gSensitivity[NetGame::kMaxPlayers];
bool gAutoAim = true;
bool gJournalOpened = false;
bool gReadingJournal = false;
bool gReplayEnded = false;

bool InTable(int slot) { return slot >= 0 && slot < NetGame::kMaxPlayers; }
bool IsHostLike() { return netIsHost || netHostIndex >= 0; }
bool IsPrimaryHost() {
  return netHostIndex >= 0 && netHostIndex < NetGame::kMaxHosts && gHosts[netHostIndex].mode == 0;
}

bool RunsRelay() {
  return netHostIndex > 0 && netHostIndex < NetGame::kMaxHosts && gHosts[netHostIndex].mode == 1;
}

bool RunsReplica() {
  return netHostIndex > 0 && netHostIndex < NetGame::kMaxHosts && gHosts[netHostIndex].mode == 2;
}

bool RunsRelayOrReplica() {
  return netHostIndex >= 0 && netHostIndex < NetGame::kMaxHosts &&
         (gHosts[netHostIndex].mode == 1 || gHosts[netHostIndex].mode == 2);
}

void Checkpoint(char letter) { VekValues::Check(kValuesFull, letter); }

}  // namespace netgame

using namespace netgame;

namespace {

bool gCockpitCamsSet = false;

void CopyName(char (&to)[NetPlayer::kNameSize], const char* from) {
  std::memset(to, 0, sizeof to);
  if (from) std::memcpy(to, from, strnlen(from, NetPlayer::kNameSize - 1));
}

void ClearIdentity(NetPlayer& p, int slot) {
  p.mOwnHost = -1;
  p.mClientOf = 0;
  p.mCanReplica = 0;
  p.mCanRelay = 0;
  p.mMyGuest = -1;
  p.mGuestOf = -1;
  p.mStartTeamOne = uint8_t(slot & 1);
  std::memset(p.mName, 0, sizeof p.mName);
  p.mKey = 0;
}

// Starts the journal and the value checks in the mode the command line chose. Without a
// journal mode nothing is touched: whatever value streams run stay as they are.
void OpenJournal() {
  if (gJournalOpened) NetGame::CloseJournal();
  if (journalMode != 1 && journalMode != 2) return;
  gJournalOpened = true;
  VekCompression::SetAllocator(ZAllocHook, ZFreeHook, nullptr);
  VekValuesMode values = kValuesOff;
  VekJournalMode journal = kJournalOff;
  if (journalMode == 1) {
    values = defaultValuesMode ? kValuesWrite : kValuesOff;
    journal = kJournalRecord;
  } else {
    values = defaultValuesMode ? kValuesCompare : kValuesWrite;
    journal = kJournalPlayback;
  }
  // The files hold received datagrams and key seeds: readable by their owner only.
  const mode_t mask = umask(077);
  VekJournal::Begin(journal, journal);
  VekValues::Begin(values, values, values);
  umask(mask);
  gReadingJournal = VekJournal::Get(kJournalFrame)->Mode() == kJournalPlayback;
  if (journalMode == 2 && !gReadingJournal) gReplayEnded = true;
}

}  // namespace

// ---- NetPlayer ----

void NetPlayer::Init(int slot, bool keepIdentity) {
  NetObjStateMap::Release(mAckedStates);
  NetObjStateMap::Release(mPendingStates);
  mAckedStates = mPendingStates = nullptr;
  const NetPlayer kept = *this;
  *this = NetPlayer{};
  mGSID = kept.mGSID;
  mBootNotice = kept.mBootNotice;
  mBootDropTime = kept.mBootDropTime;
  std::memcpy(mLastName, kept.mLastName, sizeof mLastName);
  if (keepIdentity) {
    mOwnHost = kept.mOwnHost;
    mClientOf = kept.mClientOf;
    mCanReplica = kept.mCanReplica;
    mCanRelay = kept.mCanRelay;
    mMyGuest = kept.mMyGuest;
    mGuestOf = kept.mGuestOf;
    mStartTeamOne = kept.mStartTeamOne;
    std::memcpy(mName, kept.mName, sizeof mName);
    mKey = kept.mKey;
  } else {
    ClearIdentity(*this, slot);
    std::memset(mLastName, 0, sizeof mLastName);
  }
  mBootNotice = 0;
  mBootDropTime = -1.0f;
  mNextPingTurn = uint32_t(2 * slot);
}

void NetPlayer::Clean(int slot) {
  NetObjStateMap::Release(mAckedStates);
  NetObjStateMap::Release(mPendingStates);
  mAckedStates = nullptr;
  mPendingStates = nullptr;
  mGSID = 0;
  CopyName(mLastName, mName);
  ClearIdentity(*this, slot);
}

// ---- keys, names, guests ----

uint32_t NetGame::GetKey(int dest) {
  if (InTable(dest)) return gPlayers[dest].mKey;
  if (dest >= NetComm::kHostBase && dest < NetComm::kHostBase + kMaxHosts) {
    return gHosts[dest - NetComm::kHostBase].key;
  }
  return 0;
}

void NetGame::SetKey(int dest, uint32_t key) {
  // Kept as four little-endian bytes: on this machine the word itself. Every one of its 32 bits
  // is the key's own: a fixed mask ORed in would leave a blind sender a few thousand keys to try.
  const uint32_t stored = key;
  if (InTable(dest)) {
    gPlayers[dest].mKey = stored;
  } else if (dest >= NetComm::kHostBase && dest < NetComm::kHostBase + kMaxHosts) {
    gHosts[dest - NetComm::kHostBase].key = stored;
  }
}

int NetGame::GetMyGuest(int slot) { return InTable(slot) ? gPlayers[slot].mMyGuest : -1; }
int NetGame::GetGuestOf(int slot) { return InTable(slot) ? gPlayers[slot].mGuestOf : -1; }
void NetGame::SetMyGuest(int slot, int guest) { NetGameP::SetGuestOf(guest, slot); }
bool NetGame::IsLocalTo(int slot, int other) {
  if (other < 0) return false;
  return other == slot || (InTable(slot) && gPlayers[slot].mMyGuest == other);
}

void NetGameP::SetGuestOf(int guest, int owner) {
  if (InTable(guest)) gPlayers[guest].mGuestOf = owner;
  if (owner >= 0 && InTable(owner)) gPlayers[owner].mMyGuest = guest;
}

void NetGameP::SetPlayerName(int slot, const char* text) {
  if (InTable(slot)) CopyName(gPlayers[slot].mName, text);
}
const char* NetGame::GetPlayerName(int slot) { return InTable(slot) ? gPlayers[slot].mName : ""; }
void NetGame::SetPlayerGSID(int slot, int id) {
  if (InTable(slot)) gPlayers[slot].mGSID = id;
}
int NetGame::GetPlayerGSID(int slot) { return InTable(slot) ? gPlayers[slot].mGSID : 0; }
void NetGame::SetStartTeam(int slot, int team) {
  if (InTable(slot)) gPlayers[slot].mStartTeamOne = team == 1 ? 1 : 0;
}
int NetGame::GetStartTeam(int slot) {
  if (!InTable(slot)) return 2;
  return gPlayers[slot].mStartTeamOne != 0 ? 1 : 2;
}
void NetGameP::SetPlayerCanHost(int slot, bool replica, bool relay) {
  if (!InTable(slot)) return;
  gPlayers[slot].mCanReplica = replica ? 1 : 0;
  gPlayers[slot].mCanRelay = relay ? 1 : 0;
}
void NetGameP::SetPlaying(uint64_t mask, bool next) {
  (next ? hostNextPlayingMask : clientPlayingMask) = mask;
}
void NetGameP::SetNotPlaying(int slot) {
  if (InTable(slot)) hostNextPlayingMask &= ~(uint64_t{1} << slot);
  NetComm::Disconnect(slot);
}
int& NetGameP::GetHostIndex() { return netHostIndex; }
int& NetGameP::GetClientOfIndex(int slot) {
  static int dummy = -1;
  if (!InTable(slot)) return dummy = -1;
  return gPlayers[slot].mClientOf;
}
int& NetGameP::GetHostMode(int hostSlot) {
  static int dummy = 3;
  if (hostSlot < 0 || hostSlot >= NetGame::kMaxHosts) return dummy = 3;
  return gHosts[hostSlot].mode;
}
void NetGameP::GetPlayerQOS(int slot, uint32_t& updatesSent, uint32_t& movesMissed) {
  updatesSent = InTable(slot) ? uint32_t(gPlayers[slot].mUpdatesSent) : 0u;
  movesMissed = InTable(slot) ? uint32_t(gPlayers[slot].mMovesMissed) : 0u;
}

NetPlayer* NetGame::GetPlayer(int slot) { return InTable(slot) ? &gPlayers[slot] : nullptr; }
bool NetGame::IsPlaying(int slot, bool forceClient) {
  if (!InTable(slot)) return false;
  const uint64_t mask = (forceClient || netOnClient) ? clientPlayingMask : hostPlayingMask;
  return (mask >> slot) & 1u;
}
bool NetGame::IsPlayingNext(int slot) {
  return InTable(slot) && ((hostNextPlayingMask >> slot) & 1u);
}

void UpdateCurMaxPlayers(uint64_t mask, bool keepTop) {
  if (keepTop && netCurMaxPlayers >= 1) mask |= uint64_t{1} << (netCurMaxPlayers - 1);
  int top = 0;
  for (int slot = 0; slot < NetGame::kMaxPlayers; ++slot) {
    if ((mask >> slot) & 1u) top = slot + 1;
  }
  netCurMaxPlayers = std::max(top, 1);
}

void UpdateCurMaxHosts(uint32_t mask, bool keepTop) {
  if (keepTop && netCurMaxHosts >= 1) mask |= 1u << (netCurMaxHosts - 1);
  int top = 0;
  for (int slot = 0; slot < NetGame::kMaxHosts; ++slot) {
    if ((mask >> slot) & 1u) top = slot + 1;
  }
  netCurMaxHosts = std::max(top, 1);
}

int NetGame::GetLocalIndex(int viewport) {
  // Outside a network session the views are the first slots.
  if (!NetGameNetworkingEnabled()) return viewport;
  return NetComm::GetLocalIndex(viewport);
}
int NetGame::GetNumLocalPlayers() {
  return NetComm::sSessionHooks.viewCount ? NetComm::sSessionHooks.viewCount() : 1;
}
// Near the first local player, or the second where there is one.
bool NetGame::IsNearLocalPlayer(const VekVector3& pos) {
  constexpr float kNearSquared = 100.0f * 100.0f;
  for (int i = 0; i < 2; ++i) {
    if (i > 0 && NetComm::GetLocalIndex(i) < 0) break;
    const VekVector3& local = NetUpdate::GetLocalPos(i);
    const float dx = pos.x - local.x;
    const float dz = pos.z - local.z;
    if (dx * dx <= kNearSquared && dz * dz <= kNearSquared) return true;
  }
  return false;
}
bool NetGame::IsCockpitCam(int player) {
  // Outside a network session every player is this machine's, whose profiles decide.
  if (!NetGameNetworkingEnabled()) return false;
  return InTable(player) && gCockpitCams[player] != 0;
}
float NetGame::GetControllerSensitivity(int player) {
  return InTable(player) ? gSensitivity[player] : 0.0f;
}

// ---- players joining and leaving a running mission ----

void NetGame::AddPlayer(int slot) {
  if (!InTable(slot)) return;
  NetLobby::AddGamePlayer(slot);
  NetEvents::AddPlayer(slot);
  if (SpawnManager* spawns = SpawnManager::Instance()) {
    spawns->AddPlayer(slot);
    if (const Character* joined = spawns->FindPlayer(slot)) {
      CreateEvent_Message(kMessageJoined, joined, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
  }
  // A player of this machine speaks through his controller's voice participant.
  const int controller = NetComm::GetJoystickIndex(slot);
  if (controller >= 0) {
    if (PlayerChat* chat = GameChat::GetByIndex(uint32_t(controller))) chat->SetID(slot);
  }
  // The joiner learns who holds the command buildings.
  if (NetGameNetworkingEnabled() && IsHostLike()) CreateEvent_ChangeCommandPostTeams(uint64_t{1} << slot);
  if (IsHostLike() && !netOnClient) {
    int teamOne = 0;
    int teamTwo = 0;
    for (int other = 0; other < netCurMaxPlayers && other < kMaxPlayers; ++other) {
      if (other == slot || !((hostPlayingMask >> other) & 1u)) continue;
      (gPlayers[other].mStartTeamOne ? teamOne : teamTwo) += 1;
    }
    gPlayers[slot].mStartTeamOne = teamOne < teamTwo ? 1 : 0;
    gPlayers[slot].mLastMoveTurn = NetTurns().hostTurnNumber;
  }
}

// From the host's turn engine in the host world, and from the update reader in the client world
// (every machine's, the host's own too): the host world tells everybody and lets go of what the
// session kept for the slot; a plain client cleans its own record; the client world stops the
// pads and takes back a boot vote against the leaver.
void NetGame::RemovePlayer(int slot) {
  if (!InTable(slot)) return;
  const bool hostWorld = !netOnClient;
  // The slot's camera lets go: whoever takes the slot next starts from nothing followed.
  Tracker::SetTrackable(nullptr, slot);
  NetLobby::RemoveGamePlayer(slot);
  // The voice participant that spoke for the leaver speaks for nobody now.
  if (PlayerChat* chat = PlayerChat::FindByID(slot)) chat->SetID(-1);
  if (SpawnManager* spawns = SpawnManager::Instance()) {
    const Character* leaving = spawns->FindPlayer(slot);
    // The leave message names the slot by the name it leaves with, told while his character
    // still stands.
    if (hostWorld && leaving != nullptr) {
      std::memcpy(gPlayers[slot].mLastName, gPlayers[slot].mName, sizeof gPlayers[slot].mLastName);
      CreateEvent_Message(kMessageLeft, leaving, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    // A client world's character already a bot (the mask the first update found) stays as it is.
    if (hostWorld || leaving != nullptr) spawns->RemovePlayer(slot);
  }
  if (hostWorld) {
    NetEvents::RemovePlayer(slot);
    AtleastOnce::ResetPlayer(slot);
    ForgetRequests(slot);
  }
  // The leaver's camera alone lets go: this machine's second player keeps following his own
  // soldier (nothing would give it back to him before his next spawn).
  if (hostWorld || !IsHostLike()) {
    gPlayers[slot].Clean(slot);
    gPlayers[slot].Init(slot, !netInShell);
    NetComm::Disconnect(slot);
  }
  if (!hostWorld) {
    if (sFrameHooks.stopAllRumble) sFrameHooks.stopAllRumble();
    if (GetBootPlayer() == slot) SetClientBootVote(-1, 0, 0);
  }
}

// ---- life cycle ----

NetGame::FrameHooks NetGame::sFrameHooks;

void NetGame::Init() {
  netInShell = true;
  gReplayEnded = false;
  // The sound engine's allocation hooks and its file system are the sound engine's own
  // start-up, which the program runs beside this one.
  OpenJournal();
  NetComm::sSessionHooks.getKey = GetKey;
  NetComm::sSessionHooks.getMyGuest = GetMyGuest;
  NetComm::Init();
  NetQOS::Init();
  NetSetupP::SetLanHook(NetMatch::ReceiveLanRegisterPacket);
  netCurMaxPlayers = 1;
  netCurMaxHosts = 1;
  netHostIndex = -1;
  netIsSplit = GetNumLocalPlayers() > 1;
  std::fill(std::begin(gCockpitCams), std::end(gCockpitCams), uint8_t{1});
  gCockpitCamsSet = true;
}

void NetGame::Create(bool mission) {
  NetClientObjects::SizePool();
  OpenJournal();
  Checkpoint('E');
  // The session's start values come from the recording on a replay: the time base's tick
  // rate and shift first, so a replay runs its clocks at the recorded rate.
  VekTimeBase::VekJournal_RecordInit();
  uint64_t start = VekClock::Now();
  VekJournal::PassThrough(start);
  FrameLockStart(start);
  Checkpoint('A');
  VekJournal::PassThrough(netNumBots);
  Checkpoint('C');
  uint8_t autoAssign = netAutoAssignTeams ? 1 : 0;
  VekJournal::PassThrough(autoAssign);
  netAutoAssignTeams = autoAssign != 0;
  Checkpoint('D');

  netInShell = !mission;
  if (!mission) {
    netEnabled = false;
    netGameCount = 0;
  } else {
    netEnabled = netEnabledNext;
    netEnabledNext = false;
    if (netEnabled) ++netGameCount;
    // A mission starts without the error that ended the last one: the shell has shown it.
    NetSetup::ClearGameError();
  }
  const bool networked = NetGameNetworkingEnabled();
  if (!gCockpitCamsSet) {
    std::fill(std::begin(gCockpitCams), std::end(gCockpitCams), uint8_t{1});
    gCockpitCamsSet = true;
  }

  ResetTurnEngine();
  ResetCycle();
  ResetFinalRecords();
  ResetMessages();
  AtleastOnce::ResetAll();
  GetNetEntities().Clear();
  NetClientObjects::Reset();
  NetStaticObjects::Reset();
  NetUpdate::ResetClient();
  NetTurns().frameLockEnabled = mission && netEnabled;
  for (int slot = 0; slot < kMaxPlayers; ++slot) {
    gJoysticks[slot] = ProcessedInputs{};
    gPlayers[slot].Init(slot, mission);
  }
  if (!mission) {
    for (HostSlot& host : gHosts) host = HostSlot{};
    netHostIndex = -1;
  }
  // A mission's turns start again: nothing sent to or reported by the further hosts yet.
  for (HostSlot& host : gHosts) host.sentTurn = host.reportedTurn = 0;
  gRelayTurnNumber = 0;
  if (mission && !networked) {
    // A single machine is its own lobby: its players start on the sides their preferences
    // name, as the spawn manager places them.
    for (int i = 0; i < PlayerPrefs::kRecordCount; ++i) {
      const PlayerPrefs::OnePrefs* prefs = PlayerPrefs::GetRecord(i);
      if (prefs && InTable(prefs->playerId)) SetStartTeam(prefs->playerId, prefs->team);
    }
  }
  if (VekJournal::Get(kJournalMoves)->Mode() == kJournalPlayback) netPlayerCount = 1;

  NetQOS::Create(mission);
  NetDrag::Create(mission);
  NetComm::Create(mission);
  NetSetup::Create(mission);
  netlobby::ResetRefusedUpdateLines();
  Checkpoint('x');
  if (networked && isInSession) {
    // The lobby's objects end here; the first mission of a session starts with the launch.
    delete NetLobby::hostGame;
    NetLobby::hostGame = nullptr;
    delete NetLobby::joinGame;
    NetLobby::joinGame = nullptr;
    // A relay or replica host takes the launch as a client does, from the primary: its own
    // clients acknowledge the primary's Launches, never its own, so as a launching host it
    // would wait out the 15 s limit before its load (and the whole session's) could begin.
    if (mission && netGameCount == 1) NetLobby::RunLaunch(netIsHost);
  }

  netIsClient = !(netIsHost && netIsDedicated);
  if (networked) {
    VekRandom::_Sim.SetState(0);  // the same start on every machine
    const int own = NetComm::GetLocalIndex(0);
    uint64_t mask = 0;
    for (int slot = 0; slot < kMaxPlayers; ++slot) {
      if (NetComm::IsConnected(slot) && (slot == own || netGameCount <= 1)) {
        mask |= uint64_t{1} << slot;
      }
    }
    hostPlayingMask = mask;
  }
  if (IsHostLike()) {
    VekJournal* moves = VekJournal::Get(kJournalMoves);
    if (moves->IsActive()) moves->RecordLow(&hostPlayingMask, 8);
    for (int slot = 0; slot < kMaxPlayers; ++slot) {
      if (!((hostPlayingMask >> slot) & 1u)) continue;
      int32_t arch = NetComm::GetArch(slot);
      if (moves->IsActive()) moves->RecordLow(&arch, 4);
      NetCommP::SetArch(slot, arch);
    }
    clientPlayingMask = hostPlayingMask;
    hostNextPlayingMask = hostPlayingMask;
    if (mission && networked) {
      NetComm::GetTicket(0, 0);
      NetComm::GetTicket(0, 1);
    }
  }
  NetPacket::SetHiRes(NetComm::IsLAN());
  ClearChat();
  NetEvents::Reset();
  ResetRequests();
}

void NetGame::Reset() {
  LeaveClient();  // a state ends in the host world
  const uint32_t marker = 221;
  VekValues::Check(kValuesFull, marker);
  for (int slot = 0; slot < kMaxPlayers; ++slot) {
    gJoysticks[slot] = ProcessedInputs{};
    gPlayers[slot].Init(slot, true);
  }
  NetQOS::Reset();
  NetDrag::Reset();
  NetComm::Reset();
  ResetTurnEngine();
  for (HostSlot& host : gHosts) host.sentTurn = host.reportedTurn = 0;
  gRelayTurnNumber = 0;
  ResetCycle();
  ResetFinalRecords();
  ResetMessages();
  AtleastOnce::ResetAll();
  GetNetEntities().Clear();
  NetClientObjects::Reset();
  NetStaticObjects::Reset();
  NetUpdate::ResetClient();
  NetTurns().frameLockEnabled = false;
  CloseJournal();
  if (!netInShell && !netEnabledNext) {
    netCurMaxPlayers = 1;
    netCurMaxHosts = 1;
    netIsClient = true;
    netIsDedicated = false;
  }
  gAutoAim = true;
  ClearChat();
  NetEvents::Reset();
  ResetRequests();
  LeaveClient();
}

void NetGame::BeginShell(int mode) {
  if (mode != 1) return;
  NetQOS::BeginShell();
  NetComm::BeginShell();
  NetDrag::BeginShell();
}

void NetGame::EndShell(int mode) {
  if (mode != 1) return;
  NetDrag::EndShell();
  NetComm::EndShell();
  netEnabled = false;
  netEnabledNext = false;
  netIsDedicated = false;
}

// ---- the journal ----

void NetGame::CloseJournal() {
  if (!gJournalOpened) return;
  VekJournal::End();
  VekValues::End();
  // The compression streams hold blocks of the journal's allocator: released while it stands,
  // so that nothing of it outlives the runtime heap when the next state rebuilds that heap.
  VekCompression::SetAllocator(nullptr, nullptr, nullptr);
  gJournalOpened = false;
  gReadingJournal = false;
}

bool NetGame::HasReplayEnded() {
  if (journalMode != 2) return false;
  if (gJournalOpened && gReadingJournal && !VekJournal::Get(kJournalFrame)->IsActive()) {
    gReplayEnded = true;
  }
  return gReplayEnded;
}

void NetGame::JournalString(char* text, int max) {
  if (text == nullptr) return;
  int32_t length = int32_t(std::strlen(text));
  VekJournal::PassThrough(length);
  length = std::clamp<int32_t>(length, 0, std::max(max, 0));
  // A replayed length cannot run past what the caller's text holds.
  length = std::min<int32_t>(length, VekFileZ::kPayloadSize);
  if (length > 0) {
    VekJournal* frame = VekJournal::Get(kJournalFrame);
    if (frame->IsActive()) frame->RecordLow(text, length);
  }
  text[length] = '\0';
}

// ---- the end of a game ----

bool NetGame::IsReadyToPlay() {
  if (NetLobby::loadGame != nullptr) return false;
  if (IsHostLike() && !netOnClient) {
    if (NetTurns().hostTurnNumber != 0) return true;
    int slots = 0;
    for (int slot = 0; slot < kMaxPlayers; ++slot) {
      if (((hostPlayingMask | hostNextPlayingMask) >> slot) & 1u) ++slots;
    }
    return slots >= netMinPlayersToAutoLaunchDedicated;
  }
  return NetTurns().clientHostTurnNumber != 0;
}

namespace {
// The two records that end a game (the final statistics, the next game's information): the
// host turn of the update that carried each (UINT32_MAX: not sent; kNoRecordTurn: a record
// without a turn), and whether this machine has received each.
constexpr uint32_t kNotSent = UINT32_MAX;
uint32_t gFinalRecordTurn[2] = {kNotSent, kNotSent};
bool gFinalRecordReceived[2] = {false, false};
}  // namespace

void NetGame::SetFinalRecordSent(int record, uint32_t turn) {
  if (record == 0 || record == 1) gFinalRecordTurn[record] = turn;
}
void NetGame::SetFinalRecordReceived(int record) {
  if (record == 0 || record == 1) gFinalRecordReceived[record] = true;
}
void netgame::ResetFinalRecords() {
  gFinalRecordTurn[0] = gFinalRecordTurn[1] = kNotSent;
  gFinalRecordReceived[0] = gFinalRecordReceived[1] = false;
}

namespace {

// A further host still serves its clients: its slot is a relay's or a replica's, and the
// machine that runs it still plays (a silent one is dropped as any player is).
bool ServesClients(int h) {
  if (h <= 0 || h >= NetGame::kMaxHosts || (gHosts[h].mode != 1 && gHosts[h].mode != 2)) return false;
  if (!NetComm::IsConnected(NetComm::kHostBase + h)) return false;
  for (int slot = 0; slot < NetGame::kMaxPlayers; ++slot) {
    if (gPlayers[slot].mOwnHost == h && NetComm::IsConnected(slot)) return true;
  }
  return false;
}

// Whether this host waits for the player to confirm the end of the game. The primary waits
// for every player it or a live further host serves: a client's acknowledgements reach the
// primary in his move packets whoever serves him, and a relay or replica client's update of a
// turn at or after the primary's record turn was written after his host took the end (a relay
// takes it from the first full state at or after that turn it reads, a replica from its own
// simulation, which ends in the same turn), so it carried the records. A further host waits
// for its own clients, whose acknowledgements the primary's feed brings it, until the primary
// falls silent.
bool WaitsForPlayer(int slot) {
  const int h = gPlayers[slot].mClientOf;
  if (h == netHostIndex) {
    return !RunsRelayOrReplica() ||
           NetComm::GetTime() - NetComm::GetLastRecv(NetComm::kHostBase) <= kSilentSeconds;
  }
  return IsPrimaryHost() && ServesClients(h);
}

}  // namespace

bool NetGame::IsGameOver() {
  if (!netEnabled) return true;
  const bool furtherHost = RunsRelayOrReplica();
  if (!netIsHost && !furtherHost) return gFinalRecordReceived[0] && gFinalRecordReceived[1];
  for (int record = 0; record < 2; ++record) {
    const uint32_t turn = gFinalRecordTurn[record];
    // A further host's game is over once it has the records itself: a relay's come in the
    // feed, a replica takes its own (a dedicated replica reads no update).
    if (furtherHost && !gFinalRecordReceived[record] && turn == kNotSent) return false;
    bool anyPlaying = false;
    bool delivered = true;
    for (int slot = 0; slot < kMaxPlayers; ++slot) {
      if (!((hostPlayingMask >> slot) & 1u) || !NetComm::IsConnected(slot)) continue;
      anyPlaying = true;
      if (!WaitsForPlayer(slot) || turn == kNoRecordTurn || !HasConfirmed(slot)) continue;
      if (turn == kNotSent || gPlayers[slot].mAckedUpdateTurn < turn) delivered = false;
    }
    if (anyPlaying && !delivered) return false;
  }
  return true;
}

bool NetGame::CanQuit() {
  if (!netEnabled) return true;
  NetTurnState& s = NetTurns();
  if (s.canQuitTimeOut == 0.0f) s.canQuitTimeOut = netTime + (IsHostLike() ? 6.0f : 3.0f);
  if (netTime > s.canQuitTimeOut) s.canQuit = true;
  return s.canQuit;
}

bool NetGame::DetectError() {
  const char* key = nullptr;
  int level = 0;
  return netEnabled && (NetSetup::GetLoginError(key, level) || NetSetup::GetGameError(key, level));
}
bool NetGame::ErrorDismissed() { return NetSetup::IsErrorDismissed(); }

// ---- move records and vehicle exits ----

ProcessedInputs* NetGame::GetJoystick(int player) {
  return InTable(player) ? &gJoysticks[player] : nullptr;
}

bool NetGame::IsMouseMode(int player) {
  if (player < 0) return false;
  const ProcessedInputs* move = GetJoystick(netEnabled ? player : (player & 1));
  return move != nullptr && move->IsMouseMode();
}

void NetGame::SetEnterVehicleTurn(int player) {
  if (InTable(player)) gPlayers[player].mEnterVehicleTurn = NetTurns().hostTurnNumber;
}

uint32_t NetGame::GetEnterVehicleTurn(int player) {
  return InTable(player) ? gPlayers[player].mEnterVehicleTurn : 0u;
}

void NetGame::SetAckedUpdateTurn(int player, uint32_t turn) {
  if (InTable(player) && turn > gPlayers[player].mAckedUpdateTurn) {
    gPlayers[player].mAckedUpdateTurn = turn;
  }
}

uint32_t NetGame::GetAckedUpdateTurn(int player) {
  return InTable(player) ? gPlayers[player].mAckedUpdateTurn : 0u;
}

bool NetGame::CanExitVehicle(unsigned int player) {
  if (player >= static_cast<unsigned int>(kMaxPlayers)) return true;
  const NetPlayer& p = gPlayers[player];
  // A press counts for what his machine had seen when it made the move: a machine that runs
  // ahead of the host sends acknowledgements the host reads before it simulates the turns of
  // moves made earlier, and a press made before he saw himself inside would let him out.
  uint32_t seen = p.mAckedUpdateTurn;
  const NetTurn& turn = NetHostTurn(NetTurns().hostTurnNumber);
  if (IsPrimaryHost() && ((turn.ackKnown >> player) & 1u) != 0) {
    seen = std::min(seen, turn.acked[player]);
  }
  const uint32_t acked = GetJoystickIndex(int(player)) >= 0
                             ? std::max(seen, NetTurns().hostTurnNumber)
                             : seen;
  // Widened: an entry near the top of the turn range must not wrap round to a small limit.
  return uint64_t{acked} > uint64_t{p.mEnterVehicleTurn} + 10;
}

int (*NetGame::sJoystickIndexHook)(int) = nullptr;

int NetGame::GetJoystickIndex(int player) {
  return sJoystickIndexHook != nullptr ? sJoystickIndexHook(player) : -1;
}

bool NetGame::IsAutoAim() { return gAutoAim; }
void NetGame::SetAutoAim(bool on) { gAutoAim = on; }

// ---- hooks ----

bool NetGame::IsClient() { return netEnabled && !netIsHost; }
bool NetGame::IsClientWorld() { return netEnabled && netOnClient; }
CommandPost* NetGame::ConvertCP(const CommandPost* post) {
  if (post != nullptr && IsClientWorld()) return CommandPost::GetSlot(post->GetIndex());
  return const_cast<CommandPost*>(post);
}
bool NetGame::IsSkipped(const GameObject* object) {
  if (object == nullptr || object->GetNetSlot() < 0) return false;
  const NetObj* record = NetClientObjects::Get(uint32_t(object->GetNetSlot()));
  return record != nullptr && record->mObject == object &&
         record->mReadTurn != NetTurns().clientHostTurnNumber;
}

void NetGame::InstallGameHooks() {
  GameHooks::isNetworkPlay = NetGameNetworkingEnabled;
  GameHooks::isClientWorld = IsClientWorld;
  GameHooks::inNetGame = [] { return netEnabled; };
  GameHooks::netTime = [] { return netEnabled ? netTime : 0.0f; };
  GameHooks::turnRatio = [] { return netEnabled ? GetTurnRatio() : 1.0f; };
  GameHooks::sessionTeamDamage = [] { return netTeamDamage; };
  GameHooks::isLocalTurn = [] { return netIsLocalTurn; };
  GameHooks::turnNumber = [] { return static_cast<int>(GetTurnNumber()); };
  GameHooks::isCockpitCam = IsCockpitCam;
  GameHooks::playerInputs = GetJoystick;
  GameHooks::canExitVehicle = [](int player) { return CanExitVehicle(static_cast<unsigned int>(player)); };
  GameHooks::enterVehicleTurn = SetEnterVehicleTurn;
  GameHooks::numLocalPlayers = GetNumLocalPlayers;
  GameHooks::isNetAutoAim = IsAutoAim;
  GameHooks::isSkipped = IsSkipped;
  GameHooks::isNearLocalPlayer = IsNearLocalPlayer;
  GameHooks::netCreated = Created;
  GameHooks::netDestroyed = Destroyed;
  GameHooks::netUnlink = Unlink;
  CommandPost::sChangeTeamHook = [](const CommandPost* post) { CreateEvent_ChangeTeam(post, UINT64_MAX); };
  // Shots and tow cables decided in the host world go to the players as events; the client
  // world makes its own shots' effects only in local turns.
  WeaponCannon::sIsLocalTurn = [] { return netIsLocalTurn; };
  WeaponCannon::sCreateOrdnanceEvent = [](OrdnanceClass* ordnance, const OrdnanceDesc& desc) {
    if (!netOnClient) CreateEvent_CreateOrdnance(ordnance, desc);
  };
  OrdnanceTowCable::sConnectEvent = [](GameObject* owner, Weapon* weapon, const VekVector3& direction,
                                       const VekVector3& point, int body, GameObject* target, uint64_t players) {
    if (!netOnClient) CreateEvent_ConnectTowCable(owner, weapon, direction, point, body, target, players);
  };
  OrdnanceTowCable::sDestroyEvent = [](GameObject* owner, Weapon* weapon, uint64_t players) {
    if (!netOnClient) CreateEvent_DestroyTowCable(owner, weapon, players);
  };
  // A replica host simulates its host world as the primary does: it is no client there.
  PropNetwork::isNetworkClient = [] { return NetGameNetworkingEnabled() && !IsHostLike(); };
  InstallCollisionHooks();
  InstallRecordHooks();
}

void NetGame::InstallRecordHooks() {
  NetRecordHooks::curDst = NetUpdate::GetCurDst;
  NetRecordHooks::fullState = NetUpdate::IsFullState;
  NetRecordHooks::isLocalTo = IsLocalTo;
  NetRecordHooks::soldierLevel = NetUpdate::SoldierLevel;
  NetRecordHooks::writeLodHeader = [](NetPktGroup& group, int level) {
    NetCodecs::WriteLodHeader(group, level, NetUpdate::IsFullState());
  };
  NetRecordHooks::readLodHeader = [](NetPktGroup& group) {
    NetCodecs::ReadLodHeader(group, NetUpdate::IsFullState());
  };
  NetRecordHooks::endLod = NetCodecs::EndNetLOD;
  NetRecordHooks::setSmoothMatrix = [](int slot, const VekMatrix& m, float nearDistance, float farDistance) {
    NetPredict::GetSmoothInfo(slot).SetMat(m, nearDistance, farDistance);
  };
  NetRecordHooks::smoothedMatrix = [](int slot) -> const VekMatrix* {
    return &NetPredict::GetSmoothInfo(slot).GetRenderMatrix();
  };
  NetRecordHooks::setSmoothMotion = [](int slot, int owner, const VekVector3* velocity) {
    SmoothInfo& record = NetPredict::GetSmoothInfo(slot);
    record.owner = owner;
    if (velocity != nullptr) record.velocity = *velocity;
  };
  NetRecordHooks::isLastLocalTurn = [] { return netIsLastLocalTurn; };
  NetRecordHooks::objectSlot = NetUpdate::GetUniqObjectId;
  NetRecordHooks::clientObject = NetClientObjects::FindClientObject;
  NetRecordHooks::markWriteAlign = NetUpdate::MarkWriteAlign;
  NetRecordHooks::checkReadAlign = NetUpdate::CheckReadAlign;
  NetRecordHooks::tellRefusal = NetUpdate::TellRefusal;
}

void NetGame::InstallCollisionHooks() {
  CollisionManager::sNetworkHostHook = [] { return NetGameNetworkingEnabled() && IsHostLike(); };
  CollisionManager::sSkippedOnClientHook = [](const GameObject* object) {
    return IsClient() && !netIsLocalTurn && IsSkipped(object);
  };
}

