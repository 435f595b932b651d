#include "rules/TeamManager.h"

#include <algorithm>
#include <vector>

#include "entity/GameObject.h"
#include "rules/SpawnManager.h"

namespace {
Team gTeams[TeamManager::kTeamCount];
std::vector<GameObject*> gObjects[TeamManager::kTeamCount];
}

void TeamManager::Init() {
  for (int i = 0; i < kTeamCount; ++i) gTeams[i] = Team(i);
  for (std::vector<GameObject*>& list : gObjects) list.clear();
}

void TeamManager::UpdatePositions() {}

Team* TeamManager::GetTeam(int index) {
  if (index < 0 || index >= kTeamCount) return nullptr;
  // A battle's teams are its spawn manager's; the table serves outside one.
  if (SpawnManager* battle = SpawnManager::Instance()) return battle->GetTeamPtr(index);
  return &gTeams[index];
}

void TeamManager::AddObject(GameObject* object) {
  const int team = object->GetTeam();
  if (team < 0 || team >= kTeamCount || HasObject(team, object)) return;
  gObjects[team].push_back(object);
}

void TeamManager::RemoveObject(GameObject* object) {
  for (std::vector<GameObject*>& list : gObjects) {
    list.erase(std::remove(list.begin(), list.end(), object), list.end());
  }
}

bool TeamManager::HasObject(int team, const GameObject* object) {
  if (team < 0 || team >= kTeamCount) return false;
  return std::find(gObjects[team].begin(), gObjects[team].end(), object) != gObjects[team].end();
}

void TeamManager::ScriptSetTeamName(int team, const char* name) {
  if (Team* side = GetTeam(team)) side->SetName(name);
}

void TeamManager::ScriptSetUnitCount(int team, int count) {
  if (Team* side = GetTeam(team)) side->SetUnitCount(count);
}

void TeamManager::ScriptAddUnitClass(int team, const char* className, int count) {
  if (Team* side = GetTeam(team)) side->AddClass(className, count);
}

void TeamManager::ScriptAddBleedThreshold(int team, int threshold, float rate) {
  if (Team* side = GetTeam(team)) side->AddBleedThreshold(threshold, rate);
}
