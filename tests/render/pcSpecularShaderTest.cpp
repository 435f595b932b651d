#include "render/shaders/pcSpecularShader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "LitShaderFixture.h"
#include "render/pcVuvSegment.h"
#include "render/shaders/pcBumpShader.h"
#include "render/shaders/pcDetailShader.h"
#include "render/shaders/pcScrollShader.h"
#include "support/LogCapture.h"
#include "tools/render/SegmentWriter.h"

namespace {

using namespace lit_test;

pcSpecularShader* MakeSpecular(uint32_t format, uint32_t flags, VuvColor color = kWhite,
                               VuvColor specular = kWhite, const char* texture = "diffuse") {
  const uint32_t name = VekHash(texture).Get();
  return static_cast<pcSpecularShader*>(pcVuvShader::Create(VekHash("SpecMap").Get(), format,
                                                            &name, 1, flags, color, specular));
}

class RenderSpecularShader : public LitShaderTest {};

// SetData's power: below 24 it becomes 0.5 x power + 12; the spot never takes a negative root.
TEST_F(RenderSpecularShader, SetDataPowerAndSpotScale) {
  AtLevel(0);
  struct Case {
    float value;
    float stored;
    float spotScale;
  };
  const Case cases[] = {
      {10, 17, 0.3f * std::sqrt(17.0f)},
      {40, 40, 0.3f * std::sqrt(40.0f)},
      {24, 24, 0.3f * std::sqrt(24.0f)},
      {-30, -3, 0.0f},  // stored as it is; the spot scale stays a number
  };
  pcSpecularShader* shader = MakeSpecular(0x222, 0);
  EXPECT_EQ(shader->GetSpecularPower(), 32.0f);
  EXPECT_FLOAT_EQ(shader->GetSpecularSpotScale(), 1.6970563f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    shader->SetData(c.value, 5.0f);
    EXPECT_EQ(shader->GetSpecularPower(), c.stored);
    EXPECT_FLOAT_EQ(shader->GetSpecularSpotScale(), c.spotScale);
  }
  // Every material is specular; hard-edged and transparent flags stay; the z-prepass draws
  // full triangles from positions only.
  pcSpecularShader* hard = MakeSpecular(0x3BE, MATERIAL_HARDEDGED | MATERIAL_TRANSPARENT);
  EXPECT_EQ(hard->GetFlags(), uint32_t{MATERIAL_HARDEDGED | MATERIAL_TRANSPARENT} | 0x8u);
  EXPECT_EQ(hard->GetZPrepassFormat(), nullptr);
  pcSpecularShader* opaqueHard = MakeSpecular(0x3BE, MATERIAL_HARDEDGED);
  ASSERT_NE(opaqueHard->GetZPrepassFormat(), nullptr);
  EXPECT_EQ(opaqueHard->GetZPrepassFormat()->GetReadMask(), 0x1Eu);
  EXPECT_EQ(opaqueHard->GetZPrepassState(), 0u);
  hard->Release();
  opaqueHard->Release();
  shader->Release();
  // The first set of coordinates is read from a source with one set or two; none without.
  struct Sets {
    uint32_t source, readMask;
  };
  for (const Sets& c : {Sets{0x222, 0x222}, Sets{0x422, 0x222}, Sets{0x22, 0x22}}) {
    pcSpecularShader* s = MakeSpecular(c.source, 0);
    EXPECT_EQ(s->GetFormat()->GetReadMask(), c.readMask) << std::hex << c.source;
    s->Release();
  }
}

// The fixed-function state follows the render options' specular level.
TEST_F(RenderSpecularShader, StatesOfItems) {
  struct Case {
    const char* what;
    bool nearScene;
    uint32_t level;  // specular level
    bool shadowMap;
    uint8_t itemAlpha;
    uint32_t fixedState;
    uint32_t prog1State;
  };
  const Case cases[] = {
      {"far scene", false, 2, false, 255, 0, 0},   {"level 0", true, 0, false, 255, 5, 1},
      {"level 1", true, 1, false, 255, 4, 1},      {"level 2", true, 2, false, 255, 1, 1},
      {"level 2 blended", true, 2, false, 128, 2, 2}, {"level 3", true, 3, true, 255, 1, 3},
      {"level 1 blended", true, 1, true, 128, 4, 2},
  };
  for (uint32_t level = 0; level < 2; ++level) {
    AtLevel(level);
    if (level == 1) ReadProg1("SpecMap", "specular_shader.xml", {1, 2, 2, 2});
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (level ? " prog1" : " fixed"));
      VuvRenderer::pcSetNearScene(c.nearScene);
      VuvLight::_bShadowMapEnable = c.shadowMap;
      SetOption(6, c.level);
      pcSpecularShader* shader = MakeSpecular(0x222, 0);
      RenderItem item{};
      item.m_color = VuvColor{255, 255, 255, c.itemAlpha};
      item.m_uiLightingFlags = 0x10;
      ASSERT_TRUE(shader->IsBound());
      EXPECT_EQ(shader->CallGetState(&item), level ? c.prog1State : c.fixedState);
      shader->Release();
    }
  }
}

