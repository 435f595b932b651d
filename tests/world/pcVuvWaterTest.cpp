// The water's drawing as recorded at its draw hook: the passes a render call chooses, the patch
// cache (its order, its limit, custom patches), the Fresnel range under the surface, the ocean in
// the far scene only, and nothing made under "/norender".

#include "world/pcVuvWater.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "port/d3d/BXGLExtensions.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexBuffer.h"
#include "render/shaders/pcClearShader.h"
#include "render/shaders/pcOceanShader.h"
#include "render/shaders/pcParticleShader.h"
#include "render/shaders/pcPreReflectionShader.h"
#include "render/shaders/pcVuvShader.h"
#include "render/shaders/pcWaterShader.h"
#include "core/VekHash.h"
#include "core/VekTimeBase.h"
#include "core/VuvCommandConsole.h"
#include "core/VuvConsoleOutput.h"
#include "support/LogCapture.h"
#include "support/WaterFile.h"
#include "world/VuvWater.h"
#include "world/WaterKeys.h"

namespace {

namespace k = water_keys;

// A draw as the hook saw it (strips of rings live only for their draw: their counts are kept).
struct pcVuvWaterDrawn {
  pcVuvPrimitive* prim;
  pcVuvShader* shader;
  VekVector3 at;  // the matrix's translation
  uint32_t flags;
  uint32_t type = 0;
  uint32_t vertexCount = 0;
};
std::vector<pcVuvWaterDrawn> gWaterDrawn;
void RecordWater(pcVuvPrimitive* prim, pcVuvShader* shader, const VekMatrix& world, const VuvColor&, uint32_t flags) {
  gWaterDrawn.push_back({prim, shader, world.GetTranslation(), flags, prim->GetType(), prim->GetVertexCount()});
}

// A map of size x size patches of 1 m around the origin, wet where the predicate says.
WaterSource Map(uint32_t size, std::function<bool(float, float)> wet = nullptr) {
  WaterSource s;
  s.mapSize = size;
  s.metersPerPatch = 1.0f;
  s.worldCenterX = s.worldCenterZ = float(size) / 2.0f;
  s.height = 0.0f;
  s.wet = std::move(wet);
  return s;
}

class WaterDraws : public ::testing::Test {
 protected:
  WaterDraws() : mSaved(pcVuvShader::SaveRegistry()) {
    pcWaterShader::_RegisterKind();
    pcPreReflectionShader::_RegisterKind();
    pcOceanShader::_RegisterKind();
    pcParticleShader::_RegisterKind();
    pcClearShader::_RegisterKind();
    pcVuvWater::sDraw = &RecordWater;
    gWaterDrawn.clear();
    mArb = BXGLExtensions::sGLExtensionTable[BXGL_ARB_fragment_program].found;
    SetDevice(false, 0);
  }
  ~WaterDraws() override {
    VuvWater::Cleanup();
    pcVuvWater::sDraw = nullptr;
    BXGLExtensions::sGLExtensionTable[BXGL_ARB_fragment_program].found = mArb;
    VuvRenderer::pcSetRenderCaps(mCaps);
    VuvRenderer::pcSetRenderOptions(mOptions);
    VuvRenderer::SetCamera(nullptr);
    pcVuvShader::RestoreRegistry(mSaved);
    pcVuvVertexBuffer::Cleanup();
    pcVuvIndexBuffer::Cleanup();
  }
  // The fixed-function device (no fragment programs, pipeline 0) or a programmable one, and the
  // water detail level.
  static void SetDevice(bool programmable, uint32_t detail) {
    BXGLExtensions::sGLExtensionTable[BXGL_ARB_fragment_program].found = programmable;
    RenderCapsT caps = VuvRenderer::pcGetRenderCaps();
    caps.pipeline = programmable ? 1 : 0;
    VuvRenderer::pcSetRenderCaps(caps);
    RenderOptionsT o = VuvRenderer::pcGetRenderOptions();
    o.values[3] = detail;
    VuvRenderer::pcSetRenderOptions(o);
  }
  // The water read and configured as a level does, its far passes reaching 1 km (the warnings
  // of shader programs not found are kept from the output).
  void Load(const WaterSource& source, const std::function<void(ChunkWriter&)>& config = [](ChunkWriter&) {}) {
    LogCapture log;
    LoadWater(source);
    ReadWaterConfig([&config](ChunkWriter& w) {
      w.Item(k::kFarSceneRange, {1000.0f});
      config(w);
    });
  }
  // A camera at eye looking along dir (90 degrees, 1 to far metres).
  void Look(const VekVector3& eye, const VekVector3& dir, float far = 200.0f) {
    const VekVector3 z = Normalize(-dir);
    const VekVector3 up = std::fabs(z.y) > 0.99f ? VekVector3(0.0f, 0.0f, 1.0f) : VekVector3(0.0f, 1.0f, 0.0f);
    const VekVector3 x = Normalize(CrossProduct(up, z));
    const VekVector3 y = CrossProduct(z, x);
    mCamera.SetPerspective(1.0f, far, 1.5707964f, 1.0f);
    mCamera.SetMatrix(VekMatrix(x, y, z, eye));
    VuvRenderer::SetCamera(&mCamera);
  }
  void LookDown(float height = 10.0f) { Look(VekVector3(0.1f, height, 0.1f), VekVector3(0.0f, -1.0f, 0.0f)); }

