// The particle simulation per frame: 200 emitters (chains of two sharing the owner's position
// records) retiring their expired bursts and replaying the live ones, every particle rebuilt
// by the spawner and the transformer; beside it the spawner and transformer alone on the same
// particles. Both report emitters per second; their ratio is what the bursts' bookkeeping
// costs over evaluating the particles.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "effects/ParticleEmitter.h"
#include "effects/ParticleEmitterClass.h"
#include "effects/ParticleEmitterInfo.h"

namespace {

constexpr int kEmitters = 200;
constexpr float kFrame = 1.0f / 30.0f;

// A fire (bursts of 3 every 0.05 s, 0.6 s particles) with smoke beside it (2 every 0.1 s,
// 1.5 s particles); both unlimited.
std::unique_ptr<ParticleEmitterClass> Definition() {
  auto fire = std::make_unique<ParticleEmitterClass>();
  auto timing = [](ParticleEmitterClass& d, float delay, float count, float life) {
    d.startDelay = RandomRange::Fixed(0.0f);
    d.burstDelay = RandomRange::Between(delay, delay * 1.5f);
    d.burstCount = RandomRange::Fixed(count);
    d.maxParticles = RandomRange::Fixed(-1.0f);
    d.transformer.lifetime = life;
    d.spawner.shape = ParticleSpawner::kSpread;
    d.transformer.sizeLists[0] = std::make_unique<ParticleTransformer::SizeTransformer>();
    d.transformer.sizeLists[0]->mode = ParticleTransformer::kScalarReach;
    d.transformer.sizeLists[0]->value = 2.0f;
    d.transformer.sizeCount = 1;
    d.transformer.position = std::make_unique<ParticleTransformer::PositionTransformer>();
    d.transformer.position->mode = ParticleTransformer::kPositionAccelerate;
    d.transformer.position->vector = VekVector3(0, 2, 0);
  };
  timing(*fire, 0.05f, 3, 0.6f);
  fire->next = std::make_unique<ParticleEmitterClass>();
  timing(*fire->next, 0.1f, 2, 1.5f);
  return fire;
}

struct Scene {
  std::unique_ptr<ParticleEmitterClass> definition = Definition();
  std::vector<ParticleEmitter*> emitters;
  std::vector<ParticleEmitterInfoData*> newest;
  float now = 0.0f;
  int frame = 0;

  Scene() {
    for (MemoryPool* pool : {&ParticleEmitter::sMemoryPool, &ParticleEmitterInfoData::sMemoryPool}) {
      if (!pool->IsBuilt()) pool->SetCount(8192);
    }
    for (int i = 0; i < kEmitters; ++i) {
      emitters.push_back(ParticleEmitter::Build(*definition));
      newest.push_back(nullptr);
      Lay(i);
    }
    for (int i = 0; i < 90; ++i) Step();  // three seconds in: every burst sequence is full
  }
  ~Scene() {
    for (ParticleEmitter* e : emitters) {
      while (e != nullptr) e = e->DeleteAndReturnNext();
    }
  }
  // The owner lays a record every fifth frame, turning as it goes.
  void Lay(int i) {
    VekMatrix m = gMatrixIdentity;
    m.SetTranslation(VekVector3(float(i), 0.0f, now));
    const VekVector3 velocity = (frame / 5) % 2 ? VekVector3(1, 0, 0) : VekVector3(0, 0, 1);
    ParticleEmitterInfoData* record = ParticleEmitterInfoData::Append(newest[size_t(i)], m, velocity, now);
    if (record == nullptr) return;
    emitters[size_t(i)]->Register(record);
    record->Release();
    newest[size_t(i)] = record;
  }
  void Step() {
    now += kFrame;
    ++frame;
    for (int i = 0; i < kEmitters; ++i) {
      if (frame % 5 == 0) Lay(i);
      emitters[size_t(i)]->Update(now);
    }
  }
  // Replays every live burst of every emitter and rebuilds its particles; returns how many.
  template <class Each>
  void ForEachParticle(Each&& each) const {
    for (const ParticleEmitter* chain : emitters) {
      for (const ParticleEmitter* e = chain; e != nullptr; e = e->GetNext()) {
        e->ForEachBurst(now, [&](int index, int size, float offset, const ParticleEmitterInfoData& record) {
          const float age = now - (record.mStartTime + offset);
          for (int k = 0; k < size; ++k) each(*e, record, index + k, age);
        });
      }
    }
  }
};

void Evaluate(const ParticleEmitter& e, const VekMatrix& at, int index, float age, const VekVector3& velocity,
              int& alive) {
  Particle p;
  const ParticleEmitterClass& d = *e.GetClass();
  d.spawner.SetupParticle(p, at, e.GetSpawnerSeed(), index, age, e.GetScale(), velocity, e.GetInheritVelocity());
  alive += d.transformer.Update(p, e.GetScale());
  benchmark::DoNotOptimize(p);
}

// One frame: retiring along the shared records, then the replay with every particle rebuilt.
void BM_EffectFrameEmitters(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.Step();
    int alive = 0;
    scene.ForEachParticle([&alive](const ParticleEmitter& e, const ParticleEmitterInfoData& record, int index,
                                   float age) { Evaluate(e, record.mMatrix, index, age, record.mVelocity, alive); });
    benchmark::DoNotOptimize(alive);
  }
  state.SetItemsProcessed(state.iterations() * kEmitters);
  state.counters["emitters/s"] = benchmark::Counter(double(state.iterations()) * kEmitters, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EffectFrameEmitters);

// The same particles, evaluated alone from a list made once.
void BM_EffectFrameParticlesAlone(benchmark::State& state) {
  Scene scene;
  struct Item {
    const ParticleEmitter* emitter;
    const ParticleEmitterInfoData* record;
    int index;
    float age;
  };
  std::vector<Item> items;
  scene.ForEachParticle([&items](const ParticleEmitter& e, const ParticleEmitterInfoData& record, int index,
                                 float age) { items.push_back({&e, &record, index, age}); });
  for (auto _ : state) {
    int alive = 0;
    for (const Item& i : items) Evaluate(*i.emitter, i.record->mMatrix, i.index, i.age, i.record->mVelocity, alive);
    benchmark::DoNotOptimize(alive);
  }
  state.counters["particles"] = double(items.size());
  state.counters["emitters/s"] = benchmark::Counter(double(state.iterations()) * kEmitters, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EffectFrameParticlesAlone);

}  // namespace
