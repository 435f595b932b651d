#include "net/game/NetGame.h"

#include <algorithm>

#include "collision/CollisionManager.h"
#include "core/Thread.h"
#include "core/VekNotBuilt.h"
#include "core/VekRandom.h"
#include "entity/GameHooks.h"
#include "net/transport/NetDrag.h"
#include "net/transport/NetQOS.h"
#include "props/PropNetwork.h"

bool netIsClient = true;
float netSecondsPerTurn = 0.1f;
bool netIsLocalTurn = true;

namespace {
int gReadyTurns = 0;     // moves the host may simulate
int gHeldTurns = 0;      // moves submitted while held back
bool gHoldMoves = false;
uint32_t gTurnNumber = 0;
float gFrameDeltaTime = 0.0f;
float gLocalTime = 0.0f;  // seconds of finished turns
bool gInClient = false;
uint32_t gOtherSimState = 0;  // the simulation generator of the world not entered
}  // namespace

bool NetGameNetworkingEnabled() { return netInShell ? netEnabledNext : netEnabled; }

namespace {
uint32_t gKeys[NetComm::kDestCount] = {};
int gGuests[NetComm::kMaxPlayers];
bool gGuestsCleared = false;
}  // namespace

uint32_t NetGame::GetKey(int dest) {
  return dest >= 0 && dest < NetComm::kDestCount ? gKeys[dest] : 0u;
}
void NetGame::SetKey(int dest, uint32_t key) {
  if (dest >= 0 && dest < NetComm::kDestCount) gKeys[dest] = key | kKeyMask;
}
int NetGame::GetMyGuest(int slot) {
  if (!gGuestsCleared || slot < 0 || slot >= kMaxPlayers) return -1;
  return gGuests[slot];
}
void NetGame::SetMyGuest(int slot, int guest) {
  if (!gGuestsCleared) {
    for (int& g : gGuests) g = -1;
    gGuestsCleared = true;
  }
  if (slot >= 0 && slot < kMaxPlayers) gGuests[slot] = guest;
}

void NetGame::Create(bool mission) {
  NetComm::Create(mission);
  NetDrag::Create(mission);
  NetQOS::Create();
}
void NetGame::Init() {
  NetComm::sSessionHooks.getKey = GetKey;
  NetComm::sSessionHooks.getMyGuest = GetMyGuest;
  NetComm::Init();
}
void NetGame::CloseJournal() {}
void NetGame::FrameLock() {}
void NetGame::Update() {}
int NetGame::GetStartTeam(int) { return 1; }
int NetGame::GetLocalIndex(int viewport) { return viewport; }
bool NetGame::IsCockpitCam(int) { return false; }

void (*NetGame::sSceneEnterClientHook)() = nullptr;
void (*NetGame::sSceneCreateClientHook)() = nullptr;

NetGame::GameWorldHooks NetGame::sGameWorldHooks;

void NetGame::CreateClient() {
  LeaveClient();
  if (netEnabled && !netInShell) {
    if (sSceneCreateClientHook) sSceneCreateClientHook();
    if (sGameWorldHooks.createClient) sGameWorldHooks.createClient();
  }
  gOtherSimState = VekRandom::_Sim.GetState();  // the client world starts where the host is
}
void NetGame::CreateLast() {}
void NetGame::DestroyClient() {
  LeaveClient();
  if (netEnabled && sGameWorldHooks.destroyClient) sGameWorldHooks.destroyClient();
}
// The world switch: the scheduler's lists and the simulation generator change sides. A game
// that is not networked has one world, so single-player code may call the pair freely: every
// task then stays in the one set of lists that the mission frame runs.
void NetGame::EnterClient() {
  if (gInClient || !netEnabled) return;
  gInClient = true;
  Thread::EnterClient();
  if (netEnabled && sSceneEnterClientHook) sSceneEnterClientHook();
  if (netEnabled && sGameWorldHooks.enterClient) sGameWorldHooks.enterClient();
  const uint32_t host = VekRandom::_Sim.GetState();
  VekRandom::_Sim.SetState(gOtherSimState);
  gOtherSimState = host;
}
void NetGame::LeaveClient() {
  if (!gInClient) return;
  gInClient = false;
  if (netEnabled && sSceneCreateClientHook) sSceneCreateClientHook();
  if (netEnabled && sGameWorldHooks.leaveClient) sGameWorldHooks.leaveClient();
  Thread::LeaveClient();
  const uint32_t client = VekRandom::_Sim.GetState();
  VekRandom::_Sim.SetState(gOtherSimState);
  gOtherSimState = client;
}
bool NetGame::IsInClient() { return gInClient; }

