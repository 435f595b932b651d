// The renderer's state cache, scene constants and set-up, without a device.

#include "render/VuvRenderer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "core/VekClock.h"
#include "port/d3d/BXRes.h"
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/detail/VuvRendererData.h"
#include "support/LogCapture.h"

namespace {

constexpr uint32_t kZWriteEnable = 14;
constexpr uint32_t kCullMode = 22;
constexpr uint32_t kFogEnable = 28;

class RenderStates : public ::testing::Test {
 protected:
  void SetUp() override {
    VuvRenderer::pcSetPipelineLevel(0);
    VuvRenderer::Init();
    VuvRenderer::pcResetStateCounts();
  }
  void TearDown() override {
    VuvRenderer::SetCamera(nullptr);
    VuvRenderer::Cleanup();
    VuvRenderer::pcSetPipelineLevel(0);
  }
};

// The tests' camera, made current: at (3, 4, 5) looking down -z, near 1 and far 500, a 2 x 1.5
// window at the near distance. Returns its world matrix.
VekMatrix PlaceCamera(VuvCamera& camera) {
  camera.SetFrustum(1.0f, 500.0f, 2.0f, 1.5f);
  VekMatrix world = gMatrixIdentity;
  world.SetTranslation(VekVector3(3.0f, 4.0f, 5.0f));
  camera.SetMatrix(world);
  VuvRenderer::SetCamera(&camera);
  return world;
}

}  // namespace

TEST_F(RenderStates, FrameRecordsTheFirstValueAndPopsOnce) {
  VuvRenderer::pcSetRenderState(kZWriteEnable, 1);
  VuvRenderer::pcResetStateCounts();
  VuvRenderer::internalStateStackPush();
  VuvRenderer::pcSetRenderState(kZWriteEnable, 1);  // unchanged: nothing recorded or passed
  VuvRenderer::pcSetRenderState(kZWriteEnable, 0);
  VuvRenderer::pcSetRenderState(kZWriteEnable, 1);
  VuvRenderer::pcSetRenderState(kZWriteEnable, 0);
  EXPECT_EQ(VuvRenderer::pcGetStateCounts(kVuvStateRender).requests, 4u);
  EXPECT_EQ(VuvRenderer::pcGetStateCounts(kVuvStateRender).passed, 3u);
  VuvRenderer::internalStateStackPop();
  EXPECT_EQ(VuvRenderer::pcGetRenderState(kZWriteEnable), 1u);
  EXPECT_EQ(VuvRenderer::pcGetStateCounts(kVuvStateRender).passed, 4u);  // one restore
  EXPECT_EQ(vuv::detail::Data().render.numUndo, 0u);

  // Outside a frame a change is permanent.
  VuvRenderer::pcSetRenderState(kZWriteEnable, 0);
  VuvRenderer::internalStateStackPop();
  EXPECT_EQ(VuvRenderer::pcGetRenderState(kZWriteEnable), 0u);

  // Stage and sampler states the same way; every state of a kind fits the undo records.
  VuvRenderer::internalStateStackPush();
  for (uint32_t stage = 0; stage < VuvRenderer::kNumTextureStages; ++stage) {
    for (uint32_t s = 1; s < VuvRenderer::kNumTextureStageStates; ++s) {
      VuvRenderer::pcSetTextureStageState(stage, s, 7);
    }
  }
  VuvRenderer::pcSetSamplerState(3, 13, 5);
  VuvRenderer::internalStateStackPop();
  EXPECT_EQ(VuvRenderer::pcGetTextureStageState(7, 32), 0u);
  EXPECT_EQ(VuvRenderer::pcGetTextureStageState(0, 1), 0u);
  EXPECT_EQ(VuvRenderer::pcGetSamplerState(3, 13), 0u);
}

TEST_F(RenderStates, FrontFaceAndCullTable) {
  struct Case {
    pcVuvFrontT front;
    pcVuvCullT cull;
    uint32_t expected;  // D3DRS_CULLMODE
  };
  const Case cases[] = {
      {pcVuvFront_CCW, pcVuvCull_Back, 2},  {pcVuvFront_CCW, pcVuvCull_Front, 3},
      {pcVuvFront_CW, pcVuvCull_Back, 3},   {pcVuvFront_CW, pcVuvCull_Front, 2},
      {pcVuvFront_CW, pcVuvCull_None, 1},
  };
  for (const Case& c : cases) {
    VuvRenderer::pcSetFrontFace(c.front);
    VuvRenderer::pcSetCullMode(c.cull);
    EXPECT_EQ(VuvRenderer::pcGetRenderState(kCullMode), c.expected)
        << "front " << c.front << " cull " << c.cull;
  }
  // Switching the winding while back faces are culled keeps the same faces culled.
  VuvRenderer::pcSetFrontFace(pcVuvFront_CCW);
  VuvRenderer::pcSetCullMode(pcVuvCull_Back);
  VuvRenderer::pcSetFrontFace(pcVuvFront_CW);
  EXPECT_EQ(VuvRenderer::pcGetRenderState(kCullMode), 3u);
}

