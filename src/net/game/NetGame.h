#pragma once
// NetGame: the network game's session and turn engine. Every mission, networked or not, runs
// in turns: each machine turns its local input into moves (SubmitMove), the host collects the
// moves of every playing slot for a turn in a ring of 32 turns, and once a turn is complete (or
// given up on) copies them into the players' move records (GetJoystick) and simulates it
// (IsTurnReady ... FinishTurn). Without networking the same engine runs one machine: each
// frame's move is one turn of the frame's length.
//
// In a network session the four network steps of the mission frame (ReceiveClient,
// SendClient, ReceiveHost, SendHost) carry moves, waiting packets, wait-room lists and
// end-of-game reports through the connection layer, drop silent peers, and keep each
// client's turn clock near the host's (the clock adjustment). Every value taken from outside
// passes through the record/playback journal, opened by Init and every Create.
//
// NetGameP is the lobby's half: it fills the player table, the keys, the turn rate and the
// playing masks before and during play. Main thread only.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The session flags (netEnabled, netEnabledNext, netInShell, netIsHost, netHostIndex and the
// player and host counts) live with the transport, which reads them too.
#include "core/VuvColor.h"
#include "net/transport/NetComm.h"
#include "net/game/NetPlayer.h"

class NetPktGroup;
struct CaptureDisplayRecord;

// This machine's roles. A single-player machine is host and client at once.
extern bool netIsClient;        // this machine shows a client world (false: dedicated server)
extern bool netIsDedicated;     // this machine hosts without a local player
extern bool netIsSplit;         // more than one local view
extern bool netOnClient;        // the client world is current
extern uint32_t netGameCount;   // networked missions since the shell
extern int netTurnsPerSecond;   // turns per second
extern float netSecondsPerTurn; // seconds of game time per network turn
extern int MAX_PREDICT_STEPS;   // (netTurnsPerSecond + 1) / 2
// The turn flags of the client world's prediction, all true outside it. One-off effects (sound
// starts, weapon fire effects, foley) act only in a local turn (a turn predicted for the first
// time); cameras and smoothing act in the last local turn of a frame; the smoothing's correction
// in the last update turn (the newest turn that was already shown before the newest update).
extern bool netIsLocalTurn;
extern bool netIsLastLocalTurn;
extern bool netIsUpdateTurn;
extern bool netIsLastUpdateTurn;
extern uint64_t hostPlayingMask;      // slots that take part in the current host turn
extern uint64_t hostNextPlayingMask;  // slots that take part from the next host turn
extern uint64_t clientPlayingMask;    // playing slots as the client world knows them

// Session settings (the command line, the scripts and the lobby change them).
extern int netNumBots;
extern int netPlayerCount;
extern int netPlayerLimit;
extern bool netAutoAssignTeams;
extern bool netTeamDamage;
extern bool netFrameLock;
extern bool netRelayOk;
extern bool netReplicaOk;
// "/crashed": the address this machine had in the session it dropped out of, sent with its
// join request (0: none).
extern uint32_t netCrashAddr;
extern bool doTimeOut;  // silent peers are dropped
extern int netMinPlayersToAutoLaunchDedicated;
extern int journalMode;          // 0 off, 1 record, 2 replay
extern bool defaultValuesMode;   // value checks run with the journal

// True when networking counts as enabled for the frame code: in the shell the value of the
// next session, otherwise the running one.
bool NetGameNetworkingEnabled();

#include "ai/ProcessedInputs.h"

class Character;
class ChunkCluster;
class CommandPost;
class EntityClass;
class Team;
class WeaponClass;
class EntityGeometryClass;
class GameObject;
class NetEntityTable;
class OrdnanceClass;
class Weapon;
struct OrdnanceDesc;
struct VekVector3;

class NetGame {
 public:
  static constexpr int kMaxPlayers = 50;
  static constexpr int kMaxHosts = 9;
  static constexpr int kRingTurns = 32;     // turns in the host's and the client's move rings
  static constexpr int kMaxSimTurns = 4;    // host turns simulated in one frame at most
  static constexpr int kMaxMovesInPacket = 32;  // a move list longer than this is malformed

