/*
 * Walks nested, sized chunks of an open file by position. One header check serves the top-level
 * chunk, bounded by the file's size, and a child, bounded by its parent's end. The child cursor is
 * kept apart from the file position, so a caller may read all, part or none of a child before
 * taking the next.
 */
#include "core/VekFileChunk.h"

#include <cstring>

#include "core/ByteReader.h"
#include "core/VekError.h"
#include "core/VekFile.h"
#include "core/detail/VekChunkTagText.h"

using vek::detail::ChunkTagText;

VekFileChunk::VekFileChunk(VekFile* file) {
  if (!file || !file->IsOpen()) {
    VEK_WARN("chunk: no open file");
    return;
  }
  ReadHeader(file, vek::chunk::AlignUp(file->Tell()), file->GetSize());
}

// Members are set only once all checks pass, so a refused header leaves the chunk invalid and
// failed, as constructed.
bool VekFileChunk::ReadHeader(VekFile* file, uint64_t position, uint64_t limit) {
  if (position > limit || limit - position < vek::chunk::kHeaderSize) {
    VEK_WARN("chunk: truncated header at %llu (%llu bytes left, 8 needed)",
             (unsigned long long)position,
             (unsigned long long)(position < limit ? limit - position : 0));
    return false;
  }
  file->Seek(static_cast<int32_t>(position), VekFile::kSeekStart);
  uint8_t header[vek::chunk::kHeaderSize];
  if (file->ReadData(header, sizeof header) != sizeof header) {
    VEK_WARN("chunk: could not read the header at %llu", (unsigned long long)position);
    return false;
  }
  ByteReader bytes(header, sizeof header);
  uint32_t id = bytes.U32LE();
  uint32_t size = bytes.U32LE();
  uint64_t dataStart = position + vek::chunk::kHeaderSize;
  // With the header at 40 and a limit of 100, data starts at 48: a size of 52 just fits, 53 is
  // refused.
  if (size > limit - dataStart) {
    VEK_WARN("chunk '%s' at %llu: size %u runs past the end of its parent or file "
             "(%llu bytes left)",
             ChunkTagText(id).text, (unsigned long long)position, size,
             (unsigned long long)(limit - dataStart));
    return false;
  }
  mFile = file;
  mId = id;
  mSize = size;
  mDataStart = static_cast<uint32_t>(dataStart);
  mEnd = static_cast<uint32_t>(dataStart + size);
  mCursor = mDataStart;
  mValid = true;
  mFailed = false;
  return true;
}

// True does not promise a valid child: one to seven stray bytes pass here and fail in ReadHeader.
bool VekFileChunk::HasNextChild() const {
  return mValid && vek::chunk::AlignUp(mCursor) < mEnd;
}

VekFileChunk VekFileChunk::ReadNextChild() {
  VekFileChunk child;
  if (!HasNextChild()) return child;
  if (!child.ReadHeader(mFile, vek::chunk::AlignUp(mCursor), mEnd)) {
    // A bad child ends the walk: nothing after it can be trusted. The file is marked too, so
    // that its reader fails it whole even when the walk that met the child is a chunk
    // reader's own (a chunk that claims the chunks after it as its children).
    mFile->MarkDamagedChunk();
    mCursor = mEnd;
    return VekFileChunk();
  }
  // The end is kept unrounded: after a child ending at 21, the next header is looked for at 24.
  mCursor = child.mEnd;
  return child;
}

bool VekFileChunk::GetChunkData(void* buffer, size_t capacity) {
  if (!mValid || !buffer) {
    VEK_WARN("chunk: no chunk to copy");
    return false;
  }
  if (capacity < vek::chunk::kHeaderSize || capacity - vek::chunk::kHeaderSize < mSize) {
    VEK_WARN("chunk '%s': image of %llu bytes does not fit a buffer of %zu",
             ChunkTagText(mId).text, (unsigned long long)mSize + vek::chunk::kHeaderSize,
             capacity);
    return false;
  }
  uint8_t* out = static_cast<uint8_t*>(buffer);
  for (int i = 0; i < 4; ++i) {
    out[i] = uint8_t(mId >> (8 * i));
    out[4 + i] = uint8_t(mSize >> (8 * i));
  }
  // Seeking first makes the copy independent of where earlier reads stopped; an earlier failed
  // read still makes it fail.
  mFile->Seek(static_cast<int32_t>(mDataStart), VekFile::kSeekStart);
  return ReadData(out + vek::chunk::kHeaderSize, mSize);
}

uint8_t VekFileChunk::Read8() {
  uint8_t b = 0;
  ReadData(&b, 1);
  return b;
}

bool VekFileChunk::ReadData(void* buffer, uint32_t n) {
  uint32_t position = mFile && !mFailed ? mFile->Tell() : 0;
  // The position must be known not to pass mEnd before the unsigned subtraction. A read that is
  // one byte too long consumes nothing, delivers zeros and makes later reads fail.
  if (mFailed || position < mDataStart || position > mEnd || n > mEnd - position ||
      mFile->ReadData(buffer, n) != n) {
    mFailed = true;
    if (buffer && n) std::memset(buffer, 0, n);
    return false;
  }
  return true;
}
