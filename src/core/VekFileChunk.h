#pragma once
// VekFileChunk: a chunk read from a VekFile. It holds positions in the file, not data: plain
// reads go to the file at its current position, and taking a child seeks the file to the
// child's data. The file must outlive the chunk and its children; chunks are value objects.
//
// Positions are absolute file positions in bytes. The chunk's data lies inside the file
// (checked against the file's size) and every child's inside its parent's; plain reads are
// allowed only between the data start and the end. For many small reads, copy the chunk
// into memory with GetChunkData and walk it with VekMemChunk.

#include <cstddef>
#include <cstdint>

#include "core/VekChunk.h"

class VekFile;

class VekFileChunk : public VekChunk {
 public:
  // An invalid chunk (no file, failed).
  VekFileChunk() = default;
  // Rounds the file position up to 4 and reads the header there; the file is left at the
  // data start. A missing header, or data that runs past the end of the file, gives an
  // invalid chunk and a warning.
  explicit VekFileChunk(VekFile* file);

  // True while the child cursor, rounded up to 4, is below the end.
  bool HasNextChild() const;
  // Seeks to the child cursor rounded up to 4 and reads the child's header there; the
  // cursor moves to the child's end and the file is left at the child's data start. A
  // header or size that does not fit this chunk gives an invalid child, a warning, ends
  // the walk and marks the file (VekFile::HasDamagedChunk).
  VekFileChunk ReadNextChild();

  // Copies the chunk image (id and size as little-endian words, then the data read from
  // the data start) into buffer, which holds capacity bytes; false with a warning when the
  // image (GetSize() + 8 bytes) does not fit or the chunk is invalid. The image can be read
  // with VekMemChunk.
  bool GetChunkData(void* buffer, size_t capacity);

  uint8_t Read8() override;
  bool ReadData(void* buffer, uint32_t n) override;
  bool Failed() const override { return mFailed; }

  uint32_t GetDataStart() const { return mDataStart; }
  uint32_t GetEnd() const { return mEnd; }  // first byte after the data

 private:
  // Reads the header at position (aligned) of a chunk that must end by limit.
  bool ReadHeader(VekFile* file, uint64_t position, uint64_t limit);

  VekFile* mFile = nullptr;
  uint32_t mDataStart = 0;
  uint32_t mEnd = 0;
  uint32_t mCursor = 0;  // where the next child search starts
  bool mFailed = true;
};
