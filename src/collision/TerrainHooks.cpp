#include "collision/TerrainHooks.h"

bool (*TerrainHooks::isEnabled)() = nullptr;
float (*TerrainHooks::holeHeight)(float, float) = nullptr;
VekVector3 (*TerrainHooks::normal)(float, float) = nullptr;

void TerrainHooks::Reset() {
  isEnabled = nullptr;
  holeHeight = nullptr;
  normal = nullptr;
}
