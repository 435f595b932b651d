#include "render/VuvTexture.h"

#include "core/VekNotBuilt.h"

void VuvTexture::Read(VekFileChunk&) { VEK_NOT_BUILT("VuvTexture::Read"); }
