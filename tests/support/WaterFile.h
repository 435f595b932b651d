#pragma once
// Loads a written water the way a level does: VuvWater::Init (the water manager's state start),
// then the writer's "WATR" chunk saved to a temporary file and handed to VuvWater::Read, and,
// when given, the water configuration as the water manager hands it over. UnloadWater (or a
// LoadedWater going) ends the water, so no test sees another's.

#include <gtest/gtest.h>

#include <functional>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekConfig.h"
#include "support/ConfigChunkFile.h"
#include "tools/terrain/WaterWriter.h"
#include "world/VuvWater.h"

// A plane at height over a 20 km square around the origin, wet everywhere.
inline WaterSource WaterPlane(float height) {
  WaterSource s;
  s.mapSize = 2;
  s.metersPerPatch = 10000.0f;
  s.worldCenterX = s.worldCenterZ = 10000.0f;
  s.height = height;
  return s;
}

inline void ReadWaterChunk(const ChunkWriter& w) {
  ReadSavedChunk(w, [](VekFileChunk& chunk) { VuvWater::Read(chunk); }, "water");
}

// The configuration's items, read as the water manager's scope.
inline void ReadWaterConfig(const std::function<void(ChunkWriter&)>& items) {
  ReadConfigChunkFile("fx__", "water", items, [](VekFileChunk& chunk) {
    VekConfig config(&chunk);
    VuvWater::ReadConfig(config);
  });
}

inline void LoadWater(const WaterSource& source) {
  VuvWater::Init();
  ChunkWriter w;
  WriteWater(w, source);
  ReadWaterChunk(w);
}

inline void UnloadWater() { VuvWater::Cleanup(); }

class LoadedWater {
 public:
  LoadedWater() = default;
  explicit LoadedWater(const WaterSource& source) { LoadWater(source); }
  ~LoadedWater() { UnloadWater(); }
  LoadedWater(const LoadedWater&) = delete;
  LoadedWater& operator=(const LoadedWater&) = delete;
};