  // This machine is a network client (in a network game, not the host).
  static bool IsClient();
  // On a client, whether the replicated object's state was missing from the last update read
  // (it holds a slot of the client's object map); false for null and for any other object.
  static bool IsSkipped(const GameObject* object);

  // ---- life cycle ----
  // Once per run: the journal, the connection layer, the session's first values.
  static void Init();
  // Every state entry (mission: false at shell entry): rebuilds the session.
  static void Create(bool mission);
  // Every state exit: tears the session down and closes the journal. Also the tests' clean
  // slate: every turn number, move record and queue forgotten.
  static void Reset();
  static void BeginShell(int mode);
  static void EndShell(int mode);
  static void CloseJournal();
  static void EnableJournal() { CloseJournal(); }
  // Passes a text through the frame journal: its length (limited to max), then its bytes; the
  // text is cut at that length, and a replay puts the recorded text in its place.
  static void JournalString(char* text, int max);
  // A replay ("/playback") ends where its recording ends: true once the frame journal being
  // replayed has run out of data or could not be opened (a replay that departed from its
  // recording reads it out of step and meets its end or a damaged record early). Later values
  // would be live again, yet a replay opens no socket: nothing would come, so the program
  // stops there rather than wait.
  static bool HasReplayEnded();

  // ---- players ----
  static void AddPlayer(int slot);
  static void RemovePlayer(int slot);
  static NetPlayer* GetPlayer(int slot);  // null outside 0..49
  static bool IsPlaying(int slot, bool forceClient = false);
  static bool IsPlayingNext(int slot);
  static const char* GetPlayerName(int slot);
  static void SetPlayerGSID(int slot, int id);
  static int GetPlayerGSID(int slot);
  static void SetStartTeam(int slot, int team);
  static int GetStartTeam(int player);  // 1 or 2
  static int GetMyGuest(int slot);
  static int GetGuestOf(int slot);
  static bool IsLocalTo(int slot, int other);
  // The scramble key of a player (below 50) or host slot (50 to 58), stored as given (all 32
  // bits); 0 when never set, set to 0, and for other destinations.
  static uint32_t GetKey(int dest);
  static void SetKey(int dest, uint32_t key);
  static void SetMyGuest(int slot, int guest);  // SetGuestOf(guest, slot)
  static int GetLocalIndex(int viewport);
  static int GetNumLocalPlayers();
  // The point lies within 100 units in x and in z of the object a local player's camera
  // follows, as the last update read placed it (the origin until one was read).
  static bool IsNearLocalPlayer(const VekVector3& pos);

  // Whether a player's machine chose the cockpit (first-person) camera (1 until it says).
  static bool IsCockpitCam(int player);
  static float GetControllerSensitivity(int player);

  static void FrameLock();
  // Whether FrameLock holds each frame to one turn now (a mission of a network game with the
  // frame lock on).
  static bool IsFrameLocked();
  static void Update();

  // The client world of the mission (the two worlds): CreateClient builds it once per mission
  // after the level is loaded, CreateLast sizes its pools at post-load, DestroyClient tears it
  // down at clean-up. EnterClient makes the client world current (every world manager, the
  // simulation generator, the command posts and the nineteen per-world pools), LeaveClient the
  // host world again. Without a network session both do nothing. Callers pair them inside one
  // function; entering twice or leaving without entering is an assertion.
  static void CreateClient();
  static void CreateLast();
  static void DestroyClient();
  static void EnterClient();
  static void LeaveClient();
  static bool IsInClient();
  // The code runs in a client world of a network game: on a client machine and equally in the
  // client world a playing host predicts beside its own. The game's rules ask this, never
  // IsClient, which names the machine's role and stays false in that host's client world.
  static bool IsClientWorld();
  // CreateClient built the client world of the running session (and DestroyClient has not
  // torn it down).
  static bool HasClientWorld();
  // A command post as the current world knows it: in the client world of a network game the
  // post of the same index there (null when that world has none), otherwise the post itself.
  // Posts travel between the worlds as their index; the team, spawn and map code turn a post
  // that may come from the other world into this one's before using it.
  static CommandPost* ConvertCP(const CommandPost* post);

