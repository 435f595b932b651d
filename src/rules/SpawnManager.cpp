#include "rules/SpawnManager.h"

#include "rules/CommandPost.h"
#include "rules/TeamManager.h"

namespace {
SpawnManager gInstance;
bool gCreated = false;
float gWavePeriod = SpawnManager::kDefaultWavePeriod;
float gWaveStep = SpawnManager::kDefaultWaveStep;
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

void SpawnManager::Create() {
  gInstance.DeactivateThread();
  gInstance.mWaveTimer = 0.0f;
  gInstance.mWaveNumber = 0;
  gInstance.mStepTimer = 0.0f;
  gInstance.mStepNumber = 0;
  gCreated = true;
}

void SpawnManager::Destroy() {
  gInstance.DeactivateThread();
  gCreated = false;
}

SpawnManager* SpawnManager::Get() { return gCreated ? &gInstance : nullptr; }

void SpawnManager::InitialUpdate() {
  if (!gCreated) return;
  for (int i = 0; i < TeamManager::kTeamCount; ++i) {
    Team* team = TeamManager::GetTeam(i);
    team->Init();
    team->UpdateScoreSide();
  }
  gInstance.mWaveTimer = gWavePeriod;
  gInstance.mWaveNumber = 0;
  gInstance.mStepTimer = 0.0f;
  gInstance.mStepNumber = 0;
  if (!gInstance.IsThreadActive()) gInstance.ActivateThread(0, kThreadTurn);
}

bool SpawnManager::Update(float dt) {
  mWaveTimer -= dt;
  if (mWaveTimer <= 0.0f) {
    mWaveTimer += gWavePeriod;
    ++mWaveNumber;
    mStepTimer = 0.0f;
    mStepNumber = 0;
  }
  mStepTimer -= dt;
  if (mStepTimer <= 0.0f) {
    mStepTimer += gWaveStep;
    ++mStepNumber;
  }
  // A world without a single command post gives the sides nothing to hold or lose: their
  // no-post countdown would end every such mission after 20 s.
  if (CommandPost::GetSlotCount() == 0) return true;
  for (int i = 1; i < TeamManager::kTeamCount; ++i) {
    TeamManager::GetTeam(i)->Update(dt, CommandPost::TallyFor(i));
  }
  return true;
}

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