TEST_F(RenderStates, ConstantsUploadOneRange) {
  pcVuvVertexShaderConstantRegister* c = VuvRenderer::pcLockVertexShaderConstants(15, 3);
  c = VuvRenderer::pcLockVertexShaderConstants(48, 6);
  VuvRenderer::pcUnlockVertexShaderConstants(c);
  EXPECT_EQ(VuvRenderer::pcGetStateCounts(kVuvStateConstants).passed, 1u);
  EXPECT_EQ(vuv::detail::Data().lastUploadFirst, 15);
  EXPECT_EQ(vuv::detail::Data().lastUploadCount, 39);
  VuvRenderer::pcUnlockVertexShaderConstants(c);  // empty range: nothing passed
  EXPECT_EQ(VuvRenderer::pcGetStateCounts(kVuvStateConstants).passed, 1u);

  // SetMatrix4x3 writes columns: register c holds column c.
  VekMatrix m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  pcVuvVertexShaderConstantRegister r[3];
  r[0].SetMatrix4x3(m);
  EXPECT_EQ(r[1].v[0], 2.0f);
  EXPECT_EQ(r[1].v[3], 14.0f);
  EXPECT_EQ(r[2].v[2], 11.0f);
}

TEST_F(RenderStates, ViewKeptWithThirdColumnNegated) {
  VekMatrix view(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1);
  VuvRenderer::pcSetTransform(2, view);
  const VekMatrix& kept = VuvRenderer::pcGetView();
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(kept(row, 2), -view(row, 2));
    EXPECT_EQ(kept(row, 0), view(row, 0));
  }
  // Inside a frame the first view is saved and restored by the pop.
  VuvRenderer::internalStateStackPush();
  VuvRenderer::pcSetTransform(2, gMatrixIdentity);
  VuvRenderer::internalStateStackPop();
  EXPECT_EQ(VuvRenderer::pcGetView()(3, 2), -12.0f);
}

TEST_F(RenderStates, SceneConstantsFromTheCamera) {
  VuvRenderer::pcSetPipelineLevel(1);
  VuvRenderer::Init();
  VuvRenderer::SetFogEnable(true);
  VuvRenderer::SetFogRange(0.0f, 100.0f);
  VuvRenderer::pcSetNearSceneStart(10.0f);
  VuvRenderer::pcSetNearSceneEnd(30.0f);
  VuvRenderer::SetSunlightDirectionVector(VekVector3(0.0f, -0.6f, 0.8f));
  VuvCamera camera;
  const VekMatrix world = PlaceCamera(camera);

  // The test's own view and projection: world to camera with z negated, then the fixed-far
  // perspective.
  VekMatrix view = world.GetInverseFast();
  for (int row = 0; row < 4; ++row) view(row, 2) = -view(row, 2);
  VekMatrix projection = gMatrixIdentity;
  projection(0, 0) = 1.0f;
  projection(1, 1) = 2.0f / 1.5f;
  projection(2, 2) = 10000.0f / 9999.0f;
  projection(3, 2) = -10000.0f / 9999.0f;
  projection(2, 3) = 1.0f;
  projection(3, 3) = 0.0f;
  const VekMatrix vp = view * projection;
  const pcVuvVertexShaderConstantRegister* c = VuvRenderer::pcGetVertexShaderConstants();
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) EXPECT_FLOAT_EQ(c[2 + col].v[row], vp(row, col));
  }
  EXPECT_EQ(c[6].v[0], 3.0f);
  EXPECT_EQ(c[6].v[2], 5.0f);
  EXPECT_EQ(c[6].v[3], 1.0f);
  EXPECT_FLOAT_EQ(c[7].v[0], -0.01f);
  EXPECT_FLOAT_EQ(c[7].v[1], 1.0f);
  EXPECT_FLOAT_EQ(c[7].v[2], -0.05f);
  EXPECT_FLOAT_EQ(c[7].v[3], 1.5f);
  EXPECT_FLOAT_EQ(c[21].v[1], -0.6f);
  EXPECT_FLOAT_EQ(c[21].v[2], 0.8f);
  // Fog switched off (as the sky dome draws) leaves the programs' colour unfogged: the fog
  // ramp is 1 everywhere, the fade ramp kept; switched on again, the ramp comes back.
  VuvRenderer::SetFogEnable(false);
  EXPECT_EQ(c[7].v[0], 0.0f);
  EXPECT_EQ(c[7].v[1], 1.0f);
  EXPECT_FLOAT_EQ(c[7].v[2], -0.05f);
  VuvRenderer::SetFogEnable(true);
  EXPECT_FLOAT_EQ(c[7].v[0], -0.01f);
  EXPECT_FLOAT_EQ(c[7].v[1], 1.0f);
  VuvRenderer::SetFogEnable(false);
  // The fade ramp of the kinds drawn without programs is kept beside the constants: depth 10
  // to 30 maps to 0 to 1.
  const VekMatrix& fade = VuvRenderer::pcGetNearSceneFadeTextureTransform();
  EXPECT_FLOAT_EQ(fade(2, 0), 0.05f);
  EXPECT_FLOAT_EQ(fade(3, 0), -0.5f);

  // A clip plane parallel to the view direction (q.z = 0) leaves the projection alone.
  const VekMatrix before = VuvRenderer::pcGetProjection();
  VuvRenderer::pcSetUserNearClipPlane(VekVector4(1.0f, 0.0f, 0.0f, -3.0f));
  VuvRenderer::pcSetUserNearClipPlaneEnable(true);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(VuvRenderer::pcGetProjection()(i / 4, i % 4), before(i / 4, i % 4));
  VuvRenderer::pcSetUserNearClipPlaneEnable(false);
  // A projection set outside a frame is the one GetProjectionMatrix returns.
  VuvRenderer::pcSetTransform(3, gMatrixIdentity);
  EXPECT_EQ(VuvRenderer::GetProjectionMatrix()(3, 3), 1.0f);
}

