#pragma once
// VekChunk: the abstract reader of one chunk of a chunk tree (the layout is in
// VekChunkFormat.h). Its two kinds are VekMemChunk (a chunk held in memory) and
// VekFileChunk (a chunk read from a VekFile). Readers take a chunk, read its plain fields
// first, then walk its children:
//
//   while (chunk.HasNextChild()) {
//     VekMemChunk child = chunk.ReadNextChild();
//     switch (child.GetId()) { ... }  // an unknown child is skipped by the next call
//   }
//
// Every read is bounded by the chunk's own data: a read past its end reads nothing,
// delivers zeros and sets the failed state, which stays set (a reader checks Failed() once
// after its fields). A child whose header or size does not fit inside its parent (and so
// inside the file) ends that walk with a warning; the child returned then is invalid (id 0,
// size 0, failed) and no further child follows.

#include <cstdint>

#include "core/VekChunkFormat.h"

class VekChunk {
 public:
  virtual ~VekChunk() = default;

  uint32_t GetId() const { return mId; }
  uint32_t GetSize() const { return mSize; }  // data bytes, without header and padding
  // False for a chunk whose header was missing or did not fit its parent or the file.
  bool IsValid() const { return mValid; }

  // The next byte; 0 past the end of the data.
  virtual uint8_t Read8() = 0;
  // The next n bytes; on a read past the end copies nothing, zero-fills the buffer and
  // returns false.
  virtual bool ReadData(void* buffer, uint32_t n) = 0;
  // True once a read went past the end of the data (or the chunk is invalid).
  virtual bool Failed() const = 0;

  int16_t Read16();   // little-endian, signed
  uint32_t Read32();  // little-endian
  float ReadFloat();  // little-endian IEEE single

  // Reads a NUL-terminated text into buffer. The text and its NUL must fit in max bytes:
  // returns buffer when they do (the NUL is consumed). Returns null when max bytes were
  // stored without meeting the NUL (the byte after the max-th has been consumed, buffer is
  // not terminated), when the data ends before the NUL (failed state set; buffer holds ""),
  // or when max is 0.
  char* ReadString(char* buffer, uint32_t max);

 protected:
  VekChunk() = default;
  VekChunk(const VekChunk&) = default;
  VekChunk& operator=(const VekChunk&) = default;

  uint32_t mId = 0;
  uint32_t mSize = 0;
  bool mValid = false;
};
