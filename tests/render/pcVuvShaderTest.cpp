#include "render/shaders/pcVuvShader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "render/RenderItem.h"
#include "tools/render/ShaderDefWriter.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/pcNormalShader.h"
#include "support/ExactBuffer.h"
#include "support/LogCapture.h"

namespace {

// A test kind with the pipelines a test gives it: GetState of pipeline p returns p, so the
// bound pipeline shows in what CallGetState answers.
class PipelineKind : public pcVuvShader {
 public:
  PipelineKind(uint32_t hash, pcVuvShaderDef* def, const PipelineTables* tables)
      : mHash(hash), mDef(def), mTables(tables) {}

  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 1; }
  uint32_t GetRenderTypeHash() const override { return mHash; }
  void Bind() override { _BindPipeline(*mTables); }
  pcVuvShader* _Create(uint32_t, const uint32_t*, uint32_t, uint32_t, const VuvColor&,
                       const VuvColor&) const override {
    auto* shader = new PipelineKind(mHash, mDef, mTables);
    shader->Bind();
    return shader;
  }
  pcVuvShaderDef* GetShaderDef() const override { return mDef; }
  void InitFixedFunctionShaderDef() override {
    static const pcVuvShaderDef::FixedFunctionStateT kStates[2] = {{1, {0x42}}, {2, {0x42, 0x21}}};
    mDef->InitFixedFunction(0x3F, 2, kStates);
  }

  uint32_t State0(const RenderItem*) const { return 0; }
  uint32_t State1(const RenderItem*) const { return 1; }
  uint32_t State2(const RenderItem*) const { return 2; }
  void Nothing(uint32_t, uint32_t) const {}
  void Draw(const RenderItem*, uint32_t) const {}

  // Tables with the given pipelines (bit p set: pipeline p present).
  static PipelineTables Tables(uint32_t pipelines) {
    PipelineTables t;
    const GetStateFunc states[3] = {static_cast<GetStateFunc>(&PipelineKind::State0),
                                    static_cast<GetStateFunc>(&PipelineKind::State1),
                                    static_cast<GetStateFunc>(&PipelineKind::State2)};
    for (int p = 0; p < 3; ++p) {
      if (!(pipelines & (1u << p))) continue;
      t.getState[p] = states[p];
      t.begin[p] = t.end[p] = static_cast<BeginEndFunc>(&PipelineKind::Nothing);
      t.render[p] = static_cast<RenderFunc>(&PipelineKind::Draw);
    }
    return t;
  }

 private:
  uint32_t mHash;
  pcVuvShaderDef* mDef;
  const PipelineTables* mTables;
};

// A registered test kind with its own definition (named or not) and tables.
struct TestKind {
  TestKind(uint32_t hash, const char* defName, uint32_t pipelines)
      : def(defName), tables(PipelineKind::Tables(pipelines)), factory(hash, &def, &tables) {
    factory.AddRef();  // the registry's reference: never deleted through it
    pcVuvShader::_Register(hash, &factory);
  }
  ~TestKind() { pcVuvShader::_Unregister(factory.GetRenderTypeHash()); }
  pcVuvShader* Make() {
    return pcVuvShader::Create(factory.GetRenderTypeHash(), 0, nullptr, 0, 0, VuvColor::WHITE,
                               VuvColor::BLACK);
  }
  pcVuvShaderDef def;
  pcVuvShader::PipelineTables tables;
  PipelineKind factory;
};

// The bound pipeline of a shader, -1 when unbound.
int BoundPipeline(const pcVuvShader* shader) {
  return shader->IsBound() ? static_cast<int>(shader->CallGetState(nullptr)) : -1;
}

// A "SHDR" chunk for a render type with one state per given pipeline.
std::vector<uint8_t> Shdr(const std::string& renderType, const std::string& name, uint32_t wanted,
                          std::vector<uint32_t> pipelines) {
  ShaderDef def;
  def.renderType = renderType;
  def.name = name;
  def.wanted = wanted;
  for (uint32_t p : pipelines) {
    ShaderDefPipe pipe;
    pipe.pipeline = p;
    pipe.states = {{0, {{0x40u | p, {}, -1}}, -1}};
    def.pipes.push_back(pipe);
  }
  ChunkWriter w;
  WriteShaderDef(w, def);
  return w.Data();
}

