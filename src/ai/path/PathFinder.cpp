#include "ai/path/PathFinder.h"

#include "core/VekNotBuilt.h"

void PathFinder::AddObstacle(const VekMatrix&, const VekVector4&, uint32_t) {
  VEK_NOT_BUILT("PathFinder::AddObstacle");
}