class RenderSpecularShaderDraws : public LitShaderDraws {
 protected:
  void SetUp() override {
    LitShaderDraws::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    spot = LoadFlat("specularspot", 255);
  }
  const VuvTexture* spot = nullptr;
};

// The passes of levels 0 to 2: the material power is twice the shader's, no alpha test even
// for a hard-edged material, the per-vertex specular pass and the projected spot pass.
TEST_F(RenderSpecularShaderDraws, FixedPassesByLevel) {
  VuvRenderer::pcSetNearScene(true);
  pcSpecularShader* shader =
      MakeSpecular(0x222, MATERIAL_HARDEDGED, kWhite, VuvColor{255, 255, 255, 255});
  const uint32_t passes[3] = {1, 2, 2};
  for (uint32_t level = 0; level < 3; ++level) {
    SCOPED_TRACE(level);
    SetOption(6, level);
    DrawQuad(shader);
    ASSERT_EQ(draws.size(), passes[level]);
    EXPECT_EQ(draws[0].material.Power, 64.0f);
    EXPECT_EQ(draws[0].rs[15], 0u);  // no alpha test
    EXPECT_EQ(draws[0].rs[168], 15u);
    EXPECT_EQ(draws[0].textures[0], Tex(diffuse));
  }
  // Level 1: the device's specular light added by gloss and fade, zero weights rejected.
  SetOption(6, 1);
  DrawQuad(shader);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].rs[29], 0u);
  EXPECT_EQ(draws[1].rs[29], 1u);
  EXPECT_EQ(draws[1].rs[20], 2u);
  EXPECT_EQ(draws[1].rs[15], 1u);
  EXPECT_EQ(draws[1].rs[24], 0u);
  EXPECT_EQ(draws[1].tss[0][D3DTSS_COLORARG1], D3DTA_SPECULAR);
  // Level 2: the spot added (ONE, ONE) with its projection on stage 1.
  SetOption(6, 2);
  DrawQuad(shader);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1].textures[1], Tex(spot));
  EXPECT_EQ(draws[1].rs[19], 2u);
  EXPECT_EQ(draws[1].rs[143], 1u);
  EXPECT_EQ(draws[1].rs[15], 0u);
  shader->Release();
}

