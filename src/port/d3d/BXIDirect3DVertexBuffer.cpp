/*
 * Vertex and index buffers both keep their bytes in system memory, and a lock returns a pointer
 * into that copy. Locks that may write are merged into one span, which is later sent to GL: by the
 * last Unlock for vertices, and by the next Upload for indices. Each vertex buffer has its own
 * vertex array object, and BindIndices ties an index buffer to it before drawing. The shared
 * m_vaoBound skips repeated binds, which holds only while vertex arrays are bound through
 * BindVertexArray.
 */
#include "port/d3d/BXIDirect3DVertexBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/VekError.h"
#include "port/d3d/BXGL.h"

uint32_t BXIDirect3DVertexBuffer::m_vaoBound = 0;

namespace {

// [offset, offset + size) of a buffer of length bytes: offset 0 and size 0 mean the whole
// buffer, a size past the end is cut there. False when the offset is not inside.
bool LockRange(uint32_t length, uint32_t offset, uint32_t& size) {
  // In a 100-byte buffer, offset 80 with size 50 is cut to 20. Comparing with length - offset
  // avoids a sum that could overflow, and an empty buffer refuses any offset, 0 included.
  if (offset == 0 && size == 0) size = length;
  if (offset >= length) return false;
  if (size > length - offset) size = length - offset;
  return true;
}

}  // namespace

// Keeps one span that covers everything added, gaps included: (0, 10) followed by (50, 10) becomes
// (0, 60).
void BXWrittenRange::Add(uint32_t offset, uint32_t size) {
  if (size == 0) return;
  if (length == 0) {
    start = offset;
    length = size;
    return;
  }
  // The end is computed before start moves, since it depends on the old start; 64 bits keep the
  // sums from wrapping.
  const uint64_t end = std::max<uint64_t>(uint64_t{start} + length, uint64_t{offset} + size);
  start = std::min(start, offset);
  length = static_cast<uint32_t>(end - start);
}

BXWrittenRange BXWrittenRange::ClippedTo(uint32_t limit) const {
  if (length == 0 || start >= limit) return {};
  return {start, std::min(length, limit - start)};
}

BXIDirect3DVertexBuffer::~BXIDirect3DVertexBuffer() {
  if (mVertexArray && BXGL::IsLoaded()) {
    // GL may give the deleted name to a new vertex array. With the old value left here,
    // BindVertexArray would take that new object as already bound and skip it.
    if (m_vaoBound == mVertexArray) m_vaoBound = 0;  // GL falls back to object 0
    gGL.DeleteVertexArrays(1, &mVertexArray);
  }
  if (mBuffer && BXGL::IsLoaded()) gGL.DeleteBuffers(1, &mBuffer);
  std::free(mData);
}

// Works once per object, with mData as the mark that it was made. At least one byte is allocated
// so that a zero-length buffer carries the mark too. Without GL loaded, the buffer lives in memory
// only and still succeeds.
bool BXIDirect3DVertexBuffer::Create(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool) {
  if (mData) {
    VEK_WARN("vertex buffer: made twice");
    return false;
  }
  mData = static_cast<uint8_t*>(std::calloc(length > 0 ? length : 1, 1));
  if (!mData) {
    VEK_WARN("vertex buffer: no memory for %u bytes", length);
    return false;
  }
  mLength = length;
  mUsage = usage;
  mFVF = fvf;
  mPool = pool;
  if (BXGL::IsLoaded()) {
    gGL.GenBuffers(1, &mBuffer);
    gGL.GenVertexArrays(1, &mVertexArray);
    Bind();
    gGL.BufferData(GL_ARRAY_BUFFER, length, nullptr, IsDynamic() ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    // An index buffer binding is stored in the bound vertex array, so unbinding keeps later ones
    // from landing in this object.
    BindVertexArray(0);
  }
  return true;
}

void BXIDirect3DVertexBuffer::BindVertexArray(uint32_t name) {
  if (name == m_vaoBound) return;
  gGL.BindVertexArray(name);
  m_vaoBound = name;
}

void BXIDirect3DVertexBuffer::Bind() const {
  BindVertexArray(mVertexArray);
  // The array buffer binding is not part of the vertex array, so it is set even when the vertex
  // array was already bound.
  gGL.BindBuffer(GL_ARRAY_BUFFER, mBuffer);
}

// Expects this buffer's vertex array to be bound, because that object stores the index binding.
// Serials are compared instead of GL names, which can be reused after a delete.
void BXIDirect3DVertexBuffer::BindIndices(BXIDirect3DIndexBuffer& indices) const {
  if (mIndicesHeld != indices.GetSerial()) {
    // An index buffer's first draw makes its buffer object, bound as it is made.
    if (indices.GetBufferName() != 0) gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.GetBufferName());
    mIndicesHeld = indices.GetSerial();
  }
  indices.Upload();
}

