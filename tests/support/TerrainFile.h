#pragma once
// Loads a written terrain the way a level does: the writer's "tern" chunk saved to a temporary
// file and handed, as the file's top-level chunk, to VuvTerrain::Read; the collision world's
// terrain hooks are installed on it. A LoadedTerrain ends the terrain (and takes the hooks away)
// when it goes, so no test sees another's ground.

#include <gtest/gtest.h>

#include "tools/chunk/ChunkWriter.h"
#include "collision/TerrainHooks.h"
#include "support/ConfigChunkFile.h"
#include "tools/terrain/TerrainWriter.h"
#include "world/VuvTerrain.h"

// Reads a "tern" chunk that the writer's calls build (the chunk itself included).
inline void ReadTerrainChunk(const ChunkWriter& w) {
  ReadSavedChunk(w, [](VekFileChunk& chunk) { VuvTerrain::Read(chunk); }, "terrain");
}

inline void LoadTerrain(const TerrainSource& source) {
  ChunkWriter w;
  WriteTerrain(w, source);
  ReadTerrainChunk(w);
  VuvTerrain::InstallCollisionHooks();
}

class LoadedTerrain {
 public:
  LoadedTerrain() = default;
  explicit LoadedTerrain(const TerrainSource& source) { LoadTerrain(source); }
  ~LoadedTerrain() {
    VuvTerrain::Cleanup();
    VuvTerrain::_bEnable = true;
    TerrainHooks::Reset();
  }
  LoadedTerrain(const LoadedTerrain&) = delete;
  LoadedTerrain& operator=(const LoadedTerrain&) = delete;
};
