#include "core/VekCompression.h"

#include <zlib.h>

namespace {

VekCompression::AllocHook sAlloc = nullptr;
VekCompression::FreeHook sFree = nullptr;
void* sOpaque = nullptr;

void PrepareStream(z_stream& stream) {
  stream = z_stream{};
  stream.zalloc = sAlloc;
  stream.zfree = sFree;
  stream.opaque = sOpaque;
}

}  // namespace

int VekCompression::Deflate(const char* in, int inSize, char* out, int& outSize) {
  int capacity = outSize;
  outSize = -1;
  if (inSize < 0 || capacity < 0 || (inSize > 0 && !in) || (capacity > 0 && !out)) return Z_STREAM_ERROR;

  z_stream stream;
  PrepareStream(stream);
  int result = deflateInit(&stream, 1);
  if (result != Z_OK) return result;
  // zlib's input pointer is not const in its interface; it only reads through it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
  stream.avail_in = static_cast<uInt>(inSize);
  stream.next_out = reinterpret_cast<Bytef*>(out);
  stream.avail_out = static_cast<uInt>(capacity);
  result = deflate(&stream, Z_FINISH);
  if (result == Z_STREAM_END) outSize = static_cast<int>(stream.total_out);
  deflateEnd(&stream);
  return result;
}

int VekCompression::Inflate(const char* in, int inSize, char* out, int& outSize) {
  int capacity = outSize;
  outSize = -1;
  if (inSize < 0 || capacity < 0 || (inSize > 0 && !in) || (capacity > 0 && !out)) return Z_STREAM_ERROR;

  z_stream stream;
  PrepareStream(stream);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
  stream.avail_in = static_cast<uInt>(inSize);
  int result = inflateInit(&stream);
  if (result != Z_OK) return result;
  stream.next_out = reinterpret_cast<Bytef*>(out);
  stream.avail_out = static_cast<uInt>(capacity);
  result = inflate(&stream, Z_FINISH);
  if (result == Z_STREAM_END) outSize = static_cast<int>(stream.total_out);
  inflateEnd(&stream);
  return result;
}

void VekCompression::SetAllocator(AllocHook alloc, FreeHook free, void* opaque) {
  // A block from one allocator must go back to the same one: hooks come as a pair or not at all.
  if (!alloc || !free) {
    alloc = nullptr;
    free = nullptr;
  }
  sAlloc = alloc;
  sFree = free;
  sOpaque = opaque;
}
