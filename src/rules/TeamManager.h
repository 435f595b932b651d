#pragma once
// TeamManager: the sides of a match and their object registries. Placeholder until the match
// rules are built: it holds the 8 teams (index 0 is no side; 1 and 2 are the playing sides)
// and keeps no object lists yet.

#include "rules/Team.h"

class GameObject;

class TeamManager {
 public:
  static constexpr int kTeamCount = 8;

  // Clears every team (mission start).
  static void Init();
  // Refreshes the teams' cached object positions once per host turn; nothing is cached yet.
  static void UpdatePositions();
  // The team of that index, null outside 0..7.
  static Team* GetTeam(int index);
  // Adds the object to its team's registry (host only, once built); no lists are kept yet.
  static void AddObject(GameObject* object);
  static void RemoveObject(GameObject* object);
};
