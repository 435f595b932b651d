#include "core/VekCompression.h"

#include <zlib.h>

namespace {

VekCompression::AllocHook sAlloc = nullptr;
VekCompression::FreeHook sFree = nullptr;
void* sOpaque = nullptr;

// One stream of each kind, set up on first use and reset for every call: setting a deflate
// stream up allocates and clears about 256 KiB, which would cost more than compressing a
// 2,048-byte record.
z_stream sDeflate;
bool sDeflateReady = false;
z_stream sInflate;
bool sInflateReady = false;

void PrepareStream(z_stream& stream) {
  stream = z_stream{};
  stream.zalloc = sAlloc;
  stream.zfree = sFree;
  stream.opaque = sOpaque;
}

bool ValidBuffers(const char* in, int inSize, const char* out, int capacity) {
  return inSize >= 0 && capacity >= 0 && (inSize == 0 || in) && (capacity == 0 || out);
}

}  // namespace

int VekCompression::Deflate(const char* in, int inSize, char* out, int& outSize) {
  int capacity = outSize;
  outSize = -1;
  if (!ValidBuffers(in, inSize, out, capacity)) return Z_STREAM_ERROR;

  int result = Z_OK;
  if (sDeflateReady) {
    result = deflateReset(&sDeflate);
  } else {
    PrepareStream(sDeflate);
    result = deflateInit(&sDeflate, 1);
    sDeflateReady = result == Z_OK;
  }
  if (result != Z_OK) return result;
  // zlib's input pointer is not const in its interface; it only reads through it.
  sDeflate.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
  sDeflate.avail_in = static_cast<uInt>(inSize);
  sDeflate.next_out = reinterpret_cast<Bytef*>(out);
  sDeflate.avail_out = static_cast<uInt>(capacity);
  result = deflate(&sDeflate, Z_FINISH);
  if (result == Z_STREAM_END) outSize = static_cast<int>(sDeflate.total_out);
  return result;
}

int VekCompression::Inflate(const char* in, int inSize, char* out, int& outSize) {
  int capacity = outSize;
  outSize = -1;
  if (!ValidBuffers(in, inSize, out, capacity)) return Z_STREAM_ERROR;

  int result = Z_OK;
  if (sInflateReady) {
    result = inflateReset(&sInflate);
  } else {
    PrepareStream(sInflate);
    result = inflateInit(&sInflate);
    sInflateReady = result == Z_OK;
  }
  if (result != Z_OK) return result;
  sInflate.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
  sInflate.avail_in = static_cast<uInt>(inSize);
  sInflate.next_out = reinterpret_cast<Bytef*>(out);
  sInflate.avail_out = static_cast<uInt>(capacity);
  result = inflate(&sInflate, Z_FINISH);
  if (result == Z_STREAM_END) outSize = static_cast<int>(sInflate.total_out);
  return result;
}

void VekCompression::Release() {
  if (sDeflateReady) deflateEnd(&sDeflate);
  if (sInflateReady) inflateEnd(&sInflate);
  sDeflateReady = false;
  sInflateReady = false;
}

bool VekCompression::HasAllocHook() { return sAlloc != nullptr; }
bool VekCompression::HasFreeHook() { return sFree != nullptr; }

void VekCompression::SetAllocator(AllocHook alloc, FreeHook free, void* opaque) {
  // Blocks go back to the allocator that made them: the streams are released first, and
  // hooks come as a pair or not at all.
  Release();
  if (!alloc || !free) {
    alloc = nullptr;
    free = nullptr;
  }
  sAlloc = alloc;
  sFree = free;
  sOpaque = opaque;
}