  pcVuvShader::Registry mSaved;
  RenderCapsT mCaps = VuvRenderer::pcGetRenderCaps();
  RenderOptionsT mOptions = VuvRenderer::pcGetRenderOptions();
  bool mArb = false;
  VuvCamera mCamera;
};

TEST_F(WaterDraws, TheSetUpMakesTheGridsAndShadersOfPlainWater) {
  Load(Map(4));
  EXPECT_TRUE(pcVuvWater::IsRenderableActive());
  ASSERT_NE(pcVuvWater::GetHighResPrim(), nullptr);
  ASSERT_NE(pcVuvWater::GetLowResPrim(), nullptr);
  EXPECT_EQ(pcVuvWater::GetHighResPrim()->GetVertexCount(), 17u * 17);
  EXPECT_EQ(pcVuvWater::GetLowResPrim()->GetVertexCount(), 9u * 9);
  EXPECT_EQ(pcVuvWater::GetHighResPrim()->GetFormatFlags(), 0x222u);
  EXPECT_NE(pcVuvWater::GetWaterShader(), nullptr);
  EXPECT_NE(pcVuvWater::GetPreReflectionShader(), nullptr);
  EXPECT_EQ(pcVuvWater::GetOceanShader(), nullptr);
  VuvWater::Cleanup();
  EXPECT_FALSE(pcVuvWater::IsRenderableActive());
  EXPECT_EQ(pcVuvWater::GetHighResPrim(), nullptr);
  EXPECT_EQ(pcVuvWater::GetWaterShader(), nullptr);
}

// Which grid and shader each kind of render call draws with, by device and water detail. (Without
// a device there is no render buffer 3 to accumulate the normal map in; the pixel tests see it.)
TEST_F(WaterDraws, PassesByDeviceDetailAndFlags) {
  Load(Map(4));
  LookDown();
  pcVuvPrimitive* high = pcVuvWater::GetHighResPrim();
  pcVuvPrimitive* low = pcVuvWater::GetLowResPrim();
  pcVuvShader* water = pcVuvWater::GetWaterShader();
  pcVuvShader* pre = pcVuvWater::GetPreReflectionShader();
  struct Case {
    uint32_t flags;
    pcVuvPrimitive* prim;  // null: nothing drawn
    pcVuvShader* shader;
    uint32_t drawFlags;
    bool needsDetail;  // nothing at detail 0
  } cases[] = {
      {0, high, water, 0x200, false},
      {pcVuvWater::kFarScene, low, water, 0x200, false},
      {pcVuvWater::kRegisterReflection, low, pre, 0, true},
      {pcVuvWater::kFarScene | pcVuvWater::kRegisterReflection, nullptr, nullptr, 0, false},
  };
  for (bool programmable : {false, true}) {
    for (uint32_t detail : {0u, 1u, 2u}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "programmable " << programmable << ", detail " << detail << ", flags "
                                        << std::hex << c.flags);
        SetDevice(programmable, detail);
        gWaterDrawn.clear();
        VuvWater::Render(c.flags);
        const bool draws = c.prim != nullptr && !(c.needsDetail && detail == 0);
        ASSERT_EQ(gWaterDrawn.size(), draws ? 16u : 0u);
        for (const pcVuvWaterDrawn& d : gWaterDrawn) {
          EXPECT_EQ(d.prim, c.prim);
          EXPECT_EQ(d.shader, c.shader);
          EXPECT_EQ(d.flags, c.drawFlags);
        }
      }
    }
  }
  // Each template grid is drawn at its patch's low corner, in map order.
  SetDevice(false, 0);
  gWaterDrawn.clear();
  VuvWater::Render(0);
  ASSERT_EQ(gWaterDrawn.size(), 16u);
  EXPECT_EQ(gWaterDrawn[0].at, VekVector3(-2.0f, VuvWater::m_fWaterHeightOffset, -2.0f));
  EXPECT_EQ(gWaterDrawn[1].at, VekVector3(-1.0f, VuvWater::m_fWaterHeightOffset, -2.0f));
  EXPECT_EQ(gWaterDrawn[4].at, VekVector3(-2.0f, VuvWater::m_fWaterHeightOffset, -1.0f));
}