// Prog1: equal items upload nothing; a power change uploads; the shadowed state takes the
// specular colour in pixel register 0.
TEST_F(RenderSpecularShaderDraws, Prog1UploadCache) {
  AtLevel(1);
  ReadProg1("SpecMap", "specular_shader.xml", {1, 1, 1, 1});
  pcSpecularShader* shader = MakeSpecular(0x222, 0, kWhite, kWhite);
  RenderItem item{};
  item.m_color = kWhite;
  item.m_uiShaderState = 1;
  shader->CallBegin(1, 0);
  const uint32_t before = Uploads();
  shader->CallRender(&item, 0);
  shader->CallRender(&item, 0);
  EXPECT_EQ(Uploads(), before);  // white, white and power 32: as Begin left them
  shader->SetData(40.0f, 0.0f);
  shader->CallRender(&item, 0);
  EXPECT_EQ(Uploads(), before + 1);
  const pcVuvVertexShaderConstantRegister* c = VuvRenderer::pcGetVertexShaderConstants();
  EXPECT_EQ(c[33].v[0], 1.0f);

  pcSpecularShader* red = MakeSpecular(0x222, 0, kWhite, VuvColor{255, 0, 0, 255});
  item.m_uiShaderState = 3;
  shader->CallBegin(3, 0);
  red->CallRender(&item, 0);
  EXPECT_EQ(VuvRenderer::pcGetDevice()->GetPixelShaderConstant(0)[0], 1.0f);
  EXPECT_EQ(VuvRenderer::pcGetDevice()->GetPixelShaderConstant(0)[1], 0.0f);
  red->Release();
  shader->Release();
}

// Pixels: a black quad whose gloss (texture alpha) is 0 on its left half and 255 on its right
// gets the projected spot added only on its right half, brightest where the eye's reflection
// off the quad runs along the sun direction.
TEST_F(RenderSpecularShaderDraws, SpotOnlyWhereGlossy) {
  // The spot: 255 at the centre, falling linearly to 0 at half the texture's width.
  std::vector<uint8_t> spotTexels;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const float d = std::hypot((x + 0.5f) / 64.0f - 0.5f, (y + 0.5f) / 64.0f - 0.5f);
      const auto v = static_cast<uint8_t>(255.0f * std::max(0.0f, 1.0f - 2.0f * d));
      spotTexels.insert(spotTexels.end(), {v, v, v, 255});
    }
  }
  ASSERT_NE(LoadTexels("specularspot", 64, 64, spotTexels), nullptr);
  std::vector<uint8_t> gloss;
  for (int u = 0; u < 64; ++u) gloss.insert(gloss.end(), {0, 0, 0, uint8_t(u < 32 ? 0 : 255)});
  ASSERT_NE(LoadTexels("glossy", 64, 1, gloss), nullptr);

  // The eye's ray through pixel (44, 32) meets the quad at depth 5 and leaves it mirrored in
  // Z: the sun along that reflection centres the spot there.
  const float sx = (44.5f - 32.0f) / 32.0f;
  const float length = std::sqrt(sx * sx + 1.0f);
  VuvRenderer::SetSunlightDirectionVector(VekVector3(sx / length, 0.0f, 1.0f / length));
  VuvRenderer::pcSetNearScene(true);
  SetOption(6, 2);
  struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
  };
  pcVuvPrimitive* prim =
      pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 0x222, sizeof(Vertex), 4, 0, false);
  prim->SetBoundingBox(VekBox(-5, -5, -5, 5, 5, -5));
  auto* v = static_cast<Vertex*>(prim->BeginVertexData());
  v[0] = {-5, 5, -5, 0, 0, 1, 0, 0};
  v[1] = {5, 5, -5, 0, 0, 1, 1, 0};
  v[2] = {-5, -5, -5, 0, 0, 1, 0, 1};
  v[3] = {5, -5, -5, 0, 0, 1, 1, 1};
  prim->EndVertexData();
  VuvLightingState dark = {};
  ClearFrame(VuvColor{0, 0, 0, 0});
  pcSpecularShader* shader = MakeSpecular(0x222, MATERIAL_DOUBLESIDED, kWhite, kWhite, "glossy");
  DrawItem(prim, shader, kWhite, 0, nullptr, &dark);
  ASSERT_EQ(draws.size(), 2u);
  int brightest = 0;
  int at = -1;
  for (int x = 0; x < 64; ++x) {
    const Rgba p = Pixel(x, 32);
    if (x < 31) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], 0, 2) << "x " << x;
    } else if (p[1] > brightest) {
      brightest = p[1];
      at = x;
    }
  }
  EXPECT_GT(brightest, 200);
  EXPECT_NEAR(at, 44, 2);
  prim->Release();
  shader->Release();
}