  // The host world's registry of replicated objects: the replicated classes file each object
  // as it is made and take it out as it goes (host world of a network session only; a
  // replicated object destroyed in the client world outside its removal is reported and
  // ignored). Cleared by Create and Reset.
  static void Created(GameObject* object);
  static void Destroyed(GameObject* object);
  // Clears every reference to a client world's object from characters, seats and first-person
  // views (a character that becomes a bot or a player lets go of his unit's copy this way).
  static void Unlink(GameObject* object);
  static NetEntityTable& GetNetEntities();

  // What the session asks of the layers above it, installed by the program: the processed
  // inputs of a local controller (0 or 1; null: none), whether a controller's player has its
  // pause menu open or its camera in free look (its move is then empty), and the quit request.
  struct FrameHooks {
    const ProcessedInputs* (*localInputs)(int controller) = nullptr;
    bool (*isMoveBlocked)(int controller) = nullptr;
    bool (*quitRequested)() = nullptr;
    // The mission is to end as the player's own quit ends it (the host quit or let him go).
    void (*requestQuit)() = nullptr;
    bool (*isGameOver)() = nullptr;  // the mission's own end (the match is decided)
    void (*setTurnDelta)(float seconds) = nullptr;  // the mission's frame delta inside a predicted turn
    // The host's capture record for the local controller's display (the update's reader).
    void (*showCapture)(int controller, const CaptureDisplayRecord& record) = nullptr;
    // The spawn countdown of a waiting player's character as the host's spawn screen works it
    // out (the turn it was taken and the seconds left then; the update's writer), and the
    // countdown the host sent, for this machine's spawn screen (the reader).
    void (*spawnCountdown)(const Character* character, uint32_t& turn, float& seconds) = nullptr;
    void (*showSpawnCountdown)(uint32_t turn, float seconds) = nullptr;
    // The current profile's first-person preference: 1 on, 0 off, -1 without a profile (a copy
    // built for a local player takes it).
    int (*profileFirstPerson)() = nullptr;
    // The current profile's controller sensitivity setting, 0 to 10 (5 without a profile).
    int (*profileSensitivity)() = nullptr;
    // Every controller's rumble stops (a player left the client world's game).
    void (*stopAllRumble)() = nullptr;
  };
  static FrameHooks sFrameHooks;

  // ---- turns ----
  // Files n client turns of local input (networked: at most 3, held to the lead limit).
  static void SubmitMove(int turns);
  // True when a host turn can be simulated now; at most one turn per call. In a session, from a
  // true answer to FinishTurn the global generator (VekRandom::_Global) is the host turns' own,
  // alike on every machine; FinishTurn hands the machine's own state back.
  static bool IsTurnReady();
  // This machine runs a relay host in a session: its host turns come with the primary host's
  // full states, and it simulates none of them.
  static bool RunsRelayHost();
  static float GetTurnStep();  // seconds; without networking the frame's game time
  static void SetFrameDeltaTime(float seconds);
  static void FinishTurn();
  static int GetMaxSimTurns() { return kMaxSimTurns; }
  // The client world's predicted turn while it is current, else the host turn.
  static uint32_t GetTurnNumber();

  // Move coding: a move equal to prev is 1 bit; null writes the end of the list.
  static void WriteMove(NetPktGroup& group, const ProcessedInputs& prev, const ProcessedInputs* move);
  // False at the end of the list (out untouched).
  static bool ReadMove(NetPktGroup& group, const ProcessedInputs& prev, ProcessedInputs& out);
  // Turn numbers in 11 bits with an escape bit for the two highest codes; -1 is "none".
  static void WriteTurnLowBits(NetPktGroup& group, uint32_t turn);
  static void ReadTurnLowBits(NetPktGroup& group, uint32_t& turn);
  static void WriteDestMask(NetPktGroup& group, uint64_t mask);
  static void ReadDestMask(NetPktGroup& group, uint64_t& mask);

  // The host's send window of updates to a player.
  static bool IsSendWindowOpen(int slot);
  static void SentUpdate(int slot);
  static void ReceivedUpdateAck(int slot, uint32_t turn);

