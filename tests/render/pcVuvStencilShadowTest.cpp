#include "render/pcVuvStencilShadow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <functional>
#include <vector>

#include "LitShaderFixture.h"
#include "Translation.h"
#include "RecordingShader.h"
#include "ResourcePixelFixture.h"
#include "tools/chunk/ChunkWriter.h"
#include "core/VekMemChunk.h"
#include "tools/render/ModelWriter.h"
#include "tools/render/ShadowWriter.h"
#include "render/VuvCamera.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "script/CurrentLevel.h"
#include "render/pcVuvPrimitive.h"
#include "render/shaders/pcShadowQuadShader.h"
#include "render/shaders/pcStencilShadowShader.h"
#include "support/ExactBuffer.h"
#include "support/LogCapture.h"

namespace {

// Reads the "shdw" chunk that children writes into a stencil shadow with the given caps field.
void ReadShadow(VuvStencilShadow& shadow, uint32_t shadowVolume,
                const std::function<void(ChunkWriter&)>& children) {
  RenderCapsT caps = VuvRenderer::pcGetRenderCaps();
  caps.shadowVolume = shadowVolume;
  VuvRenderer::pcSetRenderCaps(caps);
  ChunkWriter w;
  w.Begin("shdw");
  children(w);
  w.End();
  ExactBuffer bytes(w.Data());
  VekMemChunk chunk(bytes.data(), bytes.size());
  shadow.Read(chunk);
  caps.shadowVolume = 0;
  VuvRenderer::pcSetRenderCaps(caps);
}

// The mesh read back from a "DATA" chunk; null when the reader refused it.
std::unique_ptr<ShadowData> ReadMesh(const std::function<void(ChunkWriter&)>& write) {
  ChunkWriter w;
  write(w);
  ExactBuffer bytes(w.Data());
  VekMemChunk chunk(bytes.data(), bytes.size());
  auto data = std::make_unique<ShadowData>();
  return data->Read(chunk) ? std::move(data) : nullptr;
}

const std::vector<uint8_t> kTriangleVertices(3 * 12, 0);  // three positions

class RenderStencilShadow : public ::testing::Test {
 protected:
  void SetUp() override { VuvRenderer::Init(); }
  void TearDown() override { VuvRenderer::Cleanup(); }
  RecordingKind kind{"stencilshadow"};
};

// A rigid volume keeps the stencil shader's rigid mode even when its vertex format carries the
// skinned marker; the processor form draws in its own mode.
TEST(RenderStencilShadowModes, FormsPickTheirShaderModes) {
  const pcVuvShader::Registry saved = pcVuvShader::SaveRegistry();
  pcRegisterShaderKinds();  // as the renderer's start-up does
  VuvRenderer::Init();
  struct Case {
    const char* what;
    uint32_t shadowVolume, format;
    uint32_t mode;
  };
  const Case cases[] = {
      {"rigid GPU form", 1, 0x2, pcStencilShadowShader::kGPU},
      {"rigid GPU form with the skinned marker", 1, 0x802, pcStencilShadowShader::kGPU},
      {"CPU form", 0, 0x2, pcStencilShadowShader::kCPU},
  };
  for (const Case& c : cases) {
    VuvStencilShadow shadow;
    ReadShadow(shadow, c.shadowVolume, [&](ChunkWriter& w) {
      if (c.shadowVolume) {
        WriteGpuShadow(w, 0, 0, 4, 1, 12, c.format, kTriangleVertices, nullptr);
      } else {
        WriteCpuShadow(w, 0, CubeShadowMesh());
      }
    });
    ASSERT_EQ(shadow.GetSegments().size(), 1u) << c.what;
    const VuvStencilShadow::ShadowSegment& s = *shadow.GetSegments()[0];
    const auto* shader = dynamic_cast<const pcStencilShadowShader*>(
        c.shadowVolume ? s.m_pShader : s.m_pCPUShader);
    ASSERT_NE(shader, nullptr) << c.what;
    EXPECT_EQ(shader->GetMode(), c.mode) << c.what;
  }
  VuvRenderer::Cleanup();
  pcVuvShader::RestoreRegistry(saved);
}

// Which form is kept by the capability field; what a form alone, without a match, gives.
TEST_F(RenderStencilShadow, FormsByTheCapability) {
  auto both = [](ChunkWriter& w) {
    WriteGpuShadow(w, 0, 0, 4, 1, 12, 2, kTriangleVertices, nullptr);
    WriteCpuShadow(w, 0, CubeShadowMesh());
  };
  struct Case {
    const char* what;
    uint32_t shadowVolume;
    std::function<void(ChunkWriter&)> children;
    bool gpu, cpu, warned;
  };
  const Case cases[] = {
      {"both forms, CPU caps", 0, both, false, true, false},
      {"both forms, GPU caps", 1, both, true, false, false},
      {"GPU form only, CPU caps", 0,
       [](ChunkWriter& w) { WriteGpuShadow(w, 0, 0, 4, 1, 12, 2, kTriangleVertices, nullptr); },
       false, false, true},
      {"a skinned GPU form is dropped", 1,
       [](ChunkWriter& w) { WriteGpuShadow(w, 1, 2, 4, 1, 12, 2, kTriangleVertices, nullptr); },
       false, false, true},
  };
  for (const Case& c : cases) {
    LogCapture log;
    VuvStencilShadow shadow;
    ReadShadow(shadow, c.shadowVolume, c.children);
    EXPECT_EQ(log.Contains("No shadow data!"), c.warned) << c.what;
    ASSERT_EQ(shadow.GetSegments().size(), c.warned ? 0u : 1u) << c.what;
    if (c.warned) continue;
    const VuvStencilShadow::ShadowSegment& s = *shadow.GetSegments()[0];
    EXPECT_EQ(s.m_pPrimitive != nullptr, c.gpu) << c.what;
    EXPECT_EQ(s.m_pShadowRenderable != nullptr, c.cpu) << c.what;
    EXPECT_EQ(c.gpu ? s.m_pShader != nullptr : s.m_pCPUShader != nullptr, true) << c.what;
    EXPECT_EQ(s.m_uiNumBones, 0u);
    if (c.gpu) {
      // Without "IBUF" the primitive draws its vertices in order.
      EXPECT_EQ(s.m_pPrimitive->GetVertexCount(), 3u);
      EXPECT_EQ(s.m_pPrimitive->GetPrimitiveCount(), 1u);
    }
  }
}

// A model's GPU volume is bounded by the model's vertex box (the first box of its "INFO"), not
// by the larger total box that also holds its attachments.
TEST_F(RenderStencilShadow, GpuVolumeTakesTheModelsVertexBox) {
  RenderCapsT caps = VuvRenderer::pcGetRenderCaps();
  caps.shadowVolume = 1;
  VuvRenderer::pcSetRenderCaps(caps);
  ChunkWriter w;
  w.Begin("modl");
  ModelInfoDesc info;
  info.firstMin = {-1, -2, -3};
  info.firstMax = {1, 2, 3};
  info.totalMin = {-10, -20, -30};
  info.totalMax = {10, 20, 30};
  WriteModelInfo(w, info);
  w.Begin("shdw");
  WriteGpuShadow(w, 0, 0, 4, 1, 12, 2, kTriangleVertices, nullptr);
  w.End();
  w.End();
  ExactBuffer bytes(w.Data());
  VekMemChunk chunk(bytes.data(), bytes.size());
  VuvModel* model = VuvModel::Read(chunk);
  caps.shadowVolume = 0;
  VuvRenderer::pcSetRenderCaps(caps);
  ASSERT_NE(model, nullptr);
  ASSERT_NE(model->GetStencilShadow(), nullptr);
  ASSERT_EQ(model->GetStencilShadow()->GetSegments().size(), 1u);
  const pcVuvPrimitive* volume = model->GetStencilShadow()->GetSegments()[0]->m_pPrimitive;
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->GetBoundingBox().min, (VekVector3{-1, -2, -3}));
  EXPECT_EQ(volume->GetBoundingBox().max, (VekVector3{1, 2, 3}));
  VuvModel::ClearAll();
}

