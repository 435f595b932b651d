#include "ui/VuvFont.h"

#include "core/VekNotBuilt.h"

void VuvFont::Read(VekFileChunk&) { VEK_NOT_BUILT("VuvFont::Read"); }
void VuvFont::Init() { VEK_NOT_BUILT("VuvFont::Init"); }
void VuvFont::Cleanup() {}
