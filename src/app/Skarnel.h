#pragma once
// Skarnel: the mission loop. Placeholder until the mission loop is built: it keeps the next
// mission's name and the pause flag, and its frame does nothing.

#include <cstdint>

class Skarnel {
 public:
  static void SetNextMission(const char* name);  // null: no mission named
  static const char* GetNextMission();           // "" when none
  static void Init();
  static void PostLoad();
  static void Update(float gameDeltaTime, float systemDeltaTime);
  static void Cleanup();
  static void Pause();

  static bool sPauseMode;  // the mission is paused: the game clock stops
};
