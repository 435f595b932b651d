#pragma once
// Fills the particle emitter pool with running instances of a test definition, so the next
// instance any caller asks for is refused (null), as in a battle with every emitter in use.
// The instances are deleted again when the object goes.

#include "effects/ParticleEmitter.h"
#include "effects/ParticleEmitterInfo.h"
#include "effects/ParticleEmitterObject.h"
#include "support/SustainedParticles.h"

class FullEmitterPool {
 public:
  explicit FullEmitterPool(SustainedParticles& particles) {
    while (PoolHasRoom(ParticleEmitterObject::sMemoryPool) && particles.definition.BuildEffect() != nullptr) {
    }
  }
  ~FullEmitterPool() {
    ParticleEmitterObject::DeleteAll();
    ParticleEmitter::Cleanup();
  }
  FullEmitterPool(const FullEmitterPool&) = delete;
  FullEmitterPool& operator=(const FullEmitterPool&) = delete;
};
