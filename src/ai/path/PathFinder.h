#pragma once
// PathFinder: the path finder's obstacle grid.
// Placeholder until the AI is built: obstacles are not kept.

#include <cstdint>

class VekMatrix;
struct VekVector4;

class PathFinder {
 public:
  // Adds an oriented box obstacle: its matrix, half sizes (w: their length) and the
  // path-finding prohibit flags.
  static void AddObstacle(const VekMatrix& matrix, const VekVector4& size, uint32_t flags);
};