TEST_F(RenderStencilShadow, MeshFacesPlanesAndTheCountWord) {
  std::unique_ptr<ShadowData> cube =
      ReadMesh([](ChunkWriter& w) { WriteShadowData(w, CubeShadowMesh()); });
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->GetNumEdges(), 24u);
  EXPECT_EQ(cube->GetNumFaces(), 6u);
  EXPECT_EQ(cube->GetNumTriangles(), 12u);
  // The x = -1 face: outward normal scaled by 1 / 12 (the box diagonal squared), through x = -1.
  const VekVector4& plane = cube->GetFacePlane(0);
  EXPECT_FLOAT_EQ(plane.x, -4.0f / 12.0f);
  EXPECT_FLOAT_EQ(plane.w, -4.0f / 12.0f);
  EXPECT_EQ(cube->GetSilhouetteCapacity(), 24u / 4 + 1);

  // Bits 2-15 of the count word: 0x10004 is one half-edge.
  ShadowMeshDesc point;
  point.positions = {0, 0, 0};
  const std::vector<ShadowHalfEdge> one = {{0, 0, 0}};
  std::unique_ptr<ShadowData> single =
      ReadMesh([&](ChunkWriter& w) { WriteShadowData(w, point, &one, 0x10004); });
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->GetNumEdges(), 1u);
}