  // ---- the four network steps ----
  static void ReceiveHost();
  static void SendHost();
  static void ReceiveClient();
  static void SendClient();
  // The host's updates to its own clients (the oldest due first, within the pipes' tickets and
  // each player's send window) and control packets to the connected players who do not play.
  static void SendToClients();
  // Replica hosts: the primary host feeds each connected replica (mode 2) the playing mask, the
  // state of the players it serves and every player's moves since the turn it reported; a
  // replica 32 or more turns behind is given up (mode 3) with a warning. The replica reads the
  // feed in its receive step (ReadReplicaMessage: one message; false when malformed).
  static void SendToReplicas();
  static void ReceiveReplica();
  static void WriteReplicaMessage(NetPktGroup& group, int hostSlot);
  static bool ReadReplicaMessage(NetPktGroup& group);
  // Relay hosts: the primary host sends the full state (kind 13, one group stamped with its
  // host turn) to the lowest connected relay (mode 1) once every relay reported the turn of
  // the last one, or when the host turn is more than a third of a second of turns past it. A
  // relay forwards what came from the primary to the other relays, reassembles the group on
  // its own host destination (kind 14) and rebuilds its mobile objects from it
  // (ReadRelayMessage: one message; false when malformed). The sections of the relay's clients
  // carry their events, shots and chat, which the relay takes into its own rings and queue and
  // passes on in its updates (NetEvents).
  static void SendToRelays();
  static void ReceiveRelay();
  static void WriteRelayMessage(NetPktGroup& group);
  static bool ReadRelayMessage(NetPktGroup& group);
  static uint32_t GetRelayTurnNumber();  // host turn of the last full state sent
  // The primary host's readers of client packets, from the receive queue (ReceivePrimary) or
  // from one message's payload and its source slot (the fuzzing entry). False: the packet was
  // malformed and skipped (a player whose move packets stay malformed is dropped).
  static void ReceivePrimary();
  static bool ReadMovePacket(std::span<const uint8_t> payload, int source);
  static bool ReadEndReport(std::span<const uint8_t> payload, int source);
  // The ping block of an update to a destination: every 5 s (destinations staggered by their
  // slot) each playing slot's ping in milliseconds (10 bits) and kills + 50 (9 bits).
  static void WritePingData(NetPktGroup& group, int dest);

  // ---- the clock ----
  static bool FinishedTimeScale();
  static float GetTimeScale();
  static float GetLocalTime();
  static void SetTurnRatio(float ratio);
  static float GetTurnRatio();
  // Runs the client world (current) from the newest update's turn up to the client turn, at
  // most MAX_PREDICT_STEPS turns a call: true when caught up (or not networked), false when the
  // frame should not be drawn yet. Local players take their own moves, the others their newest
  // received inputs.
  static bool Predict();
  // The newest inputs received for a player this machine does not play (prediction's input).
  static ProcessedInputs* GetRemoteMove(int player);
  static void AdjustClock();
  // The frame lock's sleep (the platform's; tests put their own clock's in its place).
  static void (*sSleepHook)(uint64_t micros);
  static int GetLag(int slot);

  static bool IsReadyToPlay();
  // The final statistics exchange is over: always without networking; on a client once both
  // end-of-game records (0 the final statistics, 1 the next game's information) arrived; on
  // the primary host once every playing client of its own acknowledged an update at least as
  // new as the one that carried each record (no connected player: at once).
  static bool IsGameOver();
  static constexpr uint32_t kNoRecordTurn = UINT32_MAX - 1;  // a record sent without a turn
  // The at-least-once records' writer and reader tell of the two records.
  static void SetFinalRecordSent(int record, uint32_t turn);
  static void SetFinalRecordReceived(int record);
  static bool CanQuit();
  // Networked, and a login or game error is pending (the set-up's, NetSetup).
  static bool DetectError();
  // The pending game error's localisation key (null none) and code.
  static const char* GetGameError(int* code = nullptr);
  // The pending error's box has been seen (NetSetup::IsErrorDismissed: the first call opens it).
  static bool ErrorDismissed();

