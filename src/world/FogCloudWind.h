#pragma once
// FogCloudWind: the wind of the fog cloud effect, as the world's decoration reads it (metres per
// second, horizontal). The fog manager of the effects layer writes it; while nothing does it is
// zero, and a zero wind has no direction, so nothing that needs one (the falling leaves' gusts)
// blows. Main thread only.

#include "core/VekVector3.h"

struct FogCloudWind {
  static inline VekVector3 sWind{0.0f, 0.0f, 0.0f};
};
