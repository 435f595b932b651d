// The terrain's render patches: what the PCHS reader makes from the writer's patches under each
// geometry mode and pipeline, the layer and detail set-up, the malformed chunks it refuses, and
// the draws of scripted cameras recorded at the renderable's draw hook.

#include "world/TerrainRenderable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/VekHash.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexBuffer.h"
#include "render/shaders/pcTerrainShader.h"
#include "render/shaders/pcVuvShader.h"
#include "support/LogCapture.h"
#include "support/TerrainFile.h"
#include "support/TerrainProgramsDef.h"
#include "world/TerrainFormat.h"

namespace {

namespace tf = terrain_format;

struct Drawn {
  pcVuvPrimitive* prim;
  pcVuvShader* shader;
  VekVector3 at;  // the matrix's translation
  uint32_t flags;
};
std::vector<Drawn> gDrawn;
void Record(pcVuvPrimitive* prim, pcVuvShader* shader, const VekMatrix& world, const VuvColor&, uint32_t flags) {
  gDrawn.push_back({prim, shader, world.GetTranslation(), flags});
}

pcTerrainShader* Terrain(pcVuvShader* s) { return static_cast<pcTerrainShader*>(s); }

// A layer that covers the ground where x < 0 (layer 0) or x >= 0 (layer 1), and so on by index:
// layer i covers the band of width 16 m starting at -32 + 16 i.
TerrainLayerSource Band(int i) {
  TerrainLayerSource l;
  l.texture = "band" + std::to_string(i);
  l.metersPerTexture = 4.0f;
  l.weight = [](float, float, float) { return 1.0f; };
  return l;
}

// 64 x 64 points at 1 m in 16-point patches (4 x 4 patches of 16 m), every layer everywhere.
TerrainSource Source(int layers = 2) {
  TerrainSource s;
  s.pointsPerDimension = 64;
  s.patchPoints = 16;
  s.blockPoints = 8;
  s.metersPerPoint = 1.0f;
  s.height = [](float x, float z) { return 0.05f * x + 0.02f * z; };
  for (int i = 0; i < layers; ++i) s.layers.push_back(Band(i));
  s.renderPatches = true;
  s.lowResPerSide = 2;
  s.lowResSegments = 4;
  return s;
}

class WorldTerrainRender : public ::testing::Test {
 protected:
  WorldTerrainRender() : mSaved(pcVuvShader::SaveRegistry()) {
    pcTerrainShader::_RegisterKind();
    TerrainRenderable::sDraw = &Record;
    gDrawn.clear();
    SetCaps(0, 0);
    SetLighting(1, 0);
    VuvRenderer::pcSetNearScene(true);
  }
  ~WorldTerrainRender() override {
    TerrainRenderable::Get().Deinit();
    TerrainRenderable::Get().Init();
    TerrainRenderable::sDraw = nullptr;
    VuvRenderer::pcSetRenderCaps(mCaps);
    VuvRenderer::pcSetRenderOptions(mOptions);
    VuvRenderer::pcSetNearScene(false);
    VuvRenderer::SetCamera(nullptr);
    pcTerrainShader::s_uiOptions = 0;
    pcVuvShader::RestoreRegistry(mSaved);
    // The shared buffers go with the test (as with a state), made without a device.
    pcVuvVertexBuffer::Cleanup();
    pcVuvIndexBuffer::Cleanup();
  }
  static void SetCaps(uint32_t geometry, uint32_t pipeline) {
    RenderCapsT caps = VuvRenderer::pcGetRenderCaps();
    caps.geometry = geometry;
    caps.pipeline = pipeline;
    VuvRenderer::pcSetRenderCaps(caps);
  }
  static void SetLighting(uint32_t level, uint8_t bump) {
    RenderOptionsT o = VuvRenderer::pcGetRenderOptions();
    o.values[2] = level;
    o.flags[0] = bump;
    VuvRenderer::pcSetRenderOptions(o);
  }
  // A camera at eye looking along dir (90 degrees wide, 1 to far metres).
  void Look(const VekVector3& eye, const VekVector3& dir, float far = 200.0f) {
    const VekVector3 z = Normalize(-dir);
    const VekVector3 up = std::fabs(z.y) > 0.99f ? VekVector3(0.0f, 0.0f, 1.0f) : VekVector3(0.0f, 1.0f, 0.0f);
    const VekVector3 x = Normalize(CrossProduct(up, z));
    const VekVector3 y = CrossProduct(z, x);
    mCamera.SetPerspective(1.0f, far, 1.5707964f, 1.0f);
    mCamera.SetMatrix(VekMatrix(x, y, z, eye));
    VuvRenderer::SetCamera(&mCamera);
  }
  int PatchOf(const pcVuvPrimitive* prim) const {
    const auto& patches = TerrainRenderable::Get().GetPatches();
    for (size_t i = 0; i < patches.size(); ++i) {
      if (std::find(std::begin(patches[i].prims), std::end(patches[i].prims), prim) != std::end(patches[i].prims)) {
        return int(i);
      }
    }
    return -1;
  }

