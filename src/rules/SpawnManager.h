#pragma once
// SpawnManager: where and when soldiers of each side enter the match. Placeholder until the
// match rules are built: it exists between Create and Destroy and reports which sides have
// run out of reinforcements.

class SpawnManager {
 public:
  static constexpr int kTeam1AtZero = 2;
  static constexpr int kTeam2AtZero = 4;

  static void Create();
  static void Destroy();
  static SpawnManager* Get();  // null outside a mission
  static void InitialUpdate();

  // Bit mask of the playing sides whose reinforcement count is exactly 0 (below 0 is unlimited): 2 for team 1,
  // 4 for team 2; 0 without a spawn manager.
  static int GetTeamsAtZero();

  // The spawn-wave clock's set-up ("SetSpawnDelay"): wave period and sub-interval in seconds,
  // and the sub-intervals per wave, their quotient truncated toward zero (0 for a sub-interval
  // that is not above 0). Kept across Create; 15 s and 0.5 s until a script sets them.
  static void SetSpawnDelay(float period, float step);
  static float GetWavePeriod();
  static float GetWaveStep();
  static int GetStepsPerWave();
};
