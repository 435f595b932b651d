#pragma once
// The particles a drawing step submitted, read back from the particle renderer's caches in
// cache order (one cache per texture and blend mode, records in submission order within it).
// ClearSubmittedParticles empties the caches as a frame's RenderAll does (no device: nothing
// is drawn).

#include <cstdint>
#include <vector>

#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "render/VuvParticleRenderer.h"

struct SubmittedParticle {
  uint32_t texture;
  VuvBlendMode blend;
  ParticleInfoType kind;
  VekVector3 position;
  VuvColor color;
  float size;
  float rotation;
};

inline std::vector<SubmittedParticle> SubmittedParticles() {
  std::vector<SubmittedParticle> out;
  for (int c = 0; c < VuvParticleRenderer::GetCacheCount(); ++c) {
    const VuvParticleRenderer& cache = *VuvParticleRenderer::GetCache(c);
    for (int i = 0; i < cache.GetRecordCount(); ++i) {
      const ParticleInfo& r = cache.GetRecord(i);
      out.push_back({cache.GetTexture(), cache.GetBlendMode(), r.kind, r.position, r.colour, r.size,
                     r.rotation});
    }
  }
  return out;
}

inline void ClearSubmittedParticles() { VuvParticleRenderer::RenderAll(); }
