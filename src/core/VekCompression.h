#pragma once
// VekCompression: one-shot zlib streams (RFC 1950) for the record files. Deflate always
// compresses at level 1, the speed the per-frame recorders need; Inflate takes exactly one
// whole stream.
//
// The zlib streams are kept between calls (set up once, reset per call), so a record costs
// its compression and no set-up. zlib keeps the ordinary allocator unless a caller installs
// a pair of hooks (the network game may, before it opens its streams). Main thread only.

#include <cstddef>

class VekCompression {
 public:
  // zlib's own hook signatures: the allocator gets the item count and size, the free
  // function the block.
  using AllocHook = void* (*)(void* opaque, unsigned items, unsigned size);
  using FreeHook = void (*)(void* opaque, void* block);

  // Compresses inSize bytes of in into out. outSize: in, the capacity of out; out, the
  // compressed size, or -1 when it did not fit or zlib failed. Returns zlib's result code
  // (Z_STREAM_END on success).
  static int Deflate(const char* in, int inSize, char* out, int& outSize);

  // Inflates one whole zlib stream of inSize bytes into out. outSize: in, the capacity;
  // out, the inflated size, or -1 when the stream is damaged or does not end within the
  // capacity. Returns zlib's result code (Z_STREAM_END on success).
  static int Inflate(const char* in, int inSize, char* out, int& outSize);

  // Installs allocation hooks for later calls; two nulls restore zlib's defaults. Releases
  // the kept streams first, so their memory goes back to the allocator that made it.
  static void SetAllocator(AllocHook alloc, FreeHook free, void* opaque);
  static bool HasAllocHook();
  static bool HasFreeHook();
  // Frees the kept streams (at shut-down); the next call sets them up again.
  static void Release();
};
