#pragma once
// MapDisplay: the map displays.
// Placeholder until the interface is built: level data for it is passed over.

class MapDisplay {
 public:
  // Gives both map displays the terrain's name.
  static void SetTerrainName(const char* name);
};