  pcVuvShader::Registry mSaved;
  RenderCapsT mCaps = VuvRenderer::pcGetRenderCaps();
  RenderOptionsT mOptions = VuvRenderer::pcGetRenderOptions();
  VuvCamera mCamera;
};

TEST_F(WorldTerrainRender, GeometryModeTakesPlainOrCompressedVertices) {
  struct Case {
    uint32_t mode;
    bool programs;    // the terrain draws by its programs
    uint32_t format;  // compressed vertices are drawn decoded on either pipeline
    uint32_t lowResFormat;
  } cases[] = {{0, false, 0x1A2, 0x2}, {1, false, 0x1A2, 0x2}, {1, true, 0x1A2, 0x2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode << " " << c.programs);
    SetCaps(c.mode, 1);
    std::optional<TerrainProgramsDef> programs;
    if (c.programs) programs.emplace();
    LoadedTerrain terrain(Source());
    const auto& patches = TerrainRenderable::Get().GetPatches();
    ASSERT_EQ(patches.size(), 16u);
    for (const auto& p : patches) {
      ASSERT_NE(p.prims[0], nullptr);
      EXPECT_EQ(p.prims[0]->GetFormatFlags(), c.format);
      EXPECT_EQ(p.prims[0]->GetVertexCount(), 17u * 17u);
      EXPECT_EQ(p.prims[0]->GetType(), uint32_t(pcVuvPrimitive::kTriangleStrip));
      // The shared strip: 16 rows of 34 indices joined by 2 repeats each.
      EXPECT_EQ(p.prims[0]->GetPrimitiveCount(), 16u * 34u + 15u * 2u - 2u);
    }
    const auto& low = TerrainRenderable::Get().GetLowResPatches();
    ASSERT_EQ(low.size(), 4u);
    for (const auto& l : low) {
      ASSERT_NE(l.prim, nullptr);
      EXPECT_EQ(l.prim->GetFormatFlags(), c.lowResFormat);
    }
    // Patch 5 (column 1, row 1): x from -16 (32 - 16), z from -15 (31 - 16).
    const VekBox& box = patches[5].prims[0]->GetBoundingBox();
    EXPECT_EQ(box.min.x, -16.0f);
    EXPECT_EQ(box.min.z, -15.0f);
    EXPECT_EQ(box.max.x, 0.0f);
  }
}

TEST_F(WorldTerrainRender, PassesByPipelineAndLayerCount) {
  struct Case {
    uint32_t pipeline;
    int layers;
    uint32_t passes;
    uint8_t lastPassFlag;
    bool programs;  // the terrain's definition carries a programmable pipeline
  } cases[] = {
      {0, 1, 1, 0, false},     // one layer, one pass
      {0, 2, 1, 0, false},     // two layers blend in one pass
      {0, 3, 2, 0x10, false},  // layers 0 and 1, then layer 2 with 0x10
      {0, 4, 3, 0x20, false},  // ... and layer 3 with 0x20
      {1, 4, 1, 0, true},      // programmable: all layers in one pass
      {1, 4, 3, 0x20, false},  // a programmable device, but no terrain programs: fixed passes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pipeline << " " << c.layers << " " << c.programs);
    SetCaps(0, c.pipeline);
    std::optional<TerrainProgramsDef> programs;
    if (c.programs) programs.emplace();
    ASSERT_EQ(pcTerrainShader::RunsPrograms(), c.programs);
    LoadedTerrain terrain(Source(c.layers));
    const TerrainRenderable::Patch& p = TerrainRenderable::Get().GetPatches()[0];
    ASSERT_EQ(p.numPasses, c.passes);
    for (uint32_t i = 0; i < c.passes; ++i) {
      ASSERT_NE(p.prims[i], nullptr);
      ASSERT_NE(p.shaders[i], nullptr);
    }
    pcTerrainShader* first = Terrain(p.shaders[0]);
    const int firstLayers = c.programs ? c.layers : std::min(c.layers, 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(first->m_aucLayers[i], i < firstLayers ? i : 255) << i;
    EXPECT_EQ(first->m_ucFlags & 0x30, 0);
    if (c.passes >= 2) {
      EXPECT_EQ(Terrain(p.shaders[1])->m_aucLayers[0], 2);
      EXPECT_EQ(Terrain(p.shaders[1])->m_ucFlags & 0x30, 0x10);
      EXPECT_EQ(p.prims[1]->GetFormatFlags(), tf::kFormatExtraLayer);
    }
    if (c.passes == 3) {
      EXPECT_EQ(Terrain(p.shaders[2])->m_aucLayers[0], 3);
      EXPECT_EQ(Terrain(p.shaders[2])->m_ucFlags & 0x30, c.lastPassFlag);
    }
  }
}

TEST_F(WorldTerrainRender, DetailDistanceFollowsThePatchSide) {
  struct Case {
    int patchPoints;
    float mpp;
    float distance;
  } cases[] = {{32, 2.0f, 48.0f}, {8, 1.0f, 16.0f}, {16, 2.0f, 32.0f}};
  for (const Case& c : cases) {
    TerrainSource s = Source();
    s.patchPoints = c.patchPoints;
    s.metersPerPoint = c.mpp;
    s.lowResPerSide = 0;
    LoadedTerrain terrain(s);
    EXPECT_EQ(TerrainRenderable::Get().GetDetailDistance(), c.distance) << c.patchPoints;
    EXPECT_EQ(pcTerrainShader::s_fDetailFadeDistance, c.distance);
  }
}

TEST_F(WorldTerrainRender, OrientationCodesSetTheLayerPlanes) {
  // Per code: the axis and sign of U, then of V (s = 1 / 4 m).
  const int axes[13][4] = {{0, 1, 2, 1},  {0, 1, 1, 1},  {1, 1, 2, 1},  {2, 1, 0, 1}, {1, 1, 0, 1},
                           {2, 1, 1, 1},  {0, -1, 2, 1}, {0, -1, 1, 1}, {1, -1, 2, 1}, {2, -1, 0, 1},
                           {1, -1, 0, 1}, {2, -1, 1, 1}, {0, 1, 2, 1}};  // 12: as 0
  TerrainSource s = Source(0);
  for (int code = 0; code < 13; ++code) {
    TerrainLayerSource l = Band(code);
    l.axis = uint8_t(code);
    s.layers.push_back(l);
  }
  LoadedTerrain terrain(s);
  for (int code = 0; code < 13; ++code) {
    SCOPED_TRACE(code);
    VekVector4 u(0.0f, 0.0f, 0.0f, 0.0f), v(0.0f, 0.0f, 0.0f, 0.0f);
    u[axes[code][0]] = 0.25f * float(axes[code][1]);
    v[axes[code][2]] = 0.25f * float(axes[code][3]);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(pcTerrainShader::s_TextureTransform[code][0][k], u[k]);
      EXPECT_EQ(pcTerrainShader::s_TextureTransform[code][1][k], v[k]);
    }
  }
}

// A layer scale whose repeats per metre are not a number leaves the layer unmapped: no texture
// coordinate of the terrain becomes infinite.
TEST_F(WorldTerrainRender, LayerScalesWithoutAFiniteInverseLeaveTheLayerUnmapped) {
  const float scales[] = {0.0f, 1.0e-40f, -1.0e-40f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(), 4.0f};
  TerrainSource s = Source(0);
  for (float metres : scales) {
    TerrainLayerSource l = Band(int(s.layers.size()));
    l.metersPerTexture = metres;
    s.layers.push_back(l);
  }
  LoadedTerrain terrain(s);
  for (size_t layer = 0; layer < std::size(scales); ++layer) {
    SCOPED_TRACE(scales[layer]);
    const float expected = layer + 1 == std::size(scales) ? 0.25f : 0.0f;
    EXPECT_EQ(pcTerrainShader::s_TextureTransform[layer][0][0], expected);
    EXPECT_EQ(pcTerrainShader::s_TextureTransform[layer][1][2], expected);
  }
}

TEST_F(WorldTerrainRender, DeinitReleasesEveryReference) {
  LoadedTerrain terrain(Source(4));
  TerrainRenderable& t = TerrainRenderable::Get();
  t.RefreshOptions();
  std::vector<VekRef*> held;
  for (const auto& p : t.GetPatches()) {
    for (int i = 0; i < 3; ++i) {
      if (p.prims[i] != nullptr) held.push_back(p.prims[i]);
      if (p.shaders[i] != nullptr) held.push_back(p.shaders[i]);
    }
  }
  for (const auto& l : t.GetLowResPatches()) held.push_back(l.prim);
  held.push_back(t.GetLowResShader());
  held.push_back(t.GetPixelLitShader());
  held.push_back(t.GetCommonIndexBuffer());
  for (VekRef* r : held) {
    ASSERT_NE(r, nullptr);
    r->AddRef();  // the test's own, to see the count after
  }
  t.Deinit();
  // Only the test's reference is left (and the shared index buffer's registry's).
  for (size_t i = 0; i < held.size(); ++i) {
    EXPECT_EQ(held[i]->GetRefCount(), held[i] == held.back() ? 2 : 1) << i;
    held[i]->Release();
  }
  EXPECT_TRUE(t.GetPatches().empty());
  EXPECT_EQ(t.GetLowResShader(), nullptr);
}

// A "tern" chunk with INFO (64 points, 16-point patches: 16 patches), two layers and a PCHS of
// the given children.
void ReadPatches(const std::function<void(ChunkWriter&)>& children, bool infoFirst = true) {
  ChunkWriter w;
  w.Begin("tern");
  auto info = [&] { WriteTerrainInfo(w, 1.0f, 0.0625f, 0.0f, 10.0f, 64, 16, 8, 2); };
  if (infoFirst) info();
  w.Begin("PCHS");
  children(w);
  w.End();
  if (!infoFirst) info();
  w.End();
  ReadTerrainChunk(w);
}

// A plain 0x122 vertex buffer of n vertices (28 bytes each).
void Vertices(ChunkWriter& w, uint32_t n, uint32_t format = tf::kFormatNear, uint32_t stride = 28) {
  WriteTerrainVertices(w, n, stride, format, std::vector<uint8_t>(size_t(n) * stride, 0));
}

TEST_F(WorldTerrainRender, MalformedPatchesAreRefusedWithAWarning) {
  struct Case {
    const char* name;
    std::function<void(ChunkWriter&)> children;
    const char* warning;
    // What stays of patch 0: its passes' primitives.
    bool prim0;
    uint32_t layers0;  // layer slot count of its shader (255 ends)
    size_t lowRes = 0;  // low-res records with a primitive
  };
  const std::vector<uint16_t> strip = TerrainStripIndices(1);  // 4 vertices
  const Case cases[] = {
      {"PTCH beyond the patches",
       [&](ChunkWriter& w) {
         for (int i = 0; i < 17; ++i) {
           w.Begin("PTCH");
           WriteTerrainPatchInfo(w, {0}, 0, 16, 0);
           Vertices(w, 4);
           WriteTerrainIndices(w, strip);
           w.End();
         }
       },
       "PTCH beyond the 16 render patches", true, 1},
      {"more than four layers",
       [&](ChunkWriter& w) {
         w.Begin("PTCH");
         WriteTerrainPatchInfo(w, {0, 1, 2, 3, 4, 5}, 0, 16, 0);
         Vertices(w, 4);
         WriteTerrainIndices(w, strip);
         w.End();
       },
       "patch of 6 layers keeps 4", true, 2},
      {"more than three taken buffers",
       [&](ChunkWriter& w) {
         w.Begin("PTCH");
         WriteTerrainPatchInfo(w, {0, 1}, 0, 16, 0);
         for (int i = 0; i < 4; ++i) Vertices(w, 4);
         WriteTerrainIndices(w, strip);
         w.End();
       },
       "VBUF beyond 3 passes", false, 0},
      {"indices before the vertices",
       [&](ChunkWriter& w) {
         w.Begin("PTCH");
         WriteTerrainPatchInfo(w, {0}, 0, 16, 0);
         WriteTerrainIndices(w, strip);
         Vertices(w, 4);
         w.End();
       },
       "IBUF before a patch's vertices", false, 0},
      {"vertex count beyond the chunk",
       [&](ChunkWriter& w) {
         w.Begin("PTCH");
         WriteTerrainPatchInfo(w, {0}, 0, 16, 0);
         w.Begin("VBUF");
         w.U32(1000);
         w.U32(28);
         w.U32(tf::kFormatNear);
         w.Zeros(28);
         w.End();
         w.End();
       },
       "VBUF of 1000 x 28 bytes holds 28", false, 0},
      {"index count beyond the chunk",
       [&](ChunkWriter& w) {
         w.Begin("PTCH");
         WriteTerrainPatchInfo(w, {0}, 0, 16, 0);
         Vertices(w, 4);
         w.Begin("IBUF");
         w.U32(0x40000000);
         w.U16(0);
         w.End();
         w.End();
       },
       "IBUF of 1073741824 indices holds 1", false, 0},
      {"index beyond the vertices",
       [&](ChunkWriter& w) {
         w.Begin("PTCH");
         WriteTerrainPatchInfo(w, {0}, 0, 16, 0);
         Vertices(w, 4);
         WriteTerrainIndices(w, {0, 1, 2, 4});
         w.End();
       },
       "index 4 beyond 4 vertices", false, 0},
      {"shared indices beyond a patch's vertices",
       [&](ChunkWriter& w) {
         w.Begin("COMN");
         WriteTerrainIndices(w, TerrainStripIndices(2));  // 9 vertices
         w.End();
         w.Begin("PTCH");
         WriteTerrainPatchInfo(w, {0}, 0, 16, 0);
         Vertices(w, 4);
         w.End();
       },
       "a pass of 4 vertices has no indices that fit it", false, 0},
      {"low-res patch beyond L x L",
       [&](ChunkWriter& w) {
         w.Begin("LOWR");
         w.Begin("INFO");
         w.U32(1);
         w.U32(1);
         w.F32(64.0f);
         w.F32(0.0f);
         w.F32(1.0f);
         w.End();
         w.Begin("PCHS");
         for (int i = 0; i < 2; ++i) {
           w.Begin("LPTC");
           Vertices(w, 4, tf::kFormatFar, 12);
           WriteTerrainIndices(w, strip);
           w.End();
         }
         w.End();
         w.End();
       },
       "LPTC beyond the 1 low-res patches", false, 0, 1},
      {"low-res heights not numbers",
       [&](ChunkWriter& w) {
         w.Begin("LOWR");
         w.Begin("INFO");
         w.U32(1);
         w.U32(1);
         w.F32(64.0f);
         w.F32(std::numeric_limits<float>::quiet_NaN());
         w.F32(std::numeric_limits<float>::infinity());
         w.End();
         w.Begin("PCHS");
         w.Begin("LPTC");
         Vertices(w, 4, tf::kFormatFar, 12);
         WriteTerrainIndices(w, strip);
         w.End();
         w.End();
         w.End();
       },
       "LOWR INFO (1 per side) refused", false, 0},
      {"low-res patch box not a number",
       [&](ChunkWriter& w) {
         w.Begin("LOWR");
         w.Begin("INFO");
         w.U32(1);
         w.U32(1);
         w.F32(64.0f);
         w.F32(0.0f);
         w.F32(1.0f);
         w.End();
         w.Begin("PCHS");
         w.Begin("LPTC");
         Vertices(w, 4, tf::kFormatFar, 12);
         WriteTerrainIndices(w, strip);
         w.Begin("INFO");
         for (float f : {0.0f, 64.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 64.0f}) w.F32(f);
         w.End();
         w.End();
         w.End();
         w.End();
       },
       "low-res patch box is not a number", false, 0, 1},
      {"low-res patch without vertices",
       [&](ChunkWriter& w) {
         w.Begin("LOWR");
         w.Begin("INFO");
         w.U32(1);
         w.U32(1);
         w.F32(64.0f);
         w.F32(0.0f);
         w.F32(1.0f);
         w.End();
         w.Begin("PCHS");
         w.Begin("LPTC");
         Vertices(w, 4, tf::kFormatFar | tf::kCompressedPosition, 8);  // not taken in mode 0
         w.End();
         w.End();
         w.End();
       },
       "low-res patch 0 without vertices", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    ReadPatches(c.children);
    EXPECT_TRUE(log.Contains(c.warning)) << (log.Count() ? log.Entries()[0].line : "no warning");
    const auto& patches = TerrainRenderable::Get().GetPatches();
    ASSERT_EQ(patches.size(), 16u);
    EXPECT_EQ(patches[0].prims[0] != nullptr, c.prim0);
    if (c.prim0) {
      const pcTerrainShader* s = Terrain(patches[0].shaders[0]);
      for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(s->m_aucLayers[i] != 255, i < c.layers0) << i;
    }
    // Patches without a PTCH stay empty.
    if (!std::string(c.name).starts_with("PTCH")) {
      EXPECT_EQ(patches[15].prims[0], nullptr);
      EXPECT_EQ(patches[15].numPasses, 0u);
    }
    const auto& low = TerrainRenderable::Get().GetLowResPatches();
    EXPECT_EQ(size_t(std::count_if(low.begin(), low.end(), [](const auto& l) { return l.prim != nullptr; })), c.lowRes);
    VuvTerrain::Cleanup();
  }
}

// Compressed vertices are decoded to the plain layout on either pipeline: 16-bit xyz positions
// and byte normals, every element after them kept. A layout the terrain never stores (other
// compressed elements, weights, 16-bit xy positions) or a stride too short for its compressed
// elements is refused, and that pass is not drawn.
TEST_F(WorldTerrainRender, CompressedVerticesThatCannotBeDecodedAreRefused) {
  struct Case {
    uint32_t format, stride;
    uint32_t drawn;  // the primitive's format, 0 when refused
  } cases[] = {
      {tf::kFormatNear | tf::kCompressedPosition | tf::kCompressedNormal, 16, tf::kFormatNear},
      {tf::kFormatExtraLayer | tf::kCompressedPosition, 12, tf::kFormatExtraLayer},
      {tf::kFormatNear | tf::kCompressedPosition, 24, tf::kFormatNear},  // float normals kept
      {tf::kFormatNear | tf::kCompressedPosition | tf::kCompressedNormal, 11, 0},
      {tf::kFormatFar | tf::kCompressedPosition | 0x8000 | 0x200, 12, 0},  // 16-bit texture coordinates
      {0x1 | tf::kCompressedPosition, 4, 0},                           // 16-bit x and y
      {tf::kFormatFar | tf::kCompressedPosition | 0x8, 12, 0},         // blend weights
  };
  SetCaps(1, 1);
  for (const bool programs : {false, true}) {
    std::optional<TerrainProgramsDef> def;
    if (programs) def.emplace();
    ASSERT_EQ(pcTerrainShader::RunsPrograms(), programs);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << std::hex << c.format << " " << std::dec << c.stride << " programs "
                                        << programs);
      LogCapture log;
      ReadPatches([&](ChunkWriter& w) {
        w.Begin("COMN");
        WriteTerrainIndices(w, TerrainStripIndices(1));
        w.End();
        w.Begin("PTCH");
        WriteTerrainPatchInfo(w, {0}, 0, 16, 0);
        Vertices(w, 4, c.format, c.stride);
        w.End();
      });
      EXPECT_EQ(log.Contains("cannot be decoded; not drawn"), c.drawn == 0);
      const pcVuvPrimitive* prim = TerrainRenderable::Get().GetPatches()[0].prims[0];
      EXPECT_EQ(prim ? prim->GetFormatFlags() : 0u, c.drawn);
      VuvTerrain::Cleanup();
    }
  }
}

