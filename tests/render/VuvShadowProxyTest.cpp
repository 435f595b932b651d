// Shadow proxies: how far a model's shadow reaches along the sun, where the proxy sits, its
// listing, and that reflections never draw it.

#include "render/VuvShadowProxy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekMemChunk.h"
#include "tools/render/ModelWriter.h"
#include "tools/render/ShadowWriter.h"
#include "render/VuvCamera.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvStencilShadow.h"
#include "support/ExactBuffer.h"

namespace {

// Flat ground at height 0; corners with x above cliffX see no ground (a cliff's edge).
float gCliffX = 1e9f;
float FlatGround(const VekVector3& from, const VekVector3& to, float, float) {
  if (from.x > gCliffX) return 1.0f;
  if (from.y < 0.0f || to.y >= 0.0f) return from.y <= 0.0f ? 0.0f : 1.0f;
  return from.y / (from.y - to.y);
}

class ShadowProxies : public ::testing::Test {
 protected:
  void SetUp() override {
    VuvShadowProxy::Reset();
    VuvShadowProxy::s_terrainRayHit = &FlatGround;
    gCliffX = 1e9f;
    VuvModel::Info info;
    info.boxMin = {-1, 0, -1};
    info.boxMax = {1, 10, 1};  // a 10 m high block
    info.stencilShadow = true;
    model = std::make_unique<VuvModel>(info);
    sun = VuvRenderer::GetSunlightDirection();
  }
  void TearDown() override {
    VuvShadowProxy::Reset();
    VuvShadowProxy::s_terrainRayHit = nullptr;
    VuvRenderer::SetSunlightDirectionVector(sun);
  }
  std::unique_ptr<VuvModel> model;
  VekVector3 sun;
  VekMatrix world = gMatrixIdentity;
};

}  // namespace

TEST_F(ShadowProxies, ShadowLengthTable) {
  struct Case {
    const char* what;
    VekVector3 sun;
    float cliffX;
    float length;
  };
  const float k = 1.0f / std::sqrt(2.0f);
  const Case cases[] = {
      {"every corner ray hits: 2 + 500 x the largest fraction", {0, -1, 0}, 1e9f, 2.0f + 500.0f * (10.0f / 500.0f)},
      {"slanting sun, every ray hits", {k, -k, 0}, 1e9f, 2.0f + 500.0f * (10.0f / (500.0f * k))},
      {"a cliff under a high sun: 10 + height / -s.y", {0.6f, -0.8f, 0}, 0.0f, 10.0f + 10.0f / 0.8f},
      {"a cliff under a low sun: 2 x height + 10", {0.9539392f, -0.3f, 0}, 0.0f, 30.0f},
  };
  for (const Case& c : cases) {
    VuvShadowProxy::Reset();
    VuvRenderer::SetSunlightDirectionVector(c.sun);
    gCliffX = c.cliffX;
    VuvShadowProxy proxy;
    proxy.BuildData(model.get(), world, 0.0f, {});
    EXPECT_NEAR(proxy.GetShadowLength(), c.length, 1e-3f) << c.what;
    // The render sphere covers the block swept along the sun.
    EXPECT_NEAR(proxy.GetRenderRadius(), c.length / 2 + std::sqrt(1.0f + 25.0f + 1.0f), 1e-3f) << c.what;
    const VekVector3 expected = VekVector3(0, 5, 0) + c.sun * (c.length / 2);
    EXPECT_NEAR(proxy.GetRenderPos().x, expected.x, 1e-3f) << c.what;
    EXPECT_NEAR(proxy.GetRenderPos().y, expected.y, 1e-3f) << c.what;
    EXPECT_TRUE(proxy.IsSceneActive()) << c.what;
  }
}

TEST_F(ShadowProxies, ListedOnceAndNeverDrawnIntoReflections) {
  VuvRenderer::SetSunlightDirectionVector({0, -1, 0});
  // A read 2 m cube with its stencil-shadow volume.
  ChunkWriter w;
  w.Begin("modl");
  ModelInfoDesc box;
  box.firstMin = box.totalMin = {-1, -1, -1};
  box.firstMax = box.totalMax = {1, 1, 1};
  WriteModelInfo(w, box);
  w.Begin("shdw");
  WriteCpuShadow(w, 0, CubeShadowMesh());
  w.End();
  w.End();
  ExactBuffer bytes(w.Data());
  VekMemChunk chunk(bytes.data(), bytes.size());
  const VuvModel* cube = VuvModel::Read(chunk);
  ASSERT_NE(cube, nullptr);
  ASSERT_NE(cube->GetStencilShadow(), nullptr);

  VuvCamera camera;
  camera.SetPerspective(1.0f, 1000.0f, 1.5f, 1.0f);
  VekMatrix eye = gMatrixIdentity;
  eye.SetTranslation({0, 0, 20});  // looking down -z at the cube
  camera.SetMatrix(eye);
  VuvRenderer::SetCamera(&camera);
  VuvStencilShadow::SetVisibilityTestCamera(&camera);
  const RenderOptionsT options = VuvRenderer::pcGetRenderOptions();
  RenderOptionsT stencil = options;
  stencil.values[5] = 2;
  VuvRenderer::pcSetRenderOptions(stencil);
  {
    VuvShadowProxy a, b;
    a.BuildData(cube, world, 0.0f, {});
    b.BuildData(cube, world, 0.0f, {});
    a.BuildData(cube, world, 0.0f, {});  // built again: unlinked first, listed once
    EXPECT_EQ(VuvShadowProxy::GetListCount(), 2);
    VuvShadowProxy none;
    none.BuildData(nullptr, world, 0.0f, {});
    EXPECT_FALSE(none.IsListed());

    // A drawn proxy leaves z-fail drawing selected; inside a reflection nothing is touched.
    ASSERT_NE(VuvStencilShadow::ShadowVolumeVisibilityTest(a.GetCentre(), a.GetRadius(), a.GetShadowLength()), 0);
    VuvRenderer::SetStencilShadowZFail(false);
    a.Render(0, 1.0f, 0x200000);
    EXPECT_FALSE(VuvRenderer::GetStencilShadowZFail());
    a.Render(0, 1.0f, 0);
    EXPECT_TRUE(VuvRenderer::GetStencilShadowZFail());
  }
  EXPECT_EQ(VuvShadowProxy::GetListCount(), 0);  // destroyed proxies left the list
  VuvRenderer::pcSetRenderOptions(options);
  VuvRenderer::SetCamera(nullptr);
  VuvStencilShadow::SetVisibilityTestCamera(nullptr);
  VuvModel::ClearAll();
}
