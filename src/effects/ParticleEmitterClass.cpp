#include "effects/ParticleEmitterClass.h"

#include "core/VekNotBuilt.h"
#include "render/VuvModel.h"

ParticleGeometry::ParticleGeometry() = default;
ParticleGeometry::~ParticleGeometry() = default;

void ParticleGeometry::Setup() {
  if (type == kGeometry) model = VuvModel::Find(nameHash);
}

ParticleEmitterClass::ParticleEmitterClass() {
  mKind = kKindParticleEmitter;
  for (RandomRange& c : color) c = RandomRange::Fixed(1.0f);
  size = RandomRange::Fixed(1.0f);
}

// The next definition goes first, then the sound, geometry, transformer and spawner.
ParticleEmitterClass::~ParticleEmitterClass() { next.reset(); }

SKEffectObject* ParticleEmitterClass::BuildEffect() const {
  VEK_NOT_BUILT("ParticleEmitterClass::BuildEffect");
  return nullptr;
}

void ParticleEmitterClass::SetNextSeed(uint32_t value) {
  for (ParticleEmitterClass* d = this; d != nullptr; d = d->next.get()) d->seed = value;
}
