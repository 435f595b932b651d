#pragma once
// Reads every top-level "zaf_" and "zaa_" wrapper of a writer's output into the animation
// table, as level loading hands them over. The table points into the data: the returned
// buffer must outlive the records read from it. ReadPosedModels reads the skeletons and models
// too, into a buffer the caller keeps.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekMemChunk.h"
#include "render/VuvAnimation.h"
#include "render/VuvModel.h"
#include "render/VuvSkeleton.h"
#include "support/ExactBuffer.h"

inline void ReadAnimationWrappers(const ChunkWriter& w) {
  ExactBuffer bytes(w.Data());
  size_t at = 0;
  while (at < bytes.size()) {
    VekMemChunk chunk(bytes.data() + at, bytes.size() - at);
    EXPECT_TRUE(chunk.IsValid());
    if (!chunk.IsValid()) break;
    if (chunk.GetId() == vek::chunk::MakeTag("zaf_")) VuvAnimation::ReadZaf(chunk);
    if (chunk.GetId() == vek::chunk::MakeTag("zaa_")) VuvAnimation::ReadZaa(chunk);
    at = vek::chunk::AlignUp(at + vek::chunk::kHeaderSize + chunk.GetSize());
  }
}

// Every top-level "skel", "modl", "zaf_" and "zaa_" chunk of the data, as the level loader
// would hand them over; keep holds the bytes the tables point into.
inline void ReadPosedModels(const std::vector<uint8_t>& data, ExactBuffer& keep) {
  keep = ExactBuffer(data);
  size_t at = 0;
  while (at < keep.size()) {
    VekMemChunk chunk(keep.data() + at, keep.size() - at);
    ASSERT_TRUE(chunk.IsValid());
    const uint32_t id = chunk.GetId();
    if (id == vek::chunk::MakeTag("skel")) VuvSkeleton::Read(chunk);
    if (id == vek::chunk::MakeTag("modl")) VuvModel::Read(chunk);
    if (id == vek::chunk::MakeTag("zaf_")) VuvAnimation::ReadZaf(chunk);
    if (id == vek::chunk::MakeTag("zaa_")) VuvAnimation::ReadZaa(chunk);
    at = vek::chunk::AlignUp(at + vek::chunk::kHeaderSize + chunk.GetSize());
  }
}
