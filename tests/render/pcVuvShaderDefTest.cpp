/*
 * Writes shader definitions as chunk bytes, feeds them to the reader and checks what the resulting
 * definition answers. Bytes come from a described ShaderDef or, for broken nesting, from raw chunk
 * writes; the reader finds the registered test kind by the hash of its render type and fills the
 * definition that kind hands out. The registry and the pipeline level are shared by the whole
 * process, so the fixture saves both, sets its own and puts them back. Definitions outlive a
 * single read, which is why tests reset them wherever an older result could pass for a new one.
 */
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <cstddef>
// The address sanitizer's count of the bytes the program holds.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <string>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "tools/render/ShaderDefWriter.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvShaderProgram.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/pcVuvShader.h"
#include "support/ExactBuffer.h"
#include "support/LogCapture.h"

namespace {

// A kind whose definition the tests fill from "SHDR" chunks.
class DefKind : public pcVuvShader {
 public:
  // Borrows the definition without owning it, so the definition must outlive the kind.
  explicit DefKind(pcVuvShaderDef* def) : mDef(def) {}
  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 1; }
  uint32_t GetRenderTypeHash() const override { return VekHash("DefKind"); }
  pcVuvShader* _Create(uint32_t, const uint32_t*, uint32_t, uint32_t, const VuvColor&,
                       const VuvColor&) const override {
    return nullptr;
  }
  // This is the way from a chunk to the test: what the reader fills through this pointer is the
  // fixture's own mDef.
  pcVuvShaderDef* GetShaderDef() const override { return mDef; }

 private:
  pcVuvShaderDef* mDef;
};

// The buffer is gone when this returns, so whatever the tests query afterwards must not point into
// the bytes read.
void Read(const std::vector<uint8_t>& bytes) {
  ExactBuffer exact(bytes);  // nothing past the data is readable under the sanitizers
  VekMemChunk chunk(exact.data(), exact.size());
  pcVuvShader::Read(chunk);
}

std::vector<uint8_t> Write(const ShaderDef& def) {
  ChunkWriter w;
  WriteShaderDef(w, def);
  return w.Data();
}

// Programs without files: vertex programs without bytecode (empty handles); pixel programs
// name files that are missing (handles without device objects, and a warning each).
ShaderDefPipe Pipe(uint32_t pipeline, uint32_t numVertex, uint32_t numPixel) {
  ShaderDefPipe pipe;
  pipe.pipeline = pipeline;
  // Passes name programs by index, so these sizes set the valid range: Pipe(1, 3, 1) allows vertex
  // programs 0 to 2 and pixel program 0. A pixel index of -1 means the pass has none.
  pipe.vertexPrograms.resize(numVertex);
  pipe.pixelPrograms.resize(numPixel);
  return pipe;
}

class RenderShaderDef : public ::testing::Test {
 protected:
  RenderShaderDef()
      : mSaved(pcVuvShader::SaveRegistry()), mLevel(VuvRenderer::pcGetPipelineLevel()) {
    // The kind is a member, not a heap object, so its life ends with the fixture and not with its
    // last reference. This reference is held throughout and never given back.
    mKind.AddRef();
    // The key must be the hash of the same text that Base() writes as the render type, or the
    // chunks would not reach this kind.
    pcVuvShader::_Register(VekHash("DefKind"), &mKind);
    VuvRenderer::pcSetPipelineLevel(1);
    pcVuvShader::Init();
  }
  // Undoes the constructor in reverse. The body runs before the members are destroyed, so the
  // registry is put back while mKind still exists.
  ~RenderShaderDef() override {
    pcVuvShader::Cleanup();
    VuvRenderer::pcSetPipelineLevel(mLevel);
    pcVuvShader::RestoreRegistry(mSaved);
  }
  ShaderDef Base() const {
    ShaderDef def;
    def.renderType = "DefKind";
    def.name = "def_shader.xml";
    return def;
  }

  // Taken in the initialiser list, before the constructor body registers the test kind, so
  // restoring it leaves no entry for mKind.
  pcVuvShader::Registry mSaved;
  uint32_t mLevel;
  // Declared before mKind, which keeps its address: members are destroyed in reverse order, so the
  // definition goes last.
  pcVuvShaderDef mDef{"def_shader.xml"};
  DefKind mKind{&mDef};
};

