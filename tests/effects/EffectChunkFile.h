#pragma once
// An effect chunk written with the effect writer, saved to a temporary file and handed to
// the effect reader as the level loader hands it.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekFile.h"
#include "core/VekFileChunk.h"
#include "tools/effects/EffectWriter.h"
#include "effects/SKEffect.h"
#include "support/TempFile.h"

inline void ReadEffectChunk(const std::string& fileName, const std::function<void(EffectWriter&)>& items) {
  ChunkWriter w;
  EffectWriter fx(w);
  fx.Begin(fileName);
  items(fx);
  fx.End();
  TempFile tmp;
  ASSERT_TRUE(w.Save(tmp.Path()));
  VekFile file;
  ASSERT_TRUE(file.Open(tmp.c_str()));
  VekFileChunk chunk(&file);
  SKEffect::Read(chunk);
}
