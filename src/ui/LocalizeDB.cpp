#include "ui/LocalizeDB.h"

#include "core/VekNotBuilt.h"

void LocalizeDB::Read(VekFileChunk&) { VEK_NOT_BUILT("LocalizeDB::Read"); }
