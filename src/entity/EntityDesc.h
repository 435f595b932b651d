#pragma once
// EntityDesc: the placement handed to a class's Build: the new object's world matrix, its
// instance name key and one more word (-1 when the level gives none).

#include <cstdint>

#include "core/VekMatrix.h"

struct EntityDesc {
  EntityDesc() { matrix.Reset(); }

  VekMatrix matrix;             // the new object's world matrix
  uint32_t nameHash = 0;        // VekHash of the instance name, 0 for none
  uint32_t extra = 0xFFFFFFFFu; // -1: not given by the level
};
