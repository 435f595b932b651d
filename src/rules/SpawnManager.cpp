#include "rules/SpawnManager.h"

#include "rules/TeamManager.h"

namespace {
SpawnManager gInstance;
bool gCreated = false;
}  // namespace

void SpawnManager::Create() { gCreated = true; }
void SpawnManager::Destroy() { gCreated = false; }
SpawnManager* SpawnManager::Get() { return gCreated ? &gInstance : nullptr; }
void SpawnManager::InitialUpdate() {}

int SpawnManager::GetTeamsAtZero() {
  if (!gCreated) return 0;
  int mask = 0;
  const int bits[2] = {kTeam1AtZero, kTeam2AtZero};
  for (int side = 1; side <= 2; ++side) {
    int count = 0;
    TeamManager::GetTeam(side)->GetReinforcements(&count, nullptr, nullptr);
    if (count == 0) mask |= bits[side - 1];
  }
  return mask;
}
