#include "effects/ParticleEmitter.h"

void ParticleEmitter::Cleanup() {}
