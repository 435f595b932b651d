#pragma once
// NetLobby: the lobby's session objects and their factories. The shell makes one object at a
// time through a factory and keeps it in the pointer of its kind below; each is driven by
// calling its Update once per frame (each Update advances the network clock and pumps the
// connection layer itself), and its owner deletes it through the virtual destructor, which
// does the leave-taking.
//
//  - NetFindGame: the session browser (LAN discovery and queries).
//  - NetHostGame: a host's lobby in the shell: admits, rejects, boots and drops players.
//  - NetJoinGame: a joining machine's lobby: Join requests, ShellMoves, the host's updates.
//  - NetLaunchGame: the launch handshake of a session's first mission.
//  - NetLoadGame: the load handshake of every mission (every machine reports it loaded).
//  - NetPostLoadHostGame / NetPostLoadJoinGame: the lobby during play (late joiners) and a
//    client's leave-taking at a mission's end.
//
// Messages from peers are checked as they are read (net/game/NetLobbyMessages.h): a malformed
// one drops that peer. Main thread only.

#include <cstdint>

#include "net/game/NetLobbyMessages.h"
#include "net/transport/NetAddr.h"

// One player of a listed session, as a browser may know it.
struct FindGamePlayer {
  char name[32] = {};
  int32_t kills = 0;
  int32_t deaths = 0;
  int32_t posts = 0;  // command posts taken
};

struct FindGameRules {
  int32_t reinforcements1 = 200;
  int32_t reinforcements2 = 200;
  int32_t bots = 16;
  int32_t minPlayers = 0;  // players a dedicated host waits for before it launches by itself
  uint8_t autoAssignTeams = 1;
  uint8_t teamDamage = 0;
  int32_t difficulty = 0;
  uint8_t autoAim = 1;
  uint8_t showNames = 0;
  uint8_t heroes = 0;
  int32_t spawnProtection = 0;
};

struct FindGameData {
  int32_t numPlayers = 0;
  int32_t maxPlayers = 0;
  char name[64] = {};
  char map[32] = {};
  char gameType[32] = {};
  float ping = 9.999f;
  uint8_t locked = 0;
  int32_t serverType = 0;
  uint8_t versionOk = 1;
  uint16_t sortPosition = 0xFFFF;  // the entry's place in the session list (0xFFFF: none yet)
  char version[16] = {};           // the host's version text ("" when it gave none)
};

// 0 browse, 1 quick match, 2 a session at an address, 3 the previous session, 4 address and port.
enum FindType : int32_t { kFindBrowse = 0, kFindQuick = 1, kFindAddress = 2, kFindPrevious = 3, kFindAddressPort = 4 };

class NetFindGame {
 public:
  virtual ~NetFindGame() = default;
  virtual bool Update() = 0;  // true when a query answer was taken in
  virtual void Cancel() = 0;
  virtual void Pause() = 0;
  // A join that has its connection holds the browser, its list kept, as a deleted browser
  // would be (its searches and set-ups ended); a join that fails resumes it and gives it back
  // to the session list, so that the player can join again at once.
  virtual void Hold() {}
  virtual void Resume() {}
  virtual int GetGameCount() = 0;
  virtual void SelectFirst() = 0;
  virtual void Select(int n) = 0;
  virtual const char* GetName() = 0;
  // The current entry's description (false: none selected).
  virtual bool GetInfo(FindGameData& data) = 0;
  virtual bool GetFiltered() = 0;
  virtual void SetFiltered(bool filtered) = 0;
  virtual bool GetRules(FindGameRules& rules) = 0;
  virtual bool IsReady() = 0;
  virtual bool IsFinished() = 0;
  virtual void Refresh() = 0;
  virtual int GetFindType() = 0;
  virtual void SetSelectedSession(int index) = 0;
  virtual int GetSelectedSession() = 0;
  // The current entry's player in that slot (false: the browser knows none there).
  virtual bool GetPlayerData(int slot, FindGamePlayer& player) = 0;
  virtual void SetDirty(bool dirty) = 0;
  virtual bool GetDirty() = 0;
  virtual void SetSortPosition(uint16_t position) = 0;
  virtual void SetNumVisible(int n) = 0;
  virtual int GetNumVisible() = 0;
  virtual int GetPercentDone() = 0;
  virtual bool IsMetaGame() = 0;
  virtual const char* GetEra() = 0;
  // The chosen session's address; its querying stops.
  virtual bool GetHostAddr(NetAddr& addr) = 0;
  // LAN discovery's entries.
  virtual void AddGame(const NetAddr& addr) = 0;
  virtual void UpdateGame(const NetAddr& addr, const NetSessionId* sid, const char* version,
                          const FindGameData& data, const FindGameRules* rules) = 0;
};

