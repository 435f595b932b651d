#include "rules/TeamManager.h"

#include "core/VekNotBuilt.h"

namespace {
Team gTeams[TeamManager::kTeamCount];
}

void TeamManager::Init() {
  for (Team& team : gTeams) team.Reset();
}

void TeamManager::UpdatePositions() {}

Team* TeamManager::GetTeam(int index) {
  if (index < 0 || index >= kTeamCount) return nullptr;
  return &gTeams[index];
}

void TeamManager::AddObject(GameObject*) { VEK_NOT_BUILT("TeamManager::AddObject"); }
void TeamManager::RemoveObject(GameObject*) {}
