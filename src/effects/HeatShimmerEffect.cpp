/*
 * Holds the settings of the shimmer sheet and turns them into vertices and strip indices. Init
 * puts the base values back and takes the time base, so it has to run before ReadConfig, which
 * overwrites what its scope names and then calls PlatformPostReadInit. All state is in class
 * statics, so BuildSheet and ScrollOffset need no object and use whatever was set last.
 */
#include "effects/HeatShimmerEffect.h"

#include <cmath>

#include "core/VekConfig.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekTimeBase.h"
#include "effects/EffectVertexColor.h"
#include "effects/detail/EffectItems.h"
#include "effects/detail/EffectValues.h"
#include "render/SKRenderer.h"
#include "render/VuvRenderer.h"

namespace {

// A tessellation from the data: at least 1, at most what 16-bit indices can reach.
uint32_t Tessellation(float value) {
  const uint32_t n = effect_values::ToUnsigned(value);
  // At 255 columns and 255 rows the sheet has 256 x 256 = 65536 vertices, so its last index is
  // 65535, the largest a uint16_t holds.
  if (n > HeatShimmerEffect::kMaxTessellation) {
    VEK_WARN("heat shimmer tessellation %u held to %u", n, HeatShimmerEffect::kMaxTessellation);
    return HeatShimmerEffect::kMaxTessellation;
  }
  return n < 1 ? 1 : n;
}

}  // namespace

HeatShimmerEffect::HeatShimmerEffect() : SKEffectManager(kManagerRows[kManagerHeatShimmer]) {
  SetRenderOrder(10000);
}

void HeatShimmerEffect::Init() {
  s_posY = 0.0f;
  s_height = 10.0f;
  s_tessellationX = 5;
  s_tessellationY = 2;
  s_pTimeBase = VuvRenderer::GetTimeBase();
  s_shimmerTimeStamp = s_pTimeBase != nullptr ? s_pTimeBase->Counter() : 0;
  PlatformPreReadInit();
}

void HeatShimmerEffect::Cleanup() { PlatformCleanup(); }

void HeatShimmerEffect::ReadConfig(VekConfig& config) {
  while (effect_items::NextFiniteItem(config, "heat shimmer")) {
    const uint32_t key = config.GetKey();
    const uint32_t count = config.GetCount();
    if (count < 1) continue;
    switch (key) {
      case effect_keys::kEnable: Enable(effect_values::ToUnsigned(config.GetFloat(0)) != 0); break;
      case kScrollSpeed: s_scrollSpeed = config.GetFloat(0); break;
      case kTessellation:
        s_tessellationX = Tessellation(config.GetFloat(0));
        s_tessellationY = count >= 2 ? Tessellation(config.GetFloat(1)) : 2;
        break;
      case kBaseHeight: s_posY = config.GetFloat(0); break;
      case kShimmerHeight: s_height = config.GetFloat(0); break;
      case kDistortionScale: s_distortionScale = config.GetFloat(0); break;
      case kBumpMap:
        s_bumpMapHash = VekHash(config.GetString(0)).Get();
        s_tileU = count >= 2 ? config.GetFloat(1) : 1.0f;
        s_tileV = count >= 3 ? config.GetFloat(2) : 1.0f;
        break;
      default: break;
    }
  }
  PlatformPostReadInit();
}

void HeatShimmerEffect::Render(uint32_t flags) const {
  if (flags & SKRenderer::kRenderInReflection) return;
  PlatformRender();
}

void HeatShimmerEffect::BuildSheet(float halfWidth, std::vector<Vertex>& vertices,
                                   std::vector<uint16_t>& indices) {
  // The statics are public and can be set without passing through Tessellation, so zero is raised
  // again before the divisions by X and Y.
  const uint32_t X = s_tessellationX < 1 ? 1 : s_tessellationX;
  const uint32_t Y = s_tessellationY < 1 ? 1 : s_tessellationY;
  const float top = s_posY + s_height;
  vertices.clear();
  indices.clear();
  for (uint32_t r = 0; r <= Y; ++r) {
    // 0 in the middle and 1 at the top and bottom: with Y = 2 the rows get alpha 0, 255, 0.
    const float edge = std::fabs(2.0f * float(r) / float(Y) - 1.0f);
    const uint32_t alpha = effect_values::ToUnsigned(255.0f * (1.0f - edge));
    const VuvColor colour(255, 255, 255, uint8_t(alpha > 255 ? 255u : alpha));
    for (uint32_t c = 0; c <= X; ++c) {
      Vertex v{-halfWidth + float(c) * 2.0f * halfWidth / float(X), top - float(r) * s_height / float(Y),
               0.0f, 0u, float(c) / float(X), float(r) / float(Y)};
      WriteVertexColor(reinterpret_cast<uint8_t*>(&v.colour), colour);
      vertices.push_back(v);
    }
  }
  for (uint32_t r = 0; r < Y; ++r) {
    // With X = 5 the first pair ends in 5, 11 and the join adds 11, 6 before the next pair's 6,
    // 12. The repeats make triangles of no area, and the even index counts keep the winding.
    if (r > 0) {
      // The join: the last index of the previous pair repeated and the next pair's first.
      indices.push_back(uint16_t(r * (X + 1) + X));
      indices.push_back(uint16_t(r * (X + 1)));
    }
    for (uint32_t c = 0; c <= X; ++c) {
      indices.push_back(uint16_t(r * (X + 1) + c));
      indices.push_back(uint16_t((r + 1) * (X + 1) + c));
    }
  }
}

float HeatShimmerEffect::ScrollOffset(float seconds) {
  const float s = seconds * s_scrollSpeed;
  // trunc rounds toward zero, so a negative speed gives a negative offset. At speed 0.25, 10
  // seconds give 2.5, fraction 0.5; a tile V of 2 makes that 1.
  return (s - std::trunc(s)) * s_tileV;
}
