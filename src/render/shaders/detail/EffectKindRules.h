#pragma once
// What the effect and auxiliary shader kinds share beside the lit material rules: the device
// values they set (stencil operations, comparisons), the D3DCOLOR of an item colour and the
// vertex constant c30 of an item colour. They register, as every kind does, through
// shader_detail::KindRegistration. Main thread only.

#include <cstdint>

#include "core/VekByte.h"
#include "core/VuvColor.h"
#include "render/shaders/detail/KindRegistration.h"
#include "render/shaders/pcVuvShader.h"

namespace fx {

// D3DSTENCILOP_ values.
inline constexpr uint32_t kStencilKeep = 1;
inline constexpr uint32_t kStencilIncr = 7;
inline constexpr uint32_t kStencilDecr = 8;
// D3DCMP_ values.
inline constexpr uint32_t kCmpLessEqual = 4;
inline constexpr uint32_t kCmpNotEqual = 6;
inline constexpr uint32_t kCmpGreaterEqual = 7;
inline constexpr uint32_t kCmpAlways = 8;
// Render states the lit rules do not name.
inline constexpr uint32_t kZEnable = 7;
inline constexpr uint32_t kStencilWriteMask = 59;
inline constexpr uint32_t kLighting = 137;

// (alpha << 24) | (red << 16) | (green << 8) | blue.
inline uint32_t D3DColor(const VuvColor& c) {
  return (uint32_t(c.a) << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
}

// A factor of 0 to 1 as a colour byte (truncated); below 0 or not a number gives 0, above 1
// gives 255.
inline uint32_t UnitByte(float f) { return vek::FractionByte(f); }

// c30 alone = the colour as floats (each byte / 255).
void WriteColorConstant(const VuvColor& c);
// The destination factor of a blended effect: one for the additive flag (0x80), else the
// inverse source alpha; with fog, black fog for additive and the scene's otherwise.
void SetEffectDestBlend(uint32_t flags, bool fog);
// Vertex colours as the diffuse and ambient material of the fixed-function pipeline, with no
// emissive term.
void VertexColorMaterial();

}  // namespace fx
