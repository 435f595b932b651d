// The particle renderer: caches keyed by texture and blend mode, the room each record takes,
// the geometry built against a camera, and an additive quad drawn on the test's X server.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "RendererWindowFixture.h"
#include "StateShader.h"
#include "core/VekMatrix.h"
#include "port/d3d/BXD3DStates.h"
#include "render/RenderSubmitObserver.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvParticleRenderer.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/shaders/pcParticleShader.h"

namespace {

const VuvColor kWhite{255, 255, 255, 255};

// The geometry of the current cache built against a camera at the origin looking down -Z.
struct Built {
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  uint32_t stride = 24;

  VekVector3 Position(uint32_t i) const {
    VekVector3 p;
    std::memcpy(&p.x, &vertices[i * stride], 12);
    return p;
  }
  float U(uint32_t i) const { return Float(i * stride + stride - 8); }
  float V(uint32_t i) const { return Float(i * stride + stride - 4); }
  float Float(size_t at) const {
    float f;
    std::memcpy(&f, &vertices[at], 4);
    return f;
  }
};

Built Build(const VekMatrix& camera = gMatrixIdentity) {
  const VuvParticleRenderer* cache = VuvParticleRenderer::GetCurrentCache();
  Built b;
  b.stride = cache->GetBlendMode() == VuvBlendMode_Blur ? 36 : 24;
  b.vertices.assign(size_t(cache->GetVertexCount()) * b.stride, 0xCD);
  b.indices.assign(cache->GetIndexCount(), 0xCDCD);
  cache->AddParticleToBuffers(b.vertices.data(), b.indices.data(), camera);
  return b;
}

bool Near(const VekVector3& a, const VekVector3& b) {
  return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

class ParticleRenderer : public ::testing::Test {
 protected:
  void SetUp() override { VuvParticleRenderer::RenderAll(); }  // no device: only empties
  void TearDown() override { VuvParticleRenderer::RenderAll(); }
  static void Submit(ParticleInfoType kind, VekVector3 p, float size = 1.0f, float rotation = 0.0f,
                     VuvColor colour = kWhite, signed char flags = -1) {
    VuvParticleRenderer::SubmitParticle(kind, p, colour, size, rotation, flags);
  }
};

}  // namespace

TEST_F(ParticleRenderer, CacheLimits) {
  // The 1001st record of a cache is dropped; IsFull from the 1000th on.
  VuvParticleRenderer::SubmitTexture(1, VuvBlendMode_Normal);
  for (int i = 0; i < 999; ++i) Submit(PARTICLE_QUAD, {0, 0, -5});
  EXPECT_FALSE(VuvParticleRenderer::IsFull());
  Submit(PARTICLE_QUAD, {0, 0, -5});
  EXPECT_TRUE(VuvParticleRenderer::IsFull());
  Submit(PARTICLE_QUAD, {0, 0, -5});
  EXPECT_EQ(VuvParticleRenderer::GetCurrentCache()->GetRecordCount(), 1000);
  EXPECT_EQ(VuvParticleRenderer::GetCurrentCache()->GetVertexCount(), 4000u);

  // 40 pairs take the 40 caches; the 41st gets none and drops its records, while a pair
  // already in use still takes records, appended to its own cache.
  for (uint32_t t = 2; t <= 40; ++t) {
    VuvParticleRenderer::SubmitTexture(t, VuvBlendMode_Additive);
    Submit(PARTICLE_QUAD, {0, 0, -5});
  }
  EXPECT_EQ(VuvParticleRenderer::GetCacheCount(), 40);
  VuvParticleRenderer::SubmitTexture(41, VuvBlendMode_Additive);
  EXPECT_EQ(VuvParticleRenderer::GetCurrentCache(), nullptr);
  Submit(PARTICLE_QUAD, {0, 0, -5});
  EXPECT_FALSE(VuvParticleRenderer::IsFull());
  VuvParticleRenderer::SubmitTexture(7, VuvBlendMode_Additive);
  Submit(PARTICLE_QUAD, {0, 0, -5});
  EXPECT_EQ(VuvParticleRenderer::GetCurrentCache(), VuvParticleRenderer::GetCache(6));
  EXPECT_EQ(VuvParticleRenderer::GetCache(6)->GetRecordCount(), 2);

  VuvParticleRenderer::RenderAll();
  EXPECT_EQ(VuvParticleRenderer::GetCacheCount(), 0);
  EXPECT_EQ(VuvParticleRenderer::GetCurrentCache(), nullptr);
  Submit(PARTICLE_QUAD, {0, 0, -5});  // after a draw nothing is selected
  EXPECT_EQ(VuvParticleRenderer::GetCacheCount(), 0);
}

TEST_F(ParticleRenderer, CacheWithoutVertexRoomIsTakenOver) {
  VuvParticleRenderer::SubmitTexture(1, VuvBlendMode_Normal);
  Submit(PARTICLE_BEAM_START, {0, 0, -5});
  VuvParticleRenderer::SubmitTexture(2, VuvBlendMode_Normal);
  EXPECT_EQ(VuvParticleRenderer::GetCacheCount(), 1);
  EXPECT_EQ(VuvParticleRenderer::GetCurrentCache()->GetTexture(), 2u);
  EXPECT_EQ(VuvParticleRenderer::GetCurrentCache()->GetRecordCount(), 0);
}

TEST_F(ParticleRenderer, QuadGeometry) {
  struct Case {
    const char* what;
    ParticleInfoType kind;
    float rotation;
    signed char flags;
    VekVector3 right, up;       // the quad's edge directions
    float u0, u1, v0, v1;       // texture rectangle
  };
  const Case cases[] = {
      {"rotation 0 keeps the camera axes", PARTICLE_QUAD, 0.0f, -1, {1, 0, 0}, {0, 1, 0}, 0, 1, 0, 1},
      {"rotation 128 turns a quarter", PARTICLE_QUAD, 128.0f, -1, {0, 1, 0}, {-1, 0, 0}, 0, 1, 0, 1},
      {"atlas flags 5: column 1, row 1", PARTICLE_ATLAS_QUAD, 0.0f, 5, {1, 0, 0}, {0, 1, 0}, 0.25f, 0.5f, 0.25f, 0.5f},
  };
  for (const Case& c : cases) {
    VuvParticleRenderer::RenderAll();
    VuvParticleRenderer::SubmitTexture(1, VuvBlendMode_Normal);
    Submit(c.kind, {0, 0, -5}, 2.0f, c.rotation, kWhite, c.flags);
    const Built b = Build();
    ASSERT_EQ(b.vertices.size(), 4u * 24) << c.what;
    const VekVector3 centre(0, 0, -5);
    EXPECT_TRUE(Near(b.Position(0), centre + c.right + c.up)) << c.what;
    EXPECT_TRUE(Near(b.Position(1), centre + c.up - c.right)) << c.what;
    EXPECT_TRUE(Near(b.Position(2), centre + c.right - c.up)) << c.what;
    EXPECT_TRUE(Near(b.Position(3), centre - c.right - c.up)) << c.what;
    EXPECT_FLOAT_EQ(b.U(0), c.u1) << c.what;
    EXPECT_FLOAT_EQ(b.V(0), c.v0) << c.what;
    EXPECT_FLOAT_EQ(b.U(3), c.u0) << c.what;
    EXPECT_FLOAT_EQ(b.V(3), c.v1) << c.what;
    EXPECT_EQ(b.indices, (std::vector<uint16_t>{1, 0, 2, 1, 2, 3})) << c.what;
  }
}

TEST_F(ParticleRenderer, AxisQuads) {
  struct Case {
    float rotation;
    VekVector3 right, up;
  };
  // 3.25: the XY plane turned a quarter; -1.25: a negative plane index is the YZ plane, turned
  // a quarter backwards.
  const Case cases[] = {{3.25f, {1, 0, 0}, {0, -1, 0}}, {-1.25f, {0, -1, 0}, {0, 0, 1}}};
  for (const Case& c : cases) {
    VuvParticleRenderer::RenderAll();
    VuvParticleRenderer::SubmitTexture(1, VuvBlendMode_Normal);
    Submit(PARTICLE_AXIS_QUAD, {1, 2, 3}, 1.0f, c.rotation);
    const Built b = Build();
    EXPECT_TRUE(Near(b.Position(0), VekVector3(1, 2, 3) + c.right + c.up)) << c.rotation;
    EXPECT_TRUE(Near(b.Position(3), VekVector3(1, 2, 3) - c.right - c.up)) << c.rotation;
    EXPECT_FLOAT_EQ(b.U(0), 1.0f);
    EXPECT_FLOAT_EQ(b.V(3), 1.0f);
  }
}

TEST_F(ParticleRenderer, StreaksAndBeams) {
  // Start, point, end: 6 vertices and 12 indices; the point after the start joins nothing.
  VuvParticleRenderer::SubmitTexture(1, VuvBlendMode_Additive);
  Submit(PARTICLE_STREAK_START, {0, 0, -10}, 0.5f, 0.0f);
  Submit(PARTICLE_STREAK_POINT, {1, 0, -10}, 0.5f, 0.5f);
  Submit(PARTICLE_STREAK_END, {2, 0, -10}, 0.5f, 1.0f);
  VuvParticleRenderer* cache = VuvParticleRenderer::GetCurrentCache();
  EXPECT_EQ(cache->GetVertexCount(), 6u);
  EXPECT_EQ(cache->GetIndexCount(), 12u);
  Built b = Build();
  EXPECT_EQ(b.indices, (std::vector<uint16_t>{0, 2, 1, 2, 3, 1, 2, 4, 3, 4, 5, 3}));
  // The ribbon lies across the segment as seen from the eye: half width 0.5 along +-Y.
  EXPECT_TRUE(Near(b.Position(0), VekVector3(0, -0.5f, -10)) || Near(b.Position(0), VekVector3(0, 0.5f, -10)));
  EXPECT_FLOAT_EQ(b.U(2), 0.5f);
  EXPECT_FLOAT_EQ(b.V(3), 1.0f);

  // A beam seen across: 9 vertex slots and 21 indices, body from the start to the end.
  VuvParticleRenderer::RenderAll();
  VuvParticleRenderer::SubmitTexture(1, VuvBlendMode_Normal);
  Submit(PARTICLE_BEAM_START, {-2, 0, -10}, 0.25f);
  Submit(PARTICLE_BEAM_END, {2, 0, -10}, 0.25f);
  b = Build();
  ASSERT_EQ(b.indices.size(), 21u);
  EXPECT_TRUE(Near(b.Position(4), VekVector3(-2, 0, -10)));
  EXPECT_EQ(b.indices[20], 6);  // unwritten entries repeat the body's last vertex

  // A beam along the line of sight: a square of side 2 wA at the midpoint, the cap mirrored.
  VuvParticleRenderer::RenderAll();
  VuvParticleRenderer::SubmitTexture(1, VuvBlendMode_Normal);
  Submit(PARTICLE_BEAM_START, {0, 0, -5}, 0.25f);
  Submit(PARTICLE_BEAM_END, {0, 0, -15}, 0.25f);
  b = Build();
  EXPECT_TRUE(Near(b.Position(0), VekVector3(-0.25f, 0.25f, -10)));
  EXPECT_TRUE(Near(b.Position(4), VekVector3(0.25f, 0.25f, -10)));
  EXPECT_TRUE(Near(b.Position(5), VekVector3(0.25f, -0.25f, -10)));
  EXPECT_EQ(std::vector<uint16_t>(b.indices.begin() + 6, b.indices.begin() + 12),
            (std::vector<uint16_t>{2, 4, 5, 2, 5, 3}));

  // An end colour of alpha 0 draws the start cap only and still takes 9 and 21.
  VuvParticleRenderer::RenderAll();
  VuvParticleRenderer::SubmitTexture(1, VuvBlendMode_Normal);
  Submit(PARTICLE_BEAM_START, {-2, 0, -10}, 0.25f);
  Submit(PARTICLE_BEAM_END, {2, 0, -10}, 0.25f, 0.0f, VuvColor{255, 255, 255, 0});
  cache = VuvParticleRenderer::GetCurrentCache();
  EXPECT_EQ(cache->GetVertexCount(), 9u);
  EXPECT_EQ(cache->GetIndexCount(), 21u);
  b = Build();
  for (size_t i = 6; i < 21; ++i) EXPECT_EQ(b.indices[i], 3) << i;
}

TEST_F(ParticleRenderer, RecordsWithoutTheirPredecessorsAreSkipped) {
  VuvParticleRenderer::SubmitTexture(1, VuvBlendMode_Normal);
  Submit(PARTICLE_STREAK_POINT, {0, 0, -5});  // no start before it
  Submit(PARTICLE_STREAK_END, {0, 0, -5});    // no point before it
  Submit(PARTICLE_BEAM_END, {0, 0, -5});      // no beam start
  Submit(PARTICLE_STREAK_START, {0, 0, -5});
  Submit(PARTICLE_STREAK_END, {0, 0, -5});    // a streak needs a point
  Submit(PARTICLE_BEAM_START, {0, 0, -5});
  Submit(PARTICLE_QUAD, {0, 0, -5});
  Submit(PARTICLE_BEAM_END, {0, 0, -5});      // not directly after its start
  const VuvParticleRenderer* cache = VuvParticleRenderer::GetCurrentCache();
  EXPECT_EQ(cache->GetRecordCount(), 3);
  EXPECT_EQ(cache->GetVertexCount(), 4u);
  EXPECT_EQ(cache->GetIndexCount(), 6u);

  // A streak whose end was dropped by a full cache ends at its last stored point.
  VuvParticleRenderer::RenderAll();
  VuvParticleRenderer::SubmitTexture(1, VuvBlendMode_Normal);
  for (int i = 0; i < 997; ++i) Submit(PARTICLE_QUAD, {0, 0, -5});
  Submit(PARTICLE_STREAK_START, {0, 0, -5});
  Submit(PARTICLE_STREAK_POINT, {1, 0, -5});
  Submit(PARTICLE_STREAK_POINT, {2, 0, -5});
  Submit(PARTICLE_STREAK_END, {3, 0, -5});
  EXPECT_EQ(VuvParticleRenderer::GetCurrentCache()->GetVertexCount(), 997u * 4 + 4);
  const Built b = Build();  // sized by the counts: writes stay inside
  EXPECT_EQ(b.indices.size(), 997u * 6 + 6);
}

namespace {

// The test's "particle" kind: the vertex colour added to what is there.
void AdditiveStates() {
  StateShader::Blend(2, 2);  // ONE, ONE
  StateShader::ColourFrom(D3DTA_DIFFUSE);
}

class ParticlePixels : public RendererWindowFixture {};

}  // namespace

TEST_F(ParticlePixels, AdditiveQuadAddsItsColourAtItsPlaceOnly) {
  if (!RendererUp()) return;
  StateKind kind(VuvParticleRenderer::kuiParticleShader, &AdditiveStates);
  VuvCamera camera;
  camera.SetPerspective(1.0f, 100.0f, static_cast<float>(M_PI / 2.0), 1.0f);
  camera.SetMatrix(gMatrixIdentity);
  VuvRenderer::pcSetClearColor(VuvColor{20, 30, 40, 255});
  VuvRenderer::BeginFrame();
  VuvRenderer::SetCamera(&camera);
  VuvParticleRenderer::SubmitTexture(0, VuvBlendMode_Additive);
  // 4 units wide at distance 10 under a 90-degree view: the middle fifth of the screen.
  VuvParticleRenderer::SubmitParticle(PARTICLE_QUAD, {0, 0, -10}, VuvColor{100, 50, 10, 255}, 4.0f, 0.0f, -1);
  VuvParticleRenderer::RenderAll();
  VuvRenderer::pcFlush(63);
  EXPECT_EQ(Pixel(32, 32), (Rgba{120, 80, 50, 255}));
  EXPECT_EQ(Pixel(4, 4), (Rgba{20, 30, 40, 255}));
  EXPECT_EQ(Pixel(32, 50), (Rgba{20, 30, 40, 255}));
  VuvRenderer::EndFrame();
}

namespace {

// What the particle renderer handed over: the particle shader's blur switch and source.
struct SubmittedParticle {
  uint32_t kind;
  bool blur;
  const VuvTexture* source;
};
std::vector<SubmittedParticle> gSubmitted;

}  // namespace

// A blur cache is drawn only while the options allow the particle blur; then its shader reads
// the screen copy (buffer 2) through the blur mode, and the copied screen shows through the
// particle where it lies.
TEST_F(ParticlePixels, ABlurCacheShowsTheScreenCopyWhileTheBlurIsOn) {
  if (!RendererUp()) return;
  VuvCamera camera;
  camera.SetPerspective(1.0f, 100.0f, static_cast<float>(M_PI / 2.0), 1.0f);
  camera.SetMatrix(gMatrixIdentity);
  gSubmitted.clear();
  RenderSubmitObserver::sObserver = [](pcVuvPrimitive*, pcVuvShader* shader, const VekMatrix&, const VuvColor&,
                                       uint32_t) {
    const bool particle = shader->GetRenderTypeHash() == pcParticleShader::s_uiRenderTypeHash;
    const auto* p = static_cast<const pcParticleShader*>(shader);
    gSubmitted.push_back({shader->GetRenderTypeHash(), particle && p->m_bBlur, particle ? p->m_pBlurTexture : nullptr});
  };
  VuvRenderer::pcSetClearColor(VuvColor{200, 0, 0, 255});
  VuvRenderer::BeginFrame();
  SKRenderer::pcCopyViewport(VuvRenderer::pcGetBuffer(2), nullptr);
  VuvRenderer::pcClear(1, VuvColor{0, 0, 0, 255}, 1.0f, 0);
  VuvRenderer::SetCamera(&camera);
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "blur on" : "blur off");
    gSubmitted.clear();
    VuvRenderer::pcSetParticleBlur(on);
    VuvParticleRenderer::SubmitTexture(0, VuvBlendMode_Blur);
    VuvParticleRenderer::SubmitParticle(PARTICLE_QUAD, {0, 0, -10}, VuvColor{255, 255, 255, 255}, 4.0f, 0.0f, -1);
    VuvParticleRenderer::RenderAll();
    VuvRenderer::pcFlush(63);
    if (!on) {
      EXPECT_TRUE(gSubmitted.empty());
      EXPECT_EQ(Pixel(32, 32), (Rgba{0, 0, 0, 255}));
      continue;
    }
    ASSERT_EQ(gSubmitted.size(), 1u);
    EXPECT_EQ(gSubmitted[0].kind, pcParticleShader::s_uiRenderTypeHash);
    EXPECT_TRUE(gSubmitted[0].blur);
    ASSERT_NE(gSubmitted[0].source, nullptr);
    EXPECT_EQ(gSubmitted[0].source->GetDeviceTexture(), VuvRenderer::pcGetBuffer(2));
    // The copied red, not the particle's own white.
    EXPECT_GT(int(Pixel(32, 32)[0]), 100);
    EXPECT_LT(int(Pixel(32, 32)[1]), 50);
    EXPECT_EQ(Pixel(4, 4), (Rgba{0, 0, 0, 255}));
  }
  RenderSubmitObserver::sObserver = nullptr;
  VuvRenderer::pcSetParticleBlur(false);
  VuvRenderer::EndFrame();
}