  // Game messages: kills, deaths, posts captured and lost, players joining and leaving.
  enum MessageType : uint32_t {
    kMessageSuicide = 0,
    kMessageTeamKill = 1,
    kMessageKilled = 2,
    kMessageDied = 3,
    kMessageCaptured = 4,
    kMessageLost = 5,
    kMessagePostVoice2 = 6,
    kMessagePostVoice3 = 7,
    kMessageJoined = 8,
    kMessageLeft = 9,
  };
  // Queues a game message for every machine; a session that is not networked shows it at once
  // here. For kill messages the first character died and the second killed him; team is the
  // side whose colour the line takes.
  static void CreateEvent_Message(MessageType type, const Character* first, const Character* second,
                                  EntityClass* entityClass, WeaponClass* weaponClass, Team* team,
                                  CommandPost* post);
  // Shows a game message on this machine's views: its text, in the colour each local player's
  // side gives the message's team.
  static void HandleMessage(MessageType type, const Character* first, const Character* second, const Team* team,
                            const CommandPost* post = nullptr);
  // Puts a line on a local view's game-message display (the program installs it).
  static inline void (*sMessageLineHook)(int view, const uint16_t* text, VuvColor colour) = nullptr;

  // The reliable events the host queues as it decides (every one to each playing player in the
  // mask; the debris kinds to all): a post's carrier changing team or dying, the teams of every
  // command building (for a joiner), a debris cluster made and one of its pieces come to rest,
  // a tow cable hooked on and let go. Nothing is queued without a player to tell.
  static void CreateEvent_ChangeTeam(const CommandPost* post, uint64_t mask);
  static void CreateEvent_ChangeCommandPostTeams(uint64_t mask);
  static void CreateEvent_CreateChunkCluster(ChunkCluster* cluster,
                                             EntityGeometryClass* definition);
  static void CreateEvent_CorrectChunkCluster(ChunkCluster* cluster,
                                              EntityGeometryClass* definition, int piece);
  static void CreateEvent_ConnectTowCable(GameObject* owner, Weapon* weapon, const VekVector3& direction,
                                          const VekVector3& attach, int body, GameObject* target,
                                          uint64_t mask);
  static void CreateEvent_DestroyTowCable(GameObject* owner, Weapon* weapon, uint64_t mask);
  // A shot, sent unreliably to the players near its path.
  static void CreateEvent_CreateOrdnance(const OrdnanceClass* definition, const OrdnanceDesc& desc);

  // The move records of the player slots: the move of the turn being simulated, which the
  // player controllers read; null for a slot outside the table.
  static ProcessedInputs* GetJoystick(int player);
  // The player's current move is mouse-driven; false for a slot outside the table. Outside a
  // network session the record of the slot's lowest bit answers.
  static bool IsMouseMode(int player);
  // Leaving a vehicle waits until the player's machine has seen him inside it: the host notes
  // the host turn in which a player's soldier entered a vehicle, the network layer notes the
  // newest update turn each player's machine acknowledged, and the player may leave once an
  // acknowledged update is more than 10 turns newer than the entry. On the primary host the
  // acknowledgement that counts for the turn's move is the one his machine had sent when it
  // sent that move (what it had seen then), not a later one read before the turn ran. Slots
  // outside the table are ignored (no turn, and always free to leave).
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