HRESULT BXIDirect3DVertexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  if (!data || !mData) return BXERR_INVALIDCALL;
  if (!LockRange(mLength, offset, size)) {
    VEK_WARN("vertex buffer: lock at %u of a %u-byte buffer", offset, mLength);
    return BXERR_INVALIDCALL;
  }
  if ((flags & D3DLOCK_DISCARD) && IsDynamic() && mBuffer) {
    // New storage for what follows; draws queued from the old storage still see it.
    gGL.BindBuffer(GL_ARRAY_BUFFER, mBuffer);
    gGL.BufferData(GL_ARRAY_BUFFER, mLength, nullptr, GL_STREAM_DRAW);
  }
  *data = mData + offset;
  // Writes through the returned pointer cannot be observed, so the whole locked range counts as
  // written.
  if (!(flags & D3DLOCK_READONLY)) mWritten.Add(offset, size);
  ++mLockDepth;
  return D3D_OK;
}

HRESULT BXIDirect3DVertexBuffer::Unlock() {
  if (mLockDepth == 0) return BXERR_INVALIDCALL;
  // Nested locks upload once, when the outermost one ends, as a single merged span.
  if (--mLockDepth > 0) return D3D_OK;
  const BXWrittenRange upload = mWritten.ClippedTo(mLength);
  mWritten = {};
  if (upload.length > 0 && mBuffer) {
    gGL.BindBuffer(GL_ARRAY_BUFFER, mBuffer);
    gGL.BufferSubData(GL_ARRAY_BUFFER, upload.start, upload.length, mData + upload.start);
  }
  return D3D_OK;
}

namespace {

uint64_t sLastIndexSerial = 0;

}  // namespace

BXIDirect3DIndexBuffer::BXIDirect3DIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format,
                                               D3DPOOL pool)
    : mFormat(format), mUsage(usage), mPool(pool), mLength(length), mSerial(++sLastIndexSerial) {
  mData = static_cast<uint8_t*>(std::calloc(length > 0 ? length : 1, 1));
  // A constructor has no result to return, so running out of memory ends here, where the vertex
  // buffer's Create reports false.
  if (!mData) VekFatal("out of memory for an index buffer of %u bytes", length);
}

BXIDirect3DIndexBuffer::~BXIDirect3DIndexBuffer() {
  if (mBuffer && BXGL::IsLoaded()) gGL.DeleteBuffers(1, &mBuffer);
  std::free(mData);
}

HRESULT BXIDirect3DIndexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  if (!data) return BXERR_INVALIDCALL;
  if (!LockRange(mLength, offset, size)) {
    VEK_WARN("index buffer: lock at %u of a %u-byte buffer", offset, mLength);
    return BXERR_INVALIDCALL;
  }
  *data = mData + offset;
  if (!(flags & D3DLOCK_READONLY)) {
    mWritten.Add(offset, size);
    // Ranges the written bytes reach are scanned again at their next draw.
    const uint32_t indexSize = GetIndexSize();
    // Bytes are widened to whole indices: with 2-byte indices, offset 6 and size 5 give first 3
    // and end 6. A kept range of indices 0 to 2 survives, while one starting at 5 is dropped.
    const uint64_t first = offset / indexSize;
    const uint64_t end = (uint64_t{offset} + size + indexSize - 1) / indexSize;
    std::erase_if(mExtents, [&](const auto& entry) {
      const uint64_t start = entry.first >> 32, count = entry.first & 0xFFFFFFFFu;
      return start < end && first < start + count;
    });
  }
  return D3D_OK;
}

// The key holds the start index in the upper 32 bits and the count in the lower, so only an exact
// match is found. The result points into the map and should not be held across a Lock or
// KeepExtent.
const BXIDirect3DIndexBuffer::Extent* BXIDirect3DIndexBuffer::FindExtent(uint32_t startIndex,
                                                                         uint32_t count) const {
  const auto found = mExtents.find(uint64_t{startIndex} << 32 | count);
  return found != mExtents.end() ? &found->second : nullptr;
}

void BXIDirect3DIndexBuffer::KeepExtent(uint32_t startIndex, uint32_t count, Extent extent) {
  // Nothing is stored for dynamic buffers, so FindExtent returns null for them.
  if (mUsage & D3DUSAGE_DYNAMIC) return;
  mExtents[uint64_t{startIndex} << 32 | count] = extent;
}

bool BXIDirect3DIndexBuffer::Upload() {
  if (!BXGL::IsLoaded()) return false;
  if (mBuffer == 0) {
    gGL.GenBuffers(1, &mBuffer);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, mBuffer);
    const bool dynamic = (mUsage & D3DUSAGE_DYNAMIC) != 0;
    gGL.BufferData(GL_ELEMENT_ARRAY_BUFFER, mLength, mData,
                   dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    // The first upload sends the full copy, pending writes included, so the span starts afresh.
    mWritten = {};
    return true;
  }
  const BXWrittenRange upload = mWritten.ClippedTo(mLength);
  mWritten = {};
  if (upload.length > 0) {
    // Writes to whichever index buffer is bound, so after the first call the caller must have
    // bound this one, as BindIndices does.
    gGL.BufferSubData(GL_ELEMENT_ARRAY_BUFFER, upload.start, upload.length, mData + upload.start);
  }
  return true;
}
