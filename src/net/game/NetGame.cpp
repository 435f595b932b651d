#include "net/game/NetGame.h"

#include "core/VekNotBuilt.h"

bool netEnabled = false;
bool netEnabledNext = false;
bool netInShell = false;

bool NetGameNetworkingEnabled() { return netInShell ? netEnabledNext : netEnabled; }

void NetGame::Create(bool) { VEK_NOT_BUILT("NetGame::Create"); }
void NetGame::Init() { VEK_NOT_BUILT("NetGame::Init"); }
void NetGame::CloseJournal() {}
void NetGame::Reset() {}
void NetGame::EnterClient() {}
void NetGame::LeaveClient() {}
void NetGame::FrameLock() {}
void NetGame::Update() {}
bool NetGame::IsTurnReady() { return true; }
int NetGame::GetStartTeam(int) { return 1; }
int NetGame::GetLocalIndex(int viewport) { return viewport; }