// Broken meshes and shadow segments are refused with a warning.
TEST_F(RenderStencilShadow, MalformedShadowsAreRefused) {
  const ShadowMeshDesc cube = CubeShadowMesh();
  auto edgesWith = [&](size_t i, ShadowHalfEdge e) {
    std::vector<ShadowHalfEdge> edges = BuildHalfEdges(cube.faces);
    edges[i] = e;
    return edges;
  };
  const std::vector<ShadowHalfEdge> badVertex = edgesWith(0, {8, 1, 0});
  const std::vector<ShadowHalfEdge> badNext = edgesWith(0, {0, 24, 0});
  const std::vector<ShadowHalfEdge> badTwin = edgesWith(0, {0, 1, 99});
  const std::vector<ShadowHalfEdge> brokenCycle = edgesWith(3, {2, 1, 3});  // 0, 1, 2, 3, 1, ...
  struct MeshCase {
    const char* what;
    std::function<void(ChunkWriter&)> write;
    const char* warning;
  };
  const std::vector<MeshCase> meshes = {
      {"vertex beyond the vertices", [&](ChunkWriter& w) { WriteShadowData(w, cube, &badVertex); },
       "half-edge (8"},
      {"next beyond the half-edges", [&](ChunkWriter& w) { WriteShadowData(w, cube, &badNext); },
       "half-edge (0, 24"},
      {"twin beyond the half-edges", [&](ChunkWriter& w) { WriteShadowData(w, cube, &badTwin); },
       "99"},
      {"a next cycle that never closes",
       [&](ChunkWriter& w) { WriteShadowData(w, cube, &brokenCycle); }, "does not lead back"},
      {"vertices before the description",
       [](ChunkWriter& w) {
         w.Begin("DATA");
         w.Begin("SHDV");
         w.F32(1);
         w.End();
         w.End();
       },
       "before the description"},
      // A second description would resize the arrays that the half-edges and the skin were
      // checked against.
      {"a description repeated",
       [](ChunkWriter& w) {
         w.Begin("DATA");
         for (int i = 0; i < 2; ++i) {
           w.Begin("INFO");
           w.U32(i == 0 ? 3 : 8);
           w.U32(3 << 2);
           w.End();
         }
         w.End();
       },
       "described twice"},
      // One half-edge and no vertex: the unread half-edge starts at a vertex that is not there.
      {"half-edges without vertices",
       [](ChunkWriter& w) {
         w.Begin("DATA");
         w.Begin("INFO");
         w.U32(0);
         w.U32(1 << 2);
         w.End();
         w.End();
       },
       "beyond 0 vertices"},
      {"skin of another vertex count",
       [&](ChunkWriter& w) {
         ShadowMeshDesc skinned = cube;
         skinned.m = 1;
         skinned.skin.assign(8, 0);
         WriteShadowData(w, skinned);
         w.PatchU32(w.Data().size() - 16, 7);  // the "SKIN" vertex count
       },
       "skin of 7"},
  };
  for (const MeshCase& c : meshes) {
    LogCapture log;
    EXPECT_EQ(ReadMesh(c.write), nullptr) << c.what;
    EXPECT_TRUE(log.Contains(c.warning))
        << c.what << ": " << (log.Count() ? log.Entries()[0].line : "");
  }

  struct SegmentCase {
    const char* what;
    uint32_t shadowVolume;
    std::function<void(ChunkWriter&)> children;
    const char* warning;
  };
  const std::vector<SegmentCase> segments = {
      {"a bone map above 128", 0,
       [&](ChunkWriter& w) {
         w.Begin("BMAP");
         w.U32(129);
         w.Zeros(129);
         w.End();
         WriteCpuShadow(w, 0, cube);
       },
       "bone map of 129"},
      {"a palette slot at the bone map count", 0,
       [&](ChunkWriter& w) {
         ShadowMeshDesc skinned = cube;
         skinned.m = 1;
         skinned.skin.assign(8, 1);
         w.Begin("BMAP");
         w.U32(1);
         w.U8(0);
         w.End();
         WriteCpuShadow(w, 0, skinned);
       },
       "palette slot 1"},
      {"indices before the vertices", 1,
       [](ChunkWriter& w) {
         w.Begin("GSHD");
         w.Begin("IBUF");
         w.U32(1);
         w.U16(0);
         w.End();
         w.End();
       },
       "indices before"},
      {"vertices before the description", 1,
       [](ChunkWriter& w) {
         w.Begin("GSHD");
         w.Begin("VBUF");
         w.U32(0);
         w.U32(12);
         w.U32(2);
         w.End();
         w.End();
       },
       "vertices before"},
      // Positions and normals (24 bytes a vertex) in 12-byte vertices: the draw would read
      // past the buffer.
      {"vertices shorter than their format", 1,
       [](ChunkWriter& w) { WriteGpuShadow(w, 0, 0, 4, 1, 12, 0x22, kTriangleVertices, nullptr); },
       "shorter than the 24 bytes"},
  };
  for (const SegmentCase& c : segments) {
    LogCapture log;
    VuvStencilShadow shadow;
    ReadShadow(shadow, c.shadowVolume, c.children);
    EXPECT_TRUE(shadow.GetSegments().empty()) << c.what;
    EXPECT_TRUE(log.Contains(c.warning))
        << c.what << ": " << (log.Count() ? log.Entries()[0].line : "");
  }
}