// After the patches the near pass draws a strip per event its camera sees; events it does not
// see near it are dropped by the next upkeep but one.
TEST_F(WaterDraws, TheNearPassDrawsTheRingsAndWakesItsCameraSees) {
  VekTimeBase clock;
  VuvRenderer::SetTimeBase(&clock);
  Load(Map(4));
  ASSERT_NE(pcVuvWater::GetRingShader(), nullptr);
  VuvWater::AddWaterRing(VekVector3(0.5f, 0, 0.5f), 3.0f, 0.5f);
  VuvWater::AddWaterWake(VekVector3(-0.5f, 0, 0.5f), VekVector3(0.3f, 1.5f, 0.0f), 2.0f, 0.25f);
  VuvWater::AddWaterRing(VekVector3(500.0f, 0, 0.5f), 3.0f, 0.5f);  // over the border patch, far off
  clock.AdvanceTime(0.5f);  // the wake is visible once it has faded in
  SetDevice(false, 1);
  LookDown();
  for (int frame = 0; frame < 2; ++frame) {
    gWaterDrawn.clear();
    VuvWater::Render(0);
    ASSERT_EQ(gWaterDrawn.size(), 16u + 2u) << frame;
    for (int i = 16; i < 18; ++i) {
      EXPECT_EQ(gWaterDrawn[i].shader, pcVuvWater::GetRingShader());
      EXPECT_EQ(gWaterDrawn[i].type, uint32_t(pcVuvPrimitive::kTriangleStrip));
      EXPECT_EQ(gWaterDrawn[i].vertexCount, 82u);
      EXPECT_EQ(gWaterDrawn[i].flags, 0x200u);
    }
  }
  EXPECT_EQ(VuvWater::GetWaterEvents().size(), 2u);  // the far ring went at the second upkeep
  // A fixed-function device at detail 0 draws no rings.
  SetDevice(false, 0);
  gWaterDrawn.clear();
  VuvWater::Render(0);
  EXPECT_EQ(gWaterDrawn.size(), 16u);
  VuvRenderer::SetTimeBase(nullptr);
}

