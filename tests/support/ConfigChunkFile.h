#pragma once
// A compiled configuration chunk (tag, header name, the writer's items) saved to a temporary
// file and handed, as the file's top-level chunk, to a reader that takes a VekFileChunk, as a
// level loader would.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekFile.h"
#include "core/VekFileChunk.h"
#include "support/TempFile.h"

// Saves what a writer built to a temporary file and hands its top-level chunk to a reader.
inline void ReadSavedChunk(const ChunkWriter& w, const std::function<void(VekFileChunk&)>& read,
                           const char* stem = "korvalen") {
  TempFile tmp(stem);
  ASSERT_TRUE(w.Save(tmp.Path()));
  VekFile file;
  ASSERT_TRUE(file.Open(tmp.c_str()));
  VekFileChunk chunk(&file);
  read(chunk);
}

inline void ReadConfigChunkFile(const char (&tag)[5], const std::string& name,
                                const std::function<void(ChunkWriter&)>& items,
                                const std::function<void(VekFileChunk&)>& read) {
  ChunkWriter w;
  w.BeginConfig(tag, name);
  items(w);
  w.EndConfig();
  ReadSavedChunk(w, read);
}
