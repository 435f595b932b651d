#pragma once
// SpawnManager: where and when soldiers of each side enter the match. It paces all spawning
// with one wave clock (waves of a period, each cut into sub-intervals in which the queued
// characters of a post come out one at a time) and runs the teams' rules every turn. The
// character slots and the spawning itself come with the characters; the teams still live in
// the TeamManager's table.
//
// One instance exists between Create and Destroy; InitialUpdate starts its turn task.

#include "core/Thread.h"

class SpawnManager : public Thread {
 public:
  static constexpr int kTeam1AtZero = 2;
  static constexpr int kTeam2AtZero = 4;
  static constexpr float kDefaultWavePeriod = 15.0f;
  static constexpr float kDefaultWaveStep = 0.5f;

  static void Create();
  static void Destroy();
  static SpawnManager* Get();  // null outside a mission
  // Sets the teams up (bleed tables sorted, name generators seeded, score sides), starts the
  // wave clock and the turn task.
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

  // The wave clock: waves begun since the battle started, sub-intervals begun in this wave.
  int GetWaveNumber() const { return mWaveNumber; }
  int GetStepNumber() const { return mStepNumber; }

  // One turn: the wave clock, then the rules of teams 1 to 7 by what each holds of the posts
  // (in a world that has posts).
  bool Update(float dt) override;

 private:
  float mWaveTimer = 0.0f;
  int mWaveNumber = 0;
  float mStepTimer = 0.0f;
  int mStepNumber = 0;
};