class NetHostGame {
 public:
  virtual ~NetHostGame() = default;
  virtual void Cancel() = 0;
  virtual void Update() = 0;
  virtual uint32_t GetChangeCount() = 0;
  virtual int GetPlayerCount() = 0;
  virtual int GetPlayerIndex(int n) = 0;
  virtual const char* GetPlayerName(int slot) = 0;
  virtual int GetStartTeam(int slot) = 0;
  virtual bool IsLaunchReady() = 0;
  virtual bool IsFailed() = 0;
  virtual bool IsCancelled() = 0;
  virtual void BootPlayer(const char* name) = 0;
  virtual void ForceWriteShellMove() = 0;
  virtual void ForceWriteShellUpdate() = 0;
};

class NetJoinGame {
 public:
  virtual ~NetJoinGame() = default;
  virtual void Update() = 0;
  virtual bool IsConnected() = 0;
  virtual bool IsFailed() = 0;
  virtual uint32_t GetReason() = 0;
  virtual const char* GetEra() = 0;
  virtual int GetStartTeam(int slot) = 0;
  virtual const char* GetPlayerName(int slot) = 0;
  virtual int GetPlayerCount() = 0;
  virtual int GetPlayerIndex(int n) = 0;
  virtual uint32_t GetChangeCount() = 0;
  virtual void Launch() = 0;
  virtual bool IsHostPlaying() = 0;
  virtual bool IsHostLaunched() = 0;
  virtual void ForceWriteShellMove() = 0;
  virtual void Cancel() = 0;
  virtual bool IsCancelled() = 0;
  virtual void NextHost() = 0;  // one more next-host request
};

class NetLaunchGame {
 public:
  virtual ~NetLaunchGame() = default;
  virtual void Update() = 0;
  virtual bool IsDone() = 0;
};

class NetLoadGame {
 public:
  virtual ~NetLoadGame() = default;
  virtual void Update() = 0;
  virtual bool IsDone() = 0;
};

class NetPostLoadHostGame {
 public:
  virtual ~NetPostLoadHostGame() = default;
  virtual void Cancel() = 0;
  virtual void Update() = 0;
};

class NetPostLoadJoinGame {
 public:
  virtual ~NetPostLoadJoinGame() = default;
  virtual void Cancel() = 0;
  virtual void Update() = 0;
};

class NetLobby {
 public:
  NetLobby() = delete;

  // The factories (the caller keeps the object in the pointer of its kind and deletes it).
  static NetFindGame* FindGame(FindType type, const char* addressText, const NetSessionId* sid);
  static NetHostGame* HostGame();
  // A join of the browser's chosen session (the browser becomes the join's and is deleted
  // once the connection is up).
  static NetJoinGame* JoinGame(NetFindGame* browser);
  static NetLaunchGame* LaunchGame(bool isHost);
  static NetLoadGame* LoadGame(bool isHost);
  // Replacements of the browser and join factories (null: the real ones), so that the shell's
  // list and join steps can run on scripted sessions without sockets.
  static NetFindGame* (*sFindGameFactory)(FindType type, const char* addressText, const NetSessionId* sid);
  static NetJoinGame* (*sJoinGameFactory)(NetFindGame* browser);
  static NetPostLoadHostGame* PostLoadHostGame();
  static NetPostLoadJoinGame* PostLoadJoinGame();

  // The current session objects.
  static NetFindGame* findGame;
  static NetJoinGame* joinGame;
  static NetHostGame* hostGame;
  static NetLoadGame* loadGame;
  static NetPostLoadHostGame* postLoadHostGame;
  static NetPostLoadJoinGame* postLoadJoinGame;

  // The game is abandoned (a network error ended it): the post-load session object of this
  // machine, the host's or else the client's, is cancelled, so that its end closes the session
  // instead of taking leave.
  static void CancelPostLoad();

  static void SetAsDedicated(bool dedicated);
  static void SetPlayerCount(int n);
  static int GetMaxPlayers();

  // The player-change block of the primary host's updates: the players who joined or changed
  // during play, per destination, until the destination acknowledges an update after it.
  static void AddGamePlayer(int slot);
  static void RemoveGamePlayer(int slot);
  static void WriteGameUpdate(NetPktGroup& group, int dest);
  // A plain client's reading (false: malformed).
  static bool ReadGameUpdate(NetPktGroup& group);
  static void ClearPlayerChanges();

  // The launch handshake of a session's first mission, run to its end (by the network game's
  // Create). A sleep hook lets the pump wait between steps (null: it spins).
  static void RunLaunch(bool isHost);
  static void (*sWaitHook)(uint64_t micros);
};