// The skin blend: the last influence takes what is left, 255 and a limit of 1 use the first.
TEST_F(RenderStencilShadow, SkinWeights) {
  const VekMatrix palette[2] = {Translation(255, 0, 0), Translation(0, 255, 0)};
  struct Case {
    const char* what;
    uint8_t weight;
    uint32_t limit;
    float x, y;
  };
  const Case cases[] = {
      {"200 and what is left", 200, 2, 200, 55},
      {"255: the first bone only", 255, 2, 255, 0},
      {"influence limit 1", 200, 1, 255, 0},
  };
  for (const Case& c : cases) {
    ShadowMeshDesc mesh = CubeShadowMesh();
    mesh.m = 2;
    for (int v = 0; v < 8; ++v) mesh.skin.insert(mesh.skin.end(), {c.weight, 0, 1});
    std::unique_ptr<ShadowData> data = ReadMesh([&](ChunkWriter& w) { WriteShadowData(w, mesh); });
    ASSERT_NE(data, nullptr);
    data->GenerateSkin(palette, 2, c.limit);
    // Vertex 0 sits at (-1, -1, -1).
    EXPECT_NEAR(data->GetSkinned(0).x, c.x - 1, 1e-3) << c.what;
    EXPECT_NEAR(data->GetSkinned(0).y, c.y - 1, 1e-3) << c.what;
    EXPECT_NEAR(data->GetSkinned(0).z, -1, 1e-3) << c.what;
  }
}

