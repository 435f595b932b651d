#pragma once
// MapDisplay: the map displays.
// Placeholder until the interface is built: level data for it is passed over.

class Character;
class GameObject;

class MapDisplay {
 public:
  // Gives both map displays the terrain's name.
  static void SetTerrainName(const char* name);
  // End of a state: the map displays go.
  static void Destroy();
  // A character changed team: the display bound to it rebuilds its markers.
  static void ChangeTeams(const Character* character);
  // An object shown on both maps (with its icon when shown) from now on, and no more.
  // (Inline: the gameplay libraries call them without linking the interface.)
  static void AddTargetAll(const GameObject*, bool) {}
  static void RemoveTargetAll(const GameObject*) {}
};
