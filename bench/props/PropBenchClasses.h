#pragma once
// Reads the game models and class chunks a prop benchmark wrote with the level writer, and
// the door's two-joint rig with a benchmark's clips.

#include <cstdint>
#include <vector>

#include "tools/anim/AnimChunkWriter.h"
#include "tools/anim/AnimFixtures.h"
#include "tools/chunk/ChunkWriter.h"
#include "core/VekChunkFormat.h"
#include "core/VekMemChunk.h"
#include "entity/EntityClass.h"
#include "entity/GameModel.h"
#include "render/VuvAnimation.h"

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

// The animation resource "rig": the door's skin with the bank's clips. The animation table
// points into bytes, which the caller keeps as long as the table is used.
inline void ReadRigBank(const BankFile& bank, std::vector<uint8_t>& bytes) {
  ChunkWriter anim;
  WriteZaf(anim, "rig", WriteSkin(MakeDoorSkin()));
  WriteZaa(anim, "rig", WriteBank(bank), nullptr);
  bytes = anim.Data();
  for (size_t at = 0; at < bytes.size();) {
    VekMemChunk chunk(bytes.data() + at, bytes.size() - at);
    if (chunk.GetId() == vek::chunk::MakeTag("zaf_")) VuvAnimation::ReadZaf(chunk);
    if (chunk.GetId() == vek::chunk::MakeTag("zaa_")) VuvAnimation::ReadZaa(chunk);
    at = vek::chunk::AlignUp(at + vek::chunk::kHeaderSize + chunk.GetSize());
  }
}