void NetGame::SubmitMove(int turns) {
  if (turns <= 0) return;
  (gHoldMoves ? gHeldTurns : gReadyTurns) += turns;
}
bool NetGame::IsTurnReady() { return gReadyTurns > 0; }
float NetGame::GetTurnStep() { return netEnabled ? netSecondsPerTurn : gFrameDeltaTime; }
void NetGame::SetFrameDeltaTime(float seconds) { gFrameDeltaTime = seconds; }
void NetGame::FinishTurn() {
  if (gReadyTurns <= 0) return;
  --gReadyTurns;
  ++gTurnNumber;
  gLocalTime += GetTurnStep();
}
uint32_t NetGame::GetTurnNumber() { return gTurnNumber; }
void NetGame::HoldMoves(bool hold) {
  gHoldMoves = hold;
  if (!hold) {
    gReadyTurns += gHeldTurns;
    gHeldTurns = 0;
  }
}
int NetGame::GetPendingTurns() { return gReadyTurns + gHeldTurns; }

void NetGame::ReceiveHost() {}
void NetGame::SendHost() {}
void NetGame::ReceiveClient() {}
void NetGame::SendClient() {}
bool NetGame::FinishedTimeScale() { return false; }
float NetGame::GetTimeScale() { return 1.0f; }
float NetGame::GetLocalTime() { return gLocalTime; }
void NetGame::SetTurnRatio(float) {}
bool NetGame::Predict() { return true; }

bool NetGame::IsReadyToPlay() { return true; }
bool NetGame::IsGameOver() { return true; }
bool NetGame::CanQuit() { return true; }
bool NetGame::DetectError() { return false; }
bool NetGame::ErrorDismissed() { return false; }

namespace {
ProcessedInputs gMoves[NetGame::kMaxPlayers];
bool gAutoAim = true;
// Per player slot: the host turn of the last vehicle entry and the newest update turn the
// player's machine acknowledged.
uint32_t gEnterVehicleTurn[NetGame::kMaxPlayers] = {};
uint32_t gAckedUpdateTurn[NetGame::kMaxPlayers] = {};
constexpr uint32_t kExitTurns = 10;
bool InTable(int player) { return player >= 0 && player < NetGame::kMaxPlayers; }
}  // namespace

void NetGame::SetEnterVehicleTurn(int player) {
  if (InTable(player)) gEnterVehicleTurn[player] = GetTurnNumber();
}

uint32_t NetGame::GetEnterVehicleTurn(int player) {
  return InTable(player) ? gEnterVehicleTurn[player] : 0u;
}

void NetGame::SetAckedUpdateTurn(int player, uint32_t turn) {
  if (InTable(player) && turn > gAckedUpdateTurn[player]) gAckedUpdateTurn[player] = turn;
}

uint32_t NetGame::GetAckedUpdateTurn(int player) {
  return InTable(player) ? gAckedUpdateTurn[player] : 0u;
}

bool NetGame::CanExitVehicle(unsigned int player) {
  if (player >= static_cast<unsigned int>(kMaxPlayers)) return true;
  const int slot = static_cast<int>(player);
  const uint32_t acked = GetJoystickIndex(slot) >= 0
                             ? std::max(gAckedUpdateTurn[slot], GetTurnNumber())
                             : gAckedUpdateTurn[slot];
  // Widened: an entry near the top of the turn range must not wrap round to a small limit.
  return uint64_t{acked} > uint64_t{gEnterVehicleTurn[slot]} + kExitTurns;
}

