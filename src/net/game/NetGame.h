#pragma once
// NetGame: the network game. Until the network game is built this is a single-player host:
// networking is off, this machine is both host and client, and the per-frame pump does
// nothing. Turns: every move the local player submits makes one turn ready on the host; a
// turn lasts the frame's game time (GetTurnStep) and FinishTurn consumes it, so a frame
// normally simulates exactly the turn its move made ready. HoldMoves keeps submitted moves
// back, as a peer that is late with its move would, so turns pile up and are caught up later
// at no more than GetMaxSimTurns per frame.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

// The session flags (netEnabled, netEnabledNext, netInShell, netIsHost, netHostIndex and the
// player and host counts) live with the transport, which reads them too.
#include "net/transport/NetComm.h"

// This machine's roles. A single-player machine is host and client at once.
extern bool netIsClient;        // this machine shows a client world (false: dedicated server)
extern float netSecondsPerTurn; // seconds of game time per network turn
extern bool netIsLocalTurn;     // the turn being simulated is the local machine's turn

// True when networking counts as enabled for the frame code: in the shell the value of the
// next session, otherwise the running one.
bool NetGameNetworkingEnabled();

#include "ai/ProcessedInputs.h"

class ChunkCluster;
class EntityGeometryClass;
class GameObject;

class NetGame {
 public:
  // This machine is a network client (in a network game, not the host).
  static bool IsClient();
  // On a client, whether the replicated object is skipped this turn; false for null.
  static bool IsSkipped(const GameObject* object);
  static constexpr int kMaxSimTurns = 4;  // host turns simulated in one frame at most

  // Every state entry: the connection layer, the drag and the quality test start afresh.
  static void Create(bool mission);
  // Once per run: the network layer's statics (and, when recording or playing back, the
  // frame journal, which CloseJournal ends again until Create opens it for a state). Gives
  // the transport the session's keys and guests.
  static void Init();

  // Stand-ins for the session's player table until the network session is built: the scramble
  // key of a player (below 50) or host slot (50 to 58), stored as key OR a fixed mask (0 when
  // never set, and for other destinations), and the guest slot a player brings (-1 none).
  static constexpr uint32_t kKeyMask = 0x5A17C3E9u;
  static uint32_t GetKey(int dest);
  static void SetKey(int dest, uint32_t key);
  static int GetMyGuest(int slot);
  static void SetMyGuest(int slot, int guest);
  static void CloseJournal();
  static void FrameLock();
  static void Update();
  static int GetStartTeam(int player);   // 1 or 2
  static int GetLocalIndex(int viewport);
  // Whether a player's machine chose the cockpit (first-person) camera; every session here is
  // a single machine's, whose players' own profiles decide instead.
  static bool IsCockpitCam(int player);

  // The client world of the mission: built once per mission, entered around every
  // client-world call of the frame.
  static void CreateClient();
  static void CreateLast();
  static void DestroyClient();
  static void EnterClient();
  static void LeaveClient();
  static bool IsInClient();
  // The scene manager's side of the switch, installed by the program (the renderer sits above
  // the network game): entering the client world lets newly activated scene objects into the
  // displayed scene, creating or leaving it keeps them out. Only a network session switches.
  static void (*sSceneEnterClientHook)();
  static void (*sSceneCreateClientHook)();
  // The game's managers on the same switch (their client copies and current world), also
  // installed by the program: created and destroyed with the client world, entered and left
  // with it, in a network session only.
  struct GameWorldHooks {
    void (*createClient)() = nullptr;
    void (*destroyClient)() = nullptr;
    void (*enterClient)() = nullptr;
    void (*leaveClient)() = nullptr;
  };
  static GameWorldHooks sGameWorldHooks;

  // Turns. SubmitMove stores n turns of local input; the host finds a turn ready while a
  // stored move waits, simulates it with GetTurnStep seconds and FinishTurn consumes it.
  static void SubmitMove(int turns);
  static bool IsTurnReady();
  static float GetTurnStep();  // seconds; without networking the frame's game time
  static void SetFrameDeltaTime(float seconds);
  static void FinishTurn();
  static int GetMaxSimTurns() { return kMaxSimTurns; }
  static uint32_t GetTurnNumber();
  // Moves submitted while held wait; releasing makes them all ready at once.
  static void HoldMoves(bool hold);
  static int GetPendingTurns();

