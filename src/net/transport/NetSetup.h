#pragma once
// NetSetup: the multiplayer set-up of the shell, as far as the transport layer can hold it:
// this machine's session name, login name and password hash, the flags that say whether a
// multiplayer game runs or ran, the pending login and game errors, the lobby's own random
// generator and the automatic (command-line) session. The lobby's session objects and their
// factories stand on the network game (net/game/NetLobby.h).
//
// NetSetupP: the receivers of outside traffic, handed on to LAN discovery through a hook that
// the network game installs. All state is static. Main thread only.

#include <netinet/in.h>

#include <cstdint>

#include "net/transport/NetAddr.h"

class NetPacket;

// Why a host refused a Join, and the join failures of a client.
enum JoinRejectReason : uint32_t {
  kJoinNone = 0,
  kJoinFull = 1,
  kJoinPassword = 2,
  kJoinGame = 3,
  kJoinVersion = 4,
  kJoinBooted = 5,
  kJoinTryAgain = 6,
  kJoinConnectLost = 7,
  kJoinMissingDC = 8,
  kJoinBanned = 10,
};

class NetSetup {
 public:
  NetSetup() = delete;

  static constexpr int kGameNameSize = 64;
  static constexpr int kLoginNameSize = 32;
  static constexpr int kMaxAutoMissions = 32;
  static constexpr int kAutoMissionNameSize = 8;

  // ---- role and flags ----
  static void SetAsHost();
  static void SetAsClient();
  static void SetInNetGame(bool on);  // false also clears InMultiplayer
  static bool InNetGame();
  static bool InMultiplayer();
  static bool IsInSession();
  static bool WasHost();
  static bool WasClient();
  static bool WasDedicated();
  static int GetNumPlayers();  // connected slots among 0..49
  static const char* GetGameType();
  static const char* GetHostName();
  static const char* GetGameVersion();
  static void SetGameName(const char* text);   // 63 characters at most
  static void SetLoginName(const char* text);  // 31 characters at most
  static const char* GetLoginName();
  // The CRC-32 of the text (0 for null or empty), replaced by the command line's hash when it
  // gave one; nothing while a client plays. Neither text nor hash is ever logged.
  static void SetPassword(const char* text);
  static void EnableOnlineService(bool on);
  static const char* GetOnlineService();
  // The cable's state: connected unless forced (a test, or a platform that can tell).
  static bool IsNetCableConnected();
  static void ForceCableState(bool force, bool connected);
  // This machine's address, dotted: the last one the host-name lookup lists; empty when the
  // lookup fails.
  static const char* GetIPAddr();

  // ---- the online login (a stub on this platform) ----
  // Nothing is contacted: the texts are neither kept nor logged. On a LAN the login has
  // nothing to do; elsewhere it never finishes with a result.
  static void StartLogin(bool flag, const char* name, const char* email, const char* password,
                         bool dedicated);
  // The command line's join and login requests ("/connect", "/name", "/email", "/ppass" and
  // their other forms): kept here for the shell's scripts, never logged. The address keeps 63
  // characters, the name 31, the e-mail 63, the password 31.
  static void SetCmdlineRequests(const char* connectAddr, uint32_t passHash, const char* name,
                                 const char* email, const char* ppass);
  static const char* GetCmdlineConnectAddr();  // "" for none
  static uint32_t GetCmdlinePassHash();        // 0 for none
  static void ClearCmdlineJoin();              // the address and the hash
  static void ClearCmdlineLogin();             // the name, the e-mail and the password
  static const char* GetCmdlineName();
  static const char* GetCmdlineEmail();
  static const char* GetCmdlinePPass();
  // A join that another program asked for (nothing on this platform asks): its flag and the
  // address to join.
  static bool GetSpecialJoinValid();
  static void SetSpecialJoinValid(bool valid, const char* address = nullptr);
  static const char* GetSpecialJoinAddress();
  static NetSessionId GetPrevSessionId();
  static void ClearPrevSessionId();

  // ---- errors ----
  // A join failure's error box: the join result value becomes -1 and, for a reason with a
  // text, that text and its code become the pending game error.
  static void JRR_to_Errorbox(uint32_t reason);
  static void SetGameError(const char* key, int level);
  static bool GetGameError(const char*& key, int& level);  // false: none pending
  static void ClearGameError();
  static bool GetLoginError(const char*& key, int& level);
  // A login error: its number (1: the cable is gone), text key and level.
  static void SetLoginError(int number, const char* key, int level);
  static int GetLoginErrorNumber();  // 0: none pending
  static void ClearLoginError();
  // While set, closing the error box ends the login error instead of the game error.
  static void SetErrorMode(bool loginErrors);
  static bool IsLoginErrorMode();
  static float GetJoinResult();
  static void SetJoinResult(float value);
  // The error box of a pending error during a mission: 0 not shown, 1 shown, 2 closed.
  static int& ErrorBoxState();
  // Whether the pending error (the login error, else the game error) has been seen: the first
  // call opens its box through the box hook (state 1) and says false; the box closes by the
  // player's hand (the hook's close action calls ErrorBoxClosed) or by itself once it has
  // stood kErrorBoxSeconds of network time, and from then on (state 2) the answer is true. A
  // box that cannot be shown counts as closed at once. The error itself stays pending: the
  // shell shows it again until the player closes it there (HandleError clears it).
  static bool IsErrorDismissed();
  static void ErrorBoxClosed();  // state 1 becomes 2
  static constexpr float kErrorBoxSeconds = 2.0f;
  // Opens the error box over the current screen: the error's localisation key and level; false
  // when no box could be shown. Installed by the program; null: no box is ever shown.
  static void SetErrorBoxHook(bool (*open)(const char* key, int level));
  static bool HasErrorBoxHook();

