#include "rules/SpawnManager.h"

#include "rules/TeamManager.h"

namespace {
SpawnManager gInstance;
bool gCreated = false;
float gWavePeriod = 15.0f;
float gWaveStep = 0.5f;
int gStepsPerWave = 30;
}  // namespace

void SpawnManager::SetSpawnDelay(float period, float step) {
  gWavePeriod = period;
  gWaveStep = step;
  const float steps = step > 0.0f ? period / step : 0.0f;
  // A quotient beyond the counter's range (or not a number) gives no sub-intervals.
  gStepsPerWave = steps >= 0.0f && steps < 2147483520.0f ? static_cast<int>(steps) : 0;
}
float SpawnManager::GetWavePeriod() { return gWavePeriod; }
float SpawnManager::GetWaveStep() { return gWaveStep; }
int SpawnManager::GetStepsPerWave() { return gStepsPerWave; }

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
