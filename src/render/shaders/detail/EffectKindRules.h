#pragma once
// What the effect and auxiliary shader kinds share beside the lit material rules: the device
// values they set (stencil operations, comparisons), the D3DCOLOR of an item colour, the
// registration of a kind whose programmable entries are its fixed-function ones or which has
// no programmable pipeline at all, and the vertex constant c30 of an item colour. Main thread
// only.

#include <cstdint>

#include "core/VuvColor.h"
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

// c30 alone = the colour as floats (each byte / 255).
void WriteColorConstant(const VuvColor& c);
// The destination factor of a blended effect: one for the additive flag (0x80), else the
// inverse source alpha; with fog, black fog for additive and the scene's otherwise.
void SetEffectDestBlend(uint32_t flags, bool fog);
// Vertex colours as the diffuse and ambient material of the fixed-function pipeline.
void VertexColorMaterial();

// Registers an effect kind once (the registry's reference is kept for the run), again after a
// test took it out of the registry. Entry 0 holds the Fixed functions; entry 1 the Prog1 ones
// (kOwn), the Fixed ones again (kFixed), or nothing (kNone).
struct EffectRegistration {
  enum class Prog1 { kOwn, kFixed, kNone };
  template <Prog1 prog1, class Kind>
  static void Register(Kind*& factory, pcVuvShader::PipelineTables& tables) {
    using P = pcVuvShader;
    if (factory) {
      if (!P::FindFactory(Kind::s_uiRenderTypeHash)) P::_Register(Kind::s_uiRenderTypeHash, factory);
      return;
    }
    factory = new Kind();
    tables = {};
    tables.getState[0] = static_cast<P::GetStateFunc>(&Kind::GetState_Fixed);
    tables.begin[0] = static_cast<P::BeginEndFunc>(&Kind::Begin_Fixed);
    tables.end[0] = static_cast<P::BeginEndFunc>(&Kind::End_Fixed);
    tables.render[0] = static_cast<P::RenderFunc>(&Kind::Render_Fixed);
    if constexpr (prog1 == Prog1::kOwn) {
      tables.getState[1] = static_cast<P::GetStateFunc>(&Kind::GetState_Prog1);
      tables.begin[1] = static_cast<P::BeginEndFunc>(&Kind::Begin_Prog1);
      tables.end[1] = static_cast<P::BeginEndFunc>(&Kind::End_Prog1);
      tables.render[1] = static_cast<P::RenderFunc>(&Kind::Render_Prog1);
    } else if constexpr (prog1 == Prog1::kFixed) {
      tables.getState[1] = tables.getState[0];
      tables.begin[1] = tables.begin[0];
      tables.end[1] = tables.end[0];
      tables.render[1] = tables.render[0];
    }
    P::_Register(Kind::s_uiRenderTypeHash, factory);
  }
};

}  // namespace fx
