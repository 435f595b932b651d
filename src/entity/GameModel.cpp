#include "entity/GameModel.h"

#include "core/VekNotBuilt.h"

void GameModel::Read(VekFileChunk&) { VEK_NOT_BUILT("GameModel::Read"); }
