#pragma once
// LevelWriter: writes level files (".lvl") as the level loader reads them: one "ucfb" chunk
// tree whose top-level chunks carry assets, "lvl_" chunks of sub-levels (each sub-level's tag
// is the VekHash of its name; sub-levels nest), the world chunk "wrld" with object instances
// ("inst"), regions ("regn"), AI hints ("Hint") and barriers ("BARR"), and script chunks
// ("scr_") whose body is kept as Lua source.
//
//   LevelWriter w;
//   w.BeginSubLevels();
//     w.BeginSubLevel("conquest");
//       w.BeginWorld("mymap", "terrain");
//         w.Instance("com_bldg", "crate1", LevelWriter::Transform::At(1, 2, 3));
//       w.EndWorld();
//     w.EndSubLevel();
//   w.EndSubLevels();
//   w.Script("mymap_con", "print(1)");
//   w.Save(path);
//
// Every string is written with its terminator; every number little-endian. The ChunkWriter
// underneath stays reachable for chunks of other kinds and for malformed fixtures.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/chunk/ChunkWriter.h"

class LevelWriter {
 public:
  // A placement: the X, Y and Z axes and the translation, as "XFRM" holds them.
  struct Transform {
    float values[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    static Transform At(float x, float y, float z) {
      Transform t;
      t.values[9] = x;
      t.values[10] = y;
      t.values[11] = z;
      return t;
    }
  };
  // Property records: name key and value text.
  using Properties = std::vector<std::pair<uint32_t, std::string>>;

  LevelWriter();  // opens the "ucfb" root

  // A top-level (or sub-level) chunk of raw bytes, or holding one string.
  void Chunk(const char (&tag)[5], const std::vector<uint8_t>& data = {});
  void Chunk(uint32_t tag, const std::vector<uint8_t>& data = {});

  void BeginSubLevels();  // "lvl_"
  void BeginSubLevel(const std::string& name);
  void EndSubLevel();
  void EndSubLevels();

  // "wrld" with "NAME" and, when given, "TNAM".
  void BeginWorld(const std::string& name, const std::string& terrainName = "");
  void EndWorld();
  void Instance(const std::string& type, const std::string& name, const Transform& xfrm,
                const Properties& properties = {});
  void Region(const std::string& type, const std::string& name, const Transform& xfrm,
              float sizeX, float sizeY, float sizeZ, const Properties& properties = {});
  // type: the one-digit hint type text.
  void Hint(const std::string& type, const std::string& name, const Transform& xfrm,
            const Properties& properties = {});
  void Barrier(const std::string& name, const Transform& xfrm, float sizeX, float sizeY,
               float sizeZ, std::optional<uint32_t> flags, const Properties& properties = {});

  // A class chunk of one of the definition registries ("entc", "wpnc", "ordc", "expc"): a
  // "BASE" child with the base type's name, a "TYPE" child with the new type's name (none when
  // type is empty: the chunk then changes the base itself), then one "PROP" child per property
  // (the key as a little-endian word, then the value text).
  void ClassChunk(const char (&tag)[5], const std::string& base, const std::string& type,
                  const Properties& properties = {});
  // The same child by child, in any order (the reader applies each child as it meets it);
  // Raw() writes malformed children between them.
  void BeginClass(const char (&tag)[5]);
  void ClassBase(const std::string& name);
  void ClassType(const std::string& name);
  void ClassProperty(uint32_t key, const std::string& value);
  void EndClass();

  // One level of a game model: the render model's name and the value kept with it.
  struct ModelLevel {
    std::string model;
    uint32_t value = 0;
  };
  // "gmod": "NAME", "INFO" (a word and a float), then "LOD0", "LOD1", "LOD2" and "LOWD" for
  // the levels given (an empty model name leaves that level out).
  void GameModel(const std::string& name, const ModelLevel (&levels)[4], uint32_t infoValue = 0,
                 float infoFloat = 0.0f);

  // "scr_": "NAME", "INFO" and "BODY" (the source and one spare byte).
  void Script(const std::string& name, const std::string& luaSource);

  ChunkWriter& Raw() { return mWriter; }
  // Closes the root (once) and returns the file's bytes.
  const std::vector<uint8_t>& Finish();
  bool Save(const std::string& path);

 private:
  // Opens an "INFO" chunk with "TYPE", "NAME" and the transform; the caller ends it.
  void BeginInfo(const std::string& type, const std::string& name, const Transform& xfrm);
  void WriteTransform(const Transform& xfrm);
  void WriteProperties(const Properties& properties);

  ChunkWriter mWriter;
  bool mFinished = false;
};