int (*NetGame::sJoystickIndexHook)(int) = nullptr;

int NetGame::GetJoystickIndex(int player) {
  return sJoystickIndexHook != nullptr ? sJoystickIndexHook(player) : -1;
}

ProcessedInputs* NetGame::GetJoystick(int player) {
  return player >= 0 && player < kMaxPlayers ? &gMoves[player] : nullptr;
}

bool NetGame::IsMouseMode(int player) {
  const ProcessedInputs* move = GetJoystick(player);
  return move != nullptr && move->IsMouseMode();
}

bool NetGame::IsAutoAim() { return gAutoAim; }
void NetGame::SetAutoAim(bool on) { gAutoAim = on; }

namespace {
std::vector<NetGame::QueuedChat> gQueuedChat;
}  // namespace

void NetGame::AddChatMessageToQue(bool hostQueue, int sender, int target, const uint16_t* text,
                                  uint32_t kind) {
  if (gQueuedChat.size() >= kMaxQueuedChat) return;
  QueuedChat chat{hostQueue, sender, target, kind, {}};
  for (const uint16_t* p = text; p && *p; ++p) chat.text.push_back(static_cast<char16_t>(*p));
  gQueuedChat.push_back(std::move(chat));
}

const std::vector<NetGame::QueuedChat>& NetGame::GetQueuedChat() { return gQueuedChat; }

void NetGame::Reset() {
  NetComm::Reset();
  NetDrag::Reset();
  NetQOS::Reset();
  gQueuedChat.clear();
  for (ProcessedInputs& move : gMoves) move = ProcessedInputs{};
  for (uint32_t& turn : gEnterVehicleTurn) turn = 0;
  for (uint32_t& turn : gAckedUpdateTurn) turn = 0;
  gAutoAim = true;
  gReadyTurns = 0;
  gHeldTurns = 0;
  gHoldMoves = false;
  gTurnNumber = 0;
  gFrameDeltaTime = 0.0f;
  gLocalTime = 0.0f;
  LeaveClient();
}

bool NetGame::IsClient() { return netEnabled && !netIsHost; }
bool NetGame::IsSkipped(const GameObject*) { return false; }

void NetGame::InstallGameHooks() {
  GameHooks::isNetworkPlay = NetGameNetworkingEnabled;
  GameHooks::isClientWorld = IsClient;
  GameHooks::isLocalTurn = [] { return netIsLocalTurn; };
  GameHooks::turnNumber = [] { return static_cast<int>(GetTurnNumber()); };
  GameHooks::isCockpitCam = IsCockpitCam;
  GameHooks::playerInputs = GetJoystick;
  GameHooks::canExitVehicle = [](int player) { return CanExitVehicle(static_cast<unsigned int>(player)); };
  GameHooks::enterVehicleTurn = SetEnterVehicleTurn;
  GameHooks::isNetAutoAim = IsAutoAim;
  GameHooks::isSkipped = IsSkipped;
  PropNetwork::isNetworkClient = [] { return NetGameNetworkingEnabled() && IsClient(); };
  InstallCollisionHooks();
}

void NetGame::InstallCollisionHooks() {
  CollisionManager::sNetworkHostHook = [] { return NetGameNetworkingEnabled() && !IsClient(); };
  CollisionManager::sSkippedOnClientHook = [](const GameObject* object) {
    return IsClient() && !netIsLocalTurn && IsSkipped(object);
  };
}

void NetGame::CreateEvent_CreateChunkCluster(ChunkCluster*, EntityGeometryClass*) {
  VEK_NOT_BUILT("NetGame::CreateEvent_CreateChunkCluster");
}
void NetGame::CreateEvent_CorrectChunkCluster(ChunkCluster*, EntityGeometryClass*, int) {
  VEK_NOT_BUILT("NetGame::CreateEvent_CorrectChunkCluster");
}
