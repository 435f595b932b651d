#pragma once
// For the demo mission's in-process network tests: the network as a lobby leaves it before a
// session's first mission, on loopback. The test then gives this machine its role and peers.

#include "app/GameState.h"
#include "net/game/NetGame.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetDrag.h"
#include "net/transport/NetSocket.h"
#include "support/NetSession.h"

// The program's one-time start-up; sockets on loopback only, no network drag; frames that never
// wait for the wall clock (the test's clock moves only when the test moves it); the shell's
// network state with this machine's direct socket on a free port; 20 turns a second; the next
// mission networked.
inline void DemoNetLobby() {
  GameState::OneTimeInit();
  NetSocket::Settings& settings = NetSocket::GetSettings();
  settings = NetSocket::Settings{};
  settings.loopbackOnly = true;
  settings.ownAddr = netsession::kLoopback;
  NetDrag::SetSettings(false, 3000, 0, 0);
  netFrameLock = false;
  NetGame::Init();
  netInShell = true;
  NetGame::Create(false);
  // Free ports for this machine's direct socket, outside the system's ephemeral range.
  settings.directPort = TestPortBlock(2);
  NetSocket::CloseDirectSocket();
  NetGameP::SetTurnRate(20, 1);
  NetComm::SetConnectType(2);
  netEnabledNext = true;
}
