/*
 * Builds "gmod" chunks in memory, reads them with GameModel::Read and checks what then stands in
 * the game-model table. Small helpers turn names and numbers into child data, and ReadGmod wraps
 * the children in a chunk and reads it. The fixture first files four render models by name hash,
 * because the level children refer to render models by name. The tables are static and shared by
 * the tests, so the fixture clears them before and after each test.
 */
#include "entity/GameModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "entity/LodData.h"
#include "core/VuvCommandConsole.h"
#include "render/VuvCamera.h"
#include "render/VuvDebug.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "render/VuvSkeleton.h"
#include "support/ExactBuffer.h"
#include "support/LogCapture.h"

namespace {

// One child of a "gmod" chunk: tag and raw data bytes.
struct GameModelChild {
  // ReadGmod takes the first four characters, so the string must have at least four.
  const char* tag;
  std::vector<uint8_t> data;
};

// Adds the zero byte that ends a name in the chunk. Data meant to lack a terminator is built
// without this helper.
std::vector<uint8_t> Text(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}
// Lowest byte first whatever the host's byte order: 0x40490fdb becomes db 0f 49 40.
std::vector<uint8_t> Word(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
GameModelChild Name(const std::string& name) { return {"NAME", Text(name)}; }
// A level child: the render model's name, then the value kept with it.
GameModelChild Level(const char* tag, const std::string& model, uint32_t value = 0) {
  // Level("LOD1", "mid", 11) gives eight bytes: the three letters, their zero, then 0b 00 00 00.
  return {tag, Join(Text(model), Word(value))};
}

// Reads one "gmod" chunk from a buffer of exactly its size.
void ReadGmod(const std::vector<GameModelChild>& children) {
  ChunkWriter w;
  w.Begin("gmod");
  for (const GameModelChild& child : children) {
    const char* t = child.tag;
    // The first character goes into the lowest byte, so "LOD0" becomes 0x30444f4c.
    w.Begin(uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24);
    w.Bytes(child.data.data(), child.data.size());
    w.End();
  }
  w.End();
  const ExactBuffer bytes(w.Data());
  VekMemChunk chunk(bytes.data(), bytes.size());
  // A failed ASSERT leaves only this helper: the read is skipped, but the calling test goes on.
  ASSERT_TRUE(chunk.IsValid());
  GameModel::Read(chunk);
}

// Render models "hi", "mid", "far" and "low" in the render-model table.
class GameModels : public ::testing::Test {
 protected:
  void SetUp() override {
    GameModel::ClearAll();
    VuvModel::_HashTable.Clear();
    // The binding is a reference, so the table receives the addresses of the elements in mModels.
    // The array must therefore stay in place for as long as the entries are used.
    for (auto& [name, model] : mModels) VuvModel::_HashTable.Add(VekHash(name).Get(), &model);
  }
  // The skeleton table is emptied here too, because a test may file a skeleton of its own there.
  void TearDown() override {
    GameModel::ClearAll();
    VuvModel::_HashTable.Clear();
    VuvSkeleton::_HashTable.Clear();
  }
  static VuvModel::Info Info(int vertices, bool transparent) {
    VuvModel::Info info;
    info.vertexCount = vertices;
    info.transparent = transparent;
    return info;
  }
  // Returns the pointer filed in the table, so tests compare identity and not just equal contents.
  const VuvModel* Model(const char* name) { return VuvModel::Find(VekHash(name).Get()); }

  // Each vertex count is different, so a cost in the LOD data shows which model it came from. Only
  // "low" is transparent.
  std::pair<const char*, VuvModel> mModels[4] = {{"hi", VuvModel(Info(900, false))},
                                                 {"mid", VuvModel(Info(400, false))},
                                                 {"far", VuvModel(Info(100, false))},
                                                 {"low", VuvModel(Info(20, true))}};
};

TEST_F(GameModels, LevelsDefaultModelAndLodDataFromTheChildren) {
  VuvSkeleton skeleton;
  // Filed under the game model's own name, "tank"; no child of the chunk names a skeleton.
  VuvSkeleton::_HashTable.Add(VekHash("tank").Get(), &skeleton);
  // LOD1 comes first on purpose: the default model must then be "mid", which tells the first level
  // read apart from level 0.
  ReadGmod({Name("tank"),
            {"INFO", Join(Word(7), Word(0x40490fdb))},  // 7, 3.1415927f
            Level("LOD1", "mid", 11),
            Level("LOD0", "hi", 10),
            Level("LOWD", "low", 13),
            Level("LOD2", "far", 12),
            {"XTRA", Text("skipped")}});
  const GameModel* model = GameModel::Find(VekHash("tank").Get());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetInfoValue(), 7u);
  EXPECT_FLOAT_EQ(model->GetInfoFloat(), 3.1415927f);
  // LOD0 to LOD2 use slots 0 to 2 and LOWD slot 3. The values 10 to 13 follow the tags, not the
  // order in the chunk.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(model->GetLevelValue(i), 10u + i);
  EXPECT_EQ(model->GetVuvModel(), Model("mid"));  // the first level read
  EXPECT_EQ(model->GetLevel(0), Model("hi"));
  EXPECT_EQ(model->GetLevel(1), Model("mid"));
  EXPECT_EQ(model->GetLevel(2), Model("far"));
  EXPECT_EQ(model->GetLevel(3), Model("low"));
  EXPECT_EQ(model->GetSkeleton(), &skeleton);
  const VuvLodData& lod = model->GetLodData();
  // The costs are the vertex counts of the models in the same slots.
  EXPECT_EQ(lod.costs[0], 900);
  EXPECT_EQ(lod.costs[3], 20);
  // Binary 111, one bit for each of LOD0 to LOD2. A model with LOD0 alone gets 1.
  EXPECT_EQ(lod.mask, 7u);
  EXPECT_EQ(lod.lodClass, 1);
  EXPECT_EQ(lod.flags, 7);  // the low model is transparent
}

// With "showpolycount" on, a drawn model in front of the camera and within 100 units is labelled
// with its vertex count above 100 and its segment count above 2; one behind the camera or farther
// is not.
TEST_F(GameModels, PolygonCountLabelsForModelsNearTheCamera) {
  // 600 vertices and 5 segments pass both limits and give two labels. The light model has exactly
  // 100 vertices, which is not above the limit, so only its 3 segments are labelled.
  VuvModel::Info heavy;
  heavy.vertexCount = 600;
  heavy.segmentCount = 5;
  VuvModel::Info light;
  light.vertexCount = 100;
  light.segmentCount = 3;
  VuvModel heavyModel(heavy), lightModel(light);
  VuvModel::_HashTable.Add(VekHash("heavy").Get(), &heavyModel);
  VuvModel::_HashTable.Add(VekHash("light").Get(), &lightModel);
  ReadGmod({Name("heavy_gm"), Level("LOD0", "heavy", 0)});
  ReadGmod({Name("light_gm"), Level("LOD0", "light", 0)});
  VuvCamera camera;
  // The camera sits at the origin, so z = -50 is 50 units in front, 10 is behind and -120 is
  // beyond the 100 units.
  camera.SetMatrix(gMatrixIdentity);  // looking down -Z
  VuvRenderer::SetCamera(&camera);
  struct Case {
    const char* model;
    float z;
    bool on;
    int labels;
  };
  const Case cases[] = {
      {"heavy_gm", -50.0f, true, 2}, {"light_gm", -50.0f, true, 1}, {"heavy_gm", 10.0f, true, 0},
      {"heavy_gm", -120.0f, true, 0}, {"heavy_gm", -50.0f, false, 0},
  };
  for (const Case& c : cases) {
    VuvCommandConsole::Process(nullptr, c.on ? "showpolycount 1" : "showpolycount 0");
    // Ends the previous case's frame before drawing, so that the count below covers this Render
    // call alone.
    VuvDebug::EndFrame();
    VekMatrix at = gMatrixIdentity;
    at.SetTranslation(VekVector3{0.0f, 0.0f, c.z});
    GameModel::Find(VekHash(c.model).Get())->Render(0, 1.0f, at, nullptr, VuvColor::WHITE, 0, nullptr);
    EXPECT_EQ(VuvDebug::GetText3DCount(), c.labels) << c.model << " " << c.z << " " << c.on;
  }
  // The switch and the camera pointer outlive the test, and the camera is a local, so both are put
  // back before returning.
  VuvCommandConsole::Process(nullptr, "showpolycount 0");
  VuvDebug::EndFrame();
  VuvRenderer::SetCamera(nullptr);
}

TEST_F(GameModels, MissingLevelsAreFilledFromTheOthers) {
  struct Case {
    const char* what;
    std::vector<GameModelChild> levels;
    const char* expected[3];
    const char* defaultModel;  // null: none
  };
  // A gap is filled from the next coarser level first: with LOD0 and LOD2, slot 1 becomes "far",
  // not "hi". Without a coarser one the finer level serves, as with LOD1 alone. LOWD fills slots
  // when no other level is there but does not become the default model. A level whose render model
  // is unknown counts as missing.
  const Case cases[] = {
      {"only LOD1", {Level("LOD1", "mid")}, {"mid", "mid", "mid"}, "mid"},
      {"only LOWD", {Level("LOWD", "low")}, {"low", "low", "low"}, nullptr},
      {"LOD0 and LOD2", {Level("LOD0", "hi"), Level("LOD2", "far")}, {"hi", "far", "far"}, "hi"},
      {"only LOD2", {Level("LOD2", "far")}, {"far", "far", "far"}, "far"},
      {"unknown render model", {Level("LOD0", "nothing"), Level("LOWD", "low")},
       {"low", "low", "low"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameModel::ClearAll();
    std::vector<GameModelChild> children = {Name("m")};
    children.insert(children.end(), c.levels.begin(), c.levels.end());
    ReadGmod(children);
    const GameModel* model = GameModel::Find(VekHash("m").Get());
    ASSERT_NE(model, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(model->GetLevel(i), Model(c.expected[i])) << i;
    EXPECT_EQ(model->GetVuvModel(), c.defaultModel ? Model(c.defaultModel) : nullptr);
  }
}

TEST_F(GameModels, CollisionModelsGetNoLodData) {
  struct Case {
    const char* name;
    bool noLod;
  };
  // The name must begin with the five characters "coll_" in either case. "coll" lacks the
  // underscore and "collx" has another letter there, while "cOlL_" passes with nothing after it.
  const Case cases[] = {{"coll_crate", true}, {"COLL_crate", true}, {"cOlL_", true},
                        {"coll", false},      {"collx", false},     {"crate", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameModel::ClearAll();
    ReadGmod({Name(c.name), Level("LOD0", "hi")});
    const GameModel* model = GameModel::Find(VekHash(c.name).Get());
    ASSERT_NE(model, nullptr);
    // A collision model is still filed, but its class and costs stay at -1 and its mask at 0.
    EXPECT_EQ(model->GetLodData().lodClass, c.noLod ? -1 : 1);
    EXPECT_EQ(model->GetLodData().mask, c.noLod ? 0u : 1u);
    EXPECT_EQ(model->GetLodData().costs[0], c.noLod ? -1 : 900);
  }
}

TEST_F(GameModels, ASecondModelOfOneNameIsNotFiled) {
  ReadGmod({Name("tank"), Level("LOD0", "hi")});
  ReadGmod({Name("tank"), Level("LOD0", "far")});
  // The first entry stays: the second chunk neither adds an entry nor replaces level 0 with "far".
  EXPECT_EQ(GameModel::_HashTable.Count(), 1u);
  EXPECT_EQ(GameModel::Find(VekHash("tank").Get())->GetLevel(0), Model("hi"));
}

TEST_F(GameModels, MalformedChildrenAreSkippedWithAWarning) {
  // There is no zero byte in the data, so the name does not end inside the child.
  const std::vector<uint8_t> unterminated(300, 'x');
  struct Case {
    const char* what;
    std::vector<GameModelChild> children;
    bool filed;
    const char* warning;
  };
  // Without a usable name there is nothing to file the model under. Other bad children cost only
  // themselves: an INFO with one of its two words, or a level of three bytes without the four of
  // its value.
  const Case cases[] = {
      {"no NAME", {Level("LOD0", "hi")}, false, "without \"NAME\""},
      {"NAME without terminator", {{"NAME", unterminated}, Level("LOD0", "hi")}, false,
       "without a terminator"},
      {"short INFO", {Name("m"), {"INFO", Word(5)}}, true, "short \"INFO\""},
      {"level without its value", {Name("m"), {"LOD0", Text("hi")}}, true, "short level"},
      {"level name without terminator", {Name("m"), {"LOD1", unterminated}}, true,
       "without a terminator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameModel::ClearAll();
    // Must exist before the read to catch its warning. A new one per case keeps an earlier warning
    // from satisfying this one.
    LogCapture log;
    ReadGmod(c.children);
    EXPECT_TRUE(log.Contains(c.warning));
    EXPECT_EQ(GameModel::_HashTable.Count(), c.filed ? 1u : 0u);
    if (c.filed) {
      const GameModel* model = GameModel::Find(VekHash("m").Get());
      ASSERT_NE(model, nullptr);
      // A short INFO is dropped whole: the 5 it does contain is not stored.
      EXPECT_EQ(model->GetInfoValue(), 0u);
      EXPECT_EQ(model->GetLevel(0), nullptr);
      EXPECT_EQ(model->GetLevel(1), nullptr);
    }
  }
}

}  // namespace