  // ---- automatic session ----
  // Ignored once 32 are stored; the name keeps its first 7 characters.
  static void AddAutoNetMission(const char* name, int reinforcements1, int reinforcements2);
  static int GetAutoNetMissionCount();
  static const char* GetAutoNetMission(int index, int* reinforcements1 = nullptr,
                                       int* reinforcements2 = nullptr);
  static void ClearAutoNetMissions();
  static int GetAutoNetPlayerCount();
  static const char* GetAutoNetName();
  static bool IsAutoNetLan();
  static const char* GetAutoNetScript();
  static bool IsAutoNet();
  // The key of the side name of a mission's side letter for team 1 or (the opposing side) any
  // other team; null for a letter without a row.
  static const char* GetFactionName(char letter, int team);
  // The era a side letter belongs to: 0 for 'v'/'k', 1 for 't'/'d', -1 for others (any case).
  static int GetEraOfLetter(char letter);

  // ---- the lobby's generator ----
  // A value from two steps: (second step with its low 16 bits cleared) | (first step >> 16).
  static uint32_t DrawRandom();
  static uint32_t& RandomState();
  // A player's scramble key: 32 bits from the system's random source (never 0, which would
  // leave his packets unscrambled), passed through the frame journal so that a replay installs
  // the recorded key. The lobby generator still takes its two steps, so the draws that follow
  // (session ids, nonces) are those they always were. A key nobody can guess keeps a blind
  // sender from passing his datagrams for a player's; it hides nothing from a machine that
  // reads the lobby's updates, which carry it in clear.
  static uint32_t DrawKey();

  // At every state entry: the generator is reseeded from the clock; with endAutoNet the
  // automatic session ends.
  static void Create(bool endAutoNet);
  // Leaves the running mission for the shell.
  static void RequestQuit();
  // What a quit request does (null: nothing). Main thread only.
  static void SetQuitHook(void (*hook)());
  static bool HasQuitHook();

  // The session's password hash (0: open) and the command line's (0: none given).
  static uint32_t mPasswordHash;
  static uint32_t netPasswordHash;
  static bool mNoticeNoCable;
  static bool mPrivateGame;          // a hosted game that is not announced
  static bool mLoginErrorsAreFatal;  // login errors end the online screens
};

// The hosted game's limits beside the network game's settings: the most players and AI units
// of a game with a playing host and of a dedicated server, and the bots' difficulty (1..3).
extern int netMaxNonDedicatedPlayers;
extern int netMaxNonDedicatedAI;
extern int netMaxDedicatedPlayers;
extern int netMaxDedicatedAI;
extern int netDifficulty;

// The automatic session's settings as the command line leaves them.
extern bool autoNetEnabled;
extern char autoNetScript[32];
extern char autoNetSession[64];
extern int autoNetPlayers;
extern bool autoNetLan;
extern bool autoNetRandomize;
extern int netScript;  // 0 host, 1 client, 2 dedicated, 3 other
// A host's default turn rate ("/tps") and the share of the reinforcements a networked mission
// keeps ("/gameslice"); both pass through the journal at every state entry.
extern int netFPS;
extern float netGameSlice;
extern bool useProfile;
extern bool useMatchService;

// The session flags of the lobby.
extern char netGameName[64];
extern char netLoginName[32];
extern char netGameType[32];
extern bool netInGame;
extern bool netInMultiplayer;
extern bool netWasHost;
extern bool netWasClient;
extern bool netWasDedicated;
extern bool isInSession;
extern int hostPlayer;  // the hosting machine's player slot, -1 for a dedicated host
extern NetSessionId netSessionId;
extern NetSessionId netPrevSessionId;
extern bool netHeroesEnabled;
extern bool netShowNames;
extern int gSpawnInvicibility;  // seconds of protection after spawning
extern bool netIsHostDedicated;
extern bool netJoinFailedMissingDC;

class NetSetupP {
 public:
  NetSetupP() = delete;
  // A datagram of an outside matchmaking service (the caller frees the packet).
  static void Recv(NetPacket* packet, const sockaddr_in& source);
  // A LAN find request or answer (kinds 0 and 1); takes the packet and frees it.
  static void RecvLan(NetPacket* packet, const sockaddr_in& source);
  // Who takes LAN discovery packets (the packet is theirs); null: they are freed.
  static void SetLanHook(void (*hook)(NetPacket* packet, const sockaddr_in& source));
  static bool HasLanHook();

  // The address tables: how the host and the other players know each player slot and each
  // host slot (0 the primary host), and this machine's own address.
  static NetAddr& ClientAddr(int slot);  // a dummy outside 0..49
  static NetAddr& HostAddr(int hostSlot);  // a dummy outside 0..8
  static NetAddr& GetMyAddr();
  // The keys this machine's first and second local player had from the host.
  static uint32_t& IntraSessionPlayerId(int local);
  // The keys the host gave the players of its previous session, by slot.
  static uint32_t& IntraSessionPlayer(int slot);
  static void ResetAddresses();
};
