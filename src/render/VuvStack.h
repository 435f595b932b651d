#pragma once
// VuvStack: the renderer's scratch arena for temporary objects of one drawing call (poses of
// interface models). Alloc hands out the top and advances it; users put the top back when done.
// An allocation that would pass the end is refused (null) with "Overflow on VuvStack", so a
// caller skips its drawing instead of writing past the arena. Main thread only.

#include <cstddef>
#include <cstdint>

class VuvStack {
 public:
  static constexpr uint32_t kSize = 0x5000;  // 20,480 bytes

  // size bytes at the top, 16-byte aligned; null when they do not fit.
  static void* Alloc(size_t size);

  static inline uint32_t sMemIdx = 0;
  alignas(16) static inline uint8_t sMem[kSize] = {};
};