// A level's segment hands its material's two data values to its kind; values that are not
// finite numbers (a damaged record) are refused by every lit kind that reads them, which keeps
// what it had: the bump and specular powers stay 32 with their spot scale, the detail repeats
// once per texture unit, and the scroll stands still.
TEST_F(RenderSpecularShader, MaterialDataThatIsNotANumberIsRefused) {
  struct Renderer {
    Renderer() { VuvRenderer::Init(); }
    ~Renderer() { VuvRenderer::Cleanup(); }
  } renderer;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* type;
    float data0, data1;
  };
  const Case cases[] = {
      {"Bump", nan, 0.0f},   {"SpecMap", nan, 0.0f}, {"SpecMap", -inf, 0.0f},
      {"Detail", 0.25f, nan}, {"Detail", inf, 0.5f},  {"Scroll", nan, 0.0f},
      {"Scroll", 0.5f, -inf},
  };
  // A segment of the render type with the material data, read as a level's model does.
  const auto read = [](const char* type, float data0, float data1) {
    const std::vector<uint8_t> vertices(24, 0);
    ChunkWriter w;
    w.Begin("segm");
    WriteSegmentInfo(w, 5, 2, 0);
    WriteSegmentMaterial(w, MATERIAL_DATA, data0, data1);
    WriteSegmentString(w, "RTYP", type);
    WriteSegmentVertices(w, "VBUF", 2, 12, 0x2, vertices);
    w.End();
    ExactBuffer bytes(w.Data());
    VekMemChunk chunk(bytes.data(), bytes.size());
    return std::unique_ptr<VuvSegment>(vuv::segment::Read(chunk, nullptr));
  };
  const auto shaderOf = [](const std::unique_ptr<VuvSegment>& segment) {
    auto* shaded = dynamic_cast<pcShadedSegmentBase*>(segment.get());
    return shaded ? shaded->GetShader() : nullptr;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.data0) + " " +
                 std::to_string(c.data1));
    LogCapture log;
    const std::unique_ptr<VuvSegment> segment = read(c.type, c.data0, c.data1);
    pcVuvShader* shader = shaderOf(segment);
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(shader->GetRenderTypeHash(), VekHash(c.type).Get());
    EXPECT_EQ(log.CountOf("material data"), 1);
    if (auto* bump = dynamic_cast<pcBumpShader*>(shader)) {
      EXPECT_EQ(bump->GetSpecularPower(), 32.0f);
      EXPECT_FLOAT_EQ(bump->GetSpecularSpotScale(), 1.6970563f);
      const float* w4 = bump->GetSpecularWeights();
      EXPECT_FLOAT_EQ(w4[0] + w4[1] + w4[2] + w4[3], 1.0f);
    } else if (auto* specular = dynamic_cast<pcSpecularShader*>(shader)) {
      EXPECT_EQ(specular->GetSpecularPower(), 32.0f);
      EXPECT_FLOAT_EQ(specular->GetSpecularSpotScale(), 1.6970563f);
    } else if (auto* detail = dynamic_cast<pcDetailShader*>(shader)) {
      EXPECT_EQ(detail->GetDetailScaleU(), 1.0f);
      EXPECT_EQ(detail->GetDetailScaleV(), 1.0f);
    } else {
      auto* scroll = dynamic_cast<pcScrollShader*>(shader);
      ASSERT_NE(scroll, nullptr);
      float u = 1.0f, v = 1.0f;
      scroll->GetOffsets(&u, &v);
      EXPECT_EQ(u, 0.0f);
      EXPECT_EQ(v, 0.0f);
    }
  }
  // Finite data still reaches the kind.
  LogCapture log;
  const std::unique_ptr<VuvSegment> segment = read("Bump", 55.0f, 0.0f);
  auto* bump = dynamic_cast<pcBumpShader*>(shaderOf(segment));
  ASSERT_NE(bump, nullptr);
  EXPECT_EQ(bump->GetSpecularPower(), 55.0f);
  EXPECT_EQ(log.CountOf("material data"), 0);
}

}  // namespace
