#pragma once
// TriggerSoundWriter: writes "tsr_" chunks as TriggerSoundRegion::Properties::Load reads them:
// each group and each set is a "DATA" child (type word and a byte), then a property block of
// records of key (u32), a type byte and a word. Groups come before the sets naming them.

#include <string>
#include <utility>
#include <vector>

#include "tools/chunk/ChunkWriter.h"

struct TriggerGroupDesc {
  std::string name;
  float threshold = 0.0f;                            // the lowest reinforcement share it plays at
  std::vector<std::pair<int, std::string>> sounds;   // side (1..4, any other is written as given), sound
  std::vector<std::pair<uint32_t, uint32_t>> extra;  // more records, key and word, written last
};
struct TriggerSetDesc {
  std::string name;
  std::vector<std::string> groups;  // in the order the set names them
};

void WriteTriggerSounds(ChunkWriter& out, const std::vector<TriggerGroupDesc>& groups,
                        const std::vector<TriggerSetDesc>& sets);
