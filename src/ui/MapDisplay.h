#pragma once
// MapDisplay: the map displays.
// Placeholder until the interface is built: level data for it is passed over.

class Character;

class MapDisplay {
 public:
  // Gives both map displays the terrain's name.
  static void SetTerrainName(const char* name);
  // End of a state: the map displays go.
  static void Destroy();
  // A character changed team: the display bound to it rebuilds its markers.
  static void ChangeTeams(const Character* character);
};
