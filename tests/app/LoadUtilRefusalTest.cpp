// Damaged level chunks are never taken in silence: each row below removes or damages one
// piece a reader needs, and the game's own readers must say so exactly once, in a warning that
// names the file, the chunk and the thing.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "LevelFixture.h"
#include "app/LoadUtil.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionMesh.h"
#include "core/VekChunkFormat.h"
#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "effects/EffectKeys.h"
#include "effects/WaterEffect.h"
#include "entity/GameModel.h"
#include "render/VuvAnimation.h"
#include "render/VuvModel.h"
#include "render/VuvPath.h"
#include "render/VuvSkeleton.h"
#include "render/VuvTexture.h"
#include "render/shaders/pcVuvShader.h"
#include "script/LuaScriptFactory.h"
#include "sound/FoleyFX.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndKeys.h"
#include "support/LogCapture.h"
#include "tools/anim/FirstPersonRig.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "tools/collision/CollisionPrimWriter.h"
#include "tools/effects/EffectWriter.h"
#include "tools/movie/MovieConfigWriter.h"
#include "tools/render/ModelWriter.h"
#include "tools/render/ShadowWriter.h"
#include "tools/render/SkeletonWriter.h"
#include "tools/sound/SampleBankWriter.h"
#include "tools/sound/SoundConfigWriter.h"
#include "tools/terrain/TerrainWriter.h"
#include "tools/terrain/WaterWriter.h"
#include "ui/elements/LocalizeDB.h"
#include "world/PropFormat.h"
#include "world/PropGenerator.h"
#include "world/SkyDome.h"
#include "world/SkyManager.h"
#include "world/TerrainRenderable.h"
#include "world/VuvTerrain.h"
#include "world/VuvWater.h"

