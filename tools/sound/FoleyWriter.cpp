/*
 * Builds foley records and groups as flat lists of hashed key/value pairs and writes them as one
 * "ffx_" chunk. The foley_writer functions only fill FoleyRecordDesc values; WriteFoley then
 * writes these in the order given, without sorting or checking them. A group refers to its records
 * by the VekHash of their names, the value Record stores under the name key.
 */
#include "tools/sound/FoleyWriter.h"

#include "core/VekHash.h"
#include "sound/FoleyFX.h"

void WriteFoley(ChunkWriter& out, const std::vector<FoleyRecordDesc>& records) {
  out.Begin("ffx_");
  for (const FoleyRecordDesc& r : records) {
    out.Begin("DATA");
    out.U32(r.type);
    out.End();
    // The outer block is written even when a record has no properties; its children reuse the same
    // tag one level down.
    out.Begin("PROP");
    for (const FoleyProperty& p : r.properties) {
      out.Begin("PROP");
      out.U32(p.key);
      out.U8(1);
      out.U32(p.value);
      out.End();
    }
    out.End();
  }
  out.End();
}

namespace foley_writer {

namespace {

FoleyRecordDesc Record(uint32_t type, const char* name, const char* foleyClass) {
  FoleyRecordDesc r{.type = type, .properties = {{FoleyFX::kKeyName, VekHash(name).Get()}}};
  // A null class counts as an empty one: no class id is written, rather than the hash of an empty
  // name.
  if (foleyClass && *foleyClass) r.properties.push_back({FoleyFX::kKeyClassId, VekHash(foleyClass).Get()});
  return r;
}

}  // namespace

FoleyRecordDesc Impact(const char* name, const char* foleyClass, const char* sound) {
  FoleyRecordDesc r = Record(FoleyFX::kTypeOrdnance, name, foleyClass);
  r.properties.push_back({FoleyFXImpact::kKeySound, VekHash(sound).Get()});
  return r;
}

FoleyRecordDesc Soldier(const char* name, const char* foleyClass,
                        const std::vector<std::pair<int, std::string>>& sounds) {
  FoleyRecordDesc r = Record(FoleyFX::kTypeSoldier, name, foleyClass);
  for (const auto& [i, sound] : sounds) {
    // The index picks the key directly, so it must lie within kKeys; a repeated index writes its
    // key twice.
    r.properties.push_back({FoleyFXSoldier::kKeys[i], VekHash(sound.c_str()).Get()});
  }
  return r;
}

FoleyRecordDesc Walker(const char* name, const char* foleyClass,
                       const std::vector<std::pair<int, std::string>>& sounds) {
  FoleyRecordDesc r = Record(FoleyFX::kTypeWalker, name, foleyClass);
  for (const auto& [i, sound] : sounds) {
    r.properties.push_back({FoleyFXWalker::Key(i), VekHash(sound.c_str()).Get()});
  }
  return r;
}

FoleyRecordDesc Group(uint32_t nameHash, const std::vector<std::string>& records) {
  FoleyRecordDesc g{.type = FoleyFX::kTypeGroup, .properties = {{FoleyFX::kKeyName, nameHash}}};
  for (const std::string& r : records) {
    // Members share one key, so a group is a repeated property in list order.
    g.properties.push_back({FoleyFXGroup::kKeyFoleyFX, VekHash(r.c_str()).Get()});
  }
  return g;
}

FoleyRecordDesc Group(const char* name, const std::vector<std::string>& records) {
  return Group(VekHash(name).Get(), records);
}

}  // namespace foley_writer
