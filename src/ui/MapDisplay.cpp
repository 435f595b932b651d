#include "ui/MapDisplay.h"

#include "core/VekNotBuilt.h"

void MapDisplay::SetTerrainName(const char*) { VEK_NOT_BUILT("MapDisplay::SetTerrainName"); }
void MapDisplay::Destroy() {}
// No display keeps markers until the map is drawn.
void MapDisplay::ChangeTeams(const Character*) {}
