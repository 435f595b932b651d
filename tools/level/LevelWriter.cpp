/*
 * Builds a level file as one chunk tree in memory, all through a single ChunkWriter. The
 * constructor opens the root and Finish closes it, so everything written between becomes its
 * descendant. Begin and End methods must be paired by the caller, as no nesting is checked here;
 * methods that write a whole object close every chunk they open. Instances, regions, hints and
 * barriers land in whichever chunk is open, so they belong between BeginWorld and EndWorld.
 */
#include "tools/level/LevelWriter.h"

#include "core/VekHash.h"

LevelWriter::LevelWriter() { mWriter.Begin("ucfb"); }

void LevelWriter::Chunk(const char (&tag)[5], const std::vector<uint8_t>& data) {
  Chunk(vek::chunk::MakeTag(tag), data);
}

// Writes into the innermost open chunk; with empty data the chunk has no payload.
void LevelWriter::Chunk(uint32_t tag, const std::vector<uint8_t>& data) {
  mWriter.Begin(tag);
  mWriter.Bytes(data);
  mWriter.End();
}

void LevelWriter::BeginSubLevels() { mWriter.Begin("lvl_"); }
void LevelWriter::BeginSubLevel(const std::string& name) {
  // The name itself is not stored, only its hash as the tag, so a sub-level can be found only by
  // hashing the same name.
  mWriter.Begin(VekHash(name.c_str()).Get());
}
void LevelWriter::EndSubLevel() { mWriter.End(); }
void LevelWriter::EndSubLevels() { mWriter.End(); }

void LevelWriter::BeginWorld(const std::string& name, const std::string& terrainName) {
  mWriter.Begin("wrld");
  mWriter.Chunk("NAME", name);
  // An empty terrain name leaves the child out instead of writing an empty string.
  if (!terrainName.empty()) mWriter.Chunk("TNAM", terrainName);
}

void LevelWriter::EndWorld() { mWriter.End(); }

void LevelWriter::WriteTransform(const Transform& xfrm) {
  mWriter.Begin("XFRM");
  // Twelve floats, 48 bytes: At(1, 2, 3) writes the identity axes and then 1, 2, 3.
  for (float v : xfrm.values) mWriter.F32(v);
  mWriter.End();
}

void LevelWriter::WriteProperties(const Properties& properties) {
  // One chunk per pair in the given order; repeated keys are all written.
  for (const auto& [key, value] : properties) {
    mWriter.Begin("PROP");
    mWriter.U32(key);
    mWriter.String(value);
    mWriter.End();
  }
}

void LevelWriter::BeginInfo(const std::string& type, const std::string& name,
                            const Transform& xfrm) {
  mWriter.Begin("INFO");
  mWriter.Chunk("TYPE", type);
  mWriter.Chunk("NAME", name);
  WriteTransform(xfrm);
}

void LevelWriter::Instance(const std::string& type, const std::string& name, const Transform& xfrm,
                           const Properties& properties) {
  mWriter.Begin("inst");
  BeginInfo(type, name, xfrm);
  // Closes the "INFO" that BeginInfo left open, so the properties become its siblings inside
  // "inst".
  mWriter.End();
  WriteProperties(properties);
  mWriter.End();
}

void LevelWriter::Region(const std::string& type, const std::string& name, const Transform& xfrm,
                         float sizeX, float sizeY, float sizeZ, const Properties& properties) {
  mWriter.Begin("regn");
  BeginInfo(type, name, xfrm);
  mWriter.Begin("SIZE");
  mWriter.F32(sizeX);
  mWriter.F32(sizeY);
  mWriter.F32(sizeZ);
  // The first End closes "SIZE", which belongs inside "INFO"; the second closes "INFO" itself,
  // before the properties.
  mWriter.End();
  mWriter.End();
  WriteProperties(properties);
  mWriter.End();
}

