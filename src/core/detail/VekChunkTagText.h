#pragma once
// A chunk tag as text for warnings: the four tag bytes, unprintable ones shown as '?'.

#include <cstdint>

namespace vek::detail {

struct ChunkTagText {
  explicit ChunkTagText(uint32_t tag) {
    for (int i = 0; i < 4; ++i) {
      uint8_t c = uint8_t(tag >> (8 * i));
      text[i] = (c >= 0x20 && c < 0x7F) ? char(c) : '?';
    }
    text[4] = 0;
  }
  char text[5];
};

}  // namespace vek::detail
