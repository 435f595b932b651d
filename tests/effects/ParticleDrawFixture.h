#pragma once
// What the particle drawing tests share: a camera at the origin looking down -Z (zoom 1),
// a near scene that never fades the test's effects, empty particle renderer caches, and a
// reader of what reached those caches.

#include <gtest/gtest.h>

#include <vector>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "effects/ParticleEmitter.h"
#include "effects/ParticleEmitterInfo.h"
#include "effects/ParticleEmitterObject.h"
#include "effects/ParticleSystem.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvParticleRenderer.h"
#include "render/VuvRenderer.h"

namespace particle_test {

// One record a cache holds, with the cache's texture.
struct Submitted {
  uint32_t texture;
  ParticleInfo info;
};

// Every record of the caches in use, cache by cache in submission order.
inline std::vector<Submitted> Caches() {
  std::vector<Submitted> out;
  for (int c = 0; c < VuvParticleRenderer::GetCacheCount(); ++c) {
    const VuvParticleRenderer* cache = VuvParticleRenderer::GetCache(c);
    for (int i = 0; i < cache->GetRecordCount(); ++i) out.push_back({cache->GetTexture(), cache->GetRecord(i)});
  }
  return out;
}

// A camera at the origin looking along -Z: a point at (0, 0, -d) is d in front of it.
class DrawFixture : public testing::Test {
 protected:
  void SetUp() override {
    mCamera.SetMatrix(gMatrixIdentity);
    mCamera.SetZoom(1.0f);
    VuvRenderer::SetCamera(&mCamera);
    SKRenderer::SetNearSceneRange(5000.0f, 5000.0f, 6000.0f, 6000.0f);
    VuvParticleRenderer::RenderAll();  // no device: empties the caches
    ParticleSystem::SetMaxDistanceBias(0.0f);
    for (MemoryPool* pool : {&ParticleEmitterObject::sMemoryPool, &ParticleEmitter::sMemoryPool,
                             &ParticleEmitterInfoData::sMemoryPool}) {
      if (!pool->IsBuilt() && pool->GetCount() == 0) pool->SetCount(pool == &ParticleEmitterObject::sMemoryPool ? 192 : 1024);
    }
  }
  void TearDown() override {
    ParticleSystem::FlushParticleCache();
    VuvParticleRenderer::RenderAll();
    VuvRenderer::SetCamera(nullptr);
  }

  // Prepares the particle system for an instance d in front of the camera (radius 0, a box
  // of 1000 round it, LOD record distance maxDistance).
  static bool PrepareAt(float d, float maxDistance = 50.0f, float fade = 1.0f) {
    const VekVector3 at{0.0f, 0.0f, -d};
    const VekVector3 half{1000.0f, 1000.0f, 1000.0f};
    return ParticleSystem::PrepareForRender(nullptr, at, 0, fade, 0, 0.0f, at - half, at + half, maxDistance);
  }

  VuvCamera mCamera;
};

}  // namespace particle_test
