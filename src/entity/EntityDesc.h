#pragma once
// EntityDesc: the placement record that the world loader and the spawning code hand to a
// definition's Build.

#include <cstdint>

#include "core/VekMatrix.h"

struct EntityDesc {
  EntityDesc() { matrix.Reset(); }

  VekMatrix matrix;         // world matrix; identity unless the instance has a transform
  uint32_t nameHash = 0;    // VekHash of the instance name, 0 when unnamed
  int playerIndex = -1;     // player slot the instance belongs to; -1 for none
};
