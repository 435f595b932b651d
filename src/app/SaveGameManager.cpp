#include "app/SaveGameManager.h"

#include "core/VekNotBuilt.h"

void SaveGameManager::LoadFile(uint32_t, VekChunk&) { VEK_NOT_BUILT("SaveGameManager::LoadFile"); }
