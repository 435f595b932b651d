#pragma once
// The two flare vertex flavours and their one writer, shared by every flare-like drawing (lens
// flares, light-beam source flares, the sun flare and its rings, precipitation, fog clouds).
//
// FlareVertex (format word 642, 24 bytes): float position, colour, float texture coordinate.
// FlareCompressedVertex (format word 37506, 16 bytes): the position as signed 16-bit steps
// against the renderer's compressed-position box (CompressedPos), colour, the texture
// coordinate x 2048. Colours go through the one effect colour writer (device byte order).
// The renderer's geometry mode picks the flavour: 0 the plain one, any other the compressed.
// Main thread only (the compressed box is renderer-wide).

#include <cstdint>
#include <cstring>

#include "core/VekBox.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "effects/EffectVertexColor.h"
#include "render/pcVuvVertexFormat.h"

struct FlareVertex {
  static constexpr uint32_t kFormat = 642;
  float x, y, z;
  uint8_t color[4];
  float u, v;
};
static_assert(sizeof(FlareVertex) == 24);

struct FlareCompressedVertex {
  static constexpr uint32_t kFormat = 37506;
  int16_t x, y, z;
  int16_t unused;
  uint8_t color[4];
  int16_t u, v;
};
static_assert(sizeof(FlareCompressedVertex) == 16);

// Half the side of the box compressed flare positions are stored against (camera space).
inline constexpr float kFlareBoxExtent = 512.0f;

// The box (-512, -512, -512)-(512, 512, 512) every compressed flare vertex uses.
inline VekBox FlareCompressionBox() {
  return VekBox(-kFlareBoxExtent, -kFlareBoxExtent, -kFlareBoxExtent, kFlareBoxExtent, kFlareBoxExtent,
                kFlareBoxExtent);
}

// Whether a camera-space point with geometry reaching `reach` round it stays inside the
// compression box, so that its 16-bit steps do not wrap (a wrapped flare would land elsewhere).
inline bool FlareFitsCompressionBox(const VekVector3& p, float reach) {
  const float limit = kFlareBoxExtent - reach;
  return p.x > -limit && p.x < limit && p.y > -limit && p.y < limit && p.z > -limit && p.z < limit;
}

// Writes one vertex at `out` and advances it.
inline void PutFlareVertex(FlareVertex*& out, const VekVector3& p, const VuvColor& c, float u, float v) {
  FlareVertex& o = *out++;
  o.x = p.x, o.y = p.y, o.z = p.z;
  WriteVertexColor(o.color, c);
  o.u = u, o.v = v;
}
inline void PutFlareVertex(FlareCompressedVertex*& out, const VekVector3& p, const VuvColor& c, float u,
                           float v) {
  FlareCompressedVertex& o = *out++;
  o.x = CompressedPos::Encode(p.x, 0);
  o.y = CompressedPos::Encode(p.y, 1);
  o.z = CompressedPos::Encode(p.z, 2);
  o.unused = 0;
  WriteVertexColor(o.color, c);
  o.u = CompressedTexCoord::Encode(u);
  o.v = CompressedTexCoord::Encode(v);
}

// The beam and fill layouts: a position and a colour (format words 0x82 plain, 0x1082
// compressed).
struct BeamVertex {
  static constexpr uint32_t kFormat = 0x82;
  float x, y, z;
  uint8_t color[4];
};
static_assert(sizeof(BeamVertex) == 16);
struct BeamCompressedVertex {
  static constexpr uint32_t kFormat = 0x1082;
  int16_t x, y, z;
  int16_t unused;
  uint8_t color[4];
};
static_assert(sizeof(BeamCompressedVertex) == 12);

inline void PutFlareVertex(BeamVertex*& out, const VekVector3& p, const VuvColor& c, float = 0.0f,
                           float = 0.0f) {
  BeamVertex& o = *out++;
  o.x = p.x, o.y = p.y, o.z = p.z;
  WriteVertexColor(o.color, c);
}
inline void PutFlareVertex(BeamCompressedVertex*& out, const VekVector3& p, const VuvColor& c, float = 0.0f,
                           float = 0.0f) {
  BeamCompressedVertex& o = *out++;
  o.x = CompressedPos::Encode(p.x, 0);
  o.y = CompressedPos::Encode(p.y, 1);
  o.z = CompressedPos::Encode(p.z, 2);
  o.unused = 0;
  WriteVertexColor(o.color, c);
}
