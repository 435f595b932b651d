#pragma once
// VekMemChunk: a chunk read from memory, for instance a chunk image that
// VekFileChunk::GetChunkData copied, or a whole level file held in a buffer. It does not own
// the bytes; they must outlive the chunk and its children. A value object: children are
// returned by value and walking a tree allocates nothing.
//
// The header is read at the first 4-byte-aligned address at or after the given one; the
// chunk's data (and every child's) must lie inside the given range, which stands for the
// whole file. Plain reads and child headers are bounded by the chunk's own data.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/ByteReader.h"
#include "core/VekChunk.h"

class VekMemChunk : public VekChunk {
 public:
  // An invalid chunk (no data, failed).
  VekMemChunk();
  // Reads the header of the chunk that starts at data (rounded up to 4); size is the number
  // of bytes available from data. A header or a data size that does not fit the range gives
  // an invalid chunk and a warning.
  VekMemChunk(const void* data, size_t size);
  explicit VekMemChunk(std::span<const uint8_t> bytes) : VekMemChunk(bytes.data(), bytes.size()) {}

  // True while the child cursor, rounded up to 4, is below the end of the data.
  bool HasNextChild() const;
  // The child whose header starts at the child cursor rounded up to 4; the cursor moves to
  // the child's end and the plain read position to the child's header. A header or a size
  // that does not fit this chunk gives an invalid child, a warning, and ends the walk.
  VekMemChunk ReadNextChild();

  uint8_t Read8() override;
  bool ReadData(void* buffer, uint32_t n) override;
  bool Failed() const override { return mReader.Failed(); }

  // The chunk's whole data and the bytes left for plain reads.
  std::span<const uint8_t> GetData() const { return mReader.Data(); }
  size_t Remaining() const { return mReader.Remaining(); }
  // Skips n bytes of plain data (false and failed past the end).
  bool Skip(uint32_t n) { return mReader.Skip(n); }

 private:
  // Reads a header at the start of bytes (already aligned) and bounds the data by them.
  bool ReadHeader(ByteReader& bytes);

  ByteReader mReader;   // over the data; the position is the plain read position
  size_t mCursor = 0;   // offset in the data where the next child search starts
};
