#pragma once
// ParticleEmitterEffect: the effect manager "ParticleEmitter". It turns each particle emitter
// scope of the effect chunk into a definition (ParticleEmitterClass), which the chunk reader
// files under the chunk's file hash. The manager draws nothing itself: each particle instance
// draws as a scene object.

#include "effects/EffectManagers.h"

class ParticleEmitterEffect final : public SKEffectManager<ParticleEmitterEffect> {
 public:
  ParticleEmitterEffect() : SKEffectManager(kManagerRows[kManagerParticleEmitter]) {}

  SKEffectClass* BuildClass(VekConfig& config) const override;
  void Render(uint32_t) const override {}
};