// A cube lit along an axis has one silhouette loop round its dark face; a light that lights
// every face gives none; a face exactly at 0.001 is unlit.
TEST_F(RenderStencilShadow, SilhouetteLoops) {
  std::unique_ptr<ShadowData> cube =
      ReadMesh([](ChunkWriter& w) { WriteShadowData(w, CubeShadowMesh()); });
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->GenerateSilhouette(gMatrixIdentity, {0, -1, 0}), 5u);
  EXPECT_EQ(cube->GetNumLoops(), 1u);
  const auto& loop = cube->GetSilhouette();
  EXPECT_EQ(loop[0].loopStart, 1);
  EXPECT_EQ(loop[4].vertex, loop[0].vertex);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(loop[size_t(i)].loopStart, 0);
  EXPECT_EQ(cube->GenerateSilhouette(gMatrixIdentity, {0, 0, 0}), 0u);
  EXPECT_EQ(cube->GetNumLoops(), 0u);

  // A triangle and its back: the plane (0, 0, 0.5) meets the light (0, 0, 0.002) at exactly
  // 0.001, so the front is unlit and a loop runs between the two; a little less lights both.
  ShadowMeshDesc pillow;
  pillow.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  pillow.faces = {{0, 1, 2}, {0, 2, 1}};
  std::unique_ptr<ShadowData> flat = ReadMesh([&](ChunkWriter& w) { WriteShadowData(w, pillow); });
  ASSERT_NE(flat, nullptr);
  EXPECT_FLOAT_EQ(flat->GetFacePlane(0).z, 0.5f);
  EXPECT_GT(flat->GenerateSilhouette(gMatrixIdentity, {0, 0, 0.002f}), 0u);
  EXPECT_EQ(flat->GetNumLoops(), 1u);
  EXPECT_EQ(flat->GenerateSilhouette(gMatrixIdentity, {0, 0, 0.0019f}), 0u);
}

}  // namespace

namespace {

// A camera at the origin looking down -Z with a 90-degree view, near 1, far 100.
VuvCamera MakeCamera() {
  VuvCamera camera;
  camera.SetPerspective(1.0f, 100.0f, static_cast<float>(M_PI / 2.0), 1.0f);
  camera.SetMatrix(gMatrixIdentity);
  return camera;
}

TEST_F(RenderStencilShadow, VisibilityOfSweptVolumes) {
  const VuvCamera camera = MakeCamera();
  // The sun along the view: only the far edges separate lit from unlit frustum faces.
  VuvRenderer::SetSunlightDirectionVector({0, 0, -1});
  VuvStencilShadow::SetVisibilityTestCamera(&camera);
  ASSERT_EQ(VuvStencilShadow::s_iNumTestPlanes, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(VuvStencilShadow::s_aTestPlane[i].z, 0.0f) << i;

  float n, f, w, h;
  camera.GetFrustum(n, f, w, h);
  const float top = f * h * 0.5f / n;  // height of the far top edge
  struct Case {
    const char* what;
    VekVector3 sun, centre;
    float radius, length;
    int expected;
  };
  const Case cases[] = {
      {"a sweep passing the near plane", {0, -1, 0}, {0, 50, -1}, 1, 100, 2},
      {"the same sweep too short to reach it", {0, -1, 0}, {0, 50, -1}, 1, 10, 1},
      {"beyond the far top edge by less than r", {0, 0, -1}, {0, top + 1.9f, -50}, 2, 10, 1},
      {"beyond the far top edge by more than r", {0, 0, -1}, {0, top + 2.1f, -50}, 2, 10, 0},
  };
  for (const Case& c : cases) {
    VuvRenderer::SetSunlightDirectionVector(c.sun);
    VuvStencilShadow::SetVisibilityTestCamera(&camera);
    EXPECT_EQ(VuvStencilShadow::ShadowVolumeVisibilityTest(c.centre, c.radius, c.length),
              c.expected)
        << c.what;
  }
  VuvRenderer::SetSunlightDirectionVector({0, -1, 0});
}

// A cube lit from above: the walls run along its four lower edges; the lit cap holds the top
// and the sides, the unlit cap the bottom.
TEST_F(RenderStencilShadow, CpuVolumeOfACube) {
  auto data = ReadMesh([](ChunkWriter& w) { WriteShadowData(w, CubeShadowMesh()); });
  ASSERT_NE(data, nullptr);
  ShadowRenderable volume(std::move(data));
  ShadowRenderable::s_vProjectionLit = {0, -0.1f, 0};
  ShadowRenderable::s_vProjectionUnlit = {0, -10.1f, 0};
  volume.SetWorldMatrix(gMatrixIdentity);
  volume.GetData()->GenerateSilhouette(gMatrixIdentity, {0, -10, 0});
  volume.CreateSilhouette();
  EXPECT_EQ(volume.GetNumSideVertices(), 24);
  EXPECT_EQ(volume.GetNumFrontCapIndices(), 30);
  EXPECT_EQ(volume.GetNumBackCapIndices(), 6);
  // Every wall's far edge lies the full length below its near edge.
  const auto& walls = volume.GetSideVertices();
  for (int q = 0; q < 4; ++q) {
    EXPECT_EQ(walls[size_t(q * 6)].y, -1.0f);
    EXPECT_FLOAT_EQ(walls[size_t(q * 6 + 2)].y, -11.0f);
  }
}

}  // namespace

// ---- Drawn into the stencil buffer ----

namespace {

class RenderStencilShadowPixels : public ResourcePixels {
 protected:
  // A ground quad at y = 0, 40 units wide, drawn with depth; a cube of edge 2 at height 6
  // casting its CPU volume straight down (the device layer's length, 6000); the camera looking
  // straight down from eye, its far plane beyond the volume's end. The volume is the fixture's
  // shadow unless another is given.
  void DrawScene(const VekVector3& eye, VuvStencilShadow* volume = nullptr) {
    camera.SetPerspective(0.1f, 10000.0f, static_cast<float>(M_PI / 2.0), 1.0f);
    VekMatrix view = gMatrixIdentity;
    view.SetYAxis({0, 0, -1});
    view.SetZAxis({0, 1, 0});
    view.SetTranslation(eye);
    camera.SetMatrix(view);
    VuvRenderer::SetCamera(&camera);
    VuvRenderer::pcClear(7, VuvColor{0, 0, 0, 255}, 1.0f, 0);

    struct GroundVertex {
      float x, y, z;
      uint8_t bgra[4];
    };
    pcVuvPrimitive* ground = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 0x82,
                                                    sizeof(GroundVertex), 4, 0, false);
    auto* g = static_cast<GroundVertex*>(ground->BeginVertexData());
    const float xs[4] = {-20, 20, -20, 20}, zs[4] = {-20, -20, 20, 20};
    for (int i = 0; i < 4; ++i) g[i] = {xs[i], 0, zs[i], {128, 128, 128, 255}};
    ground->EndVertexData();
    ResourceDrawShader::depthTest = true;
    pcVuvShader* flat = kind.Make(0x82);
    VuvRenderer::pcRenderPrimitive(ground, flat, gMatrixIdentity, VuvColor::WHITE,
                                   RENDERITEM_STATICMATRIX, nullptr, 0, nullptr);
    VuvRenderer::pcFlush(63);
    ground->Release();
    flat->Release();

