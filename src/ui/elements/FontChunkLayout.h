#pragma once
// The byte layout of a "font" chunk's children, shared by the reader and the font writer in
// tools/font: "HEAD" (6 bytes) and the 24-byte glyph records of "FBOD". Little-endian.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace font_layout {

inline constexpr size_t kHeadSize = 6;
inline constexpr size_t kGlyphRecordSize = 24;

struct Head {
  uint16_t glyphCount = 0;
  uint8_t textureCount = 0;
  uint8_t height = 0;
  int8_t descent = 0;
  uint8_t ascent = 0;
};

// One glyph as the file stores it: note the page before the advance.
struct GlyphRecord {
  uint16_t code = 0;
  uint8_t page = 0;
  uint8_t advance = 0;
  uint8_t left = 0, right = 0, top = 0, bottom = 0;
  float uLeft = 0, uRight = 0, vTop = 0, vBottom = 0;
};

inline void PutFloat(uint8_t* at, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(bits >> (8 * i));
}
inline float GetFloat(const uint8_t* at) {
  const uint32_t bits = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

inline void EncodeHead(const Head& h, uint8_t (&out)[kHeadSize]) {
  out[0] = uint8_t(h.glyphCount);
  out[1] = uint8_t(h.glyphCount >> 8);
  out[2] = h.textureCount;
  out[3] = h.height;
  out[4] = uint8_t(h.descent);
  out[5] = h.ascent;
}
inline Head DecodeHead(const uint8_t* in) {
  return {uint16_t(in[0] | in[1] << 8), in[2], in[3], int8_t(in[4]), in[5]};
}

inline void EncodeGlyph(const GlyphRecord& g, uint8_t (&out)[kGlyphRecordSize]) {
  out[0] = uint8_t(g.code);
  out[1] = uint8_t(g.code >> 8);
  out[2] = g.page;
  out[3] = g.advance;
  out[4] = g.left;
  out[5] = g.right;
  out[6] = g.top;
  out[7] = g.bottom;
  PutFloat(out + 8, g.uLeft);
  PutFloat(out + 12, g.uRight);
  PutFloat(out + 16, g.vTop);
  PutFloat(out + 20, g.vBottom);
}
inline GlyphRecord DecodeGlyph(const uint8_t* in) {
  return {uint16_t(in[0] | in[1] << 8), in[2], in[3], in[4], in[5], in[6], in[7],
          GetFloat(in + 8), GetFloat(in + 12), GetFloat(in + 16), GetFloat(in + 20)};
}

}  // namespace font_layout
