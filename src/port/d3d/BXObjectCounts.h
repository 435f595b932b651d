#pragma once
// BXObjectCounts: how many devices, textures, surfaces and buffers the port layer has made
// since the program started (never decremented). A headless run makes none; tests read the
// counts before and after a run. Main thread only.

#include <cstdint>

struct BXObjectCounts {
  uint64_t devices = 0;
  uint64_t textures = 0;  // 2D, cube and volume textures
  uint64_t surfaces = 0;  // every surface kind and volume level
  uint64_t buffers = 0;   // vertex and index buffers

  static BXObjectCounts& Made();
};