void ReadShdr(const std::vector<uint8_t>& bytes) {
  ExactBuffer exact(bytes);
  VekMemChunk chunk(exact.data(), exact.size());
  pcVuvShader::Read(chunk);
}

// Saves the registry and the pipeline level and restores both; the test's own kinds are
// registered inside.
class RenderShaderBase : public ::testing::Test {
 protected:
  RenderShaderBase() : mSaved((pcRegisterShaderKinds(), pcVuvShader::SaveRegistry())) {
    mLevel = VuvRenderer::pcGetPipelineLevel();
  }
  ~RenderShaderBase() override {
    pcVuvShader::Cleanup();
    VuvRenderer::pcSetPipelineLevel(mLevel);
    pcVuvShader::RestoreRegistry(mSaved);
  }
  pcVuvShader::Registry mSaved;
  uint32_t mLevel = 0;
};

TEST_F(RenderShaderBase, CreateFindsKindsByHash) {
  VuvRenderer::pcSetPipelineLevel(0);
  pcVuvShader::Init();
  pcVuvShader* a = pcVuvShader::Create(VekHash("Normal"), 0x202, nullptr, 0, 0, VuvColor::WHITE,
                                       VuvColor::BLACK);
  pcVuvShader* b = pcVuvShader::Create(VekHash("Normal"), 0x202, nullptr, 0, 0, VuvColor::WHITE,
                                       VuvColor::BLACK);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->GetRefCount(), 1);
  EXPECT_EQ(b->GetRefCount(), 1);
  EXPECT_EQ(a->GetRenderTypeHash(), 0xE68B9C52u);
  a->Release();
  b->Release();
  EXPECT_EQ(pcVuvShader::Create(VekHash("NoSuchKind"), 0, nullptr, 0, 0, VuvColor::WHITE,
                                VuvColor::BLACK),
            nullptr);

  // Two hashes sharing the low 8 bits (and the slot of "Normal") probe past each other.
  const uint32_t first = 0xE68B9C52u ^ 0x100u;
  const uint32_t second = 0xE68B9C52u ^ 0x200u;
  TestKind k1(first, nullptr, 1);
  TestKind k2(second, nullptr, 1);
  EXPECT_EQ(pcVuvShader::FindFactory(first), &k1.factory);
  EXPECT_EQ(pcVuvShader::FindFactory(second), &k2.factory);
  EXPECT_NE(pcVuvShader::FindFactory(0xE68B9C52u), nullptr);
}

// Which pipeline a shader binds, by level, the kind's pipelines and its definition.
TEST_F(RenderShaderBase, BindingByLevelAndDefinition) {
  struct Case {
    const char* what;
    uint32_t level;
    uint32_t pipelines;           // bit p: the kind has pipeline p
    const char* defName;          // null: unnamed definition
    uint32_t wanted;              // the "SHDR" INFO's wanted pipeline
    std::vector<uint32_t> pipes;  // "PIPE" chunks of the "SHDR"; empty: none read
    int beforeRead;               // bound pipeline when made before the "SHDR"
    int afterRead;                // and after it (also for a shader made after it)
  };
  const Case cases[] = {
      {"level 0 binds Fixed and skips SHDR", 0, 3, "lvl0.xml", 1, {1}, 0, 0},
      {"level 1 waits, then Prog1", 1, 3, "lvl1.xml", 1, {1}, -1, 1},
      {"level 2, pipeline 2 data: Prog2", 2, 7, "lvl2.xml", 2, {1, 2}, -1, 2},
      {"level 2, pipeline 1 data: Prog1", 2, 7, "lvl2b.xml", 1, {1, 2}, -1, 1},
      {"level 1 never reads pipeline 2", 1, 7, "lvl1b.xml", 2, {2}, -1, -1},
      {"unnamed definition at level 1", 1, 3, nullptr, 1, {}, 0, 0},
      {"unnamed definition at level 2", 2, 7, nullptr, 1, {}, 0, 0},
      {"unnamed definition ignores SHDR data", 1, 3, nullptr, 1, {1}, 0, 0},
  };
  uint32_t hash = 0x5A5A0001u;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VuvRenderer::pcSetPipelineLevel(c.level);
    const std::string rtype = std::string("TestKind") + std::to_string(hash);
    TestKind kind(VekHash(rtype.c_str()), c.defName, c.pipelines);
    pcVuvShader::Init();
    pcVuvShader* early = kind.Make();
    EXPECT_EQ(BoundPipeline(early), c.beforeRead);
    if (!c.pipes.empty()) ReadShdr(Shdr(rtype, c.defName ? c.defName : "", c.wanted, c.pipes));
    pcVuvShader* late = kind.Make();
    EXPECT_EQ(BoundPipeline(early), c.afterRead);
    EXPECT_EQ(BoundPipeline(late), c.afterRead);
    EXPECT_EQ(kind.def.GetNumWaiting(), c.afterRead < 0 ? 2u : 0u);
    early->Release();
    late->Release();
    EXPECT_EQ(kind.def.GetNumWaiting(), 0u);
    pcVuvShader::Cleanup();
    ++hash;
  }
}

