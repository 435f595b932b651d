#pragma once
// TeamManager: the per-team registries of game objects. Placeholder until match rules are
// built: objects are not kept.

class GameObject;

class TeamManager {
 public:
  // Adds the object to its team's registry (host only, once built).
  static void AddObject(GameObject* object);
  static void RemoveObject(GameObject* object);
};