TEST_F(RenderShaderDef, PipelineChoiceByLevelAndWanted) {
  LogCapture log;
  ShaderDef def = Base();
  def.wanted = 2;
  // The support value holds one pair of bits per feature: skinning lowest, then colour, then
  // texture coordinates. In a pair, 01 requires the feature, 00 forbids it and 11 takes either.
  // 0x15 is 01 01 01, so all three are required.
  def.support = 0x15;  // skinning, colour and texture coordinates required
  ShaderDefPipe p1 = Pipe(1, 1, 0);
  // Read from the inside out: {0, 0} maps lighting variant 0 to vertex program 0, 0x11 is the
  // pass's flags, and the inner -1 means no pixel program. The leading 0 is the state's index.
  p1.states = {{0, {{0x11, {{0, 0}}, -1}}, -1}};
  ShaderDefPipe p2 = Pipe(2, 2, 0);
  p2.states = {{0, {{0x22, {}, -1}}, -1}, {1, {{0x23, {}, -1}, {0x24, {}, -1}}, -1}};
  def.pipes = {p1, p2};

  // Level 1: the pipeline-1 chunk, never the pipeline-2 one.
  Read(Write(def));
  EXPECT_EQ(mDef.GetPipeline(), 1u);
  EXPECT_EQ(mDef.GetNumStates(), 1u);
  EXPECT_EQ(mDef.GetPassFlags(0, 0), 0x11u);
  EXPECT_EQ(mDef.GetVertexProgram(0, 0, 0), mDef.GetVertexProgramByIndex(0));
  EXPECT_EQ(mDef.GetSupport(), 0x15u);
  EXPECT_FALSE(mDef.HasVertexFormatSupport(0x282));  // colour and coordinates, unskinned
  // 0x286 is 0x282 with the skinning bit 0x4 added, the one requirement the format above did not
  // meet.
  EXPECT_TRUE(mDef.HasVertexFormatSupport(0x286));

  // Level 2 wanting 2: only pipeline 2 (the pipeline-1 chunk before it is passed over).
  VuvRenderer::pcSetPipelineLevel(2);
  Read(Write(def));
  EXPECT_EQ(mDef.GetPipeline(), 2u);
  EXPECT_EQ(mDef.GetNumStates(), 2u);
  EXPECT_EQ(mDef.GetNumVertexPrograms(), 2u);
  EXPECT_EQ(mDef.GetPassFlags(1, 1), 0x24u);

  // Level 0 reads nothing at all.
  VuvRenderer::pcSetPipelineLevel(0);
  // Without the reset, the two states read at level 2 would still be there and the count below
  // could not show that nothing was read.
  mDef.Reset();
  Read(Write(def));
  EXPECT_EQ(mDef.GetNumStates(), 0u);
  // Covers all three reads: passing over a pipeline that does not suit the level is normal and
  // gives no warning.
  EXPECT_EQ(log.Count(), 0u);
}

TEST_F(RenderShaderDef, ProgramsByVariantAndStateIds) {
  LogCapture log;  // the pixel programs' files are missing
  ShaderDef def = Base();
  ShaderDefPipe pipe = Pipe(1, 3, 1);
  pipe.states = {
      {0, {{0x10, {}, 0}}, -1},  // no "PVS_": no vertex program
      {1, {{0x02, {{0, 1}, {254, 2}, {7, 1}}, -1}}, -1},
  };
  def.pipes = {pipe};
  // Kinds with unnamed (fixed-function) definitions take the first ids at Init.
  const uint32_t base = pcVuvShaderDef::s_IDCount;
  Read(Write(def));
  ASSERT_EQ(mDef.GetNumStates(), 2u);
  for (uint32_t variant : {0u, 1u, 100u, 254u}) {
    EXPECT_EQ(mDef.GetVertexProgram(0, 0, variant), nullptr);
  }
  EXPECT_NE(mDef.GetPixelProgram(0, 0), nullptr);
  // State 1 lists the variants 0, 254 and 7 out of order, and 0 and 7 share program 1. A variant
  // that is not listed, such as 8, gives null and does not fall back to a neighbour.
  EXPECT_EQ(mDef.GetVertexProgram(1, 0, 0), mDef.GetVertexProgramByIndex(1));
  EXPECT_EQ(mDef.GetVertexProgram(1, 0, 254), mDef.GetVertexProgramByIndex(2));
  EXPECT_EQ(mDef.GetVertexProgram(1, 0, 7), mDef.GetVertexProgramByIndex(1));
  EXPECT_EQ(mDef.GetVertexProgram(1, 0, 8), nullptr);
  EXPECT_EQ(mDef.GetPixelProgram(1, 0), nullptr);

  // Ids count on over definitions read in sequence and restart after Init.
  EXPECT_EQ(mDef.GetID(0), base + 1);
  EXPECT_EQ(mDef.GetID(1), base + 2);
  pcVuvShaderDef other("other.xml");
  ChunkWriter w;
  ShaderDef second = def;
  second.name = "other.xml";
  ExactBuffer bytes(Write(second));
  VekMemChunk shdr(bytes.data(), bytes.size());
  // The registered kind hands out only mDef, so a second definition has to be read directly. The
  // two leading children are stepped over here, leaving the chunk at the point where the
  // definition's own data begins.
  shdr.ReadNextChild();  // RTYP
  shdr.ReadNextChild();  // NAME
  other.Read(shdr);
  // Each state takes one id: the two states of mDef took base + 1 and base + 2, so this definition
  // goes on with base + 3 and base + 4.
  EXPECT_EQ(other.GetID(0), base + 3);
  EXPECT_EQ(other.GetID(1), base + 4);
  pcVuvShader::Cleanup();
  pcVuvShader::Init();
  Read(Write(def));
  EXPECT_EQ(mDef.GetID(0), base + 1);
}

