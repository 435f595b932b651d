/*
 * Parses nested chunks in place from a byte range. Both the public constructor and ReadNextChild
 * go through ReadHeader, which checks a header against the bytes left and then narrows the reader
 * to that chunk's data. The child walk keeps its own cursor beside the plain read position.
 */
#include "core/VekMemChunk.h"

#include <cstdint>

#include "core/VekError.h"
#include "core/detail/VekChunkTagText.h"

using vek::detail::ChunkTagText;

VekMemChunk::VekMemChunk() { mReader.Fail(); }

VekMemChunk::VekMemChunk(const void* data, size_t size) {
  if (!data) {
    mReader.Fail();
    VEK_WARN("chunk: no data");
    return;
  }
  uint32_t pad = vek::chunk::PaddingFor(reinterpret_cast<uintptr_t>(data));
  ByteReader bytes(data, size);
  // Clamped to the range: with 2 bytes and a pad of 3 it skips 2, and ReadHeader then reports a
  // truncated header.
  bytes.Skip(pad < size ? pad : size);
  if (!ReadHeader(bytes)) {
    mReader = ByteReader();
    mReader.Fail();
  }
}

bool VekMemChunk::ReadHeader(ByteReader& bytes) {
  if (bytes.Remaining() < vek::chunk::kHeaderSize) {
    VEK_WARN("chunk: truncated header (%zu bytes left, 8 needed)", bytes.Remaining());
    return false;
  }
  uint32_t id = bytes.U32LE();
  uint32_t size = bytes.U32LE();
  // Remaining no longer counts the header: a 20-byte range allows a size up to 12.
  if (size > bytes.Remaining()) {
    VEK_WARN("chunk '%s': size %u runs past the end of its parent or file (%zu bytes left)",
             ChunkTagText(id).text, size, bytes.Remaining());
    return false;
  }
  mId = id;
  mSize = size;
  mValid = true;
  mReader = ByteReader(bytes.Span(size));
  mCursor = 0;
  return true;
}

bool VekMemChunk::HasNextChild() const {
  return mValid && vek::chunk::AlignUp(mCursor) < mReader.Size();
}

VekMemChunk VekMemChunk::ReadNextChild() {
  VekMemChunk child;
  if (!HasNextChild()) return child;
  // The data starts 4-aligned (its header was), so offsets align as addresses do.
  size_t header = vek::chunk::AlignUp(mCursor);
  mReader.Seek(header);
  ByteReader bytes(mReader.Data().subspan(header));
  if (!child.ReadHeader(bytes)) {
    child = VekMemChunk();
    mCursor = mReader.Size();  // a bad child ends the walk: nothing after it can be trusted
    return child;
  }
  // The cursor stays unrounded: a header at 0 with 5 data bytes leaves 13, and the next search
  // starts at 16.
  mCursor = header + vek::chunk::kHeaderSize + child.mSize;
  return child;
}

uint8_t VekMemChunk::Read8() { return mReader.U8(); }

bool VekMemChunk::ReadData(void* buffer, uint32_t n) { return mReader.Bytes(buffer, n); }