    VuvRenderer::SetStencilShadowLength(20.0f);  // stored as 6000 all the same
    VuvStencilShadow::s_bShadowsEnabled = true;
    VekMatrix cube = Translation(0, 6, 0);
    (volume ? *volume : shadow).Render(&cube, nullptr, nullptr);
    VuvRenderer::pcFlush(63);
  }
  uint8_t Stencil(int x, int y) const {
    return D3DDeviceFixture::ReadStencil(VuvRenderer::pcGetDevice()->GetBackBufferSurface(), x, y);
  }
  void SetUp() override {
    ResourcePixels::SetUp();
    if (!window) return;
    RenderOptionsT options = VuvRenderer::pcGetRenderOptions();
    options.values[5] = 2;  // stencil shadows
    VuvRenderer::pcSetRenderOptions(options);
    VuvRenderer::SetSunlightDirectionVector({0, -1, 0});
    ReadShadow(shadow, 0, [](ChunkWriter& w) { WriteCpuShadow(w, 0, CubeShadowMesh()); });
    ASSERT_EQ(shadow.GetSegments().size(), 1u);
  }

  // Darkens the frame where the stencil is set, as the shadow quad renderable does.
  void DrawShadowQuad() {
    pcVuvShader* quadShader = pcVuvShader::Create(pcShadowQuadShader::s_uiRenderTypeHash, 2,
                                                  nullptr, 0, 0, VuvColor::WHITE, VuvColor::BLACK);
    ASSERT_NE(quadShader, nullptr);
    pcVuvPrimitive* quad = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 2, 12, 4, 0, false);
    static const float kCorners[12] = {-1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1};
    std::memcpy(quad->BeginVertexData(), kCorners, sizeof kCorners);
    quad->EndVertexData();
    VuvRenderer::pcRenderPrimitive(quad, quadShader, gMatrixIdentity, VuvColor(255, 255, 255, 255),
                                   0x200, nullptr, 0, nullptr, false);
    VuvRenderer::pcFlush(63);
    quad->Release();
    quadShader->Release();
  }
  static Rgba Pixel(int x, int y) {
    return D3DDeviceFixture::ReadPixel(VuvRenderer::pcGetDevice()->GetBackBufferSurface(), x, y);
  }
  void TearDown() override {
    pcStencilShadowShader::s_bTwoSidedStencilTest = mTwoSided;
    ResourcePixels::TearDown();
  }