TEST_F(RenderStates, FogRules) {
  struct Case {
    float start, end;
    uint32_t enabled;
  };
  const Case cases[] = {{10.0f, 5.0f, 0}, {-1.0f, 100.0f, 0}, {0.0f, 100.0f, 1}};
  VuvRenderer::SetFogEnable(true);
  for (const Case& c : cases) {
    VuvRenderer::SetFogRange(c.start, c.end);
    EXPECT_EQ(VuvRenderer::pcGetRenderState(kFogEnable), c.enabled) << c.start << ", " << c.end;
  }
  VuvRenderer::SetFogEnable(false);
  EXPECT_EQ(VuvRenderer::pcGetRenderState(kFogEnable), 0u);

  VuvRenderer::SetFogColor(VuvColor{10, 20, 30, 255});
  VuvRenderer::pcSetFogForBlendMode(1);  // fog off: nothing changes
  EXPECT_EQ(VuvRenderer::pcGetRenderState(34), 0xFF0A141Eu);
  VuvRenderer::SetFogEnable(true);
  VuvRenderer::pcSetFogForBlendMode(1);
  EXPECT_EQ(VuvRenderer::pcGetRenderState(34), 0xFF000000u);
  VuvRenderer::pcSetFogForBlendMode(0);
  EXPECT_EQ(VuvRenderer::pcGetRenderState(34), 0xFF0A141Eu);
  VuvRenderer::SetFogEnable(false);
}

TEST_F(RenderStates, LightingStatesAndStencilLength) {
  EXPECT_EQ(VuvRenderer::GetStencilShadowLength(), 500.0f);
  VuvRenderer::SetStencilShadowLength(100.0f);
  EXPECT_EQ(VuvRenderer::GetStencilShadowLength(), 6000.0f);

  VuvLightingState* pooled = VuvRenderer::AllocLightingStateInCache();
  const uint32_t cursor = VuvRenderer::pcGetLightingStatePoolCursor();
  VuvRenderer::SetDynamicLightingState(*pooled);
  EXPECT_EQ(VuvRenderer::pcGetLightingStatePoolCursor(), cursor);
  EXPECT_EQ(VuvRenderer::GetDynamicLightingState(), pooled);
  VuvLightingState outside = {};
  VuvRenderer::SetStaticLightingState(outside);
  EXPECT_EQ(VuvRenderer::pcGetLightingStatePoolCursor(), cursor + 1);
  EXPECT_EQ(VuvRenderer::GetUnlitLightingState()->m_colorAmbient, VuvColor::WHITE);

  LogCapture log;
  while (VuvRenderer::pcGetLightingStatePoolCursor() != 0) VuvRenderer::AllocLightingStateInCache();
  EXPECT_TRUE(log.Contains("Out of space in lighting state pool!"));
}

