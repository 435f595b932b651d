#include "ui/VuvMovie.h"

#include "core/VekNotBuilt.h"

void VuvMovie::Properties::Load(VekFileChunk&, bool) { VEK_NOT_BUILT("VuvMovie::Properties::Load"); }
