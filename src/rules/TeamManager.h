#pragma once
// TeamManager: the sides of a match and their object registries. It holds the 8 teams (index 0
// is no side; 1 and 2 are the playing sides) and, for each team, a fixed list of at most 128
// of the team's game objects with a cached bounding sphere, so that the AI and a few weapons
// find the enemies, friends or neutrals near a point or a line without walking the collision
// world.
//
// An object is filed under its own team; its perceived (disguise) team only matters when a
// query tests affiliation. Spheres are refreshed lazily: UpdatePositions marks every list
// stale once per turn and a query refreshes a list the first time it visits it. Entries hold
// handles, so an object destroyed without being removed is skipped and cleared.
//
// The registry serves the host world only: in a client world every operation returns at once
// (queries find nothing). Queries never allocate. Main thread only.

#include <cstdint>

#include "rules/Team.h"

class GameObject;
struct VekVector3;

class TeamManager {
 public:
  static constexpr int kTeamCount = 8;
  static constexpr int kMaxObjects = 128;    // per team
  static constexpr int kMaxAlongLine = 175;  // candidates of one along-line query
  // Affiliation mask bits: bit (affiliation + 1).
  static constexpr int kMaskEnemy = 1;
  static constexpr int kMaskNeutral = 2;
  static constexpr int kMaskFriend = 4;

  // Empties every list and resets the teams (mission start).
  static void Init();
  // Empties every list (the end of a state, whose objects go with its heaps).
  static void Clear();
  // Marks every team's cached spheres stale; once per host turn before the AI runs.
  static void UpdatePositions();
  // The team of that index, null outside 0..7: the spawn manager's during a battle.
  static Team* GetTeam(int index);
  // Files an object that belongs in the registry in its team's list with its current sphere;
  // a 129th object of one team is refused with a warning.
  static void AddObject(GameObject* object);
  // Takes the object out of its team's list (the last entry moves into its place); an object
  // never added changes nothing.
  static void RemoveObject(GameObject* object);
  // Whether the team's list holds the object; false for a team outside 0..7.
  static bool HasObject(int team, const GameObject* object);
  // Entries in use in a team's list; 0 outside 0..7.
  static int GetMemberCount(int team);

  // Objects of every team whose affiliation from the asking team matches the mask and whose
  // sphere is within radius of the centre (strictly: distance below radius + sphere radius),
  // in team order 0..7 and list order, at most max; the number written.
  static int GetObjectsInRange(const VekVector3& centre, float radius, GameObject** out, int max,
                               int team, int mask);
  // The same from the object's team's point of view, the object itself left out.
  static int GetObjectsInRange(const VekVector3& centre, float radius, GameObject** out, int max,
                               const GameObject* object, int mask);
  static int sGetObjectsInRange(const VekVector3& centre, float radius, GameObject** out, int max,
                                int team, int mask, const GameObject* excluded);
  // Objects whose position lies within radius of the line through start and end, among the
  // range query's finds around the segment's midpoint; max is cut to 175.
  static int GetApproxObjectsAlongLine(const VekVector3& start, const VekVector3& end,
                                       float radius, GameObject** out, int max,
                                       const GameObject* object, int mask);

  // The registry has no client copy.
  static void EnterClient() {}
  static void LeaveClient() {}

  // The mission script's team set-up; a team outside 0..7 is ignored.
  static void ScriptSetTeamName(int team, const char* name);
  static void ScriptSetUnitCount(int team, int count);
  static void ScriptAddUnitClass(int team, const char* className, int count);
  static void ScriptSetCarrierClass(int team, const char* className);
  static void ScriptAddBleedThreshold(int team, int threshold, float rate);
  static void ScriptSetTeamIcon(int team, uint32_t iconHash);
  // The team's attitude to other (1 friend, 0 neutral, -1 enemy); other's stays.
  static void ScriptSetTeamRelation(int team, int other, int relation);
  static void ScriptSetTeamAggressiveness(int team, float aggressiveness);
};
