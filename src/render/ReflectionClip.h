#pragma once
// Clippers of closed polygon loops against two parallel planes, used to find the part of a
// reflecting surface the camera sees. Points are in camera space with z the distance in front
// of the camera. Each returns false and leaves the output untouched when no point lies outside
// the planes (the caller keeps its input); otherwise it writes the clipped loop (at most n + 2
// points for a convex loop) and its count, which may be 0.

#include "core/VekVector3.h"

// Keeps lo <= z <= hi.
bool ClipLoopToZPlanes(VekVector3* out, int& outCount, const VekVector3* in, int n, float lo, float hi);
// Keeps lo * z <= p[component] <= hi * z (component 0 x, 1 y).
bool ClipLoopToFrustumPlanes(VekVector3* out, int& outCount, const VekVector3* in, int n, int component,
                             float lo, float hi);