TEST_F(WorldTerrainRender, PatchesBeforeTheTerrainInfoAreSkipped) {
  LogCapture log;
  ReadPatches([](ChunkWriter&) {}, false);
  EXPECT_TRUE(log.Contains("PCHS before a valid INFO"));
  EXPECT_TRUE(TerrainRenderable::Get().GetPatches().empty());
}

TEST_F(WorldTerrainRender, OptionRefreshSetsDetailAndPixelLighting) {
  struct Case {
    uint32_t pipeline, level;
    bool programs, detail, pixel;
  } cases[] = {{0, 0, false, false, false}, {0, 1, false, true, false}, {0, 2, false, true, false},
               {1, 1, true, true, false},   {1, 2, true, true, true},
               // Without the terrain's programs a programmable device lights it by vertex.
               {1, 2, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pipeline << " " << c.level << " " << c.programs);
    SetCaps(0, c.pipeline);
    std::optional<TerrainProgramsDef> programs;
    if (c.programs) programs.emplace();
    SetLighting(c.level, 0);
    LoadedTerrain terrain(Source());
    VuvTerrain::Activate();
    EXPECT_EQ(VuvTerrain::RenderDetail, c.detail);
    EXPECT_EQ(TerrainRenderable::Get().GetPixelLighting(), c.pixel);
    EXPECT_EQ((pcTerrainShader::s_uiOptions & pcTerrainShader::kOptionPixelLighting) != 0, c.pixel);
    ASSERT_NE(TerrainRenderable::Get().GetPixelLitShader(), nullptr);
    EXPECT_EQ(Terrain(TerrainRenderable::Get().GetPixelLitShader())->m_ucFlags & 0x05, 0x05);
    // With programmable shaders, pixel lighting draws the near patch twice: lit, then its own.
    Look(VekVector3(0.0f, 10.0f, 0.0f), VekVector3(0.0f, -1.0f, 0.0f), 100.0f);
    gDrawn.clear();
    VuvTerrain::Render(0);
    ASSERT_FALSE(gDrawn.empty());
    const bool twice = gDrawn.size() >= 2 && gDrawn[0].prim == gDrawn[1].prim;
    EXPECT_EQ(twice, c.pixel);
  }
}

