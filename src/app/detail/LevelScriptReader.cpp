#include "app/detail/LevelScriptReader.h"

#include "core/VekFileChunk.h"
#include "core/VekNotBuilt.h"

// The script host is not part of the program yet: scripts in level files are passed over.
void LevelScriptReader::Read(VekFileChunk&, const LoadUtil::ChunkContext&) {
  VEK_NOT_BUILT("LuaScriptFactory::Read");
}