namespace {

using level_test::DataFolder;

// Two rows write this key with the value 0. The list itself is a separate chunk after it, left out
// in one row and written empty in the other.
constexpr uint32_t kStreamSegmentList = 0x0A8325F2u;  // a stream sound's segment list record

// Everything a row's chunk may have filed, dropped before the next row.
void ClearRegistries() {
  // Rows reuse names such as "crate", "floor", "rig" and "tank_hi", and a good part of the table
  // tests that something is absent. An object kept from an earlier row could satisfy the lookup
  // that a later row expects to fail, so a registry that a new row fills belongs in this function
  // as well.
  VuvTexture::Init();  // destroys the textures read outside a state
  VuvSkeleton::ClearAll();
  // The row of the game model without INFO files a sound model "tank_hi". Kept, it would be found
  // by the later row whose game model refers to a missing "tank_hi", and that row would get no
  // warning.
  VuvModel::ClearAll();
  VuvPath::ClearPaths();
  GameModel::ClearAll();
  CollisionMesh::ClearAll();
  CollisionBodyPrimitive::ClearAll();
  VuvAnimation::ClearTable();
  // Scripts are dropped by name, so this covers just the "setup" of the script row. A new row with
  // another script name needs its own line here.
  LuaScriptFactory::Remove("setup");
  PropGenerator::Cleanup();  // a second prop chunk in one state would be refused
  FoleyFXGroup::DestroyAll();  // the state's end frees the foley data, groups first
  FoleyFX::DestroyAll();
  VuvTerrain::Cleanup();  // the next row's sky or water asks nothing of this row's terrain
  VuvWater::Init();
  // Undoes the 1200 m that WriteFarSky asks for, so that the terrain of a later row is not held to
  // a far scene its own file does not describe.
  TerrainRenderable::Get().SetFarTerrainMaxDistance(0.0f);
  SkyDome::Destroy();
  // Pairs with the Create in WriteWaterSettings. Without it a later row's terrain without water
  // would still face a water manager that had been set up.
  WaterEffect::Destroy();
  Snd::EngineBase::DestroyAll();  // the sound configuration goes with the state
}

// A small terrain with every piece the census damaged: render patches and their far set, the
// water, the detail texture, the light and foliage maps.
TerrainSource WholeTerrain() {
  // Each piece that a terrain row damages has to be present here. CopyDamaged does not report a
  // path it cannot find: it copies the terrain whole, and the row then fails for want of a warning
  // rather than with a hint about the path.
  TerrainSource s;
  s.pointsPerDimension = 16;
  s.patchPoints = 16;
  s.blockPoints = 8;
  // Brings in the "PCHS" chunk, and the two low-resolution settings below give it the "LOWR" part
  // that the far terrain rows cut into.
  s.renderPatches = true;
  s.lowResPerSide = 1;
  s.lowResSegments = 2;
  s.detailTexture = "grain";
  // One value for each of the 16 by 16 points, 256 in all, so that the halved and the emptied
  // "LUMI" both fall short of the size the terrain calls for.
  s.light.assign(16 * 16, 128);
  s.foliage = {1, 2, 3, 4};
  s.water = WaterSource{};
  return s;
}

// Applies to the last chunk of a path. kRemove drops header and body, kEmpty keeps the header with
// a size of zero, and kHalve keeps the first half of the body. The difference matters to a reader:
// a removed piece may be one a terrain can do without, while an emptied one is present and wrong.
enum class Damage { kRemove, kEmpty, kHalve };

// A sky whose far scene draws the far terrain to 1200 m.
void WriteFarSky(ChunkWriter& c) {
  c.BeginConfig("sky_", "sky");
  c.BeginScope(SkyManager::kSkyInfo);
  c.Item(SkyManager::kDomeEnable, {1.0f});
  c.EndScope();
  c.BeginScope(SkyManager::kDomeInfo);
  c.BeginScope(SkyDome::kFarSceneInfo);
  // ClearRegistries sets this distance back to zero before the next row.
  c.Item(SkyDome::kRenderDistance, {1200.0f});
  c.EndScope();
  c.EndScope();
  c.EndConfig();
}

// The water manager's settings: plain water.
void WriteWaterSettings(ChunkWriter& c) {
  // The row's writer runs after ClearRegistries and before the file is read, so the manager made
  // here exists by the time the loader reaches the "fx__" chunk. Clearing after the writer ran
  // would destroy it again.
  WaterEffect::Create();  // the manager the program makes at start-up
  EffectWriter fx(c);
  fx.Begin("water");
  fx.BeginManager("Water");
  WriteWaterConfig(c, WaterConfigSource{});
  fx.EndScope();
  fx.End();
}

// Copies the chunk tree in data to out with the first chunk at path (tags, outermost first)
// removed, emptied or cut to its first half; every chunk above it is resized to fit.
void CopyDamaged(ChunkWriter& out, std::span<const uint8_t> data,
                 std::span<const uint32_t> path, Damage damage) {
  // Set once the first chunk with the wanted tag has been handled, so later siblings of the same
  // tag are copied untouched. With three "NODE" chunks side by side, the first is damaged and the
  // other two stay. Each level of the recursion has its own flag.
  bool done = false;
  size_t at = 0;
  // Chunks start on aligned offsets, so the position is aligned before asking whether a whole
  // header still fits. Padding after the last chunk is too short for a header and ends the loop.
  while (vek::chunk::AlignUp(at) + vek::chunk::kHeaderSize <= data.size()) {
    at = vek::chunk::AlignUp(at);
    // Puts a little-endian word together byte by byte, which works at any address the span happens
    // to start at.
    const auto word = [&](size_t o) {
      return uint32_t(data[o]) | uint32_t(data[o + 1]) << 8 | uint32_t(data[o + 2]) << 16 |
             uint32_t(data[o + 3]) << 24;
    };
    const uint32_t tag = word(at);
    // The second header word is the size of the body without its padding. It is taken as it
    // stands, which holds because the data comes from a ChunkWriter whose chunks are all closed;
    // data damaged before this point must not be passed in.
    const std::span<const uint8_t> body = data.subspan(at + vek::chunk::kHeaderSize, word(at + 4));
    // Moves past the body but not its padding. A chunk at 0 with a 5-byte body leaves this at 8 +
    // 5 = 13, and the next round aligns it to 16.
    at += vek::chunk::kHeaderSize + body.size();
    // A chunk off the path is copied as one block of bytes, its children included, so nothing in
    // it is parsed or changed. Begin and End write its header anew with the same tag and size.
    if (done || tag != path[0]) {
      out.Begin(tag);
      out.Bytes(body);
      out.End();
      continue;
    }
    done = true;
    // Nothing has been written for this chunk yet, so skipping here leaves no header behind. The
    // test on the path's length matters: with tags still to follow, this chunk is just a parent of
    // the one to remove and must be kept.
    if (path.size() == 1 && damage == Damage::kRemove) continue;
    out.Begin(tag);
    if (path.size() > 1) {
      // The body is walked as a list of chunks from its first byte. A tag that is not the last of
      // a path must therefore name a chunk that holds nothing but children; plain values at its
      // start would be read as a header.
      CopyDamaged(out, body, path.subspan(1), damage);
    } else if (damage == Damage::kHalve) {
      // The division rounds down, so a body of 7 bytes keeps 3 and a body of one byte ends up
      // empty. For kEmpty neither branch writes anything.
      out.Bytes(body.first(body.size() / 2));
    }
    out.End();
  }
}

// A row's writer: the chunk that write makes (tag top), damaged at the path below it.
std::function<void(LevelWriter&)> Damaged(void (*write)(ChunkWriter&), const char* top,
                                          std::vector<const char*> path, Damage damage) {
  // The closure is run later, from the table's loop, so it holds its own copy of the path. The
  // strings the path points at are not copied and must outlive the table, as literals do.
  return [write, top, path, damage](LevelWriter& w) {
    // The chunk is first written whole into a writer of its own, so that its sizes are final when
    // CopyDamaged walks it, and just the damaged copy reaches the level file.
    ChunkWriter whole;
    write(whole);
    const auto tag = [](const char* t) {
      // The step through uint8_t is needed for tags given as raw bytes, as in the sample bank row.
      // Where char is signed, a byte such as 0x9A is negative, and widening it directly would set
      // all the higher bits and spoil the tag.
      return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 |
             uint32_t(uint8_t(t[2])) << 16 | uint32_t(uint8_t(t[3])) << 24;
    };
    // The path starts with the written chunk itself, so an empty path below it would damage that
    // chunk as a whole.
    std::vector<uint32_t> tags{tag(top)};
    for (const char* t : path) tags.push_back(tag(t));
    CopyDamaged(w.Raw(), whole.Data(), tags, damage);
  };
}

// The whole terrain, damaged at the path.
std::function<void(LevelWriter&)> DamagedTerrain(std::vector<const char*> path, Damage damage) {
  // The lambda captures nothing because Damaged takes a plain function pointer. It builds the
  // terrain afresh for each row, so rows share no data.
  return Damaged([](ChunkWriter& c) { WriteTerrain(c, WholeTerrain()); }, "tern", std::move(path),
                 damage);
}

// The whole terrain damaged at the path, with other chunks before and after it.
std::function<void(LevelWriter&)> AroundDamagedTerrain(std::vector<const char*> path, Damage damage,
                                                       void (*before)(ChunkWriter&),
                                                       void (*after)(ChunkWriter&)) {
  // The order in the file decides who warns. A missing piece is noticed when the second of the two
  // chunks is read: with the sky or water settings after the terrain the rows expect "sky_" or
  // "fx__" in the warning, and with them before it "tern". Either function may be null for none.
  return [terrain = DamagedTerrain(std::move(path), damage), before, after](LevelWriter& w) {
    if (before) before(w.Raw());
    terrain(w);
    if (after) after(w.Raw());
  };
}

// A model "crate" of no segments whose "shdw" holds one processor-form "CSHD" that body writes.
// Opens a "prim" chunk of the model "barrel" whose INFO announces that many primitives; the
// caller writes them and closes the chunk.
void BeginBarrelPrimitives(ChunkWriter& c, uint32_t count) {
  // Two chunks are opened and one is closed, so "prim" is still open on return. The count is not
  // tied to what follows, which lets rows announce two primitives and write one, or the reverse.
  c.Begin("prim");
  c.Begin("INFO");
  c.String("barrel");
  c.U32(count);
  c.End();
}

// The name and INFO go before the shadow and are sound, so the model is known as "crate" by the
// time the shadow is read, and the shadow is the one thing to complain about. The body must close
// what it opens, since the three Ends below belong to "CSHD", "shdw" and "modl" in that order.
void WriteModelWithShadow(ChunkWriter& c, const std::function<void(ChunkWriter&)>& body) {
  c.Begin("modl");
  WriteModelString(c, "NAME", "crate");
  WriteModelInfo(c, ModelInfoDesc{});
  c.Begin("shdw");
  c.Begin("CSHD");
  body(c);
  c.End();
  c.End();
  c.End();
}

// The rows do not depend on each other: the loop clears the registries and writes a new file for
// each. A new row should damage one thing and keep the rest whole, because a second warning fails
// it just as silence does.
struct Row {
  // Shown by SCOPED_TRACE when a check fails; it plays no part in the comparison.
  const char* what;
  const char* tag;    // the chunk the warning must name
  // Searched for as plain text in the warning. Where it is a name, the row includes the quotes, so
  // that "tank" in quotes is not satisfied by a warning about "tank_hi".
  const char* thing;  // the name (or missing piece) the warning must name
  // A std::function rather than a function pointer, because the writers made by Damaged and
  // AroundDamagedTerrain carry captures.
  std::function<void(LevelWriter&)> write;
};

TEST(AppLevelRefusals, EachDamagedChunkIsWarnedAboutOnceNamingFileChunkAndThing) {
  const auto defaults = LoadUtil::DefaultReaders();
  DataFolder data(std::vector<LoadUtil::ChunkReader>(defaults.begin(), defaults.end()));
  pcRegisterShaderKinds();  // segments find their shaders, as in the program
  const Row rows[] = {
      {"a texture without NAME", "tex_", "\"NAME\"",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("tex_");
         c.Begin("INFO");
         c.U32(0);
         c.End();
         c.End();
       }},
      {"a game model without INFO", "gmod", "\"tank\"",
       [](LevelWriter& w) {
         // The model the game model refers to is written whole and first, so that its lookup
         // succeeds and the absent INFO of "gmod" is the single thing wrong.
         ChunkWriter& c = w.Raw();
         c.Begin("modl");
         WriteModelString(c, "NAME", "tank_hi");
         WriteModelInfo(c, ModelInfoDesc{});
         c.End();
         c.Begin("gmod");
         c.Chunk("NAME", std::string("tank"));
         c.Begin("LOD0");
         c.String("tank_hi");
         c.U32(0);
         c.End();
         c.End();
       }},
      {"localized text with an empty BODY", "Locl", LocalizeDB::GetLanguageStr(),
       [](LevelWriter& w) {
         // The text is named after the language in use, the same string the row expects in the
         // warning. Here "BODY" is present with no bytes; a later row leaves the chunk out
         // altogether.
         ChunkWriter& c = w.Raw();
         c.Begin("Locl");
         c.Chunk("NAME", std::string(LocalizeDB::GetLanguageStr()));
         c.Chunk("BODY");
         c.End();
       }},
      {"a collision mesh without its tree", "coll", "\"floor\"",
       [](LevelWriter& w) {
         // The mesh is built complete and then written piece by piece, so INFO and the positions
         // agree with each other and the tree is the one part left out.
         const CollisionMeshImage image =
             BuildCollisionMesh(BoxMeshSource("floor", {0, 0, 0}, {1, 1, 1}));
         ChunkWriter& c = w.Raw();
         c.Begin("coll");
         c.Chunk("NAME", std::string("floor"));
         WriteCollisionMeshInfo(c, image);
         WriteCollisionMeshPositions(c, image);
         c.End();
       }},
      {"primitives short of the count of INFO", "prim", "\"barrel\"",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         // Two announced and one written, so the shortage can be known just at the end of the
         // chunk. A later row has the counts the other way round.
         BeginBarrelPrimitives(c, 2);
         WriteCollisionPrimData(c, 1, 1.0f, 0.0f, 0.0f);
         c.End();
       }},
      {"a skeleton without its parents", "skel", "\"rig\"",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("skel");
         WriteSkeletonInfo(c, "rig", 1);
         WriteSkeletonStrings(c, "NAME", {"root"});
         WriteSkeletonTransforms(c, {BoneAt(0, 0, 0)});
         c.End();
       }},
      {"a skeleton without its transforms", "skel", "\"rig\"",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("skel");
         WriteSkeletonInfo(c, "rig", 1);
         WriteSkeletonStrings(c, "NAME", {"root"});
         // The single bone is the root, so its parent is the empty string; together with the names
         // this leaves the transforms as the missing part.
         WriteSkeletonStrings(c, "PRNT", {""});
         c.End();
       }},
      {"a model shadow without its skin type", "modl", "\"crate\"",
       [](LevelWriter& w) {
         // The counterpart of the next row: here the mesh is there and the INFO that holds the
         // skin type is not, there INFO is there and the mesh is not.
         WriteModelWithShadow(w.Raw(),
                              [](ChunkWriter& c) { WriteShadowData(c, CubeShadowMesh()); });
       }},
      {"a model shadow without its mesh", "modl", "\"crate\"",
       [](LevelWriter& w) {
         WriteModelWithShadow(w.Raw(), [](ChunkWriter& c) {
           c.Begin("INFO");
           c.U32(0);
           c.End();
         });
       }},
      {"a model shadow mesh without its positions", "modl", "\"crate\"",
       [](LevelWriter& w) {
         WriteModelWithShadow(w.Raw(), [](ChunkWriter& c) {
           c.Begin("INFO");
           c.U32(0);
           c.End();
           c.Begin("DATA");
           c.Begin("INFO");
           c.U32(3);
           c.U32(3u << 2);
           c.End();
           c.Begin("SHDI");
           // Each record is four 16-bit words, 24 bytes for the three. The edges run 0 to 1, 1 to
           // 2 and 2 to 0, the last one by way of (2 + 1) % 3.
           for (uint16_t e = 0; e < 3; ++e) {  // one triangle, open on every side
             c.U16(e);
             c.U16(uint16_t((e + 1) % 3));
             c.U16(e);
             c.U16(0);
           }
           c.End();
           c.End();
         });
       }},
      {"a texture without an encoding", "tex_", "\"bricks\"",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("tex_");
         c.Chunk("NAME", std::string("bricks"));
         c.End();
       }},
      {"a skeleton without INFO", "skel", "\"INFO\"",
       [](LevelWriter& w) {
         // The skeleton's own name is written by WriteSkeletonInfo, so without INFO there is no
         // "rig" to report, and the row expects the name of the missing piece instead.
         ChunkWriter& c = w.Raw();
         c.Begin("skel");
         WriteSkeletonStrings(c, "NAME", {"root"});
         c.End();
       }},
      {"a model without INFO", "modl", "\"crate\"",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("modl");
         WriteModelString(c, "NAME", "crate");
         c.End();
       }},
      {"a model without NAME", "modl", "\"NAME\"",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("modl");
         WriteModelInfo(c, ModelInfoDesc{});
         c.End();
       }},
      {"a path without its points", "PATH", "\"route\"",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("PATH");
         c.Begin("path");
         c.Chunk("NAME", std::string("route"));
         c.Begin("INFO");
         // Three points are announced and none follow. The next row announces zero, so there the
         // absent points are in order and the missing name is the one complaint.
         c.S16(3);
         c.S16(0);
         c.U16(0);
         c.End();
         c.End();
         c.End();
       }},
      {"a path without NAME", "PATH", "\"NAME\"",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("PATH");
         c.Begin("path");
         c.Begin("INFO");
         c.S16(0);
         c.S16(0);
         c.U16(0);
         c.End();
         c.End();
         c.End();
       }},
      {"a game model whose model is missing", "gmod", "\"tank_hi\"",
       [](LevelWriter& w) { w.GameModel("tank", {{"tank_hi", 0}, {}, {}, {}}); }},
      {"a game model that names no model", "gmod", "\"tank\"",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         // Name and INFO are both present; what lacks is a "LOD0" or other level naming a model,
         // as the earlier "tank" row writes it.
         c.Begin("gmod");
         c.Chunk("NAME", std::string("tank"));
         c.Begin("INFO");
         c.U32(0);
         c.F32(0.0f);
         c.End();
         c.End();
       }},
      {"a prop item cut short", "prp_", "cut short",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.BeginConfig("prp_", "props");
         c.Begin("DATA");
         c.U32(propkey::kLayer);
         c.U8(1);  // one value announced, none there
         c.End();
         c.EndConfig();
       }},
      {"a collision mesh without INFO", "coll", "\"floor\"",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("coll");
         c.Chunk("NAME", std::string("floor"));
         c.End();
       }},
      {"primitives beyond the count of INFO", "prim", "\"barrel\"",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         // One announced, two written: the second body is the surplus one.
         BeginBarrelPrimitives(c, 1);
         WriteCollisionPrimData(c, 1, 1.0f, 0.0f, 0.0f);
         WriteCollisionPrimData(c, 1, 2.0f, 0.0f, 0.0f);
         c.End();
       }},
      {"an entity class without BASE", "entc", "BASE",
       [](LevelWriter& w) {
         w.BeginClass("entc");
         // A property of its own, so the class is not empty and the warning must come from the
         // missing base. The empty ordnance class further down covers the other case.
         w.ClassProperty(VekHash("MaxHealth").Get(), "100");
         w.EndClass();
       }},
      {"a weapon type without a base", "wpnc", "\"rifle\"",
       [](LevelWriter& w) {
         w.BeginClass("wpnc");
         // Gives the class its name but no base, so that the warning has "rifle" to point at.
         w.ClassType("rifle");
         w.EndClass();
       }},
      {"an empty ordnance class", "ordc", "BASE",
       [](LevelWriter& w) {
         w.BeginClass("ordc");
         w.EndClass();
       }},
      {"a world instance without a class", "wrld", "\"crate1\"",
       [](LevelWriter& w) {
         w.BeginWorld("yard");
         ChunkWriter& c = w.Raw();
         c.Begin("inst");
         c.Begin("INFO");
         // The name without a class. The next row leaves out INFO as well, and with it the name,
         // so that warning can give just the missing piece.
         c.Chunk("NAME", std::string("crate1"));
         c.End();
         c.End();
         w.EndWorld();
       }},
      {"a world instance without INFO", "wrld", "\"INFO\"",
       [](LevelWriter& w) {
         w.BeginWorld("yard");
         ChunkWriter& c = w.Raw();
         c.Begin("inst");
         c.End();
         w.EndWorld();
       }},
      {"a region without a size", "wrld", "\"pit\"",
       [](LevelWriter& w) {
         w.BeginWorld("yard");
         ChunkWriter& c = w.Raw();
         c.Begin("regn");
         c.Begin("INFO");
         c.Chunk("TYPE", std::string("deathregion"));
         c.Chunk("NAME", std::string("pit"));
         c.End();
         c.End();
         w.EndWorld();
       }},
      {"a barrier without INFO", "wrld", "barrier",
       [](LevelWriter& w) {
         w.BeginWorld("yard");
         w.Raw().Chunk("BARR");
         w.EndWorld();
       }},
      {"a hint of an unknown type", "wrld", "\"lookout\"",
       [](LevelWriter& w) {
         w.BeginWorld("yard");
         // The hint is well formed apart from its type word: the name and the transform read
         // normally, so the warning can name "lookout".
         w.Hint("9", "lookout", LevelWriter::Transform::At(0, 0, 0));
         w.EndWorld();
       }},
      {"a skin name without its skin", "zaf_", "\"walk\"",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("zaf_");
         c.Chunk("NAME", std::string("walk"));
         c.End();
       }},
      {"a terrain without INFO", "tern", "INFO",
       [](LevelWriter& w) { w.Chunk("tern"); }},
      {"a script without BODY", "scr_", "\"setup\"",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("scr_");
         c.Chunk("NAME", std::string("setup"));
         c.End();
       }},
      {"localized text without BODY", "Locl", LocalizeDB::GetLanguageStr(),
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("Locl");
         c.Chunk("NAME", std::string(LocalizeDB::GetLanguageStr()));
         c.End();
       }},
      {"localized text without NAME", "Locl", "NAME",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("Locl");
         c.Chunk("BODY", std::string("x"));
         c.End();
       }},
      {"a music record cut short", "mus_", "type",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("mus_");
         c.Begin("DATA");
         // Two bytes, too few for a 32-bit type word such as the sound and foley rows write in
         // their "DATA".
         c.U16(1);
         c.End();
         c.End();
       }},
      {"a trigger sound record cut short", "tsr_", "type",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("tsr_");
         c.Begin("DATA");
         c.U16(1);
         c.End();
         c.End();
       }},
      {"a movie property set without a name", "mcfg", "without a name",
       [](LevelWriter& w) {
         MovieConfigWriter m(w.Raw());
         m.Begin();
         m.BeginRecord("shell_main");
         m.Segments({{"intro", 1.0f, 0.0f}});
         m.EndRecord();
         m.End();
       }},
      {"a terrain without heights", "tern", "HGT8",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("tern");
         // 1 m a point, heights in 1/16 m, 16 points square in patches of 16, blocks of 4.
         WriteTerrainInfo(c, 1.0f, 0.0625f, 0.0f, 10.0f, 16, 16, 4, 0);
         c.End();
       }},
      {"movie properties without their list", "mcfg", "property list",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("mcfg");
         c.Begin("DATA");
         c.U32(0);
         c.End();
         c.End();
       }},
      {"save data without a name", "BIN_", "name",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("BIN_");
         c.Chunk("BODY", std::string("blob"));
         c.End();
       }},
      {"a sun angle of three numbers", "sky_", "\"Angle\"",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.BeginConfig("sky_", "sky");
         c.BeginScope(SkyManager::kSunInfo);
         // The scope and the key are right; the number of values is what the reader has to reject.
         // The far-scene row does the same to another key in another scope.
         c.Item(SkyManager::kAngle, {10.0f, 20.0f, 30.0f});
         c.EndScope();
         c.EndConfig();
       }},
      {"a far-scene range of three numbers", "sky_", "\"FarSceneRange\"",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.BeginConfig("sky_", "sky");
         c.BeginScope(SkyManager::kSkyInfo);
         c.Item(SkyManager::kFarSceneRange, {1.0f, 2.0f, 3.0f});
         c.EndScope();
         c.EndConfig();
       }},
      {"a sky scope whose item is missing", "sky_", "config",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.BeginConfig("sky_", "sky");
         // Opened as a bare chunk instead of through BeginScope, so no item stands before it to
         // say which scope it is.
         c.Begin("SCOP");
         c.Item(SkyManager::kAngle, {10.0f});
         c.End();
         c.EndConfig();
       }},
      {"props whose only item is unknown", "prp_", "no Layer",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.BeginConfig("prp_", "props");
         // The configuration is well formed and its item can be read, but the key belongs to no
         // known prop setting, so the chunk ends without a layer and says so.
         c.Item(0x12345678u, {1.0f});
         c.EndConfig();
       }},
      {"a prop layer block without its Layer item", "prp_", "block without the item",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.BeginConfig("prp_", "props");
         c.BeginScope(propkey::kCellSpacing, {1.0f});  // opens a block the chunk cannot take
         c.EndScope();
         c.EndConfig();
       }},
      {"a prop layer without a Mesh", "prp_", "without a Mesh",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.BeginConfig("prp_", "props");
         c.BeginScope(propkey::kLayer, {0.0f});
         c.Item(propkey::kCellSpacing, {1.0f});
         c.EndScope();
         c.EndConfig();
       }},
      {"effect settings for an unknown manager", "fx__", "0x12345678",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.BeginConfig("fx__", "settings");
         // A made-up key. A manager is known here by its hash alone, so the warning can name an
         // unknown one just by that number in hex.
         c.BeginScope(0x12345678u);
         c.Item(effect_keys::kEnable, {1.0f});
         c.EndScope();
         c.EndConfig();
       }},
      {"a sound record without a name", "snd_", "0x5FD56DF9",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("snd_");
         c.Begin("DATA");
         c.U32(Snd::Key::kTypeBus);
         c.End();
         c.Begin("PROP");
         // One property inside the list: the key, a count byte of 1 and a single float. With no
         // kName among the properties the row expects a number in the warning in place of a name.
         c.Begin("PROP");  // the gain, and no name
         c.U32(Snd::Key::kBusGain);
         c.U8(1);
         c.F32(1.0f);
         c.End();
         c.End();
         c.End();
       }},
      {"sound properties without their record", "snd_", "without its \"DATA\"",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("snd_");
         // Properties belong to the record a "DATA" chunk opens before them. Here none came first,
         // so even an empty list has nothing to attach to.
         c.Begin("PROP");
         c.End();
         c.End();
       }},
      {"music properties without their record", "mus_", "without its \"DATA\"",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("mus_");
         c.Begin("PROP");
         c.End();
         c.End();
       }},
      {"a foley record without a name", "ffx_", "without a name",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("ffx_");
         c.Begin("DATA");
         c.U32(FoleyFX::kTypeSoldier);
         c.End();
         c.Begin("PROP");
         c.End();
         c.End();
       }},
      {"a chunk of the shader word", "TNLF", "0x464C4E54",
       [](LevelWriter& w) { w.Chunk(0x464C4E54u, level_test::Text("definitions")); }},
      {"an empty animation bank", "zaa_", "empty",
       [](LevelWriter& w) { w.Chunk("zaa_"); }},
      // The terrain's pieces: each is kept as it reads, and said once.
      {"render patches without their shared strip", "tern", "COMN",
       DamagedTerrain({"PCHS", "COMN"}, Damage::kRemove)},
      {"an emptied far terrain", "tern", "LOWR",
       DamagedTerrain({"PCHS", "LOWR"}, Damage::kEmpty)},
      {"a far terrain without its patches", "tern", "LPTC",
       DamagedTerrain({"PCHS", "LOWR", "PCHS"}, Damage::kRemove)},
      {"far patches without their shared strip", "tern", "COMN",
       DamagedTerrain({"PCHS", "LOWR", "PCHS", "COMN"}, Damage::kRemove)},
      {"an emptied water block", "tern", "WATR", DamagedTerrain({"WATR"}, Damage::kEmpty)},
      {"water without its map", "tern", "WMAP", DamagedTerrain({"WATR", "WMAP"}, Damage::kRemove)},
      {"water without its layer", "tern", "LAYR",
       DamagedTerrain({"WATR", "LAYR"}, Damage::kRemove)},
      {"a detail texture name cut short", "tern", "DTLX",
       DamagedTerrain({"DTLX"}, Damage::kHalve)},
      {"an emptied detail texture name", "tern", "DTLX", DamagedTerrain({"DTLX"}, Damage::kEmpty)},
      {"a light map cut short", "tern", "LUMI", DamagedTerrain({"LUMI"}, Damage::kHalve)},
      {"an emptied light map", "tern", "LUMI", DamagedTerrain({"LUMI"}, Damage::kEmpty)},
      {"a terrain without its height blocks", "tern", "HEXP",
       DamagedTerrain({"HEXP"}, Damage::kRemove)},
      {"an emptied foliage map", "tern", "FOLG", DamagedTerrain({"FOLG"}, Damage::kEmpty)},
      // Pieces a terrain may go without, unless another chunk asks for them.
      {"render patches removed under a sky that draws the far terrain", "sky_", "PCHS",
       AroundDamagedTerrain({"PCHS"}, Damage::kRemove, nullptr, WriteFarSky)},
      {"a far terrain removed under a sky that draws it", "sky_", "LOWR",
       AroundDamagedTerrain({"PCHS", "LOWR"}, Damage::kRemove, nullptr, WriteFarSky)},
      {"a far terrain removed after a sky that draws it", "tern", "LOWR",
       AroundDamagedTerrain({"PCHS", "LOWR"}, Damage::kRemove, WriteFarSky, nullptr)},
      {"water removed after its configuration", "tern", "WATR",
       AroundDamagedTerrain({"WATR"}, Damage::kRemove, WriteWaterSettings, nullptr)},
      {"water removed before its configuration", "fx__", "WATR",
       AroundDamagedTerrain({"WATR"}, Damage::kRemove, nullptr, WriteWaterSettings)},
      {"a stream sound without its segment list", "snd_", "segment list",
       [](LevelWriter& w) {
         SoundConfigWriter snd(w.Raw());
         snd.BeginConfig();
         snd.BeginObject(Snd::Key::kTypeSoundStream);
         snd.Word(Snd::Key::kName, VekHash("calm").Get());
         // The property promises a segment list and the object ends without one.
         snd.Word(kStreamSegmentList, 0);
         snd.EndObject();
         snd.EndConfig();
       }},
      {"a stream sound whose segment list is empty", "snd_", "holds no segment",
       [](LevelWriter& w) {
         SoundConfigWriter snd(w.Raw());
         snd.BeginConfig();
         snd.BeginObject(Snd::Key::kTypeSoundStream);
         snd.Word(Snd::Key::kName, VekHash("calm").Get());
         snd.Word(kStreamSegmentList, 0);
         // The list chunk is there this time but holds nothing, which must give a different
         // message from the row above.
         WriteSampleList(w.Raw(), {});
         snd.EndObject();
         snd.EndConfig();
       }},
      {"a sample bank listing fewer samples than its count", "snd_", "1 of its 3 samples",
       [](LevelWriter& w) {
         BankDesc bank;
         bank.id = VekHash("voices").Get();
         // The sample here has no bytes, so its data is declared to lie outside the bank. The row
         // that cuts the bank's list gives its sample 64 bytes instead.
         bank.externalData = true;
         SampleDesc hello;
         hello.id = VekHash("hello").Get();
         bank.samples = {hello};
         // Set by hand against the one sample in the list, which gives the "1 of its 3 samples"
         // the row expects.
         bank.count = 3;
         w.Raw().Begin("snd_");
         WriteSampleBank(w.Raw(), bank);
         w.Raw().End();
       }},
      {"a segment on a bone its skeleton does not hold", "modl", "\"hand\"",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         // The skeleton is whole, with "root" as its one bone, so it loads without a word and the
         // model's box on "hand" is left to warn.
         c.Begin("skel");
         WriteSkeletonInfo(c, "rig", 1);
         WriteSkeletonStrings(c, "NAME", {"root"});
         WriteSkeletonStrings(c, "PRNT", {""});
         WriteSkeletonTransforms(c, {BoneAt(0, 0, 0)});
         c.End();
         WriteBoxModel(c, "arms", {ModelBox{{0, 0, 0}, {1, 1, 1}, "hand"}}, {}, "skin", false);
       }},
      {"far patches without their boxes", "tern", "LPTC",
       DamagedTerrain({"PCHS", "LOWR", "PCHS", "LPTC", "INFO"}, Damage::kRemove)},
      {"a collision tree without its first record", "coll", "\"TREE\" holds 1 of the 3",
       Damaged(
           [](ChunkWriter& c) {
             // Two leaves and the node above them make the 3 records in the expected message;
             // Damaged then takes away the first "NODE".
             WriteCollisionMesh(c, BuildCollisionMesh(TwoLeafMeshSource("floor", 0.0f, 1.0f, 1.0f)));
           },
           "coll", {"TREE", "NODE"}, Damage::kRemove)},
      {"a segment without INFO", "modl", "segment without \"INFO\"",
       Damaged(
           [](ChunkWriter& c) {
             WriteBoxModel(c, "crate", {ModelBox{{0, 0, 0}, {1, 1, 1}, ""}}, {}, "skin", false);
           },
           "modl", {"segm", "INFO"}, Damage::kRemove)},
      {"skinned vertices without their weights", "modl", "\"SKIN\"",
       Damaged([](ChunkWriter& c) { WriteFirstPersonModel(c, "hands", "skin"); }, "modl",
               {"segm", "SKIN"}, Damage::kRemove)},
      {"a sample bank without its list", "snd_", "without its \"Info\"",
       Damaged(
           [](ChunkWriter& c) {
             BankDesc bank;
             bank.id = VekHash("voices").Get();
             SampleDesc hello;
             hello.id = VekHash("hello").Get();
             hello.data.assign(64, 0);
             bank.samples = {hello};
             c.Begin("snd_");
             WriteSampleBank(c, bank);
             c.End();
           },
           "snd_", {"\x15\x4D\x64\x9A", "\x05\x07\xB4\x0F"}, Damage::kRemove)},
      // Sound data nested far deeper than any level nests it: the readers stop descending
      // where the guard cuts, rather than following each level down to the end of the stack.
      {"sound configurations nested a hundred thousand deep", "snd_", "nested deeper than 32",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         // All the chunks are opened before one is closed, so each holds the next. The single
         // warning allowed per row also means that the levels above the cut must return without
         // adding warnings of their own.
         for (int i = 0; i < 100000; ++i) c.Begin("snd_");
         for (int i = 0; i < 100000; ++i) c.End();
       }},
      {"sample banks nested a hundred thousand deep", "snd_", "nested deeper than 32",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         c.Begin("snd_");
         // Nests the bank's own chunk under one "snd_", so the descent into banks is tested apart
         // from the descent into configurations.
         for (int i = 0; i < 100000; ++i) c.Begin(Snd::Key::kBankChunkNested);
         for (int i = 0; i < 100000; ++i) c.End();
         c.End();
       }},
      {"primitives whose first body has no name of its own", "prim", "NAME",
       [](LevelWriter& w) {
         ChunkWriter& c = w.Raw();
         BeginBarrelPrimitives(c, 2);
         WriteCollisionPrimData(c, 1, 1.0f, 0.0f, 0.0f);
         // A body's name comes before the body. This one therefore belongs to the second
         // primitive, and the first stays unnamed while the count of two is met.
         c.Chunk("NAME", std::string("lid"));
         WriteCollisionPrimData(c, 1, 0.5f, 0.0f, 0.0f);
         c.End();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Has to come before the row's writer, which may itself set up state the read needs, as
    // WriteWaterSettings does.
    ClearRegistries();
    LevelWriter w;
    row.write(w);
    data.Write("data/_lvl_pc/damaged.lvl", w);
    // Made after the clearing and the writing, so that the lines counted are those of this row's
    // read.
    LogCapture log;
    // The result is left unchecked because it does not tell the cases apart: the test below gets
    // true from a file with refused chunks. The log is the evidence.
    LoadUtil::ReadDataFile("damaged.lvl");
    std::vector<std::string> warnings;
    for (const LogCapture::Entry& e : log.Entries()) {
      // Messages below a warning are let through, so a reader may report progress without failing
      // its row.
      if (e.severity >= VuvWarning::kWarning) warnings.push_back(e.line);
    }
    // An ASSERT because the next lines index the first warning. A wrong count thus ends the whole
    // table at that row, with the first warning, if there is one, in the message.
    ASSERT_EQ(warnings.size(), 1u) << (warnings.empty() ? "" : warnings[0]);
    const std::string& line = warnings[0];
    // The file and chunk must stand together in this exact form, up to the colon, so a warning
    // that mentions the tag elsewhere in its text does not pass.
    EXPECT_NE(line.find("damaged.lvl, chunk \"" + std::string(row.tag) + "\": "),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(row.thing), std::string::npos) << line;
  }
  // The last row's objects would otherwise stay for the tests that follow in this process;
  // DataFolder restores the reader table and the working directory but not these registries.
  ClearRegistries();
}

