#pragma once
// LevelScriptReader: the reader of "scr_" chunks in the level loader's table. It hands the
// chunk's data to the script host, which keeps the script for running by name; scripts from
// untrusted files (add-ons) may only run as source text.

#include "app/LoadUtil.h"

class LevelScriptReader {
 public:
  static void Read(VekFileChunk& chunk, const LoadUtil::ChunkContext& context);
};
