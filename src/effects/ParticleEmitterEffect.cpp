/*
 * Hands each config scope to PE_ChunkLoader and returns the definition it reads.
 */
#include "effects/ParticleEmitterEffect.h"

#include "effects/PE_ChunkLoader.h"
#include "effects/ParticleEmitterClass.h"

SKEffectClass* ParticleEmitterEffect::BuildClass(VekConfig& config) const { return PE_ChunkLoader::Read(config); }
