#pragma once
// A particle definition for tests of the effects' callers that count real particle instances:
// one particle every burst delay for as long as its instance runs, each living 0.3 s, so an
// instance told to stop plays out within 0.3 s and is deleted by the frame pass after. Filed in
// the effect class registry under its name while the object lives; the three particle pools get
// room when nothing sized them yet.

#include "core/MemoryPool.h"
#include "core/VekHash.h"
#include "effects/ParticleEmitter.h"
#include "effects/ParticleEmitterClass.h"
#include "effects/ParticleEmitterInfo.h"
#include "effects/ParticleEmitterObject.h"
#include "effects/SKEffect.h"

class SustainedParticles {
 public:
  static constexpr float kLifetime = 0.3f;

  explicit SustainedParticles(const char* name, float burstDelay = 0.1f)
      : SustainedParticles(VekHash(name).Get(), burstDelay) {}
  // Filed under a name hash that no name in the tests gives.
  explicit SustainedParticles(uint32_t nameHash, float burstDelay = 0.1f) : mName(nameHash) {
    for (MemoryPool* pool : {&ParticleEmitterObject::sMemoryPool, &ParticleEmitter::sMemoryPool,
                             &ParticleEmitterInfoData::sMemoryPool}) {
      if (!pool->IsBuilt() && pool->GetCount() == 0) pool->SetCount(64);
    }
    definition.startDelay = RandomRange::Fixed(0.0f);
    definition.burstDelay = RandomRange::Fixed(burstDelay);
    definition.burstCount = RandomRange::Fixed(1.0f);
    definition.maxParticles = RandomRange::Fixed(-1.0f);  // no end of its own
    definition.transformer.lifetime = kLifetime;
    SKEffect::s_EffectClasses.Add(mName, &definition);
  }
  ~SustainedParticles() { Unfile(); }
  SustainedParticles(const SustainedParticles&) = delete;
  SustainedParticles& operator=(const SustainedParticles&) = delete;

  // Takes the definition out of the registry (a caller that resolved it by name keeps it).
  void Unfile() {
    if (mFiled) SKEffect::s_EffectClasses.Remove(mName);
    mFiled = false;
  }

  ParticleEmitterClass definition;

 private:
  uint32_t mName;
  bool mFiled = true;
};