  // Chat. A line is queued for sending (hostQueue: the host's queue, else this machine's queue
  // to the host) from a player slot, with the players it counts as already sent to, and its
  // kind (0 everyone, 1 the sender's side). Each hop sends a line once: the client sends the
  // head of its queue in its next move packet; the host writes the head of its queue into the
  // next update or control packet to each playing player and drops it once all have had it.
  // The host takes the sender from the packet's source and starts the sent mask itself; the
  // host's own players see a line as it reaches the host queue. At most kMaxQueuedChat lines
  // wait, at most kMaxChatPerSender of them from one sender in the host queue (further lines
  // are dropped, with one warning until a line of that sender is taken again); a text keeps 63
  // characters.
  struct QueuedChat {
    bool hostQueue = false;
    int sender = 0;
    uint64_t sentMask = 0;
    uint32_t kind = 0;
    std::u16string text;
  };
  static constexpr size_t kMaxQueuedChat = 64;
  static constexpr size_t kMaxChatPerSender = 8;
  static constexpr size_t kMaxChatCharacters = 63;
  static constexpr int kMaxChatRecord = 144;  // 18 + 2 x 63 bytes
  static void AddChatMessageToQue(bool hostQueue, int sender, uint64_t sentMask, const uint16_t* text,
                                  uint32_t kind);
  // Both queues, oldest first.
  static const std::vector<QueuedChat>& GetQueuedChat();
  // The chat block of a move packet or end-of-game report (the head of this machine's queue),
  // and the host's reading of one from a player (false: malformed, the player must be dropped).
  static void SendChatMessageToServer(NetPktGroup& group);
  // A line of a packet older than one already read from the source (act false) was taken from
  // that packet before, if it was ever taken: it is read through and dropped.
  static bool ReadChatMessageFromClient(NetPktGroup& group, int source, bool act = true);
  // The chat block of an update or control packet to a player, and its reading on the client
  // (false: malformed). A read line is shown by DisplayMessage.
  static void SendChatMessageToClient(NetPktGroup& group, int dest);
  static bool ReadChatMessageFromServer(NetPktGroup& group);
  // Shows a chat line on view 0's chat display: "name: text" in yellow; team chat only to the
  // sender's side, in green.
  static void DisplayMessage(const QueuedChat& message);
  // Puts a line on view 0's chat display (the program installs it).
  static inline void (*sChatLineHook)(const uint16_t* text, VuvColor colour) = nullptr;

  // ---- requests that ride the move packets ----
  // A client request is stamped with the client turn it was made in and repeated in every move
  // packet until the host acknowledges a later turn; the host acts on a new counter once.
  // Boot votes: a nomination starts a vote when none runs (the slot must be playing); a yes vote
  // joins it. At least half of the nominee's side saying yes gives him the booted notice and
  // drops him 2 s later; a vote ends at its minute's end, or when the nominee stops playing.
  static void NominateBootPlayer(int slot);
  static void ConfirmBootPlayer();
  static void ForceBootPlayer(int slot);  // host-like machines only
  static int GetBootPlayer();
  static float GetBootTime();
  static int GetBootVotes();
  // True from this machine's nomination or yes vote until the vote ends.
  static bool IsBootVoted();
  // Suicide of local player 0 or 1 (a unit in a vehicle is spared, and not asked again).
  static void RequestSuicide(int local);
  // The spawn choice of local player 0 or 1: side (1 or 2), class slot, post (null: the host
  // picks one); a post whose carrier changed since is sent as none.
  static void SelectSpawn(int local, int team, int unitClass, CommandPost* post);
  static void CancelSpawn(int local);
  // The blocks in a move packet and the host's readers for the sender (and its guest). A
  // reader's false: malformed, the sender must be dropped. A packet older than one already
  // read from the sender (act false: the network delivered it late or twice, or it is a replay)
  // is read through and changes nothing: its requests are those of a newer packet or older.
  static void WriteSpawnSelect(NetPktGroup& group);
  static bool ReadSpawnSelect(NetPktGroup& group, int slot, bool act = true);
  static void WriteBootVote(NetPktGroup& group);
  static bool ReadBootVote(NetPktGroup& group, int slot, bool act = true);
  static void WriteSuicideRequest(NetPktGroup& group);
  static bool ReadSuicideRequest(NetPktGroup& group, int slot, bool act = true);
  // The host's boot decision, every host send step.
  static void UpdateBootVote();
  // The running vote as the client knows it (the host's record).
  static void SetClientBootVote(int slot, uint32_t turn, int votes);
  struct HostBootVote {
    int player = -1;
    uint32_t turn = 0;
    uint64_t agreeMask = 0;
    int forcePlayer = -1;
  };
  static const HostBootVote& GetHostBootVote();