TEST_F(RenderStates, ViewportModesSlotsAndResetFunctions) {
  VuvRenderer::pcSetDisplayMode(800, 600, 0, 0, true, false);
  VuvRenderer::pcSetViewport({0.5f, 0.0f, 0.5f, 1.0f});
  uint32_t x, y, w, h;
  VuvRenderer::pcGetPixelViewport(x, y, w, h);
  EXPECT_EQ(x, 400u);
  EXPECT_EQ(y, 0u);
  EXPECT_EQ(w, 400u);
  EXPECT_EQ(h, 600u);

  BXRes::SetModeSource([] {
    return std::vector<PlatformWindow::DisplayMode>{
        {640, 480, 60}, {640, 480, 75}, {320, 200, 60}, {800, 600, 60}};
  });
  D3DDISPLAYMODE modes[8];
  ASSERT_EQ(VuvRenderer::pcGetValidDisplayModes(modes, 8, 640, 480), 2u);
  EXPECT_EQ(modes[0].RefreshRate, 60u);
  EXPECT_EQ(modes[1].Width, 800u);
  EXPECT_EQ(VuvRenderer::pcGetValidDisplayModes(modes, 1, 0, 0), 1u);
  BXRes::SetModeSource(nullptr);

  struct Slot {
    uint32_t slot, width, height;
  };
  for (const Slot& s : {Slot{0, 512, 512}, Slot{1, 1024, 512}, Slot{2, 256, 256}, Slot{3, 512, 512}}) {
    uint32_t sw, sh;
    VuvRenderer::pcBufferSize(s.slot, 1024, 768, 2048, 0, sw, sh);
    EXPECT_EQ(sw, s.width) << "slot " << s.slot;
    EXPECT_EQ(sh, s.height) << "slot " << s.slot;
  }
  EXPECT_FALSE(VuvRenderer::pcCheckDepthStencilMatch(21, 80));
  EXPECT_TRUE(VuvRenderer::pcCheckDepthStencilMatch(21, 75));

  // A hundred distinct functions from one template, then the 101st.
  const uint32_t before = VuvRenderer::pcGetNumResetFunctions();
  auto f0 = [](uint32_t) {};
  EXPECT_TRUE(VuvRenderer::pcRegisterResetFunction(f0));
  EXPECT_FALSE(VuvRenderer::pcRegisterResetFunction(f0));
  EXPECT_EQ(VuvRenderer::pcGetNumResetFunctions(), before + 1);
  VuvRenderer::pcUnregisterResetFunction(f0);
  EXPECT_EQ(VuvRenderer::pcGetNumResetFunctions(), before);
}

namespace {
template <int N>
void ResetFunctionN(uint32_t) {}
template <int... I>
void RegisterMany(std::integer_sequence<int, I...>) {
  (VuvRenderer::pcRegisterResetFunction(&ResetFunctionN<I>), ...);
}
template <int... I>
void UnregisterMany(std::integer_sequence<int, I...>) {
  (VuvRenderer::pcUnregisterResetFunction(&ResetFunctionN<I>), ...);
}
}  // namespace

