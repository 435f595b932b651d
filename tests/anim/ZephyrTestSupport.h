#pragma once
// Helpers of the animation library's tests: files from the writers in tools/anim, handed to
// the readers as the "BIN_" chunk a level wrapper would hold, from a heap block of exactly
// the chunk's size so that the sanitizers see any read past it.

#include <cstdint>
#include <vector>

#include "tools/anim/AnimFixtures.h"
#include "tools/chunk/ChunkWriter.h"
#include "core/VekMemChunk.h"
#include "support/ExactBuffer.h"

namespace zephyr_test {

// A "BIN_" chunk holding a file.
class BinChunk {
 public:
  explicit BinChunk(const std::vector<uint8_t>& file) : mBuffer(Wrap(file)) {}
  VekMemChunk Chunk() const { return VekMemChunk(mBuffer.data(), mBuffer.size()); }

 private:
  static std::vector<uint8_t> Wrap(const std::vector<uint8_t>& file) {
    ChunkWriter w;
    w.Chunk("BIN_", file);
    return w.Data();
  }
  ExactBuffer mBuffer;
};

template <class Reader>
bool Load(Reader& reader, const std::vector<uint8_t>& file) {
  BinChunk bin(file);
  VekMemChunk chunk = bin.Chunk();
  return reader.ReadFile(chunk);
}

// A bank of one clip (name 0x1234) of one joint (name 0xBEEF) over explicit streams: the
// four rotation components share one stream, the three translation components (when given,
// with bias (0.5, 1.5, 2.5) and scale 1) another.
inline BankFile StreamBank(const std::vector<uint8_t>& rotation, uint16_t frames = 8,
                           const std::vector<uint8_t>& translation = {}) {
  BankFile bank;
  BankClipRecord record;
  record.name = 0x1234;
  record.frames = frames;
  BankJointRecord joint;
  joint.name = 0xBEEF;
  const uint32_t rotationAt = bank.AddStream(rotation);
  for (uint32_t& offset : joint.rotation) offset = rotationAt;
  if (!translation.empty()) {
    const uint32_t translationAt = bank.AddStream(translation);
    for (uint32_t& offset : joint.translation) offset = translationAt;
    record.translationMask = 1;
  }
  joint.bias[0] = 0.5f;
  joint.bias[1] = 1.5f;
  joint.bias[2] = 2.5f;
  joint.scale = 1.0f;
  record.joints.push_back(joint);
  bank.clips.push_back(record);
  return bank;
}

}  // namespace zephyr_test
