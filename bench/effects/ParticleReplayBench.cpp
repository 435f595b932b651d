// Drawing particle instances: 100 placed instances with unlimited emitters of about 100 live
// particles each (bursts of 10 every 0.1 s living 1 s, a position and a size key), every frame
// stepped and then drawn as the scene manager draws them: distance fade and level of detail,
// the replay of every live burst with each particle rebuilt, the billboard cache sorted and
// submitted to the particle renderer's caches. Beside it, the same number of particles kept in
// a plain array and stepped by the same keys. Both report particles per second; their ratio is
// the price of storing nothing per particle.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/Thread.h"
#include "effects/ParticleEmitter.h"
#include "effects/ParticleEmitterClass.h"
#include "effects/ParticleEmitterInfo.h"
#include "effects/ParticleEmitterObject.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvParticleRenderer.h"
#include "render/VuvRenderer.h"

namespace {

constexpr int kInstances = 100;
constexpr float kFrame = 1.0f / 30.0f;
constexpr float kLifetime = 1.0f;
const VekVector3 kGravity{0.0f, -9.8f, 0.0f};
constexpr float kGrowth = 2.0f;  // size per second

std::unique_ptr<ParticleEmitterClass> Definition() {
  auto d = std::make_unique<ParticleEmitterClass>();
  d->startDelay = RandomRange::Fixed(0.0f);
  d->burstDelay = RandomRange::Fixed(0.1f);
  d->burstCount = RandomRange::Fixed(10.0f);
  d->maxParticles = RandomRange::Fixed(-1.0f);
  d->spawner.shape = ParticleSpawner::kSpread;
  d->spawner.positionScale = RandomRange::Fixed(0.5f);
  d->spawner.velocityScale = RandomRange::Fixed(3.0f);
  d->transformer.lifetime = kLifetime;
  d->transformer.position = std::make_unique<ParticleTransformer::PositionTransformer>();
  d->transformer.position->SetLifetime(kLifetime);
  d->transformer.position->mode = ParticleTransformer::kPositionAccelerate;
  d->transformer.position->vector = kGravity;
  d->transformer.sizeLists[0] = std::make_unique<ParticleTransformer::SizeTransformer>();
  d->transformer.sizeLists[0]->SetLifetime(kLifetime);
  d->transformer.sizeLists[0]->mode = ParticleTransformer::kScalarMove;
  d->transformer.sizeLists[0]->value = kGrowth * kLifetime;
  d->transformer.sizeCount = 1;
  d->geometry.type = ParticleGeometry::kParticle;
  d->geometry.blendMode = ParticleGeometry::kAdditive;
  d->geometry.nameHash = 1;
  return d;
}

// The instances in a row 20 m in front of a camera at the origin, two seconds in.
struct Scene {
  std::unique_ptr<ParticleEmitterClass> definition = Definition();
  std::vector<ParticleEmitterObject*> instances;
  std::vector<VekVector3> places;
  VuvCamera camera;

  Scene() {
    // The other benchmark of this program may have built the shared pools already, larger.
    if (!ParticleEmitterObject::sMemoryPool.IsBuilt()) ParticleEmitterObject::sMemoryPool.SetCount(256);
    for (MemoryPool* pool : {&ParticleEmitter::sMemoryPool, &ParticleEmitterInfoData::sMemoryPool}) {
      if (!pool->IsBuilt()) pool->SetCount(8192);
    }
    camera.SetMatrix(gMatrixIdentity);
    VuvRenderer::SetCamera(&camera);
    SKRenderer::SetNearSceneRange(500.0f, 500.0f, 600.0f, 600.0f);
    places.reserve(kInstances);
    for (int i = 0; i < kInstances; ++i) {
      places.push_back({float(i % 10) - 5.0f, float(i / 10) - 5.0f, -20.0f});
      auto* o = static_cast<ParticleEmitterObject*>(definition->BuildEffect());
      o->AttachEffectToVector(&places.back(), false);
      instances.push_back(o);
    }
    for (int i = 0; i < 60; ++i) Step();
  }
  ~Scene() {
    ParticleEmitter::Cleanup();
    Thread::Reset();
    VuvRenderer::SetCamera(nullptr);
  }
  void Step() {
    for (ParticleEmitterObject* o : instances) o->Update(kFrame);
  }
  void Draw() {
    for (ParticleEmitterObject* o : instances) o->Render(0, 1.0f, 0);
  }
};

int CountSubmitted(const ParticleEmitterObject&) {
  int n = 0;
  for (int c = 0; c < VuvParticleRenderer::GetCacheCount(); ++c) n += VuvParticleRenderer::GetCache(c)->GetRecordCount();
  return n;
}

void BM_ParticleInstancesReplayed(benchmark::State& state) {
  Scene scene;
  static int sSubmitted = 0;
  ParticleEmitterObject::sRenderObserver = [](const ParticleEmitterObject& o) { sSubmitted += CountSubmitted(o); };
  int particles = 0;
  for (auto _ : state) {
    scene.Step();
    sSubmitted = 0;
    scene.Draw();
    particles = sSubmitted;
  }
  ParticleEmitterObject::sRenderObserver = nullptr;
  state.counters["particles"] = double(particles);
  state.counters["particles/s"] =
      benchmark::Counter(double(state.iterations()) * double(particles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParticleInstancesReplayed);

// The same number of particles stored and stepped: position, velocity, size and age under the
// same gravity and growth, each reborn when its life is over.
void BM_ParticleArrayStepped(benchmark::State& state) {
  struct Stored {
    VekVector3 position, velocity;
    float size, age;
  };
  const int count = kInstances * 100;
  std::vector<Stored> particles(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    particles[size_t(i)] = {{0.0f, 0.0f, -20.0f}, {float(i % 7) - 3.0f, 2.0f, 0.0f}, 0.3f,
                            kLifetime * float(i % 100) / 100.0f};
  }
  for (auto _ : state) {
    for (Stored& p : particles) {
      p.age += kFrame;
      if (p.age >= kLifetime) {
        p = {{0.0f, 0.0f, -20.0f}, {1.0f, 2.0f, 0.0f}, 0.3f, 0.0f};
        continue;
      }
      p.velocity += kGravity * (kFrame / kLifetime);
      p.position += p.velocity * kFrame;
      p.size += kGrowth * kFrame;
    }
    benchmark::DoNotOptimize(particles.data());
  }
  state.counters["particles"] = double(count);
  state.counters["particles/s"] =
      benchmark::Counter(double(state.iterations()) * double(count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParticleArrayStepped);

}  // namespace
