#pragma once
// Reads every top-level "zaf_" and "zaa_" wrapper of a writer's output into the animation
// table, as level loading hands them over. The table points into the data: the returned
// buffer must outlive the records read from it.

#include <gtest/gtest.h>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekMemChunk.h"
#include "render/VuvAnimation.h"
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