// The sun and ambient colours go to and come from the light system; a world point goes
// through the camera into projection space and from there into the viewport's pixels.
TEST_F(RenderStates, SunAmbientAndPointTransforms) {
  const VuvColor sun = VuvRenderer::GetSunColor(), ambient = VuvRenderer::GetAmbientColor();
  VuvRenderer::SetSunColor(VuvColor{200, 150, 100, 255});
  VuvRenderer::SetAmbientColor(VuvColor{30, 40, 50, 255});
  EXPECT_EQ(VuvRenderer::GetSunColor(), (VuvColor{200, 150, 100, 255}));
  EXPECT_EQ(VuvLight::_colorSunlight, (VuvColor{200, 150, 100, 255}));
  EXPECT_EQ(VuvRenderer::GetAmbientColor(), (VuvColor{30, 40, 50, 255}));
  EXPECT_EQ(VuvLight::_colorAmbient, (VuvColor{30, 40, 50, 255}));
  VuvRenderer::SetSunColor(sun);
  VuvRenderer::SetAmbientColor(ambient);

  EXPECT_EQ(VuvRenderer::TransformWorldPointToProjectionSpace({1, 2, 3}), VekVector3(0, 0, 0));
  // A camera at (3, 4, 5) looking down -z with a 2 x 1.5 window at its near distance 1: a
  // point 1 m ahead, half a metre right and 0.375 m up lies at x 0.5, y -0.5 (y grows
  // downwards), on the near plane (z 1).
  VuvCamera camera;
  PlaceCamera(camera);
  const VekVector3 p = VuvRenderer::TransformWorldPointToProjectionSpace({3.5f, 4.375f, 4.0f});
  EXPECT_NEAR(p.x, 0.5f, 1e-5f);
  EXPECT_NEAR(p.y, -0.5f, 1e-5f);
  EXPECT_NEAR(p.z, 1.0f, 1e-5f);

  // The right half of an 800 x 600 target: x 400 + 400 (x + 1) / 2, y 600 (y + 1) / 2.
  VuvRenderer::pcSetDisplayMode(800, 600, 0, 0, true, false);
  VuvRenderer::pcSetViewport({0.5f, 0.0f, 0.5f, 1.0f});
  const VekVector3 s = VuvRenderer::TransformProjectionPointToScreenSpace(p);
  EXPECT_NEAR(s.x, 700.0f, 1e-3f);
  EXPECT_NEAR(s.y, 150.0f, 1e-3f);
  EXPECT_NEAR(s.z, 1.0f, 1e-5f);
}

// The frame report: nothing until a second has passed, then one line with the frames per
// second and the frame time averaged over that second; the next second starts from zero.
TEST_F(RenderStates, FrameReportOnceASecond) {
  VekManualClock clock(5000000);
  VekClock::Install(&clock);
  VuvRenderer::pcSetFrameReport(true);
  VuvRenderer::FrameReport report;
  LogCapture log;
  for (int i = 0; i < 39; ++i) {
    clock.Advance(25000);  // 40 frames a second
    VuvRenderer::EndFrame();
  }
  EXPECT_FALSE(VuvRenderer::pcGetFrameReport(report));
  EXPECT_EQ(log.Count(), 0u);
  clock.Advance(25000);
  VuvRenderer::EndFrame();
  ASSERT_TRUE(VuvRenderer::pcGetFrameReport(report));
  EXPECT_EQ(report.frames, 40u);
  EXPECT_FLOAT_EQ(report.fps, 40.0f);
  EXPECT_FLOAT_EQ(report.milliseconds, 25.0f);
  EXPECT_EQ(report.glCalls, 0.0f);  // no device here
  EXPECT_TRUE(log.Contains("frame: 40.0 fps, 25.00 ms a frame")) << log.Count();
  // The next second: 10 frames of 100 ms.
  for (int i = 0; i < 10; ++i) {
    clock.Advance(100000);
    VuvRenderer::EndFrame();
  }
  ASSERT_TRUE(VuvRenderer::pcGetFrameReport(report));
  EXPECT_EQ(report.frames, 10u);
  EXPECT_FLOAT_EQ(report.milliseconds, 100.0f);
  EXPECT_EQ(log.Count(), 2u);
  // Switched off: no more lines.
  VuvRenderer::pcSetFrameReport(false);
  clock.Advance(2000000);
  VuvRenderer::EndFrame();
  EXPECT_EQ(log.Count(), 2u);
  VekClock::Install(nullptr);
}

TEST_F(RenderStates, HundredResetFunctionsAtMost) {
  VuvRenderer::Cleanup();  // the buffers' own reset functions leave
  ASSERT_EQ(VuvRenderer::pcGetNumResetFunctions(), 0u);
  RegisterMany(std::make_integer_sequence<int, 100>{});
  EXPECT_EQ(VuvRenderer::pcGetNumResetFunctions(), 100u);
  EXPECT_FALSE(VuvRenderer::pcRegisterResetFunction(&ResetFunctionN<100>));
  UnregisterMany(std::make_integer_sequence<int, 100>{});
  EXPECT_EQ(VuvRenderer::pcGetNumResetFunctions(), 0u);
}

TEST(RenderSetupDeathTest, FailingDeviceEndsWithStatusOne) {
  EXPECT_EXIT(
      {
        VuvRenderer::pcSetCreateDeviceFunction(
            [](BXWindow*, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) -> HRESULT { return BXERR_INVALIDCALL; });
        VuvRenderer::pcSetMainWindow(reinterpret_cast<BXWindow*>(alignof(BXWindow*)), true);
        VuvRenderer::InitStatic();
      },
      ::testing::ExitedWithCode(1), "Cannot create Direct3D device!");
}
