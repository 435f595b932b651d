#include "sound/Music.h"

#include "core/VekNotBuilt.h"

void Music::Load(VekFileChunk&) { VEK_NOT_BUILT("Music::Load"); }
