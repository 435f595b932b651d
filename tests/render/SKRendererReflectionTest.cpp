// The front end's planar reflections: the loop clippers, the frame's registration and region
// growth, visibility, the mirror matrix, the cameras of a reflection and IsReflected.

#include <gtest/gtest.h>

#include <cmath>

#include "core/VekMatrix.h"
#include "render/ReflectionClip.h"
#include "render/ReflectionRegion.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRegion.h"
#include "render/VuvRenderer.h"

namespace {

bool Near(const VekVector3& a, const VekVector3& b, float eps = 1e-4f) {
  return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}

class Reflections : public ::testing::Test {
 protected:
  void SetUp() override {
    // At the origin looking down -z; 90 degrees wide and high, near 1, far 100.
    camera.SetPerspective(1.0f, 100.0f, static_cast<float>(M_PI / 2.0), 1.0f);
    camera.SetMatrix(gMatrixIdentity);
    VuvRenderer::SetCamera(&camera);
    SKRenderer::BeginReflectionRegistration();
  }
  void TearDown() override {
    SKRenderer::BeginReflectionRegistration();
    VuvRenderer::SetCamera(nullptr);
  }
  VuvCamera camera;
};

}  // namespace

TEST(ReflectionClip, LoopTable) {
  struct Case {
    const char* what;
    VekVector3 loop[4];
    bool clipped;
    int count;
  };
  const Case cases[] = {
      {"fully inside", {{-1, 0, 5}, {1, 0, 5}, {1, 0, 10}, {-1, 0, 10}}, false, 4},
      {"crossing the near plane", {{-1, 0, -5}, {1, 0, -5}, {1, 0, 10}, {-1, 0, 10}}, true, 4},
      {"behind the camera", {{-1, 0, -5}, {1, 0, -5}, {1, 0, -1}, {-1, 0, -1}}, true, 0},
  };
  for (const Case& c : cases) {
    VekVector3 out[8];
    int count = 4;
    EXPECT_EQ(ClipLoopToZPlanes(out, count, c.loop, 4, 1.0f, 100.0f), c.clipped) << c.what;
    EXPECT_EQ(count, c.count) << c.what;
    if (c.clipped) {
      for (int i = 0; i < count; ++i) EXPECT_GE(out[i].z, 1.0f) << c.what;
    }
  }
  // The crossing point is cut at z = n exactly.
  const VekVector3 loop[4] = {{-1, 0, -5}, {1, 0, -5}, {1, 0, 10}, {-1, 0, 10}};
  VekVector3 out[8];
  int count = 0;
  ASSERT_TRUE(ClipLoopToZPlanes(out, count, loop, 4, 1.0f, 100.0f));
  EXPECT_EQ(out[0].z, 1.0f);
  EXPECT_EQ(out[0].x, 1.0f);
  // Against x = +-z: a point at x 10, z 5 is cut back to x = z.
  const VekVector3 wide[3] = {{0, 0, 5}, {10, 0, 5}, {0, 0, 10}};
  ASSERT_TRUE(ClipLoopToFrustumPlanes(out, count, wide, 3, 0, -1.0f, 1.0f));
  for (int i = 0; i < count; ++i) EXPECT_LE(out[i].x, out[i].z + 1e-4f) << i;
}

TEST_F(Reflections, RegistrationRegionsAndVisibility) {
  const VekVector4 floor(0, 1, 0, 2);  // y = -2
  const uint32_t seen = SKRenderer::RegisterReflection(nullptr, floor, 0);
  const uint32_t empty = SKRenderer::RegisterReflection(nullptr, floor, 0);
  EXPECT_EQ(seen, 1u);
  EXPECT_EQ(empty, 2u);
  const VekBox ahead(-5, -2, -20, 5, -1, -5);
  SKRenderer::AddReflectionObject(0, ahead, true);      // no such id
  SKRenderer::AddReflectionObject(3, ahead, true);      // not registered this frame
  SKRenderer::AddReflectionObject(2, ahead, false);     // the flag false changes nothing
  SKRenderer::AddReflectionObject(1, ahead, true);
  const SKRenderer::ReflectionT* r = SKRenderer::GetFrameReflection(0);
  // The floor 2 below the eye, 5 to 20 ahead: y from -2/5 to -2/20, z from 5 to 20.
  EXPECT_NEAR(r->regionMin.y, -0.4f, 1e-4f);
  EXPECT_NEAR(r->regionMax.y, -0.1f, 1e-4f);
  EXPECT_NEAR(r->regionMin.z, 5.0f, 1e-4f);
  EXPECT_NEAR(r->regionMax.z, 20.0f, 1e-4f);
  EXPECT_NEAR(r->regionMin.x, -1.0f, 1e-4f);
  EXPECT_GT(SKRenderer::GetFrameReflection(1)->regionMin.x, SKRenderer::GetFrameReflection(1)->regionMax.x);

  // A box behind the camera adds nothing.
  SKRenderer::AddReflectionObject(2, VekBox(-5, -2, 5, 5, -1, 20), true);
  EXPECT_GT(SKRenderer::GetFrameReflection(1)->regionMin.x, SKRenderer::GetFrameReflection(1)->regionMax.x);

  // Only the reflection with a region stays; the one without objects is skipped.
  EXPECT_EQ(SKRenderer::UpdateReflectionVisibility(1.0f, 100.0f), 1u);
  EXPECT_EQ(SKRenderer::GetFrameReflection(0)->id, 1);
  EXPECT_EQ(SKRenderer::GetFrameReflection(1)->id, 0);

  // The stencil reference is a signed byte: the 128th reflection of a frame is refused.
  for (uint32_t i = 3; i <= 127; ++i) EXPECT_EQ(SKRenderer::RegisterReflection(nullptr, floor, 0), i);
  EXPECT_EQ(SKRenderer::RegisterReflection(nullptr, floor, 0), 0xFFFFFFFFu);
  EXPECT_EQ(SKRenderer::GetFrameReflectionCount(), 127u);
}

