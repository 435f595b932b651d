#include "render/VuvParticleRenderer.h"

#include "core/VekNotBuilt.h"

void VuvParticleRenderer::Init() { VEK_NOT_BUILT("VuvParticleRenderer::Init"); }
void VuvParticleRenderer::Cleanup() {}
