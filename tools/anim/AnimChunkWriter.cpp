/*
 * Wraps finished skin and bank files, each with its resource name, in the level's chunks; WriteZaa
 * nests the clip events through WriteEvents.
 */
#include "tools/anim/AnimChunkWriter.h"

#include "tools/chunk/ChunkWriter.h"

void WriteZaf(ChunkWriter& w, const std::string& name, const std::vector<uint8_t>& skinFile) {
  w.Begin("zaf_");
  w.Chunk("NAME", name);
  w.Chunk("BIN_", skinFile);
  w.End();
}

void WriteEvents(ChunkWriter& w, const std::vector<ClipEvents>& events) {
  w.U32(uint32_t(events.size()));
  for (const ClipEvents& clip : events) {
    w.String(clip.clip);
    w.U32(uint32_t(clip.events.size()));
    for (const AnimEvent& event : clip.events) {
      w.S32(event.frame);
      w.String(event.name);
    }
  }
}

void WriteZaa(ChunkWriter& w, const std::string& name, const std::vector<uint8_t>& bankFile,
              const std::vector<ClipEvents>* events) {
  w.Begin("zaa_");
  w.Chunk("NAME", name);
  w.Chunk("BIN_", bankFile);
  // A null list leaves "EVNT" out, while an empty one still writes it, holding just a zero count.
  if (events) {
    w.Begin("EVNT");
    WriteEvents(w, *events);
    w.End();
  }
  w.End();
}
