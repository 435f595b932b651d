/*
 * Forwards the chunk with its context's trusted flag, then passes the result to LoadUtil::Taken.
 */
#include "app/detail/LevelScriptReader.h"

#include "core/VekFileChunk.h"
#include "script/LuaScriptFactory.h"

void LevelScriptReader::Read(VekFileChunk& chunk, const LoadUtil::ChunkContext& context) {
  LoadUtil::Taken(LuaScriptFactory::Read(chunk, context.trusted));
}
