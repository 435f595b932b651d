#pragma once
// An effect chunk written with the effect writer, saved to a temporary file and handed to
// the effect reader as the level loader hands it.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tools/chunk/ChunkWriter.h"
#include "tools/effects/EffectWriter.h"
#include "effects/SKEffect.h"
#include "support/ConfigChunkFile.h"

inline void ReadEffectChunk(const std::string& fileName, const std::function<void(EffectWriter&)>& items) {
  ChunkWriter w;
  EffectWriter fx(w);
  fx.Begin(fileName);
  items(fx);
  fx.End();
  ReadSavedChunk(w, [](VekFileChunk& chunk) { SKEffect::Read(chunk); });
}