TEST_F(WorldTerrainRender, CullingKeepsEveryPatchTheFrustumSees) {
  LoadedTerrain terrain(Source());
  std::mt19937 random(7);
  std::uniform_real_distribution<float> place(-40.0f, 40.0f), turn(-1.0f, 1.0f);
  for (int trial = 0; trial < 200; ++trial) {
    const VekVector3 eye(place(random), 5.0f + 0.5f * std::fabs(place(random)), place(random));
    VekVector3 dir(turn(random), turn(random) - 0.3f, turn(random));
    if (Length(dir) < 0.1f) continue;
    Look(eye, Normalize(dir), 30.0f + std::fabs(place(random)));
    gDrawn.clear();
    VuvTerrain::Render(0);
    std::vector<bool> drawn(16, false);
    for (const Drawn& d : gDrawn) {
      const int p = PatchOf(d.prim);
      ASSERT_GE(p, 0);
      EXPECT_FALSE(drawn[size_t(p)]) << "patch " << p << " drawn twice";
      drawn[size_t(p)] = true;
    }
    const auto& patches = TerrainRenderable::Get().GetPatches();
    for (int p = 0; p < 16; ++p) {
      const VekBox& b = patches[size_t(p)].prims[0]->GetBoundingBox();
      // The height range the renderer uses: the patch's min and max, not the compression box.
      const float y0 = VuvTerrain::_fHeightScale * float(patches[size_t(p)].minHeight);
      const float y1 = VuvTerrain::_fHeightScale * float(patches[size_t(p)].maxHeight);
      VekVector3 corners[8];
      for (int i = 0; i < 8; ++i) {
        corners[i] = VekVector3(i & 1 ? b.max.x : b.min.x, i & 2 ? y1 : y0, i & 4 ? b.max.z : b.min.z);
      }
      // Sampled points of the box inside the frustum prove it visible.
      bool seen = false;
      for (int s = 0; s < 125 && !seen; ++s) {
        const float fx = float(s % 5) / 4.0f, fy = float(s / 5 % 5) / 4.0f, fz = float(s / 25) / 4.0f;
        const VekVector3 q(b.min.x + fx * (b.max.x - b.min.x), y0 + fy * (y1 - y0), b.min.z + fz * (b.max.z - b.min.z));
        seen = mCamera.ClassifyPoint(q, -1.0f) > 0;
      }
      if (seen) {
        EXPECT_TRUE(drawn[size_t(p)]) << "trial " << trial << " patch " << p;
      }
    }
  }
}

