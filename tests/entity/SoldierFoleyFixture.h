#pragma once
// The level's foley for soldier tests, written with the foley writer and read as a level's
// "ffx_" chunk: for each material a soldier record of the foley class "soldier" whose thirteen
// sounds are named "<material>_<index>" ("stone_7" is the landing on stone), in a group named
// after the material. The "terrain" and "water" materials make the terrain's and the water's
// groups. A soldier class takes the records with SetProperty(kFoleyClassKey, kFoleyClass); its
// soldiers start on the terrain's record. Unload ends it all.

#include <string>
#include <vector>

#include "core/VekHash.h"
#include "sound/FoleyFX.h"
#include "sound/FoleyFXColliderClass.h"
#include "support/ConfigChunkFile.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/sound/FoleyWriter.h"

namespace soldier_foley {

constexpr uint32_t kFoleyClassKey = FoleyFXColliderClass::kKeyClass;
constexpr const char* kFoleyClass = "soldier";

// The key of sound i of a material's record.
inline uint32_t Sound(const std::string& material, int i) {
  return VekHash((material + "_" + std::to_string(i)).c_str()).Get();
}

// Reads the records and groups of the materials; impacts are materials whose record for the
// soldier is a single impact sound named "<material>_impact" instead.
inline void Load(const std::vector<std::string>& materials,
                 const std::vector<std::string>& impacts = {}) {
  std::vector<FoleyRecordDesc> records, groups;
  const auto group = [&](const std::string& material, const std::string& record) {
    if (material == "terrain") {
      groups.push_back(foley_writer::Group(FoleyFXGroup::kTerrainGroup, {record}));
    } else if (material == "water") {
      groups.push_back(foley_writer::Group(FoleyFXGroup::kWaterGroup, {record}));
    } else {
      groups.push_back(foley_writer::Group(material.c_str(), {record}));
    }
  };
  for (const std::string& material : materials) {
    std::vector<std::pair<int, std::string>> sounds;
    for (int i = 0; i < FoleyFXSoldier::kCount; ++i) {
      sounds.emplace_back(i, material + "_" + std::to_string(i));
    }
    const std::string record = material + "_soldier";
    records.push_back(foley_writer::Soldier(record.c_str(), kFoleyClass, sounds));
    group(material, record);
  }
  for (const std::string& material : impacts) {
    const std::string record = material + "_soldier";
    records.push_back(
        foley_writer::Impact(record.c_str(), kFoleyClass, (material + "_impact").c_str()));
    group(material, record);
  }
  records.insert(records.end(), groups.begin(), groups.end());  // records before their groups
  ChunkWriter w;
  WriteFoley(w, records);
  ReadSavedChunk(w, [](VekFileChunk& chunk) { FoleyFX::Load(chunk); }, "foley");
}

inline void Unload() {
  FoleyFXGroup::DestroyAll();
  FoleyFX::DestroyAll();
}

}  // namespace soldier_foley
