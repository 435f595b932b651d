#pragma once
// AnimChunkWriter: the level-file wrappers of the animation library, as VuvAnimation reads
// them: "zaf_" ("NAME", then "BIN_" holding a skin file) and "zaa_" ("NAME", "BIN_" holding
// a bank file, then "EVNT" with the events of its clips). Events are written as given, so
// tests can also write names too long for the reader.

#include <cstdint>
#include <string>
#include <vector>

class ChunkWriter;

struct AnimEvent {
  int32_t frame = 0;
  std::string name;  // the reader keeps its VekHash
};

struct ClipEvents {
  std::string clip;  // the reader looks the clip up by the VekHash of this name
  std::vector<AnimEvent> events;
};

// A "zaf_" chunk: the resource name and its skin file.
void WriteZaf(ChunkWriter& w, const std::string& name, const std::vector<uint8_t>& skinFile);
// A "zaa_" chunk: the resource name, its bank file and, when events is not null, "EVNT".
void WriteZaa(ChunkWriter& w, const std::string& name, const std::vector<uint8_t>& bankFile,
              const std::vector<ClipEvents>* events);
// The data of an "EVNT" chunk.
void WriteEvents(ChunkWriter& w, const std::vector<ClipEvents>& events);
