/*
 * Stands in for font loading: the chunk is left unread.
 */
#include "ui/VuvFont.h"

#include "core/VekNotBuilt.h"

void VuvFont::Read(VekFileChunk&) { VEK_NOT_BUILT("VuvFont::Read"); }