// The animated sets on water time: the frame of trunc(time x rate) modulo the count, the next
// one after it and the part of a frame between, as the near pass hands them to the water shader;
// a time before the first frame, or past every float, shows the first frame.
TEST_F(WaterDraws, AnimatedSetsShowTheFrameOfTheirWaterTime) {
  VuvTexture* frames[3];
  for (int i = 0; i < 3; ++i) {
    frames[i] = new VuvTexture(4, 4, D3DFMT_A8R8G8B8, 1, 0, D3DPOOL_MANAGED, VekHash(("wave" + std::to_string(i)).c_str()).Get());
  }
  struct Case {
    float rate, seconds;
    int current, next;
    float blend;
  } cases[] = {
      {10.0f, 0.25f, 2, 0, 0.5f},     // frame 2.5
      {18.0f, 0.25f, 1, 2, 0.5f},     // frame 4.5: 4 mod 3
      {-10.0f, 0.25f, 0, 1, -2.5f},   // before the first frame
      {3.0e38f, 2.0f, 0, 1, 0.0f},    // past every float
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    VekTimeBase clock;
    VuvRenderer::SetTimeBase(&clock);
    Load(Map(4), [&](ChunkWriter& w) {
      w.Item(k::kNormalMapTextures, {"wave", 3, c.rate});
      w.Item(k::kBumpMapTextures, {"wave", 3, c.rate});
      w.Item(k::kSpecularMaskTextures, {"wave", 3, c.rate});
    });
    clock.AdvanceTime(c.seconds);
    SetDevice(false, 0);
    LookDown();
    VuvWater::Render(0);
    auto* water = static_cast<pcWaterShader*>(pcVuvWater::GetWaterShader());
    ASSERT_NE(water, nullptr);
    for (const WaterTexturePair* set : {&water->m_normalMap, &water->m_bumpMap, &water->m_specularMask}) {
      EXPECT_EQ(set->pTexture0, frames[c.current]);
      EXPECT_EQ(set->pTexture1, frames[c.next]);
      EXPECT_NEAR(set->fBlend, c.blend, 1e-3f);
    }
    VuvWater::Cleanup();
    VuvRenderer::SetTimeBase(nullptr);
  }
  for (VuvTexture* t : frames) delete t;
}

TEST_F(WaterDraws, UnderTheSurfaceAtHighDetailTheFresnelRangeIsPinned) {
  Load(Map(4), [](ChunkWriter& w) { w.Item(k::kFresnelMinMax, {0.3f, 1.5f}); });
  struct Case {
    uint32_t detail;
    float cameraY;
    float lo, hi;
  } cases[] = {{2, -0.5f, 1.0f, 1.0f}, {2, 0.5f, 0.3f, 1.0f}, {1, -0.5f, 0.3f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.detail << " at " << c.cameraY);
    SetDevice(false, c.detail);
    VuvWater::m_oscillationEnable = false;
    VuvWater::Update(0.0f);
    Look(VekVector3(0.1f, c.cameraY, 0.1f), VekVector3(1.0f, 0.0f, 0.0f));
    VuvWater::Render(0);
    EXPECT_EQ(pcWaterShader::s_fresnelMinMax[0], 0.0f);
    EXPECT_EQ(pcWaterShader::s_fresnelMinMax[1], 0.0f);
    EXPECT_EQ(pcWaterShader::s_fresnelMinMax[2], c.lo);
    EXPECT_EQ(pcWaterShader::s_fresnelMinMax[3], c.hi);
  }
}

TEST_F(WaterDraws, TheCacheHoldsTheFirst1024VisiblePatchesInRowOrder) {
  // 1100 wet patches of a 40 x 40 map: rows 0 to 26 and the first 20 of row 27.
  Load(Map(40, [](float x, float z) {
    const int column = int(std::floor(x + 20.0f)), row = int(std::floor(z + 20.0f));
    return row * 40 + column < 1100;
  }));
  LookDown(40.0f);  // sees the whole map
  VuvWater::Render(0);
  ASSERT_EQ(gWaterDrawn.size(), 1024u);
  const auto cache = pcVuvWater::GetPatchCache();
  ASSERT_EQ(cache.size(), 1024u);
  EXPECT_EQ(cache[0].m_min.x, -20.0f);
  EXPECT_EQ(cache[0].m_min.z, -20.0f);
  EXPECT_EQ(cache[1023].m_min.x, 23.0f - 20.0f);  // patch 1023: row 25, column 23
  EXPECT_EQ(cache[1023].m_min.z, 25.0f - 20.0f);
  EXPECT_EQ(gWaterDrawn[1023].at.x, 3.0f);
}