TEST_F(WorldTerrainRender, PatchesComeFrontToBack) {
  LoadedTerrain terrain(Source());
  // Toward -X and +Z from the +X, -Z corner, looking down a little: columns high to low, rows
  // low to high.
  const VekVector3 eye(100.0f, 60.0f, -100.0f);
  Look(eye, Normalize(-eye), 400.0f);
  VuvTerrain::Render(0);
  ASSERT_EQ(gDrawn.size(), 16u);
  for (size_t i = 1; i < gDrawn.size(); ++i) {
    const int a = PatchOf(gDrawn[i - 1].prim), b = PatchOf(gDrawn[i].prim);
    const int rowA = a / 4, rowB = b / 4;
    EXPECT_LE(rowA, rowB);
    if (rowA == rowB) {
      EXPECT_GT(a % 4, b % 4);
    }
  }
  // Fixed function: each pass at the patch's corner, with 0x800.
  EXPECT_EQ(gDrawn[0].at.x, TerrainRenderable::Get().GetPatches()[3].prims[0]->GetBoundingBox().min.x);
  EXPECT_EQ(gDrawn[0].at.y, 0.0f);
  EXPECT_EQ(gDrawn[0].flags & 0x1000800, 0x800u);
}

TEST_F(WorldTerrainRender, NearDetailByDistance) {
  LoadedTerrain terrain(Source());
  VuvTerrain::Activate();
  // Looking down over patch 5's corner; 16 m patches draw their detail nearer than 16 m.
  Look(VekVector3(-16.0f, 20.0f, -15.0f), VekVector3(0.0f, -1.0f, 0.0f), 100.0f);
  VuvTerrain::Render(0);
  const auto& patches = TerrainRenderable::Get().GetPatches();
  EXPECT_EQ(Terrain(patches[5].shaders[0])->m_ucFlags & 0x01, 0);  // about 19 m above its top
  Look(VekVector3(-16.0f, 10.0f, -15.0f), VekVector3(0.0f, -1.0f, 0.0f), 100.0f);
  VuvTerrain::Render(0);
  EXPECT_EQ(Terrain(patches[5].shaders[0])->m_ucFlags & 0x01, 0x01);
  // No detail in a reflection.
  VuvTerrain::Render(0x200000);
  EXPECT_EQ(Terrain(patches[5].shaders[0])->m_ucFlags & 0x01, 0);
}

