#pragma once
// TreeLine: rows of ordinary placed objects built once at load along named paths, at a fixed
// spacing, each of a class chosen at random (the global generator) from the line's list. The
// objects are built through SkyEntityHooks and not tracked here. Main thread, level loading.

#include <cstdint>

class VekMemChunk;

class TreeLine {
 public:
  static constexpr int kMaxClasses = 10;
  static constexpr float kDefaultSpacing = 18.0f;
  // Steps one line takes at most. A spacing far below a metre (a damaged Distance) would
  // otherwise walk a path in millions of steps, or for ever once a step no longer moves the
  // walk's point; 16384 steps of the default spacing cross the map 36 times.
  static constexpr int kMaxSteps = 16384;
  // Reads a tree-line block and builds every line in it.
  static void CreateTreeLine(VekMemChunk& block);
};

// Reads one path block and builds the line along the path.
void CreateTreeLineOnPath(uint32_t pathHash, VekMemChunk& block);
