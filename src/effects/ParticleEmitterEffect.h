#pragma once
// ParticleEmitterEffect: the effect manager "ParticleEmitter". It turns each particle emitter
// scope of the effect chunk into a definition (ParticleEmitterClass), which the chunk reader
// files under the chunk's file hash. Drawing particle instances comes with their kind.

#include "effects/EffectManagers.h"

class ParticleEmitterEffect final : public SKEffectManager<ParticleEmitterEffect> {
 public:
  ParticleEmitterEffect() : SKEffectManager(kManagerRows[kManagerParticleEmitter]) {}

  SKEffectClass* BuildClass(VekConfig& config) const override;
};