TEST_F(WorldTerrainRender, FarTerrainNeedsAFarDistance) {
  LoadedTerrain terrain(Source());
  // From 150 m away: the far terrain begins at the near-scene fade (72 m at the lowest setting).
  VuvRenderer::pcSetRenderOptions(RenderOptionsT{});
  Look(VekVector3(0.0f, 30.0f, -150.0f), Normalize(VekVector3(0.0f, -0.2f, 1.0f)), 500.0f);
  VuvTerrain::Render(0x20000);
  EXPECT_TRUE(gDrawn.empty());
  VuvTerrain::SetFarTerrainMaxDistance(1000.0f);
  VuvTerrain::Render(0x20000);
  ASSERT_FALSE(gDrawn.empty());
  for (const Drawn& d : gDrawn) {
    EXPECT_EQ(d.shader, TerrainRenderable::Get().GetLowResShader());
    EXPECT_EQ(d.flags, 0x1020000u);
  }
  // Outside the near scene the far form is drawn too.
  gDrawn.clear();
  VuvRenderer::pcSetNearScene(false);
  VuvTerrain::Render(0);
  EXPECT_FALSE(gDrawn.empty());
  EXPECT_EQ(PatchOf(gDrawn[0].prim), -1);
}

// The far detail bit: lost when set before the read; afterwards on only with both a far
// texture and a far detail texture (without the detail texture the detail pass would
// multiply the far texture by nothing).
TEST_F(WorldTerrainRender, FarTextureBeforeTheReadIsLost) {
  const uint32_t far = VekHash("far").Get(), detail = VekHash("far_detail").Get();
  VuvTerrain::SetFarTerrainTexture(far, 1.0f, detail, 1.0f);
  LoadedTerrain terrain(Source());
  pcTerrainShader* low = Terrain(TerrainRenderable::Get().GetLowResShader());
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->m_ucFlags & 0x09, 0x08);
  VuvTerrain::SetFarTerrainTexture(far, 1.0f, detail, 1.0f);
  EXPECT_EQ(low->m_ucFlags & 0x09, 0x09);
  VuvTerrain::SetFarTerrainTexture(far, 1.0f, 0, 1.0f);
  EXPECT_EQ(low->m_ucFlags & 0x09, 0x08);
  VuvTerrain::SetFarTerrainTexture(0, 1.0f, detail, 1.0f);
  EXPECT_EQ(low->m_ucFlags & 0x09, 0x08);
}

}  // namespace