void LevelWriter::Hint(const std::string& type, const std::string& name, const Transform& xfrm,
                       const Properties& properties) {
  mWriter.Begin("Hint");
  BeginInfo(type, name, xfrm);
  mWriter.End();
  WriteProperties(properties);
  mWriter.End();
}

void LevelWriter::Barrier(const std::string& name, const Transform& xfrm, float sizeX, float sizeY,
                          float sizeZ, std::optional<uint32_t> flags,
                          const Properties& properties) {
  mWriter.Begin("BARR");
  // Opened by hand because BeginInfo would add a "TYPE" child, which a barrier does not have.
  mWriter.Begin("INFO");
  mWriter.Chunk("NAME", name);
  WriteTransform(xfrm);
  mWriter.Begin("SIZE");
  mWriter.F32(sizeX);
  mWriter.F32(sizeY);
  mWriter.F32(sizeZ);
  mWriter.End();
  // Flags of 0 are still written; only an absent value drops the chunk.
  if (flags) {
    mWriter.Begin("FLAG");
    mWriter.U32(*flags);
    mWriter.End();
  }
  mWriter.End();
  WriteProperties(properties);
  mWriter.End();
}

void LevelWriter::Script(const std::string& name, const std::string& luaSource) {
  mWriter.Begin("scr_");
  mWriter.Chunk("NAME", name);
  mWriter.Begin("INFO");
  mWriter.U32(1);
  mWriter.End();
  mWriter.Begin("BODY");
  // The length is passed explicitly, so the source is copied whole: "print(1)" makes a body of 8 +
  // 1 bytes.
  mWriter.Bytes(luaSource.data(), luaSource.size());
  mWriter.U8(0);  // the spare byte after the script
  mWriter.End();
  mWriter.End();
}

// Call it only when every sub-level and world has been ended, because End closes the innermost
// chunk, which must be the root by then. Later calls return the same bytes, and nothing should be
// added after the first.
const std::vector<uint8_t>& LevelWriter::Finish() {
  if (!mFinished) {
    mWriter.End();
    mFinished = true;
  }
  return mWriter.Data();
}

bool LevelWriter::Save(const std::string& path) {
  // Closes the root if that has not been done, so Save works with or without an earlier Finish.
  Finish();
  return mWriter.Save(path);
}

void LevelWriter::GameModel(const std::string& name, const ModelLevel (&levels)[4],
                            uint32_t infoValue, float infoFloat) {
  // Tags pair with levels by index: names in entries 0 and 3 alone write "LOD0" and "LOWD".
  static const char kLevelTags[4][5] = {"LOD0", "LOD1", "LOD2", "LOWD"};
  mWriter.Begin("gmod");
  mWriter.Begin("NAME");
  mWriter.String(name);
  mWriter.End();
  mWriter.Begin("INFO");
  mWriter.U32(infoValue);
  mWriter.F32(infoFloat);
  mWriter.End();
  for (int i = 0; i < 4; ++i) {
    if (levels[i].model.empty()) continue;
    mWriter.Begin(kLevelTags[i]);
    mWriter.String(levels[i].model);
    mWriter.U32(levels[i].value);
    mWriter.End();
  }
  mWriter.End();
}

void LevelWriter::ClassChunk(const char (&tag)[5], const std::string& base,
                             const std::string& type, const Properties& properties) {
  // The base and type precede the properties, because the reader applies children in the order it
  // meets them.
  BeginClass(tag);
  ClassBase(base);
  if (!type.empty()) ClassType(type);
  WriteProperties(properties);
  EndClass();
}

void LevelWriter::BeginClass(const char (&tag)[5]) { mWriter.Begin(tag); }
void LevelWriter::ClassBase(const std::string& name) { mWriter.Chunk("BASE", name); }
void LevelWriter::ClassType(const std::string& name) { mWriter.Chunk("TYPE", name); }
void LevelWriter::ClassProperty(uint32_t key, const std::string& value) {
  // A list of one, so a single property gets the same layout as those of ClassChunk.
  WriteProperties({{key, value}});
}
void LevelWriter::EndClass() { mWriter.End(); }
