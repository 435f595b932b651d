#include "render/VuvRenderer.h"

#include "core/VekNotBuilt.h"

void VuvRenderer::Read(VekFileChunk&) { VEK_NOT_BUILT("VuvRenderer::Read"); }
