#pragma once
// Reads the game models and class chunks a prop benchmark wrote with the level writer.

#include <cstdint>
#include <vector>

#include "core/VekChunkFormat.h"
#include "core/VekMemChunk.h"
#include "entity/EntityClass.h"
#include "entity/GameModel.h"

inline void ReadBenchClasses(const std::vector<uint8_t>& bytes) {
  VekMemChunk file(bytes.data(), bytes.size());
  while (file.HasNextChild()) {
    VekMemChunk child = file.ReadNextChild();
    if (child.GetId() == vek::chunk::MakeTag("gmod")) {
      GameModel::Read(child);
    } else {
      EntityClass::Read(child);
    }
  }
}
