/*
 * Writes paths as nested chunks; WritePath closes what it opens, so WritePaths can repeat it
 * inside one list.
 */
#include "tools/render/PathWriter.h"

#include "tools/chunk/ChunkWriter.h"

void WritePath(ChunkWriter& w, const PathDesc& path) {
  w.Begin("path");
  w.Begin("NAME");
  w.String(path.name);
  w.End();
  w.Begin("INFO");
  // The count field is 16 bits signed, so it holds at most 32767 points.
  w.S16(static_cast<int16_t>(path.points.size()));
  w.S16(0);
  w.U16(0);
  w.End();
  w.Begin("PNTS");
  for (const PathPointDesc& p : path.points) {
    for (float f : p.position) w.F32(f);
    for (float f : p.rotation) w.F32(f);
  }
  w.End();
  w.End();
}

void WritePaths(ChunkWriter& w, const std::vector<PathDesc>& paths) {
  w.Begin("PATH");
  for (const PathDesc& path : paths) WritePath(w, path);
  w.End();
}