TEST_F(RenderShaderDef, VertexFormatSupport) {
  struct Case {
    uint32_t support;
    uint32_t passFlags;
    uint32_t format;
    bool expected;
  };
  const uint32_t pos = 0x2;
  const Case cases[] = {
      {0x3F, 0, pos, true},
      {0x3D, 0, pos, false},                      // skinning required, unskinned format
      {0x3D, 0, pos | 0x4, true},                 // skinned
      {0x3C, 0, pos | 0x4, false},                // skinning forbidden
      {0x37, 0, pos | RVF_COLOR, true},           // colour either way
      {0x33, 0, pos | RVF_LIGHTINGCOLOR, false},  // colour forbidden
      {0x1F, 0, pos, false},                      // texture coordinates required
      {0x1F, 0, pos | RVF_TEX1, true},
      {0x3F, 0x40, pos, false},  // the pass wants normals
      {0x3F, 0x40, pos | RVF_NORMAL, true},
      {0x3F, 0x80, pos | RVF_NORMAL, false},  // tangents wanted, none
      {0x3F, 0x80, pos | RVF_NORMAL | RVF_TANGENTS, true},
      {0x3F, 0x80, pos, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << c.support << " " << c.passFlags << " " << c.format);
    pcVuvShaderDef def;
    // The flags under test sit in the last pass of the last state, so a check that looked only at
    // the first state or the first pass would miss them.
    const pcVuvShaderDef::FixedFunctionStateT states[2] = {{1, {0x2}}, {2, {0x2, c.passFlags}}};
    def.InitFixedFunction(c.support, 2, states);
    EXPECT_EQ(def.HasVertexFormatSupport(c.format), c.expected);
  }
}