  bool mTwoSided = pcStencilShadowShader::s_bTwoSidedStencilTest;
  VuvStencilShadow shadow;
  VuvCamera camera;
};

// The Prog1 test program of the stencil volumes: the processor extrudes the cube's volume, so
// the program only places its vertices by the model-view-projection.
const char* const kPlaceVertex =
    "*****arb*****\ndcl_position0 v0\n!!ARBvp1.0\nPARAM mvp[4] = { state.matrix.mvp };\n"
    "DP4 result.position.x, mvp[0], vertex.attrib[0];\nDP4 result.position.y, mvp[1], "
    "vertex.attrib[0];\nDP4 result.position.z, mvp[2], vertex.attrib[0];\n"
    "DP4 result.position.w, mvp[3], vertex.attrib[0];\nEND\n";

// The stencil shadow kind, seen from above, in both pipelines (Prog1 with the placing test
// program in every state): z-pass and z-fail, one- and two-sided alike, mark the ground under
// the cube and not beside it; the shadow quad then leaves 195/255 of the ground's grey where
// the stencil is set and the grey exactly elsewhere.
TEST_F(RenderStencilShadowPixels, CubeVolumeMarksTheGroundUnderIt) {
  const bool hasTwoSided = pcStencilShadowShader::s_bTwoSidedStencilTest;
  const uint32_t startLevel = VuvRenderer::pcGetPipelineLevel();
  lit_test::InDataFolder data;
  ShaderDefPipe pipe;
  pipe.pipeline = 1;
  pipe.vertexPrograms = {{{0x80, 0x51}, kPlaceVertex}};
  for (uint32_t st = 0; st < 6; ++st) pipe.states.push_back({st, {{0x10, {{0, 0}}, -1}}, -1});
  const ShaderDef def = lit_test::OnePipeDef("StencilShadow", "stencilshadow_shader.xml", pipe);
  ASSERT_TRUE(WriteShaderDefPrograms(data.folder.Path(), def));
  const bool programs = VuvRenderer::pcGetDevice()->GetVertexProgramManager() != nullptr;
  for (uint32_t level : {0u, 1u}) {
    if (level == 1 && !programs) {
      std::printf("no ARB vertex programs: the Prog1 volumes are not drawn\n");
      break;
    }
    pcVuvShader::Cleanup();
    VuvRenderer::pcSetPipelineLevel(level);
    pcVuvShader::Init();
    if (level == 1) {
      lit_test::ReadDef(def);
      // The shadow quad's Prog1 entries are its fixed-function ones: a pass and no programs.
      lit_test::ReadProg1("ShadowQuad", "shadowquad_shader.xml", {1});
    }
    // A shader takes the entries of the pipeline it is made at: the volume is read anew.
    VuvStencilShadow volume;
    ReadShadow(volume, 0, [](ChunkWriter& w) { WriteCpuShadow(w, 0, CubeShadowMesh()); });
    for (bool twoSided : {false, true}) {
      if (twoSided && !hasTwoSided) continue;
      for (bool zfail : {false, true}) {
        SCOPED_TRACE(std::string(level ? "prog1 " : "fixed ") + (twoSided ? "two-sided" : "one-sided") +
                     (zfail ? " z-fail" : " z-pass"));
        pcStencilShadowShader::s_bTwoSidedStencilTest = twoSided;
        VuvRenderer::BeginFrame();
        VuvRenderer::SetStencilShadowZFail(zfail);
        DrawScene({0, 20, 0}, &volume);
        EXPECT_NE(Stencil(32, 32), 0);  // under the cube
        EXPECT_EQ(Stencil(4, 4), 0);    // beside it
        DrawShadowQuad();
        const Rgba under = Pixel(32, 32);
        const Rgba beside = Pixel(4, 4);
        EXPECT_NEAR(under[0], 128 * 195 / 255.0, 2);
        EXPECT_NEAR(under[1], 128 * 195 / 255.0, 2);
        EXPECT_EQ(beside[0], 128);
        EXPECT_EQ(beside[2], 128);
        VuvRenderer::EndFrame();
      }
    }
  }
  pcVuvShader::Cleanup();
  VuvRenderer::pcSetPipelineLevel(startLevel);
  pcVuvShader::Init();
  VuvRenderer::SetStencilShadowZFail(true);
}

