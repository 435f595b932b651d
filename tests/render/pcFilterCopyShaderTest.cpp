#include "render/shaders/pcFilterCopyShader.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "LitShaderFixture.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "support/LogCapture.h"

namespace {

using namespace lit_test;

class RenderFilterCopyShaderDraws : public LitShaderDraws {
 protected:
  void SetUp() override {
    LitShaderDraws::SetUp();
    if (!window) return;
    target = std::make_unique<VuvTexture>(16, 16, D3DFMT_A8R8G8B8, 1, 1, D3DPOOL_DEFAULT, 0);
  }
  void TearDown() override {
    target.reset();
    LitShaderDraws::TearDown();
  }
  pcFilterCopyShader* Make(uint32_t numSamples) {
    auto* shader = static_cast<pcFilterCopyShader*>(pcVuvShader::Create(
        pcFilterCopyShader::s_uiRenderTypeHash, 0x202, nullptr, 0, 0, kWhite, VuvColor::BLACK));
    std::vector<FilterCopyShaderSample> samples;
    for (uint32_t i = 0; i < numSamples; ++i) samples.push_back({0.25f, float(i), 0.0f});
    shader->SetSamples(numSamples, samples.data());
    shader->SetTextures(diffuse, target.get());
    return shader;
  }
  std::unique_ptr<VuvTexture> target;
};

// Prog1: up to 4 samples in state 0, one draw; 6 in state 2, samples 0-3 then 4-5 padded with
// zero weight in a blended second pass; 8 in state 0, both groups in pass 0.
TEST_F(RenderFilterCopyShaderDraws, Prog1GroupsOfFour) {
  AtLevel(1);
  ReadProg1("FilterCopy", "filtercopy_shader.xml", {1, 1, 2, 2});
  struct Case {
    uint32_t samples, state;
    std::vector<uint32_t> blends;  // blending per draw
  };
  const Case cases[] = {{3, 0, {0}}, {4, 0, {0}}, {6, 2, {0, 1}}, {8, 0, {0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    pcFilterCopyShader* shader = Make(c.samples);
    RenderItem item{};
    EXPECT_EQ(shader->CallGetState(&item), c.state);
    DrawQuad(shader);
    ASSERT_EQ(draws.size(), c.blends.size());
    for (size_t i = 0; i < draws.size(); ++i) EXPECT_EQ(draws[i].rs[27], c.blends[i]);
    const DrawSnapshot& last = draws.back();
    const uint32_t inLast = c.samples - 4 * (static_cast<uint32_t>(draws.size()) - 1);
    for (uint32_t k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(last.pc[k][0], k < inLast ? 0.25f : 0.0f) << k;
      EXPECT_EQ(last.textures[k], k < inLast ? Tex(diffuse) : nullptr) << k;
    }
    EXPECT_FLOAT_EQ(draws[0].vc[2][0], 1.0f / 4.0f);  // sample 1: one texel of four
    shader->Release();
  }
}

// Fixed: one draw per sample, the first unblended; a second item of the same shader queued in
// the same flush draws all its samples too; more than 16 samples keep 16 with a warning; a
// null target draws nothing.
TEST_F(RenderFilterCopyShaderDraws, FixedOneDrawPerSample) {
  pcFilterCopyShader* shader = Make(3);
  pcVuvPrimitive* prim = Quad();
  draws.clear();
  VuvRenderer::BeginScene();
  for (int i = 0; i < 2; ++i) {
    VuvRenderer::pcRenderPrimitive(prim, shader, gMatrixIdentity, kWhite, RENDERITEM_STATICMATRIX,
                                   nullptr, 0, nullptr);
  }
  VuvRenderer::pcFlush(0x1F);
  ASSERT_EQ(draws.size(), 6u);
  for (size_t i = 0; i < draws.size(); ++i) {
    EXPECT_EQ(draws[i].rs[27], i % 3 == 0 ? 0u : 1u) << i;
    EXPECT_EQ(draws[i].rs[60], 0x3F3F3F3Fu);
  }
  EXPECT_FLOAT_EQ(draws[2].Transform(0)[8], 2.0f / 4.0f);

  LogCapture log;
  std::vector<FilterCopyShaderSample> many(20, {0.1f, 0, 0});
  shader->SetSamples(20, many.data());
  EXPECT_EQ(shader->GetNumSamples(), 16u);
  EXPECT_EQ(log.Count(), 1u);

  shader->SetTextures(diffuse, nullptr);
  DrawItem(prim, shader);
  EXPECT_TRUE(draws.empty());
  prim->Release();
  shader->Release();
}

// Fixed: a weight that is not a number, or below 0, draws its sample with factor 0; one above
// 1 with 255 (a conversion of such a float to an integer is not defined).
TEST_F(RenderFilterCopyShaderDraws, FixedFactorOfWeightsOutOfRange) {
  const float weights[] = {std::numeric_limits<float>::quiet_NaN(), -0.5f, 4.0f, 0.5f};
  const uint32_t factors[] = {0u, 0u, 0xFFFFFFFFu, 0x7F7F7F7Fu};
  std::vector<FilterCopyShaderSample> samples;
  for (float w : weights) samples.push_back({w, 0.0f, 0.0f});
  pcFilterCopyShader* shader = Make(0);
  shader->SetSamples(static_cast<uint32_t>(samples.size()), samples.data());
  DrawQuad(shader);
  ASSERT_EQ(draws.size(), samples.size());
  for (size_t i = 0; i < draws.size(); ++i) EXPECT_EQ(draws[i].rs[60], factors[i]) << i;
  shader->Release();
}

// The test programs of Prog1: four lookups at the texture coordinates offset by c31-c34,
// weighted by the pixel constants c0-c3 and summed.
const char* const kSumVertex =
    "*****arb*****\ndcl_position0 v0\ndcl_texcoord0 v7\n!!ARBvp1.0\n"
    "MOV result.position, vertex.attrib[0];\n"
    "ADD result.texcoord[0], vertex.attrib[7], program.env[31];\n"
    "ADD result.texcoord[1], vertex.attrib[7], program.env[32];\n"
    "ADD result.texcoord[2], vertex.attrib[7], program.env[33];\n"
    "ADD result.texcoord[3], vertex.attrib[7], program.env[34];\nEND\n";
const char* const kSumPixel =
    "*****arb*****\n!!ARBfp1.0\nTEMP t, s;\n"
    "TEX t, fragment.texcoord[0], texture[0], %0;\nMUL s, t, program.env[0];\n"
    "TEX t, fragment.texcoord[1], texture[1], %1;\nMAD s, t, program.env[1], s;\n"
    "TEX t, fragment.texcoord[2], texture[2], %2;\nMAD s, t, program.env[2], s;\n"
    "TEX t, fragment.texcoord[3], texture[3], %3;\nMAD result.color, t, program.env[3], s;\n"
    "END\n";

// Pixels in both pipelines (Prog1 with the summing test programs): one sample of weight 1
// copies the source exactly; two of 0.5 one texel apart average neighbouring columns within 1.
TEST_F(RenderFilterCopyShaderDraws, CopiesAndAveragesInBothPipelines) {
  InDataFolder data;
  ShaderDefPipe pipe;
  pipe.pipeline = 1;
  pipe.vertexPrograms = {{{0x70, 0x31}, kSumVertex}};
  pipe.pixelPrograms = {{{0x70, 0x32}, kSumPixel}};
  for (uint32_t st = 0; st < 4; ++st) {
    ShaderDefState state{st, {{0x10, {{0, 0}}, 0}}, -1};
    if (st >= 2) state.passes.push_back({0x10, {{0, 0}}, 0});
    pipe.states.push_back(state);
  }
  const ShaderDef def = OnePipeDef("FilterCopy", "filtercopy_shader.xml", pipe);
  ASSERT_TRUE(WriteShaderDefPrograms(data.folder.Path(), def));

  std::vector<uint8_t> texels;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) texels.insert(texels.end(), {0, 0, uint8_t(x * 16), 255});
  }
  VuvTexture* source = LoadTexels("gradient", 16, 16, texels);
  ASSERT_NE(source, nullptr);
  pcVuvPrimitive* prim = ClipPrimitive(pcVuvPrimitive::kTriangleStrip, {{-1, 1, 0.5f, 0, 0},
                                                                        {1, 1, 0.5f, 1, 0},
                                                                        {-1, -1, 0.5f, 0, 1},
                                                                        {1, -1, 0.5f, 1, 1}});
  auto* surface = static_cast<IDirect3DTexture9*>(target->GetDeviceTexture())->GetLevel(0);

  const bool programs = VuvRenderer::pcGetDevice()->GetVertexProgramManager() != nullptr;
  for (uint32_t level : {0u, 1u}) {
    SCOPED_TRACE(level);
    if (level == 1 && !programs) {
      prim->Release();
      GTEST_SKIP() << "no ARB vertex programs: the Prog1 pixels are not checked";
    }
    AtLevel(level);
    if (level == 1) ReadDef(def);
    auto* shader = static_cast<pcFilterCopyShader*>(pcVuvShader::Create(
        pcFilterCopyShader::s_uiRenderTypeHash, 0x202, nullptr, 0, 0, kWhite, VuvColor::BLACK));
    shader->SetTextures(source, target.get());

    const FilterCopyShaderSample one[1] = {{1.0f, 0, 0}};
    shader->SetSamples(1, one);
    DrawItem(prim, shader);
    for (int x : {0, 5, 15}) EXPECT_EQ(D3DDeviceFixture::ReadPixel(surface, x, 8)[0], x * 16) << x;

    const FilterCopyShaderSample two[2] = {{0.5f, 0, 0}, {0.5f, 1, 0}};
    shader->SetSamples(2, two);
    DrawItem(prim, shader);
    for (int x : {0, 5, 14}) {
      EXPECT_NEAR(D3DDeviceFixture::ReadPixel(surface, x, 8)[0], x * 16 + 8, 1) << x;
    }
    shader->Release();
  }
  prim->Release();
}

}  // namespace