// Malformed data: a bad "STAT" is dropped (its state keeps no passes), a bad "PIPE" leaves the
// definition unread; each with a warning.
TEST_F(RenderShaderDef, MalformedDataIsRefused) {
  // kStateDropped expects state 1 to lose its passes while state 0 stays usable; kUnread expects
  // no states and no vertex programs at all.
  enum Outcome { kStateDropped, kUnread };
  struct Case {
    const char* what;
    void (*edit)(ShaderDefPipe&);
    Outcome outcome;
  };
  const Case cases[] = {
      {"state index at the count",
       [](ShaderDefPipe& p) {
         // With one state counted, 0 is the only valid index, so state 1 falls just outside while
         // state 0 still loads.
         p.numStates = 1;
         p.states[1].index = 1;
       },
       kStateDropped},
      {"no passes", [](ShaderDefPipe& p) { p.states[1].numPasses = 0; }, kStateDropped},
      {"five passes", [](ShaderDefPipe& p) { p.states[1].numPasses = 5; }, kStateDropped},
      {"a PASS beyond the count", [](ShaderDefPipe& p) { p.states[1].numPasses = 1; },
       kStateDropped},
      {"fewer PASS than the count", [](ShaderDefPipe& p) { p.states[1].numPasses = 3; },
       kStateDropped},
      {"variant 255",
       [](ShaderDefPipe& p) {
         // The last variant is 254, so 255 is the first one refused.
         p.states[1].passes[0].vertex = {{255, 0}};
       },
       kStateDropped},
      {"vertex program out of range",
       [](ShaderDefPipe& p) {
         // The pipe holds one vertex program, so index 1 is the first out of range.
         p.states[1].passes[0].vertex = {{0, 1}};
       },
       kStateDropped},
      {"pixel program out of range", [](ShaderDefPipe& p) { p.states[1].passes[1].pixel = 1; },
       kStateDropped},
      {"a state count beyond the chunk", [](ShaderDefPipe& p) { p.numStates = 0x40000000; },
       kUnread},
      {"a program count beyond the chunk", [](ShaderDefPipe& p) { p.numVertex = 0x7FFFFFFF; },
       kUnread},
      {"more programs than counted", [](ShaderDefPipe& p) { p.numVertex = 0; }, kUnread},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShaderDef def = Base();
    ShaderDefPipe pipe = Pipe(1, 1, 1);
    // Sound until edited. State 1 has two passes, so a count of 1 leaves one PASS too many and a
    // count of 3 leaves one missing.
    pipe.states = {{0, {{0x2, {{0, 0}}, 0}}, -1}, {1, {{0x2, {{0, 0}}, -1}, {0x4, {}, 0}}, -1}};
    // The edit has to come before the next line, which copies the pipe into the definition.
    c.edit(pipe);
    def.pipes = {pipe};
    mDef.Reset();
    LogCapture log;
    Read(Write(def));
    // A lower bound only, because the missing pixel program file can add a warning of its own.
    EXPECT_GE(log.Count(), 1u);
    if (c.outcome == kUnread) {
      EXPECT_EQ(mDef.GetNumStates(), 0u);
      EXPECT_EQ(mDef.GetNumVertexPrograms(), 0u);
    } else {
      EXPECT_EQ(mDef.GetNumPasses(0), 1u);  // the sound state stays
      // One case counts a single state, so this also asks for a state past the count; the getters
      // must answer 0 there.
      EXPECT_EQ(mDef.GetNumPasses(1), 0u);
      EXPECT_EQ(mDef.GetPassFlags(1, 0), 0u);
    }
  }
}

