#include "render/VuvParticleRenderer.h"

#include <vector>

#include "core/VekNotBuilt.h"

namespace {

struct Kept {
  std::vector<VuvParticleRenderer::Submitted> particles;
  uint32_t texture = 0;
  VuvBlendMode blend = VUV_BLEND_NORMAL;
  VekVector3 boundsMin{0.0f, 0.0f, 0.0f};
  VekVector3 boundsMax{0.0f, 0.0f, 0.0f};
};

Kept& State() {
  static Kept kept;
  return kept;
}

}  // namespace

void VuvParticleRenderer::Init() { VEK_NOT_BUILT("VuvParticleRenderer::Init"); }
void VuvParticleRenderer::Cleanup() { ClearSubmitted(); }

void VuvParticleRenderer::SubmitBounds(const VekVector3& min, const VekVector3& max) {
  State().boundsMin = min;
  State().boundsMax = max;
}

void VuvParticleRenderer::SubmitTexture(uint32_t texture, VuvBlendMode blend) {
  State().texture = texture;
  State().blend = blend;
}

void VuvParticleRenderer::SubmitParticle(ParticleInfoType kind, const VekVector3& position,
                                         const VuvColor& color, float size, float rotation,
                                         int8_t flags) {
  VEK_NOT_BUILT("VuvParticleRenderer drawing");
  Kept& k = State();
  if (static_cast<int>(k.particles.size()) >= kKept) return;
  k.particles.push_back({k.texture, k.blend, kind, position, color, size, rotation, flags});
}

int VuvParticleRenderer::SubmittedCount() { return static_cast<int>(State().particles.size()); }
const VuvParticleRenderer::Submitted& VuvParticleRenderer::GetSubmitted(int i) {
  return State().particles[static_cast<size_t>(i)];
}
const VekVector3& VuvParticleRenderer::GetBoundsMin() { return State().boundsMin; }
const VekVector3& VuvParticleRenderer::GetBoundsMax() { return State().boundsMax; }
void VuvParticleRenderer::ClearSubmitted() { State().particles.clear(); }
