#include "ui/MapDisplay.h"

#include "core/VekNotBuilt.h"

void MapDisplay::SetTerrainName(const char*) { VEK_NOT_BUILT("MapDisplay::SetTerrainName"); }
// No display keeps markers until the map is drawn.
void MapDisplay::ChangeTeams(const Character*) {}

void MapDisplay::Show(const Character*) {
  mShown = true;
  mGroup.mVisible = true;
}

void MapDisplay::Hide(const Character*) {
  mShown = false;
  mGroup.mVisible = false;
}

CommandPost* MapDisplay::GetPost(float, float) const { return nullptr; }

void MapDisplay::FillObjectives(uint16_t* buffer, size_t size, int) const {
  if (buffer != nullptr && size >= sizeof(uint16_t)) buffer[0] = 0;
}
