#pragma once
// FoleyWriter: writes "ffx_" foley chunks as FoleyFX::Load reads them. Each record or group is a
// "DATA" child holding its type word, then a property block whose children are records of key
// (u32), a type byte and a word. Records must come before the groups that name them.
//
//   ChunkWriter w;
//   WriteFoley(w, {foley_writer::Soldier("steps", "soldier", {{FoleyFXSoldier::kWalkLeft, "step"}}),
//                  foley_writer::Group("stone", {"steps"})});

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/chunk/ChunkWriter.h"

struct FoleyProperty {
  uint32_t key;
  uint32_t value;
};
struct FoleyRecordDesc {
  uint32_t type;  // FoleyFX::kTypeOrdnance, kTypeSoldier, kTypeWalker or kTypeGroup
  std::vector<FoleyProperty> properties;  // in the order written
};

void WriteFoley(ChunkWriter& out, const std::vector<FoleyRecordDesc>& records);

namespace foley_writer {

// Names are hashed with VekHash; a class of "" writes no class id (the group's default record).
FoleyRecordDesc Impact(const char* name, const char* foleyClass, const char* sound);
// Soldier sounds by index (0..12, FoleyFXSoldier's order).
FoleyRecordDesc Soldier(const char* name, const char* foleyClass,
                        const std::vector<std::pair<int, std::string>>& sounds);
// Walker footsteps by index (0..5).
FoleyRecordDesc Walker(const char* name, const char* foleyClass,
                       const std::vector<std::pair<int, std::string>>& sounds);
// A group by name (or by a name hash given as a number), listing records by name.
FoleyRecordDesc Group(const char* name, const std::vector<std::string>& records);
FoleyRecordDesc Group(uint32_t nameHash, const std::vector<std::string>& records);

}  // namespace foley_writer
