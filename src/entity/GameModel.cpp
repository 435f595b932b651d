#include "entity/GameModel.h"

#include "core/VekNotBuilt.h"

void GameModel::Read(VekFileChunk&) { VEK_NOT_BUILT("GameModel::Read"); }

GameModel* GameModel::Find(uint32_t) { return nullptr; }
