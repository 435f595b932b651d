#pragma once
// TeamManager: the sides of a match and their object registries. Placeholder until the match
// rules are built: it holds the 8 teams (index 0 is no side; 1 and 2 are the playing sides)
// and each team's list of objects.

#include "rules/Team.h"

class GameObject;

class TeamManager {
 public:
  static constexpr int kTeamCount = 8;

  // Clears every team (mission start).
  static void Init();
  // Refreshes the teams' cached object positions once per host turn; nothing is cached yet.
  static void UpdatePositions();
  // The team of that index, null outside 0..7: the spawn manager's during a battle.
  static Team* GetTeam(int index);
  // Files the object in its team's list (the objects in the collision lists are filed), and
  // takes it out of whichever list holds it.
  static void AddObject(GameObject* object);
  static void RemoveObject(GameObject* object);
  // Whether the team's list holds the object; false for a team outside 0..7.
  static bool HasObject(int team, const GameObject* object);

  // The mission script's team set-up; a team outside 0..7 is ignored.
  static void ScriptSetTeamName(int team, const char* name);
  static void ScriptSetUnitCount(int team, int count);
  static void ScriptAddUnitClass(int team, const char* className, int count);
  static void ScriptAddBleedThreshold(int team, int threshold, float rate);
};