TEST_F(WaterDraws, ACustomPatchDrawsItsOwnPrimitiveLifted) {
  WaterSource s = Map(8);
  WaterCustomPatchSource p;
  p.column = 3;
  p.row = 2;
  p.vertexCount = 4;
  p.vertices.assign(4 * 32, 0);
  p.indices = {0, 1, 2, 3};
  p.boxMin = VekVector3(-1.0f, -1.0f, -2.0f);
  p.boxMax = VekVector3(0.0f, 1.0f, -1.0f);
  s.customPatches = {p};
  Load(s);
  LookDown();
  VuvWater::Render(0);
  ASSERT_EQ(gWaterDrawn.size(), 64u);
  int custom = 0;
  for (const pcVuvWaterDrawn& d : gWaterDrawn) {
    if (d.prim == pcVuvWater::GetHighResPrim()) {
      EXPECT_FALSE(d.at.x == -1.0f && d.at.z == -2.0f);  // no template grid at (3, 2)
      continue;
    }
    ++custom;
    EXPECT_EQ(d.at, VekVector3(0.0f, VuvWater::m_fWaterHeightOffset, 0.0f));
    EXPECT_EQ(d.prim->GetVertexCount(), 4u);
  }
  EXPECT_EQ(custom, 1);
  EXPECT_EQ(gWaterDrawn[2 * 8 + 3].prim->GetVertexCount(), 4u);  // in map order
}

TEST_F(WaterDraws, TheOceanDrawsOnlyInTheFarScene) {
  Load(Map(4), [](ChunkWriter& w) {
    w.Item(k::kOceanEnable, {1});
    w.Item(k::kWindSpeed, {8.0f});
    w.Item(k::kPhillipsConstant, {0.01f});
    w.Item(k::kTextureName, {"ocean_blue"});
  });
  EXPECT_FALSE(pcVuvWater::IsRenderableActive());
  ASSERT_NE(pcVuvWater::GetOceanShader(), nullptr);
  EXPECT_EQ(pcVuvWater::GetWaterShader(), nullptr);
  VuvWater::Update(0.5f);
  LookDown();
  VuvWater::Render(0);
  EXPECT_TRUE(gWaterDrawn.empty());
  VuvWater::Render(pcVuvWater::kFarScene);
  ASSERT_EQ(gWaterDrawn.size(), 16u);
  const float mid = VuvWater::m_minPatchHeight + 0.5f * (VuvWater::m_maxPatchHeight - VuvWater::m_minPatchHeight);
  EXPECT_EQ(gWaterDrawn[0].prim, pcVuvWater::GetLowResPrim());
  EXPECT_EQ(gWaterDrawn[0].shader, pcVuvWater::GetOceanShader());
  EXPECT_EQ(gWaterDrawn[0].at, VekVector3(-2.0f, mid, -2.0f));
  EXPECT_EQ(gWaterDrawn[0].flags, 0u);
  EXPECT_EQ(pcVuvWater::GetHighResPrim()->GetFormatFlags(), 0x2A2u);
  EXPECT_EQ(pcVuvWater::GetHighResPrim()->GetVertexCount(), 17u * 17);
  EXPECT_EQ(pcVuvWater::GetLowResPrim()->GetVertexCount(), 9u * 9);
}

TEST_F(WaterDraws, AFlatOceanDrawsNothing) {
  Load(Map(4), [](ChunkWriter& w) { w.Item(k::kFlatOceanEnable, {1}); });
  LookDown();
  VuvWater::Render(pcVuvWater::kFarScene);
  VuvWater::Render(0);
  EXPECT_TRUE(gWaterDrawn.empty());  // no grid: nothing is submitted without a primitive
}

