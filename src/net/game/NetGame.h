#pragma once
// NetGame: the network game. Until the network game is built this is a single-player host:
// networking is off, every turn is ready, and the per-frame pump does nothing.

#include <cstdint>

// Network state flags read by the frame code. All false: no network game runs.
extern bool netEnabled;      // a network game is running
extern bool netEnabledNext;  // the value netEnabled takes with the next session (asked in the shell)
extern bool netInShell;      // set while the shell runs: callers ask netEnabledNext instead
extern bool netIsLocalTurn;  // the turn being simulated is the local machine's turn

// True when networking counts as enabled for the frame code: in the shell the value of the
// next session, otherwise the running one.
bool NetGameNetworkingEnabled();

class GameObject;

class NetGame {
 public:
  // This machine is a network client (not the host).
  static bool IsClient();
  // On a client, whether the replicated object is skipped this turn; false for null.
  static bool IsSkipped(const GameObject* object);
  static void Create(bool mission);
  static void FrameLock();
  static void Update();
  static bool IsTurnReady();
  static int GetStartTeam(int player);   // 1 or 2
  static int GetLocalIndex(int viewport);
};