  // Gives the game and the collision world, which stand below the network game, its answers:
  // networking and client world, the local turn, the turn number, the cockpit camera, the
  // players' move records, vehicle exits, auto-aim, skipped objects, the network time, the
  // turn ratio and the session's team damage (GameHooks and the collision manager's hooks).
  // The program installs them at start-up.
  static void InstallGameHooks();
  // The objects' network records: the message's cursor, the soldiers' level of detail and the
  // client slots' smoothing records (part of InstallGameHooks).
  static void InstallRecordHooks();
  // The collision world's part of them alone: whether this machine steps objects as the
  // network host, and which objects a client skips.
  static void InstallCollisionHooks();
};

// The lobby's half of the session.
class NetGameP {
 public:
  static void SetPlayerName(int slot, const char* text);  // at most 31 characters
  static void SetKey(int dest, uint32_t key) { NetGame::SetKey(dest, key); }
  static void SetGuestOf(int guest, int owner);
  static void SetPlayerCanHost(int slot, bool replica, bool relay);
  // next: hostNextPlayingMask = mask; else clientPlayingMask = mask.
  static void SetPlaying(uint64_t mask, bool next);
  static void SetNotPlaying(int slot);
  static int& GetHostIndex();
  static int& GetHostMode(int hostSlot);  // 0 primary, 1 relay, 2 replica, 3 unused
  // The host slot that serves a player (0 the primary host, -1 none); a dummy outside 0..49.
  static int& GetClientOfIndex(int slot);
  // The newest host turn a relay or replica host reported in its move packets (the larger of
  // the old and the new value is kept; -1 is no report).
  static void ReportHostTurn(int hostSlot, uint32_t turn);
  // The turns per second rate / divisor; a rate outside 1 to kMaxTurnRate (the lobby's 10-bit
  // field) is refused with a warning and the rate stays as it was.
  static void SetTurnRate(int rate, int divisor);
  static constexpr int kMaxTurnRate = 1023;
  static void SetClientTurnNumber(uint32_t turn);
  static bool HasHostCycled();
  static void GetPlayerQOS(int slot, uint32_t& updatesSent, uint32_t& movesMissed);
};

void UpdateCurMaxPlayers(uint64_t mask, bool keepTop);
void UpdateCurMaxHosts(uint32_t mask, bool keepTop);

// The simulation generator's state word of each world while the other is current.
struct NetRandom {
  static uint32_t hostRandom;
  static uint32_t clientRandom;  // 0 at start-up, never reseeded
};

// The turn engine's numbers, readable by the session's tests and the update code.
struct NetTurnState {
  uint32_t hostTurnNumber = 0;        // next host turn to simulate
  uint32_t clientTurnNumber = 0;      // next client turn SubmitMove fills
  uint32_t sendTurnNumber = 0;        // client turn up to which moves have been sent
  uint32_t clientHostTurnNumber = 0;  // newest host turn received in an update, 0 none
  // Updates read on this client since the game started, and its lead over the host turn of
  // the newest one (the connection-quality display's measure).
  int32_t clientUpdateCount = 0;
  int32_t clientAhead = 0;
  uint32_t clientAckedTurnNumber = 0;
  uint32_t updateTurnNumber = 0;
  uint32_t predictTurnNumber = 0;
  uint32_t predictLocalTurnNumber = 0;
  uint32_t turnHighBits = 0;  // reference turn for decoding 11-bit turn numbers
  int stepTurns = 0;
  uint64_t hostRecv[NetGame::kRingTurns] = {};
  float turnRatio = 0.0f;
  float singleTime = 0.0f;
  float timeScale = 1.0f;
  bool finishedTimeScale = true;
  int clientLag = 0;
  float adjustTime = 0.0f;
  int timeStableCount = 0;
  float hostCycleTime = 3.0f;
  float miniMoveTime = 0.0f;
  bool netGameOver = false;
  bool clientHostCommProblems = false;
  bool canQuit = false;
  float canQuitTimeOut = 0.0f;
  bool hostQuit = false;  // a client: the host's update said that the host quits
  bool frameLockEnabled = false;
  bool inGame = true;
};
NetTurnState& NetTurns();
// The moves of a host ring entry (turn modulo 32) and of the client's own ring.
NetTurn& NetHostTurn(uint32_t turn);
ProcessedInputs& NetLocalClientTurn(uint32_t turn, int localPlayer);
