#pragma once
// NetGame: the network game. Until the network game is built this is a single-player host:
// networking is off, every turn is ready, and the per-frame pump does nothing.

#include <cstdint>

// Network state flags read by the frame code. All false: no network game runs.
extern bool netEnabled;      // a network game is running
extern bool netEnabledNext;  // the value netEnabled takes with the next session (asked in the shell)
extern bool netInShell;      // set while the shell runs: callers ask netEnabledNext instead

// True when networking counts as enabled for the frame code: in the shell the value of the
// next session, otherwise the running one.
bool NetGameNetworkingEnabled();

class NetGame {
 public:
  static void Create(bool mission);
  // Once per run: the network layer's statics (and, when recording or playing back, the
  // frame journal, which CloseJournal ends again until Create opens it for a state).
  static void Init();
  static void CloseJournal();
  // End of a state: the network layer forgets the state's session.
  static void Reset();
  // Make the client world current, and the host world again. Without networking there is
  // only the host world, so both do nothing.
  static void EnterClient();
  static void LeaveClient();
  static void FrameLock();
  static void Update();
  static bool IsTurnReady();
  static int GetStartTeam(int player);   // 1 or 2
  static int GetLocalIndex(int viewport);
};
