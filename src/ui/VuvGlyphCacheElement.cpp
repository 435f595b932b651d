/*
 * Stands in for the glyph pool: nothing is allocated, so clean-up is empty.
 */
#include "ui/VuvGlyphCacheElement.h"

#include "core/VekNotBuilt.h"

void VuvGlyphCacheElement::InitPool(int) { VEK_NOT_BUILT("VuvGlyphCacheElement::InitPool"); }
void VuvGlyphCacheElement::CleanupPool() {}