// --- The under-water view ----------------------------------------------------------------------

// The near plane's submerged polygon for cameras about a surface at height 0 over a map wet on
// its western half (x < 0; the map spans -8..8 m, beyond it the border patches answer).
TEST_F(WaterDraws, TheSubmergedPartOfTheNearPlane) {
  Load(Map(16, [](float x, float) { return x < 0.0f; }));
  VuvWater::m_oscillationEnable = false;
  VuvWater::Update(0.0f);
  EXPECT_TRUE(pcVuvWater::IsUnderWaterRenderableActive());
  const VekVector3 q0(-1, -1, 0), q1(-1, 1, 0), q2(1, 1, 0), q3(1, -1, 0);
  struct Case {
    const char* name;
    VekVector3 eye, dir;
    float zoom;
    std::vector<VekVector3> polygon;
  } cases[] = {
      {"10 m under", {-4, -10, 0}, {1, 0, 0}, 1.0f, {q0, q1, q2, q3}},
      {"at the surface looking level", {-4, 0, 0}, {1, 0, 0}, 1.0f, {q0, {-1, 0, 0}, {1, 0, 0}, q3}},
      {"high above", {-4, 50, 0}, {0, -1, 0}, 1.0f, {}},
      {"under the water height over land", {4, -10, 0}, {1, 0, 0}, 1.0f, {}},
      {"at the surface zoomed 2", {-4, 0, 0}, {1, 0, 0}, 2.0f, {q0, {-1, 0, 0}, {1, 0, 0}, q3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Look(c.eye, c.dir);
    mCamera.SetZoom(c.zoom);
    VekVector3 points[5];
    const int n = pcVuvWater::UnderWaterPolygon(mCamera, points);
    ASSERT_EQ(n, int(c.polygon.size()));
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(points[i].x, c.polygon[i].x, 1e-5f) << i;
      EXPECT_NEAR(points[i].y, c.polygon[i].y, 1e-5f) << i;
      EXPECT_EQ(points[i].z, 0.0f);
    }
  }
}

TEST_F(WaterDraws, TheTintIsOneFanInTheUnderWaterColour) {
  Load(Map(4), [](ChunkWriter& w) { w.Item(k::kUnderwaterColor, {10.0f, 20.0f, 30.0f, 128.0f}); });
  VuvWater::m_oscillationEnable = false;
  VuvWater::Update(0.0f);
  ASSERT_NE(pcVuvWater::GetUnderWaterShader(), nullptr);
  Look(VekVector3(0.1f, -10.0f, 0.1f), VekVector3(1, 0, 0));
  std::vector<VuvColor> colours;
  pcVuvWater::sDraw = [](pcVuvPrimitive* prim, pcVuvShader* shader, const VekMatrix&, const VuvColor& colour, uint32_t flags) {
    EXPECT_EQ(shader, pcVuvWater::GetUnderWaterShader());
    EXPECT_EQ(prim->GetType(), uint32_t(pcVuvPrimitive::kTriangleFan));
    EXPECT_EQ(prim->GetVertexCount(), 4u);
    EXPECT_EQ(prim->GetFormatFlags(), 3u);
    EXPECT_EQ(flags, 0x200u);
    gWaterDrawn.push_back({prim, shader, VekVector3(colour.r, colour.g, colour.a), flags, 0, 0});
  };
  pcVuvWater::RenderUnderWaterView(0);
  ASSERT_EQ(gWaterDrawn.size(), 1u);
  EXPECT_EQ(gWaterDrawn[0].at, VekVector3(10, 20, 128));
  pcVuvWater::RenderUnderWaterView(pcVuvWater::kFarScene);  // not in the far scene
  EXPECT_EQ(gWaterDrawn.size(), 1u);
}

struct pcVuvWaterPrinted : VuvConsoleOutput {
  void Print(const char* text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

TEST_F(WaterDraws, ConsoleCommandsSetColoursAndTheFresnelRangeOrOnlyPrint) {
  Load(Map(4), [](ChunkWriter& w) {
    w.Item(k::kReflectionColor, {1.0f, 2.0f, 3.0f, 40.0f});
    w.Item(k::kFresnelMinMax, {0.25f, 0.75f});
  });
  pcVuvWaterPrinted out;
  VuvCommandConsole::Process(&out, "water.reflectioncolor 300 20 20");
  EXPECT_EQ(VuvWater::m_reflectionColor, VuvColor(44, 20, 20, 40));  // low bytes; alpha kept
  EXPECT_FLOAT_EQ(pcWaterShader::s_reflectionColor[0], 44.0f / 255.0f);
  VuvCommandConsole::Process(&out, "water.refractioncolor = 1 2 3 4");
  EXPECT_EQ(VuvWater::m_refractionColor, VuvColor(1, 2, 3, 4));
  VuvCommandConsole::Process(&out, "water.underwatercolor 9");
  EXPECT_EQ(VuvWater::m_underwaterColor, VuvColor(9, 0, 0, 255));
  VuvCommandConsole::Process(&out, "water.fresnelminmax");  // no arguments: prints only
  EXPECT_EQ(VuvWater::m_fresnelMin, 0.25f);
  EXPECT_EQ(VuvWater::m_fresnelMax, 0.75f);
  VuvCommandConsole::Process(&out, "water.fresnelminmax 0.5 2");
  EXPECT_EQ(VuvWater::m_fresnelMax, 2.0f);
  EXPECT_EQ(pcWaterShader::s_fresnelMinMax[3], 1.0f);  // the shader's copy is clamped
  EXPECT_EQ(out.lines, (std::vector<std::string>{"Water.ReflectionColor = 44 20 20 40", "Water.RefractionColor = 1 2 3 4",
                                                 "Water.underwaterColor = 9 0 0 255", "Water.FresnelMinMax = 0.250000 0.750000",
                                                 "Water.FresnelMinMax = 0.500000 2.000000"}));
}

// A Fresnel bound that is not a finite number reads as no number: the default of its place.
TEST_F(WaterDraws, TheFresnelCommandTakesOnlyFiniteNumbers) {
  Load(Map(4), [](ChunkWriter& w) { w.Item(k::kFresnelMinMax, {0.25f, 0.75f}); });
  const struct Case {
    const char* args;
    float lo, hi;
  } cases[] = {{"0.5 nan", 0.5f, 1.0f}, {"inf 0.5", 0.0f, 1.0f}, {"-1e39", 0.0f, 1.0f}, {"0.1 0.2", 0.1f, 0.2f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    VuvCommandConsole::Process(nullptr, (std::string("water.fresnelminmax ") + c.args).c_str());
    EXPECT_EQ(VuvWater::m_fresnelMin, c.lo);
    EXPECT_EQ(VuvWater::m_fresnelMax, c.hi);
    EXPECT_TRUE(std::isfinite(pcWaterShader::s_fresnelMinMax[3]));
  }
}

TEST_F(WaterDraws, NoRenderAnswersQueriesAndMakesNothing) {
  SKRenderer::SetNoRender(true);
  Load(Map(4));
  float height = 1.0f;
  EXPECT_TRUE(VuvWater::GetWaterHeight(VekVector3(0, 0, 0), height));
  EXPECT_EQ(pcVuvWater::GetHighResPrim(), nullptr);
  EXPECT_EQ(pcVuvWater::GetLowResPrim(), nullptr);
  EXPECT_EQ(pcVuvWater::GetWaterShader(), nullptr);
  EXPECT_EQ(pcVuvWater::GetPreReflectionShader(), nullptr);
  LookDown();
  VuvWater::Render(0);
  EXPECT_TRUE(gWaterDrawn.empty());
  SKRenderer::SetNoRender(false);
}

}  // namespace
