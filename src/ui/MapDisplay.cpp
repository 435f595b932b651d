#include "ui/MapDisplay.h"

#include "core/VekNotBuilt.h"

void MapDisplay::SetTerrainName(const char*) { VEK_NOT_BUILT("MapDisplay::SetTerrainName"); }
