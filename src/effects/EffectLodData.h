#pragma once
// The level-of-detail records of effect instances, shared by every instance of a size: budget
// class 2 (the transparent class), one level, seen to 50, 150 or 500 metres. Particle
// definitions pick one by their bounding radius; other effect-like objects (lights) use them
// too.

#include "render/VuvLodData.h"

extern const VuvLodData smallEffectLodData;
extern const VuvLodData mediumEffectLodData;
extern const VuvLodData largeEffectLodData;
