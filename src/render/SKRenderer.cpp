#include "render/SKRenderer.h"

#include "core/VekNotBuilt.h"

void SKRenderer::Init() { VEK_NOT_BUILT("SKRenderer::Init"); }
void SKRenderer::Cleanup() {}
