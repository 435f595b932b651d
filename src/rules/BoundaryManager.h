#pragma once
// BoundaryManager: the mission boundaries.
// Placeholder until the match rules is built: level data for it is passed over.

class VekFileChunk;
struct VekVector3;

class BoundaryManager {
 public:
  // Reads a "bnd_" chunk.
  static void Read(VekFileChunk& chunk);
  // The mission's boundary manager: made by the mission's set-up, gone with its tear-down.
  static void Create();
  // End of a state: no boundary is left.
  static void Destroy();
  // Whether a point lies outside the battle; without boundary polygons everything is inside.
  static bool IsOutOfBounds(const VekVector3& point);
};