// A shader released while it waits leaves the list: the read that follows binds only the
// living one (the sanitizers would see a touch of the dead one).
TEST_F(RenderShaderBase, WaitingShaderReleasedEarlyIsNeverTouched) {
  VuvRenderer::pcSetPipelineLevel(1);
  TestKind kind(VekHash("WaitKind"), "wait.xml", 3);
  pcVuvShader::Init();
  pcVuvShader* dies = kind.Make();
  pcVuvShader* lives = kind.Make();
  EXPECT_EQ(kind.def.GetNumWaiting(), 2u);
  dies->Release();
  EXPECT_EQ(kind.def.GetNumWaiting(), 1u);
  ReadShdr(Shdr("WaitKind", "wait.xml", 1, {1}));
  EXPECT_EQ(BoundPipeline(lives), 1);
  lives->Release();

  // Cleanup empties the list; a shader still waiting then dies without a dangling entry.
  pcVuvShader::Cleanup();
  pcVuvShader::Init();
  pcVuvShader* waits = kind.Make();
  pcVuvShader::Cleanup();
  EXPECT_EQ(kind.def.GetNumWaiting(), 0u);
  waits->Release();
}

// Init builds the fixed definitions (state ids from 1) and logs the pipeline and the kinds;
// Cleanup empties them.
TEST_F(RenderShaderBase, InitBuildsFixedDefinitionsAndCleanupEmptiesThem) {
  VuvRenderer::pcSetPipelineLevel(0);
  LogCapture log;
  pcVuvShader::Init();
  EXPECT_TRUE(log.Contains("pipeline 0"));
  const pcVuvShaderDef& def = pcNormalShader::s_shaderDef;
  ASSERT_EQ(def.GetNumStates(), 5u);
  EXPECT_EQ(def.GetNumPasses(2), 2u);
  EXPECT_EQ(def.GetPassFlags(2, 1), 0x21u);
  EXPECT_EQ(def.GetPipeline(), 0u);
  pcVuvShader::Cleanup();
  EXPECT_EQ(def.GetNumStates(), 0u);

  // At level 1 the named definition is left to its "SHDR" data.
  VuvRenderer::pcSetPipelineLevel(1);
  pcVuvShader::Init();
  EXPECT_EQ(def.GetNumStates(), 0u);
  EXPECT_TRUE(log.Contains("pipeline 1"));
}

// A definition for no shader kind, or naming none, is warned about once, by its render type.
TEST_F(RenderShaderBase, DefinitionsForNoKindAreWarnedAbout) {
  VuvRenderer::pcSetPipelineLevel(1);
  ChunkWriter untyped;
  untyped.Begin("SHDR");
  untyped.Chunk("NAME", std::string("lonely"));
  untyped.End();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* warning;
  };
  const Case cases[] = {
      {"an unknown render type", Shdr("NoSuchKind", "odd", 0, {1}), "\"NoSuchKind\""},
      {"no render type", untyped.Data(), "without a render type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    ReadShdr(c.bytes);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains(c.warning)) << log.Entries()[0].line;
  }
}

}  // namespace
