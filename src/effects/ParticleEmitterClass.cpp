/*
 * Gives a definition its defaults, finds its geometry's model by name hash and builds running
 * instances from it; when none can be made, the instance count stays as it was.
 */
#include "effects/ParticleEmitterClass.h"

#include "effects/ParticleEmitterObject.h"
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
  ParticleEmitterObject* instance = ParticleEmitterObject::Create(this);
  if (instance == nullptr) return nullptr;
  ++instancesMade;
  instance->ActivateEffect();
  return instance;
}

void ParticleEmitterClass::SetNextSeed(uint32_t value) {
  // Walks the next chain only; a per-particle emitter keeps the seed it has.
  for (ParticleEmitterClass* d = this; d != nullptr; d = d->next.get()) d->seed = value;
}