  // The per-frame pumps; nothing to send or receive without networking.
  static void ReceiveHost();
  static void SendHost();
  static void ReceiveClient();
  static void SendClient();
  // Client clock: time scale 1, local time in seconds of simulated turns.
  static bool FinishedTimeScale();
  static float GetTimeScale();
  static float GetLocalTime();
  static void SetTurnRatio(float ratio);
  static bool Predict();  // true: the client world has something new to render

  static bool IsReadyToPlay();
  static bool IsGameOver();  // the final statistics exchange is over; always without networking
  static bool CanQuit();
  static bool DetectError();
  static bool ErrorDismissed();

  // Reliable events that rebuild a debris cluster on every player's client world, and that
  // correct one of its pieces; nothing to send without networking.
  static void CreateEvent_CreateChunkCluster(ChunkCluster* cluster,
                                             EntityGeometryClass* definition);
  static void CreateEvent_CorrectChunkCluster(ChunkCluster* cluster,
                                              EntityGeometryClass* definition, int piece);

  // The move records of the player slots (kMaxPlayers of them): the move of the turn being
  // simulated. A single machine's host keeps one record per slot, written by the input layer for
  // local players (and by tests); null for a slot outside the table.
  static constexpr int kMaxPlayers = 50;
  static ProcessedInputs* GetJoystick(int player);
  // The player's current move is mouse-driven; false for a slot outside the table.
  static bool IsMouseMode(int player);
  // Leaving a vehicle waits until the player's machine has seen him inside it: the host notes
  // the host turn in which a player's soldier entered a vehicle, the network layer notes the
  // newest update turn each player's machine acknowledged, and the player may leave once an
  // acknowledged update is more than 10 turns newer than the entry. Slots outside the table are
  // ignored (no turn, and always free to leave).
  // A player of this machine (its local controller index, GetJoystickIndex, is 0 or more) sees
  // each update as the host makes it: his acknowledged turn is the current turn.
  static void SetEnterVehicleTurn(int player);
  static uint32_t GetEnterVehicleTurn(int player);
  static void SetAckedUpdateTurn(int player, uint32_t turn);  // an older turn is ignored
  static uint32_t GetAckedUpdateTurn(int player);
  static bool CanExitVehicle(unsigned int player);
  // The local controller of a player slot, -1 when the player is not local. The program, which
  // knows its views, installs the answer; without it no slot is local.
  static int (*sJoystickIndexHook)(int player);
  static int GetJoystickIndex(int player);
  // The network game's auto-aim option (a network session's shared setting).
  static bool IsAutoAim();
  static void SetAutoAim(bool on);

  // Chat: a line queued for sending (hostQueue: the host's queue, else the client's), from a
  // player, to a target, with its kind (0 everyone, 1 the sender's side). Until the network
  // game sends chat, the queue only records what was queued (oldest first, at most
  // kMaxQueuedChat; further lines are dropped).
  struct QueuedChat {
    bool hostQueue = false;
    int sender = 0;
    int target = 0;
    uint32_t kind = 0;
    std::u16string text;
  };
  static constexpr size_t kMaxQueuedChat = 64;
  static void AddChatMessageToQue(bool hostQueue, int sender, int target, const uint16_t* text,
                                  uint32_t kind);
  static const std::vector<QueuedChat>& GetQueuedChat();

  // Forgets the turn state, the move records and the chat queue (mission start, tests); every
  // state exit also resets the connection layer, the drag and the quality test.
  static void Reset();

  // Gives the game and the collision world, which stand below the network game, its answers:
  // networking and client world, the local turn, the turn number, the cockpit camera, the
  // players' move records, vehicle exits, auto-aim and skipped objects (GameHooks and the
  // collision manager's hooks). The program installs them at start-up.
  static void InstallGameHooks();
  // The collision world's part of them alone: whether this machine steps objects as the
  // network host, and which objects a client skips.
  static void InstallCollisionHooks();
};
