/*
 * Writes the groups, then the sets that refer to them, into one tsr_ chunk. Each entry is a Header
 * followed by a sibling PROP chunk of single-value records. Names are stored only as hashes, so a
 * set refers to a group by hashing the same string.
 */
#include "tools/sound/TriggerSoundWriter.h"

#include <cstring>

#include "core/VekHash.h"
#include "sound/TriggerSoundRegion.h"

namespace {

void RecordValue(ChunkWriter& out, uint32_t key, uint32_t value) {
  out.Begin("PROP");
  out.U32(key);
  out.U8(1);
  out.U32(value);
  out.End();
}

void Header(ChunkWriter& out, uint32_t type) {
  out.Begin("DATA");
  out.U32(type);
  out.U8(0);
  out.End();
}

}  // namespace

void WriteTriggerSounds(ChunkWriter& out, const std::vector<TriggerGroupDesc>& groups,
                        const std::vector<TriggerSetDesc>& sets) {
  out.Begin("tsr_");
  for (const TriggerGroupDesc& g : groups) {
    Header(out, TriggerSoundRegion::kTypeGroup);
    out.Begin("PROP");
    RecordValue(out, TriggerSoundRegion::kKeyName, VekHash(g.name.c_str()).Get());
    uint32_t threshold = 0;
    // The record takes a word, so the float goes in as its bits: 0.5 becomes 0x3F000000.
    std::memcpy(&threshold, &g.threshold, sizeof threshold);
    RecordValue(out, TriggerSoundRegion::kKeyThreshold, threshold);
    for (const auto& [side, sound] : g.sounds) {
      // Outside 1 to 4 the number itself is the key: side 7 gives key 7.
      const uint32_t key = side >= 1 && side <= 4 ? TriggerSoundRegion::SideKey(side) : uint32_t(side);
      RecordValue(out, key, VekHash(sound.c_str()).Get());
    }
    for (const auto& [key, value] : g.extra) RecordValue(out, key, value);
    out.End();
  }
  for (const TriggerSetDesc& s : sets) {
    Header(out, TriggerSoundRegion::kTypeProperties);
    out.Begin("PROP");
    RecordValue(out, TriggerSoundRegion::kKeyName, VekHash(s.name.c_str()).Get());
    // Repeated records under one key keep the list's order and duplicates.
    for (const std::string& g : s.groups)
      RecordValue(out, TriggerSoundRegion::kKeyGroup, VekHash(g.c_str()).Get());
    out.End();
  }
  out.End();
}