TEST_F(Reflections, MirrorMatrixAndCameras) {
  const VekMatrix m = SKRenderer::ReflectionMatrix(VekVector4(0, 1, 0, 0));
  EXPECT_TRUE(Near(m.ApplyTransform({1, 2, 3}), {1, -2, 3}));
  EXPECT_TRUE(Near(SKRenderer::ReflectionMatrix(VekVector4(0, 2, 0, 2)).ApplyTransform({1, 2, 3}), {1, -4, 3}));

  SKRenderer::ReflectionT r;
  r.plane = VekVector4(0, 1, 0, 0);
  r.regionMin = {-1, -1, 2};
  r.regionMax = {1, 1, 50};
  VuvCamera R(camera), N;
  // A camera on the plane keeps its own matrix and no culling camera.
  EXPECT_FALSE(SKRenderer::FitReflectionCameras(r, camera, 120.0f, R, N));
  EXPECT_TRUE(Near(R.GetMatrix().GetYAxis(), {0, 1, 0}));

  // Above the plane: mirrored; a whole-screen region keeps the full view from its nearest depth.
  VekMatrix above = gMatrixIdentity;
  above.SetTranslation({0, 5, 0});
  camera.SetMatrix(above);
  ASSERT_TRUE(SKRenderer::FitReflectionCameras(r, camera, 120.0f, R, N));
  EXPECT_TRUE(Near(R.GetMatrix().GetTranslation(), {0, -5, 0}));
  EXPECT_TRUE(Near(N.GetMatrix().GetZAxis(), R.GetMatrix().GetZAxis()));
  float n, f, w, h;
  N.GetFrustum(n, f, w, h);
  EXPECT_FLOAT_EQ(n, 2.0f);
  EXPECT_FLOAT_EQ(f, 120.0f);
  EXPECT_NEAR(w, 4.0f, 1e-4f);  // the full 90-degree view at depth 2

  // A left-half region turns the culling camera towards the left.
  r.regionMax.x = 0.0f;
  ASSERT_TRUE(SKRenderer::FitReflectionCameras(r, camera, 120.0f, R, N));
  const VekVector3 forward = -N.GetMatrix().GetZAxis();
  EXPECT_LT(DotProduct(forward, R.GetMatrix().GetXAxis()), -0.1f);
  N.GetFrustum(n, f, w, h);
  EXPECT_NEAR(w, 2.0f, 1e-4f);  // half the width
}

TEST(ReflectionsRegions, IsReflectedWithAndWithoutVisibility) {
  ReflectionRegion::s_List.clear();
  ReflectionRegion::s_VisibleList.clear();
  VuvRegionDesc desc;
  desc.matrix = gMatrixIdentity;
  desc.matrix.SetTranslation({0, 1, 0});  // a box 2 high around y = 1: its floor is y = 0
  desc.size = VekVector4(VekVector3(4, 1, 4), std::sqrt(33.0f));
  desc.typeHash = VuvRegion::kBoxHash;
  {
    ReflectionRegion pool(desc);
    VekMatrix m;
    EXPECT_FALSE(SKRenderer::IsReflected({0, 1, 0}, 0.5f, &m, false));  // not visible to the view
    ASSERT_TRUE(SKRenderer::IsReflected({0, 1, 0}, 0.5f, &m, true));
    EXPECT_TRUE(Near(m.ApplyTransform({1, 2, 3}), {1, -2, 3}));
    ReflectionRegion::s_VisibleList.push_back(&pool);
    EXPECT_TRUE(SKRenderer::IsReflected({0, 1, 0}, 0.5f, &m, false));
    EXPECT_FALSE(SKRenderer::IsReflected({50, 1, 0}, 0.5f, &m, true));
    ReflectionRegion::s_VisibleList.clear();
  }
  ReflectionRegion::s_List.clear();
}