// Chunks out of order and short fields, written raw.
TEST_F(RenderShaderDef, ChunksBeforeTheirInfoAndShortFields) {
  // Wraps the body's chunks in a valid SHDR and PIPE, so the only fault in the data is the one the
  // body writes. Each Begin needs its End, as the chunks nest.
  auto shdr = [](void (*body)(ChunkWriter&)) {
    ChunkWriter w;
    w.Begin("SHDR");
    w.Chunk("RTYP", std::string("DefKind"));
    w.Chunk("NAME", std::string("def_shader.xml"));
    w.Begin("PIPE");
    body(w);
    w.End();
    w.End();
    return w.Data();
  };
  // A complete PIPE INFO has four values; this one declares pipeline 1 with one state and no
  // programs.
  auto info = [](ChunkWriter& w) {
    w.Begin("INFO");
    for (uint32_t v : {1u, 1u, 0u, 0u}) w.U32(v);
    w.End();
  };
  struct Case {
    const char* what;
    void (*body)(ChunkWriter&);
    // No state keeps passes in any case. The state count is 1 where a complete PIPE INFO came
    // first and 0 where it was late or short.
    uint32_t passesOfState0;
    uint32_t states;
  };
  // The case bodies must convert to plain function pointers, so they cannot capture info. A static
  // local can be used without capture, and it is set before any body runs.
  static void (*sInfo)(ChunkWriter&) = nullptr;
  sInfo = info;
  const Case cases[] = {
      {"STAT before the PIPE INFO",
       [](ChunkWriter& w) {
         w.Begin("STAT");
         w.End();
         sInfo(w);
       },
       0, 0},
      {"a short PIPE INFO",
       [](ChunkWriter& w) {
         w.Begin("INFO");
         w.U32(1);
         w.U32(1);
         w.End();
       },
       0, 0},
      {"PASS before the STAT INFO",
       [](ChunkWriter& w) {
         sInfo(w);
         w.Begin("STAT");
         w.Begin("PASS");
         w.Begin("INFO");
         w.U32(2);
         w.End();
         w.End();
         w.Begin("INFO");
         w.U32(0);
         w.U32(1);
         w.End();
         w.End();
       },
       0, 1},
      {"PPS_ before the PASS INFO",
       [](ChunkWriter& w) {
         sInfo(w);
         w.Begin("STAT");
         w.Begin("INFO");
         w.U32(0);
         w.U32(1);
         w.End();
         w.Begin("PASS");
         w.Begin("PPS_");
         w.U32(0);
         w.End();
         w.End();
         w.End();
       },
       0, 1},
      {"a short PVS_",
       [](ChunkWriter& w) {
         // The PVS_ below holds one value where an entry needs two, the variant and the program.
         // The whole state loses its passes, not just the entry.
         sInfo(w);
         w.Begin("STAT");
         w.Begin("INFO");
         w.U32(0);
         w.U32(1);
         w.End();
         w.Begin("PASS");
         w.Begin("INFO");
         w.U32(2);
         w.End();
         w.Begin("PVS_");
         w.U32(0);
         w.End();
         w.End();
         w.End();
       },
       0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mDef.Reset();
    LogCapture log;
    Read(shdr(c.body));
    // Exact here, since these pipes declare no pixel programs and so no missing file can add a
    // warning.
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_EQ(mDef.GetNumStates(), c.states);
    EXPECT_EQ(mDef.GetNumPasses(0), c.passesOfState0);
  }
}

// A second accepted "PIPE" or "SHDR" replaces what the first set up.
TEST_F(RenderShaderDef, SecondDefinitionReplacesTheFirst) {
  LogCapture log;
  ShaderDef def = Base();
  ShaderDefPipe big = Pipe(1, 3, 2);
  big.states = {{0, {{0x2, {}, -1}}, -1}, {1, {{0x2, {}, -1}}, -1}, {2, {{0x2, {}, -1}}, -1}};
  ShaderDefPipe small = Pipe(1, 1, 0);
  small.states = {{0, {{0x4, {}, -1}}, -1}};
  // Both pipes are for pipeline 1 and so both are accepted at this level. The later and smaller
  // one must win, with nothing left of the first one's three states and two pixel programs.
  def.pipes = {big, small};
  Read(Write(def));
  EXPECT_EQ(mDef.GetNumStates(), 1u);
  EXPECT_EQ(mDef.GetNumVertexPrograms(), 1u);
  EXPECT_EQ(mDef.GetNumPixelPrograms(), 0u);
  // Read again without a reset, to show that replacing also works from a smaller definition to a
  // larger one.
  def.pipes = {big};
  Read(Write(def));
  EXPECT_EQ(mDef.GetNumStates(), 3u);
  EXPECT_EQ(mDef.GetNumPixelPrograms(), 2u);
}

// A definition takes memory in proportion to its data: a pass naming one lighting variant
// costs that one entry, not a table of every variant, so a level file of many small passes
// naming the last variant cannot claim many times its own size.
TEST_F(RenderShaderDef, MemoryInProportionToTheData) {
#if defined(__SANITIZE_ADDRESS__)
  ShaderDef def = Base();
  ShaderDefPipe pipe = Pipe(1, 1, 0);
  const ShaderDefPass pass{0x10, {{254, 0}}, -1};
  // 1000 states of four passes make 4000 passes with one entry each. A full table for variants 0
  // to 254 would need 255 times as many, 1,020,000 entries.
  for (uint32_t i = 0; i < 1000; ++i) pipe.states.push_back({i, {pass, pass, pass, pass}, -1});
  def.pipes = {pipe};
  const std::vector<uint8_t> bytes = Write(def);
  ExactBuffer exact(bytes);
  VekMemChunk chunk(exact.data(), exact.size());
  // The data buffer is allocated before this first count and lives past the second, so the
  // difference leaves it out and shows what the read itself kept.
  const size_t before = __sanitizer_get_current_allocated_bytes();
  pcVuvShader::Read(chunk);
  const size_t after = __sanitizer_get_current_allocated_bytes();
  ASSERT_EQ(mDef.GetNumStates(), 1000u);
  EXPECT_EQ(mDef.GetVertexProgram(999, 3, 254), mDef.GetVertexProgramByIndex(0));
  EXPECT_EQ(mDef.GetVertexProgram(999, 3, 253), nullptr);
  EXPECT_LT(after - before, 4 * bytes.size()) << bytes.size() << " bytes of data";
#else
  GTEST_SKIP() << "the allocated bytes are counted by the address sanitizer";
#endif
}

}  // namespace