namespace {

TEST_F(WorldTerrainRender, FrontEndReachesTheTerrainThroughItsHook) {
  LoadedTerrain terrain(Source());
  Look(VekVector3(0.0f, 20.0f, 0.0f), VekVector3(0.0f, -1.0f, 0.0f), 100.0f);
  SKRenderer::FrameDevice device;
  SKRenderer::sTerrainHook = nullptr;
  device.RenderTerrain(0);
  EXPECT_TRUE(gDrawn.empty());
  VuvTerrain::InstallRenderHook();
  device.RenderTerrain(0);
  EXPECT_FALSE(gDrawn.empty());
  SKRenderer::sTerrainHook = nullptr;
}

TEST_F(WorldTerrainRender, NoRenderReadsButMakesNothing) {
  SKRenderer::SetNoRender(true);
  {
    LoadedTerrain terrain(Source(3));
    VuvTerrain::Activate();
    const TerrainRenderable& t = TerrainRenderable::Get();
    ASSERT_EQ(t.GetPatches().size(), 16u);
    EXPECT_EQ(t.GetPatches()[0].numPasses, 2u);
    for (const auto& p : t.GetPatches()) {
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.prims[i], nullptr);
        EXPECT_EQ(p.shaders[i], nullptr);
      }
    }
    EXPECT_EQ(t.GetLowResPatches().size(), 4u);
    for (const auto& l : t.GetLowResPatches()) EXPECT_EQ(l.prim, nullptr);
    EXPECT_EQ(t.GetLowResShader(), nullptr);
    EXPECT_EQ(t.GetPixelLitShader(), nullptr);
    EXPECT_EQ(t.GetCommonIndexBuffer(), nullptr);
    Look(VekVector3(0.0f, 20.0f, 0.0f), VekVector3(0.0f, -1.0f, 0.0f), 100.0f);
    VuvTerrain::Render(0);
    EXPECT_TRUE(gDrawn.empty());
  }
  SKRenderer::SetNoRender(false);
}

}  // namespace
