#pragma once
// A streak of light through the particle renderer: a particle of kind 4 at the head and one of
// kind 5 at the tail, rotation 1, no atlas frame. Beams and laser bolts draw a core and a glow
// this way; the glow's texture is named only by its hash.

#include <cstdint>

#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "render/VuvParticleRenderer.h"

namespace weapon_detail {

constexpr uint32_t kLaserGlowTexture = 0x716BD81A;

inline void SubmitStreak(uint32_t texture, VuvBlendMode blend, const VuvColor& color, const VekVector3& head,
                         float headSize, const VekVector3& tail, float tailSize) {
  VuvParticleRenderer::SubmitTexture(texture, blend);
  VuvParticleRenderer::SubmitParticle(PARTICLE_BEAM_START, head, color, headSize, 1.0f, -1);
  VuvParticleRenderer::SubmitParticle(PARTICLE_BEAM_END, tail, color, tailSize, 1.0f, -1);
}

}  // namespace weapon_detail
