// A particle effect drawn on the test's own X server: an additive fixture effect in front of the
// camera brightens the pixels round the point it projects to and leaves the rest of the frame.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include "core/Thread.h"
#include "effects/ParticleEmitter.h"
#include "effects/ParticleEmitterClass.h"
#include "effects/ParticleEmitterInfo.h"
#include "effects/ParticleEmitterObject.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvParticleRenderer.h"
#include "tests/render/RendererWindowFixture.h"
#include "tests/render/StateShader.h"

namespace {

// The test's "particle" kind: the vertex colour added to what is there.
void AdditiveStates() {
  StateShader::Blend(2, 2);  // ONE, ONE
  StateShader::ColourFrom(D3DTA_DIFFUSE);
}

class ParticlePixels : public RendererWindowFixture {
 protected:
  void TearDown() override {
    ParticleEmitter::Cleanup();
    Thread::Reset();
    RendererWindowFixture::TearDown();
  }
};

// One opaque billboard of a known colour, 3 m across, held for 10 s.
std::unique_ptr<ParticleEmitterClass> Glow() {
  auto d = std::make_unique<ParticleEmitterClass>();
  d->seed = 5;
  d->startDelay = RandomRange::Fixed(0.0f);
  d->burstDelay = RandomRange::Fixed(100.0f);
  d->burstCount = RandomRange::Fixed(1.0f);
  d->maxParticles = RandomRange::Fixed(1.0f);
  d->transformer.lifetime = 10.0f;
  d->spawner.size = RandomRange::Fixed(3.0f);
  d->spawner.startRotation = RandomRange::Fixed(0.0f);
  d->spawner.rotationVelocity = RandomRange::Fixed(0.0f);
  const float colour[4] = {0.4f, 0.2f, 0.1f, 1.0f};
  for (int c = 0; c < 4; ++c) d->spawner.color[c] = RandomRange::Fixed(colour[c]);
  d->geometry.type = ParticleGeometry::kParticle;
  d->geometry.blendMode = ParticleGeometry::kAdditive;
  d->geometry.nameHash = 0;
  return d;
}

}  // namespace

TEST_F(ParticlePixels, AdditiveEffectBrightensItsPlaceOnly) {
  if (!RendererUp()) return;
  for (MemoryPool* pool : {&ParticleEmitterObject::sMemoryPool, &ParticleEmitter::sMemoryPool,
                           &ParticleEmitterInfoData::sMemoryPool}) {
    if (!pool->IsBuilt() && pool->GetCount() == 0) pool->SetCount(pool == &ParticleEmitterObject::sMemoryPool ? 192 : 1024);
  }
  StateKind kind(VuvParticleRenderer::kuiParticleShader, &AdditiveStates);
  VuvCamera camera;
  camera.SetPerspective(1.0f, 100.0f, static_cast<float>(M_PI / 2.0), 1.0f);
  camera.SetMatrix(gMatrixIdentity);
  SKRenderer::SetNearSceneRange(500.0f, 500.0f, 600.0f, 600.0f);

  const auto glow = Glow();
  auto* effect = static_cast<ParticleEmitterObject*>(glow->BuildEffect());
  ASSERT_NE(effect, nullptr);
  // Right of the middle: at x = 2 of 10 m under a 90-degree view, 2/10 of the half width.
  const VekVector3 at{2.0f, 0.0f, -10.0f};
  effect->AttachEffectToVector(&at, false);
  Thread::UpdateAll(0.1f, true, false);

  VuvRenderer::pcSetClearColor(VuvColor{20, 30, 40, 255});
  VuvRenderer::BeginFrame();
  VuvRenderer::SetCamera(&camera);
  effect->Render(0, 1.0f, 0);
  VuvRenderer::pcFlush(63);
  // Colour bytes 102, 51, 25 added to the clear colour.
  const Rgba centre = Pixel(32 + 6, 32);
  const int want[3] = {122, 81, 65};
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(int(centre[c]), want[c], 3) << c;
  for (auto [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 63}, std::pair{63, 63}}) {
    EXPECT_EQ(Pixel(x, y), (Rgba{20, 30, 40, 255})) << x << "," << y;
  }
  VuvRenderer::EndFrame();
}
