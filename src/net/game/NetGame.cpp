#include "net/game/NetGame.h"

#include "core/VekNotBuilt.h"

bool netEnabled = false;
bool netEnabledNext = false;
bool netInShell = false;
bool netIsLocalTurn = true;

bool NetGameNetworkingEnabled() { return netInShell ? netEnabledNext : netEnabled; }

void NetGame::Create(bool) { VEK_NOT_BUILT("NetGame::Create"); }
void NetGame::FrameLock() {}
void NetGame::Update() {}
bool NetGame::IsTurnReady() { return true; }
int NetGame::GetStartTeam(int) { return 1; }
int NetGame::GetLocalIndex(int viewport) { return viewport; }
bool NetGame::IsClient() { return false; }
bool NetGame::IsSkipped(const GameObject*) { return false; }