// A reader that refuses its chunk without a word is heard from the loader, once, with the file,
// the chunk and where it starts; one that said why is not repeated; a taken chunk is silent.
TEST(AppLevelRefusals, ARefusalTheReaderDidNotExplainIsWarnedByTheLoader) {
  const auto silent = [](VekFileChunk&, const LoadUtil::ChunkContext&) { LoadUtil::Taken(false); };
  const auto explained = [](VekFileChunk&, const LoadUtil::ChunkContext&) {
    // The reader gives neither file nor chunk. The check at the end expects both in front of "odd
    // data", so they are added to a warning raised while a chunk is being read.
    VEK_WARN("odd data");
    LoadUtil::Taken(false);
  };
  const auto taken = [](VekFileChunk&, const LoadUtil::ChunkContext&) { LoadUtil::Taken(true); };
  DataFolder data({{vek::chunk::MakeTag("aaaa"), silent},
                   {vek::chunk::MakeTag("bbbb"), explained},
                   {vek::chunk::MakeTag("cccc"), taken}});
  LevelWriter w;
  // The taken chunk goes first so that the refused one starts past the beginning of the file. Its
  // text is 4 letters and a zero, 5 bytes padded to 8, which is where the offset 8 + 8 + 8 = 24
  // comes from.
  w.Chunk("cccc", level_test::Text("kept"));
  w.Chunk("aaaa", level_test::Text("refused"));
  w.Chunk("bbbb", level_test::Text("refused, said why"));
  data.Write("data/_lvl_pc/refusals.lvl", w);
  LogCapture log;
  // A refused chunk does not fail the file: the loader goes on to the next chunk and reports
  // success.
  EXPECT_TRUE(LoadUtil::ReadDataFile("refusals.lvl"));
  // Counts lines of every severity, not just warnings. Two means that the taken chunk logged
  // nothing and that the loader added no line of its own for "bbbb". It also guards the two
  // indexed entries below.
  ASSERT_EQ(log.Count(), 2u);
  // The file's root header (8 bytes), "cccc" (8 + 8 bytes), then "aaaa" at byte 24.
  EXPECT_NE(log.Entries()[0].line.find("refusals.lvl, chunk \"aaaa\": the chunk at byte 24 is "
                                       "refused"),
            std::string::npos)
      << log.Entries()[0].line;
  EXPECT_NE(log.Entries()[1].line.find("refusals.lvl, chunk \"bbbb\": odd data"),
            std::string::npos)
      << log.Entries()[1].line;
}

}  // namespace