// A skinned mesh whose segment has no bone map is drawn without a palette: its volume is cast
// from the bind positions, under the cube, not from positions no pose filled.
TEST_F(RenderStencilShadowPixels, ASkinWithoutABoneMapCastsFromTheBindPositions) {
  ShadowMeshDesc mesh = CubeShadowMesh();
  mesh.m = 1;
  mesh.skin.assign(mesh.positions.size() / 3, 0);  // every vertex on palette slot 0
  VuvStencilShadow volume;
  ReadShadow(volume, 0, [&](ChunkWriter& w) { WriteCpuShadow(w, 0, mesh); });
  ASSERT_EQ(volume.GetSegments().size(), 1u);
  ASSERT_EQ(volume.GetSegments()[0]->m_uiNumBones, 0u);
  VuvRenderer::BeginFrame();
  DrawScene({0, 20, 0}, &volume);
  EXPECT_NE(Stencil(32, 32), 0);  // under the cube
  EXPECT_EQ(Stencil(4, 4), 0);    // beside it
  VuvRenderer::EndFrame();
}

// With the camera inside the volume (under the cube, above the ground) z-fail still marks
// the shadowed ground and nothing else, one- and two-sided; z-pass misses the shadow under
// the eye.
TEST_F(RenderStencilShadowPixels, InsideTheVolumeZFailIsRightAndZPassIsNot) {
  const bool hasTwoSided = pcStencilShadowShader::s_bTwoSidedStencilTest;
  for (bool twoSided : {false, true}) {
    if (twoSided && !hasTwoSided) continue;
    pcStencilShadowShader::s_bTwoSidedStencilTest = twoSided;
    for (bool zfail : {true, false}) {
      SCOPED_TRACE(twoSided ? "two-sided" : "one-sided");
      VuvRenderer::BeginFrame();
      VuvRenderer::SetStencilShadowZFail(zfail);
      DrawScene({0, 3, 0});
      if (zfail) {
        EXPECT_NE(Stencil(32, 32), 0) << "z-fail under the eye";
        EXPECT_EQ(Stencil(2, 2), 0) << "z-fail beside the shadow";
      } else {
        EXPECT_EQ(Stencil(32, 32), 0) << "z-pass under the eye";
      }
      VuvRenderer::EndFrame();
    }
  }
  VuvRenderer::SetStencilShadowZFail(true);
}

}  // namespace

namespace {

// Levels 4 and 11 decide which buildings cast shadows: on 4 only five buildings (by name
// hash), on 11 none; other models and other levels keep the flag.
TEST_F(RenderStencilShadow, BuildingRuleOfLevels4And11) {
  struct Case {
    const char* what;
    int level;
    const char* name;
    uint32_t hash;  // 0: the name's own
    bool enabled;
  };
  const Case cases[] = {
      {"a listed building on level 4", 4, "bldg_madeup_a", 0x3BEFC949u, true},
      {"another listed building on level 4", 4, "com_bldg_madeup_b", 0x42BBEA9Au, true},
      {"an unlisted building on level 4", 4, "bldg_madeup_c", 0, false},
      {"a listed building on level 11", 11, "bldg_madeup_a", 0x3BEFC949u, false},
      {"not a building on level 11", 11, "tree_madeup", 0, true},
      {"a building on another level", 5, "bldg_madeup_c", 0, true},
  };
  const int saved = gKRVCurrentLevel;
  for (const Case& c : cases) {
    gKRVCurrentLevel = c.level;
    VuvModel model;
    model.SetName(c.name);
    if (c.hash) model.SetNameHash(c.hash);
    VuvStencilShadow shadow;
    shadow.SetModel(&model);
    EXPECT_EQ(shadow.IsEnabled(), c.enabled) << c.what;
  }
  gKRVCurrentLevel = saved;
}

}  // namespace
