#include "render/SKRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "core/VuvCommandConsole.h"
#include "core/VuvConsoleOutput.h"
#include "port/d3d/BXIDirect3DSurface.h"
#include "render/Renderable.h"
#include "render/VuvCamera.h"
#include "render/InterfaceScreenArea.h"
#include "render/VuvLight.h"
#include "render/VuvParticleRenderer.h"
#include "render/VuvTexture.h"
#include "render/VuvRenderer.h"
#include "support/LogCapture.h"

namespace {

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// A renderable that logs "list P id" when drawn.
class Logged : public Renderable {
 public:
  explicit Logged(RENDERABLE_PHASE phase, int id = 0, bool reflects = false)
      : Renderable(phase), mId(id), mReflects(reflects) {}
  Logged() : Logged(RENDERABLE_PHASE_NEAR) {}
  bool reflected = true;
  bool IsReflected() const override { return reflected; }
  void Render(uint32_t flags) const override {
    char hex[16];
    std::snprintf(hex, sizeof hex, " 0x%X", flags);
    Calls().push_back("list " + std::to_string(GetPhase()) + " " + std::to_string(mId) + (flags ? hex : ""));
  }
  bool HasReflection() const override { return mReflects; }

 private:
  int mId;
  bool mReflects;
};

// The device layer's calls of a frame as text, with the camera's planes at each SetCamera.
class RecordingDevice : public SKRenderer::FrameDevice {
 public:
  uint32_t caps = 0;
  bool refractionWanted = true;  // what TakeRefractionWanted answers
  void BeginFrame() override { Log("BeginFrame"); }
  void EndFrame() override { Log("EndFrame"); }
  void Clear(uint32_t flags, VuvColor c) override {
    Log("Clear " + std::to_string(flags) + " alpha " + std::to_string(c.a));
  }
  void SetViewport(const SKRenderer::VuvViewport& v) override {
    Log("SetViewport " + std::to_string(v.width));
  }
  // Also made the renderer's camera: reflecting surfaces measure their regions with it.
  void SetCamera(const VuvCamera* c) override {
    VuvRenderer::SetCamera(c);
    char text[96];
    std::snprintf(text, sizeof text, "SetCamera %.3f %.3f z %.3f", c->GetNear(), c->GetFar(),
                  c->GetMatrix().GetTranslation().z);
    Log(text);
  }
  void BeginScene() override { Log("BeginScene"); }
  void EndScene() override { Log("EndScene"); }
  void SetNearScene(bool on) override { Log(std::string("NearScene ") + (on ? "on" : "off")); }
  void SetNearSceneStart(float s) override {
    nearStart = s;
    Log("NearSceneStart " + Number(s));
  }
  void SetNearSceneEnd(float e) override {
    nearEnd = e;
    Log("NearSceneEnd " + Number(e));
  }
  void SetImmediateMode(int n) override { Log("ImmediateMode " + std::to_string(n)); }
  void EnableScreenSpaceShadow(bool on) override {
    Log(std::string("ScreenSpaceShadow ") + (on ? "on" : "off"));
  }
  void Flush(uint32_t bits) override { Log("Flush " + std::to_string(bits)); }
  void FlushAll() override { Log("FlushAll"); }
  // Inside reflections the flag word and whether a culling camera came are logged too.
  void RenderTerrain(uint32_t flags) override { Log(flags ? "Terrain " + Hex(flags) : "Terrain"); }
  void RenderSceneManager(uint32_t flags, const VuvCamera* c) override {
    if (VuvRenderer::GetCamera()) sceneCameras.push_back(VuvRenderer::GetCamera()->GetMatrix());
    Log((flags & 0x200000) ? "SceneManager " + Hex(flags) + (c ? " culled" : " whole") : "SceneManager");
  }
  bool TakeRefractionWanted() override { return refractionWanted; }
  void CopyToRefractionBuffer() override { Log("CopyRefraction"); }
  void CopyToPreviousFrame(const SKRenderer::VuvViewport&) override { Log("CopyPreviousFrame"); }
  uint32_t GetDeviceCaps() override { return caps; }
  bool softwareRasterizer = false;  // what IsSoftwareRasterizer answers
  bool IsSoftwareRasterizer() override { return softwareRasterizer; }
  void SetBlendUnblendedByAlpha(bool on) override { Log(std::string("BlendUnblended ") + (on ? "on" : "off")); }
  void GetViewport(SKRenderer::VuvViewport& v) override { v = {0.0f, 0.0f, 1.0f, 1.0f}; }
  IDirect3DTexture9* GetRenderTarget() override { return nullptr; }
  BXIDirect3DSurface* GetDepthTarget() override { return nullptr; }
  void SetRenderTarget(IDirect3DTexture9* t, BXIDirect3DSurface* d) override {
    Log(std::string("RenderTarget ") +
        (t == FarBuffer() ? "buffer" : t == ReflectionBuffer() ? "reflection" : t ? "other" : "back") +
        (d ? " depth" : " no depth"));
  }
  IDirect3DTexture9* GetBuffer(uint32_t slot) override {
    return slot == 1 && farBuffer ? FarBuffer() : nullptr;
  }
  // Stands in for a depth-stencil surface: only its reference count matters here.
  BXIDirect3DSurface* CreateDepthStencil(IDirect3DTexture9* sizeOf) override {
    Log(sizeOf == ReflectionBuffer() ? "CreateReflectionDepth" : "CreateDepth");
    if (sizeOf == ReflectionBuffer() && !reflectionDepth) return nullptr;
    return sizeOf ? BXNew<D3DOffScreenSurface>(4, 4, D3DFMT_D24S8, nullptr) : nullptr;
  }
  void SetRenderState(uint32_t state, uint32_t value) override {
    Log("RenderState " + std::to_string(state) + " " + std::to_string(value));
  }
  void SetFrontFace(pcVuvFrontT front) override { Log("FrontFace " + std::to_string(front)); }
  void SetUserClipPlane(const VekVector4& p) override {
    Log("ClipPlane " + Number(p.x) + " " + Number(p.y) + " " + Number(p.z) + " " + Number(p.w));
  }
  void SetUserClipPlaneEnable(bool on) override { Log(std::string("ClipPlane ") + (on ? "on" : "off")); }
  // Without a device the texture keeps its description; the device texture is a stand-in.
  VuvTexture* CreateReflectionTarget() override {
    Log("CreateReflectionTarget");
    return new VuvTexture(512, 256, targetFormat, 1, 0x10000001, D3DPOOL_DEFAULT, 0);
  }
  IDirect3DTexture9* GetTextureTarget(const VuvTexture* t) override {
    return t && reflectionTarget ? ReflectionBuffer() : nullptr;
  }
  Fog GetFog() override { return fog; }
  void SetFog(const Fog& f) override {
    fog = f;
    Log(std::string("Fog ") + (f.on ? "on " : "off ") + Number(f.start) + " " + Number(f.end) +
        " red " + std::to_string(f.colour.r));
  }
  float GetNearSceneStart() override { return nearStart; }
  float GetNearSceneEnd() override { return nearEnd; }
  // Targets compared, never used.
  static IDirect3DTexture9* FarBuffer() {
    static char tag;
    return reinterpret_cast<IDirect3DTexture9*>(&tag);
  }
  static IDirect3DTexture9* ReflectionBuffer() {
    static char tag;
    return reinterpret_cast<IDirect3DTexture9*>(&tag);
  }
  Fog fog;
  float nearStart = 0.0f, nearEnd = 0.0f;
  bool farBuffer = true;
  bool reflectionTarget = true, reflectionDepth = true;
  D3DFORMAT targetFormat = D3DFMT_A8R8G8B8;
  std::vector<VekMatrix> sceneCameras;  // the renderer's camera at each scene-manager call

 private:
  static std::string Number(float f) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", f);
    return text;
  }
  static std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
  }
  static void Log(const std::string& s) { Calls().push_back(s); }
};

// A reflecting floor: in the registration pass it registers its plane and, unless told
// otherwise, grows the region by its own box; it is not drawn into reflections.
class Mirror : public Renderable {
 public:
  Mirror() : Renderable(RENDERABLE_PHASE_NEAR) {}
  void Render(uint32_t flags) const override {
    char text[32];
    std::snprintf(text, sizeof text, "mirror 0x%X", flags);
    Calls().push_back(text);
    if (flags != SKRenderer::kRenderRegisterReflections) return;
    switchesInside = {VuvLight::_bShadowMapEnable, VuvParticleRenderer::s_blurEnable};
    const uint32_t id = SKRenderer::RegisterReflection(const_cast<Mirror*>(this), plane, reflectionFlags);
    if (withObject && id != 0xFFFFFFFFu) SKRenderer::AddReflectionObject(uint8_t(id), box, true);
  }
  bool HasReflection() const override { return true; }
  bool IsReflected() const override { return false; }

  VekVector4 plane{0, 1, 0, 0};
  VekBox box{-50, 0, -100, 50, 0, -1};
  uint32_t reflectionFlags = 0;
  bool withObject = true;
  mutable std::pair<bool, bool> switchesInside;  // shadow map, particle blur
};

class RenderFrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    Calls().clear();
    SKRenderer::Init();
    SKRenderer::SetFrameDevice(&device);
    camera.SetPerspective(1.0f, 100.0f, 1.5f, 1.0f);
    camera.SetMatrix(gMatrixIdentity);
  }
  void TearDown() override {
    SKRenderer::SetFrameDevice(nullptr);
    SKRenderer::Cleanup();
    VuvRenderer::SetCamera(nullptr);
    VuvRenderer::pcSetRenderOptions(savedOptions);
  }
  static constexpr SKRenderer::VuvViewport kFull{0.0f, 0.0f, 1.0f, 1.0f};
  // The list draws of one frame, in order.
  std::vector<std::string> DrawnLists() {
    Calls().clear();
    SKRenderer::Render();
    std::vector<std::string> lists;
    for (const std::string& c : Calls()) {
      if (c.rfind("list ", 0) == 0) lists.push_back(c);
    }
    return lists;
  }

  RecordingDevice device;
  VuvCamera camera;
  RenderOptionsT savedOptions = VuvRenderer::pcGetRenderOptions();
};

}  // namespace

// Equal ordering values draw in the order of activation, whatever the renderables' addresses;
// a new value moves a renderable (behind the others of that value), the same value leaves it;
// lower values come first.
TEST_F(RenderFrontEnd, ListsOrderByValueThenActivation) {
  Logged r[3] = {Logged(RENDERABLE_PHASE_NEAR, 0), Logged(RENDERABLE_PHASE_NEAR, 1),
                 Logged(RENDERABLE_PHASE_NEAR, 2)};
  SKRenderer::AddView(kFull, &camera);
  r[2].Activate(5);
  r[0].Activate(5);
  r[1].Activate(5);
  EXPECT_EQ(DrawnLists(), (std::vector<std::string>{"list 3 2", "list 3 0", "list 3 1"}));
  r[0].Activate(9);  // moves behind
  r[2].Activate(1);  // moves in front
  r[1].Activate(5);  // stays
  EXPECT_EQ(DrawnLists(), (std::vector<std::string>{"list 3 2", "list 3 1", "list 3 0"}));
  r[2].Activate(5);  // joins the fives behind the one already there
  EXPECT_EQ(DrawnLists(), (std::vector<std::string>{"list 3 1", "list 3 2", "list 3 0"}));
  EXPECT_EQ(SKRenderer::GetRenderableCount(RENDERABLE_PHASE_NEAR), 3);
  EXPECT_EQ(r[0].GetNode().order, 9);
}

// A renderable may take others or itself out of its list while it draws: the walk goes on
// with whatever follows it then, so no renderable after it is lost for the frame.
TEST_F(RenderFrontEnd, RemovalsWhileDrawingKeepTheRestOfTheList) {
  class Remover : public Logged {
   public:
    using Logged::Logged;
    Renderable* victim = nullptr;
    void Render(uint32_t flags) const override {
      Logged::Render(flags);
      if (victim) victim->Deactivate();
    }
  };
  SKRenderer::AddView(kFull, &camera);
  struct Case {
    const char* what;
    int remover, victim;  // indices into the four renderables, ordered 0 to 3
    std::vector<std::string> drawn;
  };
  const Case cases[] = {
      {"its successor", 1, 2, {"list 3 0", "list 3 1", "list 3 3"}},
      {"itself", 1, 1, {"list 3 0", "list 3 1", "list 3 2", "list 3 3"}},
      {"the last", 2, 3, {"list 3 0", "list 3 1", "list 3 2"}},
  };
  for (const Case& c : cases) {
    Remover r[4] = {Remover(RENDERABLE_PHASE_NEAR, 0), Remover(RENDERABLE_PHASE_NEAR, 1),
                    Remover(RENDERABLE_PHASE_NEAR, 2), Remover(RENDERABLE_PHASE_NEAR, 3)};
    for (int i = 0; i < 4; ++i) r[i].Activate(i);
    r[c.remover].victim = &r[c.victim];
    EXPECT_EQ(DrawnLists(), c.drawn) << c.what;
    EXPECT_EQ(SKRenderer::GetRenderableCount(RENDERABLE_PHASE_NEAR), 3) << c.what;
  }
}

// Activity: phase 10 and up means any list; an active renderable does not join another list;
// deactivating an inactive one does nothing; the destructor takes an active one out; after
// Cleanup every renderable is inactive and can be activated in the next state.
TEST_F(RenderFrontEnd, ActivityAcrossListsDestructionAndCleanup) {
  Logged plain;
  EXPECT_EQ(plain.GetPhase(), RENDERABLE_PHASE_NEAR);
  EXPECT_FALSE(plain.IsActive());
  plain.Deactivate();
  Logged overlay(RENDERABLE_PHASE_OVERLAY, 1);
  overlay.Activate(0);
  EXPECT_TRUE(overlay.IsActive());
  EXPECT_FALSE(SKRenderer::IsRenderableActive(&overlay, RENDERABLE_PHASE_NEAR));
  EXPECT_TRUE(SKRenderer::IsRenderableActive(&overlay, 10));
  EXPECT_TRUE(SKRenderer::IsRenderableActive(&overlay, 1000));
  EXPECT_FALSE(SKRenderer::IsRenderableActive(&plain, 10));
  SKRenderer::AddRenderable(&overlay, RENDERABLE_PHASE_NEAR, 3);  // already in list 7
  EXPECT_EQ(SKRenderer::GetRenderableCount(RENDERABLE_PHASE_NEAR), 0);
  {
    Logged shortLived(RENDERABLE_PHASE_NEAR, 2);
    shortLived.Activate(0);
    EXPECT_EQ(SKRenderer::GetRenderableCount(RENDERABLE_PHASE_NEAR), 1);
  }
  EXPECT_EQ(SKRenderer::GetRenderableCount(RENDERABLE_PHASE_NEAR), 0);
  SKRenderer::AddView(kFull, &camera);
  EXPECT_EQ(DrawnLists(), (std::vector<std::string>{"list 7 1"}));

  SKRenderer::Cleanup();
  EXPECT_FALSE(overlay.IsActive());
  EXPECT_EQ(SKRenderer::GetRenderableCount(RENDERABLE_PHASE_OVERLAY), 0);
  SKRenderer::Init();
  overlay.Activate(0);
  EXPECT_TRUE(overlay.IsActive());
}

// The table of renderables with a reflection holds 50: the 51st is refused with a warning and
// stays inactive; one that goes (even by its destructor) frees its entry.
TEST_F(RenderFrontEnd, FiftyReflectingRenderablesAtMost) {
  std::vector<std::unique_ptr<Logged>> mirrors;
  for (int i = 0; i < 51; ++i) {
    mirrors.push_back(std::make_unique<Logged>(RENDERABLE_PHASE_NEAR, i, true));
  }
  for (int i = 0; i < 50; ++i) mirrors[size_t(i)]->Activate(0);
  EXPECT_EQ(SKRenderer::GetPotentialReflectionCount(), 50u);
  {
    LogCapture log;
    mirrors[50]->Activate(0);
    EXPECT_TRUE(log.Contains("full"));
  }
  EXPECT_FALSE(mirrors[50]->IsActive());
  mirrors[3].reset();
  EXPECT_EQ(SKRenderer::GetPotentialReflectionCount(), 49u);
  mirrors[50]->Activate(0);
  EXPECT_TRUE(mirrors[50]->IsActive());
  EXPECT_EQ(SKRenderer::GetPotentialReflectionCount(), 50u);
}

// Slots: the first free one is refilled; removing the last used slot trims the count past
// free slots; a fifth view gets kNoView; slots outside 0 to 3 are refused with a warning.
TEST_F(RenderFrontEnd, ViewSlots) {
  VuvCamera cams[5];
  EXPECT_EQ(SKRenderer::AddView(kFull, &cams[0]), 0u);
  EXPECT_EQ(SKRenderer::AddView(kFull, &cams[1]), 1u);
  SKRenderer::RemoveView(0);
  EXPECT_EQ(SKRenderer::GetViewCount(), 2u);
  EXPECT_EQ(SKRenderer::AddView(kFull, &cams[2]), 0u);
  SKRenderer::RemoveView(0);
  SKRenderer::RemoveView(1);
  EXPECT_EQ(SKRenderer::GetViewCount(), 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(SKRenderer::AddView(kFull, &cams[i]), uint32_t(i));
  EXPECT_EQ(SKRenderer::AddView(kFull, &cams[4]), SKRenderer::kNoView);
  EXPECT_EQ(SKRenderer::GetViewCount(), 4u);
  LogCapture log;
  SKRenderer::SetSceneEnable(4, false);
  SKRenderer::RemoveView(7);
  EXPECT_EQ(SKRenderer::GetViewWidth(4), 0u);
  EXPECT_EQ(log.Count(), 3u);
  EXPECT_EQ(SKRenderer::GetViewCount(), 4u);
}

// A view gets its share of the full screen's pixels; edges on the screen's border keep the
// full-screen margin, inner edges an inset of 0.01.
TEST_F(RenderFrontEnd, ViewSizeAndSafeZone) {
  InterfaceScreenArea& full = InterfaceScreenArea::sFull;
  const InterfaceScreenArea saved = full;
  full.SetDimensions(800, 600);
  full.SetSafeZone(0.9f, 0.9f, 0.05f, 0.05f);  // a margin of 0.05 on every edge
  const uint32_t top = SKRenderer::AddView({0.0f, 0.0f, 1.0f, 0.5f}, &camera);
  const InterfaceScreenArea* s = SKRenderer::GetViewInterfaceScreen(top);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SKRenderer::GetViewWidth(top), 800u);
  EXPECT_EQ(SKRenderer::GetViewHeight(top), 300u);
  EXPECT_FLOAT_EQ(s->GetSafeZoneWidth(), 0.9f);
  EXPECT_FLOAT_EQ(s->GetSafeZoneHeight(), (0.49f - 0.05f) / 0.5f);  // bottom edge inner
  EXPECT_FLOAT_EQ(s->GetSafeZoneLeft(), 0.05f);
  EXPECT_FLOAT_EQ(s->GetSafeZoneTop(), 0.1f);
  full = saved;
}

// Zoom 2: the scene passes see the near and far planes and both near-scene distances
// doubled, the camera moved one near-plane distance along its Z axis; the first-person pass
// gets near 0.3 and the unzoomed fade end with the camera back in place.
TEST_F(RenderFrontEnd, ZoomDoublesTheScenePassesOnly) {
  camera.SetZoom(2.0f);
  SKRenderer::AddView(kFull, &camera);
  Calls().clear();
  SKRenderer::Render();
  const float n = SKRenderer::GetNearPlane(), start = SKRenderer::GetNearSceneFadeStart(),
              end = SKRenderer::GetNearSceneFadeEnd();
  char scene[96], first[96], restoredStart[64];
  std::snprintf(scene, sizeof scene, "SetCamera %.3f %.3f z %.3f", 2 * n, 2 * end, n);
  std::snprintf(first, sizeof first, "SetCamera %.3f %.3f z %.3f", 0.3f, end, 0.0f);
  std::snprintf(restoredStart, sizeof restoredStart, "NearSceneStart %.3f", start);
  std::vector<std::string> cameras, starts;
  for (const std::string& c : Calls()) {
    if (c.rfind("SetCamera", 0) == 0) cameras.push_back(c);
    if (c.rfind("NearSceneStart", 0) == 0) starts.push_back(c);
  }
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_EQ(cameras[0], scene);
  EXPECT_EQ(cameras[1], first);
  ASSERT_EQ(starts.size(), 2u);
  char zoomedStart[64];
  std::snprintf(zoomedStart, sizeof zoomedStart, "NearSceneStart %.3f", 2 * start);
  EXPECT_EQ(starts[0], zoomedStart);
  EXPECT_EQ(starts[1], restoredStart);
  EXPECT_EQ(camera.GetMatrix().GetTranslation(), (VekVector3{0, 0, 0}));
  EXPECT_FLOAT_EQ(camera.GetNear(), n);
}

// A far range starting at 0 turns the far scene off in every used view, a positive one on.
TEST_F(RenderFrontEnd, FarRangeZeroTurnsTheFarSceneOff) {
  VuvCamera other;
  SKRenderer::AddView(kFull, &camera);
  SKRenderer::AddView(kFull, &other);
  SKRenderer::SetFarSceneRange(0.0f, 800.0f);
  EXPECT_FALSE(SKRenderer::IsFarSceneEnabled(0));
  EXPECT_FALSE(SKRenderer::IsFarSceneEnabled(1));
  SKRenderer::SetFarSceneRange(100.0f, 800.0f);
  EXPECT_TRUE(SKRenderer::IsFarSceneEnabled(0));
  EXPECT_TRUE(SKRenderer::IsFarSceneEnabled(1));
}

// The immediate-mode commands: "=5" and "5" set 5, "-3" sets 0, text sets 0, no argument
// only shows the value.
TEST_F(RenderFrontEnd, ImmediateModeCommands) {
  struct Output : VuvConsoleOutput {
    std::string last;
    void Print(const char* text) override { last = text; }
  } out;
  struct Case {
    const char* line;
    int expected;
  };
  const Case cases[] = {{"ImmediateMode.NearScene =5", 5}, {"ImmediateMode.NearScene 5", 5},
                        {"ImmediateMode.NearScene -3", 0}, {"ImmediateMode.NearScene 7", 7},
                        {"ImmediateMode.NearScene none", 0}, {"ImmediateMode.NearScene 4", 4},
                        {"ImmediateMode.NearScene", 4}};
  const int saved = SKRenderer::NEAR_SCENE_IMMEDIATE_MODE;
  for (const Case& c : cases) {
    VuvCommandConsole::Process(&out, c.line);
    EXPECT_EQ(SKRenderer::NEAR_SCENE_IMMEDIATE_MODE, c.expected) << c.line;
    EXPECT_EQ(out.last, "ImmediateMode.NearScene = " + std::to_string(c.expected)) << c.line;
  }
  SKRenderer::NEAR_SCENE_IMMEDIATE_MODE = saved;
  VuvCommandConsole::Process(&out, "ImmediateMode.FarScene");
  EXPECT_EQ(out.last, "ImmediateMode.FarScene = 32");
}

// A screen-phase reader of the previous-frame copy, as the motion blur is: while it runs it asks
// for the copy, and it notes whether the copy held the view's last frame when it was drawn.
class PreviousFrameReader : public Renderable {
 public:
  PreviousFrameReader() : Renderable(RENDERABLE_PHASE_SCREEN) {}
  bool running = true;
  mutable std::vector<bool> held;
  void Render(uint32_t) const override {
    if (!running) return;
    SKRenderer::pcWantPreviousFrame();
    held.push_back(SKRenderer::pcHoldsPreviousFrame());
  }
};

// One view's frame, call by call: clears, lists between the flushes, terrain and scene
// manager, the first-person pass and the interface; the screen copies only with the device's
// copy bit and their option switches on, and only when a reader asked for them (an item for
// the refraction copy, the running blur for the previous frame's). A reader finds the previous
// frame held only after a frame that copied it: never in the first frame it runs.
// A view whose scene is off is only cleared.
TEST_F(RenderFrontEnd, OneViewFrameCallByCall) {
  std::vector<std::unique_ptr<Logged>> lists;
  for (uint32_t p = 0; p < RENDERABLE_PHASE_COUNT; ++p) {
    lists.push_back(std::make_unique<Logged>(RENDERABLE_PHASE(p), int(p)));
    lists.back()->Activate(0);
  }
  PreviousFrameReader blur;
  blur.Activate(0);
  SKRenderer::AddView(kFull, &camera);
  char start[64], end[64], scene[96], first[96];
  const float n = SKRenderer::GetNearPlane(), fs = SKRenderer::GetNearSceneFadeStart(),
              fe = SKRenderer::GetNearSceneFadeEnd();
  std::snprintf(start, sizeof start, "NearSceneStart %.3f", fs);
  std::snprintf(end, sizeof end, "NearSceneEnd %.3f", fe);
  std::snprintf(scene, sizeof scene, "SetCamera %.3f %.3f z %.3f", n, fe, 0.0f);
  std::snprintf(first, sizeof first, "SetCamera %.3f %.3f z %.3f", 0.3f, fe, 0.0f);
  char farCamera[96];
  std::snprintf(farCamera, sizeof farCamera, "SetCamera %.3f %.3f z %.3f", 2.0f,
                SKRenderer::GetFarSceneRange(), 0.0f);
  bool firstFrame = true;
  auto frame = [&](bool refraction, bool previous) {
    std::vector<std::string> f = {"BeginFrame", "Clear 1 alpha 0", start, end,
                                  "SetViewport 1.000000", scene};
    if (firstFrame) f.push_back("CreateDepth");  // kept for the next frames
    firstFrame = false;
    const std::initializer_list<const char*> farPass = {
        "RenderTarget buffer depth", "SetViewport 1.000000", "Clear 7 alpha 255",
        "Fog off 0.000 0.000 red 0", "NearSceneStart 0.000", "NearSceneEnd 0.000", farCamera,
        "ImmediateMode 32", "BeginScene", "Fog on 0.000 0.000 red 0", "list 0 0", "FlushAll",
        "SceneManager", "FlushAll", "list 1 1", "EndScene", "ImmediateMode 0",
        "Fog off 0.000 0.000 red 0", start, end, "RenderTarget back no depth",
        "SetViewport 1.000000"};
    f.insert(f.end(), farPass.begin(), farPass.end());
    for (const char* s : {
        "list 2 2", "Clear 6 alpha 255", "BeginScene", "NearScene on", "ImmediateMode 0",
        "Terrain", "Flush 1", "SceneManager", "list 3 3", "ScreenSpaceShadow off",
        "ImmediateMode 0", "Flush 3", "list 4 4", "Flush 4", "list 5 5"}) {
      f.push_back(s);
    }
    if (refraction) f.push_back("CopyRefraction");
    for (const char* s : {"Flush 8", "Flush 16", "list 6 6", "list 7 7", "FlushAll",
                          "Clear 6 alpha 255"}) {
      f.push_back(s);
    }
    f.push_back(first);
    for (const char* s : {"list 8 8", "FlushAll"}) f.push_back(s);
    f.push_back(start);
    f.push_back(end);
    for (const char* s : {"list 9 9", "FlushAll", "NearScene off"}) f.push_back(s);
    if (previous) f.push_back("CopyPreviousFrame");
    for (const char* s : {"FlushAll", "EndScene", "NearScene on", "NearScene off",
                          "SetViewport 1.000000", "NearScene on", "NearScene off", "EndFrame"}) {
      f.push_back(s);
    }
    return f;
  };
  VuvRenderer::pcSetClearColor(VuvColor(10, 20, 30, 255));
  RenderOptionsT options = savedOptions;
  options.flags[1] = options.flags[2] = 1;  // motion blur, distortion
  VuvRenderer::pcSetRenderOptions(options);
  // Frame by frame: the device's copy bit, whether an item asks for the refraction copy,
  // whether the blur runs; the copies the frame takes and whether the blur found its last frame.
  const struct Step {
    uint32_t caps;
    bool refractionWanted, blurRuns;
    bool refraction, previous, blurHeld;
  } steps[] = {
      {0, true, true, false, false, false},      // no copy bit in the device's caps
      {0x10, true, true, true, true, false},     // the blur's first copied frame: none before it
      {0x10, true, true, true, true, true},
      {0x10, false, true, false, true, true},    // no item asked for the refraction copy
      {0x10, true, false, true, false, false},   // the blur stopped: nothing to copy for
      {0x10, true, true, true, true, false},     // it starts again: the old copy is stale
      {0x10, true, true, true, true, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "step " << (&step - steps));
    device.caps = step.caps;
    device.refractionWanted = step.refractionWanted;
    blur.running = step.blurRuns;
    blur.held.clear();
    Calls().clear();
    SKRenderer::Render();
    EXPECT_EQ(Calls(), frame(step.refraction, step.previous));
    if (step.blurRuns) {
      EXPECT_EQ(blur.held, std::vector<bool>{step.blurHeld});
    }
  }
  device.refractionWanted = true;

  options.flags[1] = options.flags[2] = 0;
  VuvRenderer::pcSetRenderOptions(options);
  Calls().clear();
  SKRenderer::Render();
  EXPECT_EQ(Calls(), frame(false, false));

  SKRenderer::SetSceneEnable(0, false);
  Calls().clear();
  SKRenderer::Render();
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "BeginFrame", "Clear 1 alpha 0", "SetViewport 1.000000", scene,
                         "Clear 6 alpha 255", "BeginScene", "EndScene", "NearScene on",
                         "NearScene off", "SetViewport 1.000000", "NearScene on", "NearScene off",
                         "EndFrame"}));
}

// The far pass: with list 0 empty nothing of it happens (list 1 included); otherwise its own
// fog and near-scene range hold inside it and the kept ones come back, a view without far
// objects keeps the camera's planes and skips the scene manager, the zoomed planes are
// restored, its depth buffer is made once until a device reset drops it, and without its
// buffer the pass is skipped.
TEST_F(RenderFrontEnd, FarScenePass) {
  Logged late(RENDERABLE_PHASE_FAR_LATE, 1);
  late.Activate(0);
  SKRenderer::AddView(kFull, &camera);
  device.fog = {true, 5.0f, 50.0f, VuvColor(7, 0, 0, 255)};
  Calls().clear();
  SKRenderer::Render();
  for (const std::string& c : Calls()) {
    for (const char* farOnly : {"RenderTarget", "Fog", "CreateDepth", "list 1", "Clear 7"}) {
      EXPECT_NE(c.rfind(farOnly, 0), 0u) << c;
    }
  }
  EXPECT_TRUE(device.fog.on);

  Logged far(RENDERABLE_PHASE_FAR, 0);
  far.Activate(0);
  camera.SetZoom(2.0f);
  SKRenderer::SetFarSceneRange(0.0f, 800.0f);  // no far objects
  SKRenderer::SetFarSceneFogStart(100.0f);
  SKRenderer::SetFarSceneFogEnd(900.0f);
  SKRenderer::SetFarSceneFogColor(VuvColor(200, 0, 0, 255));
  const float n = SKRenderer::GetNearPlane(), fs = SKRenderer::GetNearSceneFadeStart(),
              fe = SKRenderer::GetNearSceneFadeEnd();
  char zoomed[96], start[64], end[64];
  std::snprintf(zoomed, sizeof zoomed, "SetCamera %.3f %.3f z %.3f", 2 * n, 2 * fe, n);
  std::snprintf(start, sizeof start, "NearSceneStart %.3f", 2 * fs);
  std::snprintf(end, sizeof end, "NearSceneEnd %.3f", 2 * fe);
  Calls().clear();
  SKRenderer::Render();
  const std::vector<std::string>& calls = Calls();
  const auto from = std::find(calls.begin(), calls.end(), "RenderTarget buffer depth");
  const auto to = std::find(calls.begin(), calls.end(), "RenderTarget back no depth");
  ASSERT_TRUE(from != calls.end() && to != calls.end());
  EXPECT_EQ(std::vector<std::string>(from, to + 1),
            (std::vector<std::string>{
                "RenderTarget buffer depth", "SetViewport 1.000000", "Clear 7 alpha 255",
                "Fog on 100.000 900.000 red 200", "NearSceneStart 0.000", "NearSceneEnd 0.000",
                zoomed, "ImmediateMode 32", "BeginScene", "Fog on 100.000 900.000 red 200",
                "list 0 0", "FlushAll", "FlushAll", "list 1 1", "EndScene", "ImmediateMode 0",
                "Fog on 5.000 50.000 red 7", start, end, "RenderTarget back no depth"}));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "CreateDepth"), 1);

  auto depthsMade = [] {
    Calls().clear();
    SKRenderer::Render();
    return std::count(Calls().begin(), Calls().end(), "CreateDepth");
  };
  EXPECT_EQ(depthsMade(), 0);
  SKRenderer::pcReset(0);
  EXPECT_EQ(depthsMade(), 0);
  SKRenderer::pcReset(1);  // released; leak checking sees the rest go at Cleanup
  EXPECT_EQ(depthsMade(), 1);

  device.farBuffer = false;  // nothing to draw into: the pass does not touch the back buffer
  Calls().clear();
  SKRenderer::Render();
  EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "list 0 0"), 0);
  EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Clear 7 alpha 255"), 0);
}

// The far scene goes straight into the frame only on a device that rasterises on the processor
// with neither screen copy in the options (as the detection sets them for it): its target is
// never bound, the view is cleared black with the frame clear's alpha, and the near scene's
// draws that do not blend are laid over it by their alpha from the near scene's start until
// the transparent list (where the sky fog brings the far target in otherwise) has drawn.
TEST_F(RenderFrontEnd, TheFarSceneGoesIntoTheFrameOnlyOnAProcessorRasteriserWithoutScreenCopies) {
  Logged far(RENDERABLE_PHASE_FAR, 0);
  far.Activate(0);
  Logged transparent(RENDERABLE_PHASE_TRANSPARENT, 5);
  transparent.Activate(0);
  SKRenderer::AddView(kFull, &camera);
  const struct Case {
    const char* name;
    bool software;
    uint8_t copies;
    bool intoFrame;
  } cases[] = {
      {"processor rasteriser, no copies", true, 0, true},
      {"processor rasteriser, copies", true, 1, false},
      {"own chip, no copies", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device.softwareRasterizer = c.software;
    RenderOptionsT options = savedOptions;
    options.flags[1] = options.flags[2] = c.copies;
    VuvRenderer::pcSetRenderOptions(options);
    Calls().clear();
    SKRenderer::Render();
    const std::vector<std::string>& calls = Calls();
    const auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call); };
    EXPECT_EQ(at("RenderTarget buffer depth") == calls.end(), c.intoFrame);
    EXPECT_EQ(at("Clear 7 alpha 0") != calls.end(), c.intoFrame);
    ASSERT_NE(at("list 0 0"), calls.end());
    if (!c.intoFrame) {
      EXPECT_EQ(at("BlendUnblended on"), calls.end());
      EXPECT_EQ(at("BlendUnblended off"), calls.end());
      continue;
    }
    const auto on = at("BlendUnblended on"), off = at("BlendUnblended off");
    ASSERT_NE(on, calls.end());
    ASSERT_NE(off, calls.end());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "BlendUnblended on"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "BlendUnblended off"), 1);
    EXPECT_EQ(*(on - 1), "NearScene on");
    EXPECT_EQ(*(off - 1), "list 5 5");
    EXPECT_LT(at("list 0 0"), on);
  }
}

// The reflection pass of a camera 2 above a mirror floor, call by call: the target and its
// depth made once and cleared, the registration pass with the unmirrored camera and the
// particle blur and shadow map off, the stencil states, then per visible reflection the
// pre-near list without stencil, the stencil test against the id, the clip plane of the
// mirror, list 0 with the reflection's flags, the scene manager with a culling camera and list
// 3 (only what may be reflected), and everything restored.
TEST_F(RenderFrontEnd, ReflectionPassCallByCall) {
  Mirror mirror;
  mirror.Activate(0);
  Logged far(RENDERABLE_PHASE_FAR, 0), preNear(RENDERABLE_PHASE_PRE_NEAR, 2), near(RENDERABLE_PHASE_NEAR, 3),
      hidden(RENDERABLE_PHASE_NEAR, 4);
  hidden.reflected = false;
  for (Logged* r : {&far, &preNear, &near, &hidden}) r->Activate(0);
  VekMatrix above = gMatrixIdentity;
  above.SetTranslation({0, 2, 0});
  camera.SetMatrix(above);
  device.SetCamera(&camera);
  const bool shadowMapWas = VuvLight::_bShadowMapEnable;
  VuvLight::_bShadowMapEnable = true;
  VuvParticleRenderer::s_blurEnable = true;
  RenderOptionsT shadowMaps = savedOptions;
  shadowMaps.values[5] = 2;
  VuvRenderer::pcSetRenderOptions(shadowMaps);

  char reflectionCamera[96];
  std::snprintf(reflectionCamera, sizeof reflectionCamera, "SetCamera %.3f %.3f z %.3f", 1.0f,
                std::max(100.0f, SKRenderer::GetFarSceneRange()), 0.0f);
  const std::vector<std::string> expected = {
      "CreateReflectionTarget", "CreateReflectionDepth", "RenderTarget reflection depth", "Clear 1 alpha 0",
      "Clear 6 alpha 0", reflectionCamera, "ImmediateMode 1", "BeginScene", "mirror 0x100000", "EndScene",
      "ImmediateMode 0", "RenderState 56 3", "RenderState 58 4294967295", "RenderState 59 4294967295",
      "RenderState 54 1", "RenderState 53 1", "RenderState 55 1", "FrontFace 0", "RenderState 52 0",
      "list 2 2 0x200000", "Flush 0", "RenderState 52 1", "RenderState 57 1", "Clear 2 alpha 0",
      "ClipPlane 0.000 1.000 0.000 0.000", "ClipPlane on", "ImmediateMode 32", "BeginScene",
      "list 0 0 0x200000", "NearScene on", "SceneManager 0x20200000 culled", "list 3 3 0x200000", "EndScene",
      "NearScene off", "ImmediateMode 0", "ClipPlane off", "RenderState 52 0", "FrontFace 1",
      "RenderTarget back no depth", "SetViewport 1.000000", "SetCamera 1.000 100.000 z 0.000"};
  Calls().clear();
  SKRenderer::RenderReflections();
  EXPECT_EQ(Calls(), expected);
  EXPECT_EQ(mirror.switchesInside, std::make_pair(false, false));
  EXPECT_TRUE(VuvLight::_bShadowMapEnable);
  EXPECT_TRUE(VuvParticleRenderer::s_blurEnable);
  VuvParticleRenderer::s_blurEnable = false;
  EXPECT_EQ(VuvRenderer::GetCamera(), &camera);
  // The scene manager saw the mirrored camera: 2 below the floor, its up axis turned down.
  ASSERT_EQ(device.sceneCameras.size(), 1u);
  EXPECT_NEAR(device.sceneCameras[0].GetTranslation().y, -2.0f, 1e-5f);
  EXPECT_NEAR(device.sceneCameras[0].GetYAxis().y, -1.0f, 1e-5f);
  ASSERT_NE(SKRenderer::pcGetReflectionTexture(), nullptr);
  EXPECT_EQ(SKRenderer::pcGetReflectionTexture()->GetWidth(), 512u);
  EXPECT_EQ(SKRenderer::pcGetReflectionTexture()->GetHeight(), 256u);

  // Called by the frame before the far pass; the target and its depth are kept.
  Calls().clear();
  SKRenderer::AddView(kFull, &camera);
  SKRenderer::Render();
  const auto mirrorAt = std::find(Calls().begin(), Calls().end(), "mirror 0x100000");
  const auto farAt = std::find(Calls().begin(), Calls().end(), "RenderTarget buffer depth");
  EXPECT_TRUE(mirrorAt < farAt);
  EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "CreateReflectionTarget"), 0);
  EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "CreateReflectionDepth"), 0);
  for (Logged* r : {&far, &preNear, &near, &hidden}) r->Deactivate();
  VuvLight::_bShadowMapEnable = shadowMapWas;
}

// The cases that change the pass: what is left of it, from the end of the registration pass
// to the restored targets (or the whole pass where it stops earlier).
TEST_F(RenderFrontEnd, ReflectionPassCases) {
  Mirror mirror;
  Logged far(RENDERABLE_PHASE_FAR, 0), near(RENDERABLE_PHASE_NEAR, 3);
  VekMatrix above = gMatrixIdentity;
  above.SetTranslation({0, 2, 0});
  camera.SetMatrix(above);
  device.SetCamera(&camera);
  auto pass = [] {
    Calls().clear();
    SKRenderer::RenderReflections();
    const auto from = std::find(Calls().begin(), Calls().end(), "mirror 0x100000");
    std::vector<std::string> tail(from == Calls().end() ? Calls().begin() : from + 1, Calls().end());
    // The restoring calls every completed pass ends with.
    const std::vector<std::string> end = {"RenderTarget back no depth", "SetViewport 1.000000",
                                          "SetCamera 1.000 100.000 z 0.000"};
    if (tail.size() >= 3 && std::equal(end.begin(), end.end(), tail.end() - 3)) tail.resize(tail.size() - 3);
    return tail;
  };
  // No renderable with a reflection: nothing at all, no target made.
  far.Activate(0);
  near.Activate(0);
  EXPECT_TRUE(pass().empty());
  EXPECT_EQ(SKRenderer::pcGetReflectionTexture(), nullptr);
  mirror.Activate(0);

  const std::vector<std::string> stencilStates = {"RenderState 56 3", "RenderState 58 4294967295",
                                                  "RenderState 59 4294967295", "RenderState 54 1",
                                                  "RenderState 53 1", "RenderState 55 1"};
  auto with = [&](std::initializer_list<const char*> loop) {
    std::vector<std::string> v = {"EndScene", "ImmediateMode 0"};
    v.insert(v.end(), stencilStates.begin(), stencilStates.end());
    v.insert(v.end(), loop.begin(), loop.end());
    return v;
  };
  char fog[64];
  std::snprintf(fog, sizeof fog, "Fog on %.3f %.3f red 90", SKRenderer::GetNearSceneFadeStart(),
                SKRenderer::GetNearSceneFadeEnd());
  struct Case {
    const char* what;
    std::function<void()> set;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"no object: the empty region is skipped", [&] { mirror.withObject = false; },
       {"EndScene", "ImmediateMode 0"}},
      {"a camera on the plane: unmirrored, front face 1, no clip plane, no culling camera",
       [&] { mirror.plane = VekVector4(0, 1, 0, -2); },
       with({"FrontFace 1", "RenderState 52 0", "Flush 0", "RenderState 52 1", "RenderState 57 1",
             "Clear 2 alpha 0", "ClipPlane 0.000 1.000 0.000 -2.000", "ClipPlane off", "ImmediateMode 32",
             "BeginScene", "list 0 0 0x200000", "NearScene on", "SceneManager 0x20200000 whole",
             "list 3 3 0x200000", "EndScene", "NearScene off", "ImmediateMode 0", "ClipPlane off",
             "RenderState 52 0", "FrontFace 1"})},
      {"far list only, its flags added", [&] { mirror.reflectionFlags = 0x400000; },
       with({"FrontFace 0", "RenderState 52 0", "Flush 0", "RenderState 52 1", "RenderState 57 1",
             "Clear 2 alpha 0", "ClipPlane 0.000 1.000 0.000 0.000", "ClipPlane on", "ImmediateMode 32",
             "BeginScene", "list 0 0 0x600000", "EndScene", "NearScene off", "ImmediateMode 0", "ClipPlane off",
             "RenderState 52 0", "FrontFace 1"})},
      {"no far scene beyond: the reflection's fog, the terrain and the scene manager",
       [&] {
         SKRenderer::SetFarSceneRange(10.0f, 10.0f);
         SKRenderer::SetReflectionFogColor(VuvColor(90, 0, 0, 255));
         device.fog = {false, 3.0f, 30.0f, VuvColor(7, 0, 0, 255)};
       },
       with({"FrontFace 0", "RenderState 52 0", "Flush 0", "RenderState 52 1", "RenderState 57 1",
             "Clear 2 alpha 0", "ClipPlane 0.000 1.000 0.000 0.000", "ClipPlane on", fog, "ImmediateMode 32",
             "BeginScene", "list 0 0 0x200000", "NearScene on", "Terrain 0x200000",
             "SceneManager 0x200000 culled", "list 3 3 0x200000", "EndScene", "NearScene off", "ImmediateMode 0",
             "Fog off 3.000 30.000 red 7", "ClipPlane off", "RenderState 52 0", "FrontFace 1"})},
  };
  for (const Case& c : cases) {
    mirror.withObject = true;
    mirror.plane = VekVector4(0, 1, 0, 0);
    mirror.reflectionFlags = 0;
    SKRenderer::SetFarSceneRange(1500.0f, 3000.0f);
    c.set();
    EXPECT_EQ(pass(), c.expected) << c.what;
  }
  EXPECT_FALSE(device.fog.on);

  // The target: one of another format is made again with a new depth buffer; a device reset
  // drops only the depth buffer.
  auto counts = [] {
    Calls().clear();
    SKRenderer::RenderReflections();
    return std::make_pair(std::count(Calls().begin(), Calls().end(), "CreateReflectionTarget"),
                          std::count(Calls().begin(), Calls().end(), "CreateReflectionDepth"));
  };
  SKRenderer::Cleanup();
  SKRenderer::Init();
  mirror.Activate(0);
  device.targetFormat = D3DFMT_R5G6B5;
  EXPECT_EQ(counts(), std::make_pair(1L, 1L));
  device.targetFormat = D3DFMT_A8R8G8B8;
  EXPECT_EQ(counts(), std::make_pair(1L, 1L));
  EXPECT_EQ(SKRenderer::pcGetReflectionTexture()->GetFormat(), uint32_t(D3DFMT_A8R8G8B8));
  EXPECT_EQ(counts(), std::make_pair(0L, 0L));
  SKRenderer::pcReset(1);
  EXPECT_EQ(counts(), std::make_pair(0L, 1L));

  // No depth-stencil buffer: the target is only cleared; no device texture: nothing at all.
  SKRenderer::pcReset(1);
  device.reflectionDepth = false;
  Calls().clear();
  SKRenderer::RenderReflections();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"CreateReflectionDepth", "RenderTarget reflection no depth",
                                               "Clear 1 alpha 0", "RenderTarget back no depth",
                                               "SetViewport 1.000000"}));
  device.reflectionTarget = false;
  Calls().clear();
  SKRenderer::RenderReflections();
  EXPECT_TRUE(Calls().empty());
  far.Deactivate();
  near.Deactivate();
}

// Rendering off: a frame only begins and ends, whatever views and lists hold.
TEST_F(RenderFrontEnd, NoRenderOnlyBeginsAndEndsTheFrame) {
  Logged r;
  r.Activate(0);
  SKRenderer::AddView(kFull, &camera);
  SKRenderer::SetNoRender(true);
  Calls().clear();
  SKRenderer::Render();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"BeginFrame", "EndFrame"}));
  EXPECT_EQ(SKRenderer::pcGetPreviousFrameTexture(), nullptr);
  // The interface only lays its hot spots out: nothing is drawn, not even the cursor.
  RenderInterfaceHooks hooks;
  hooks.renderScreen = [](uint32_t, const InterfaceScreenArea&) { Calls().push_back("screen"); };
  hooks.renderCursor = [] { Calls().push_back("cursor"); };
  hooks.placeHotSpots = [] { Calls().push_back("hot spots"); };
  RenderInterfaceHooks::Install(&hooks);
  Calls().clear();
  SKRenderer::Render();
  RenderInterfaceHooks::Install(nullptr);
  SKRenderer::SetNoRender(false);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"BeginFrame", "hot spots", "EndFrame"}));
}

namespace {

// The interface layer's hooks, drawing each screen in its place: after the view's scene, the
// movie once on the full screen, then the full screen over all views, the cursor last.
TEST_F(RenderFrontEnd, InterfaceHooksDrawAfterTheScenes) {
  SKRenderer::AddView(kFull, &camera);
  SKRenderer::SetSceneEnable(0, false);
  RenderInterfaceHooks hooks;
  hooks.renderScreen = [](uint32_t view, const InterfaceScreenArea& area) {
    Calls().push_back("screen " + std::to_string(int32_t(view)) + " " + std::to_string(area.GetWidth()));
  };
  hooks.renderCursor = [] { Calls().push_back("cursor"); };
  hooks.renderMovie = [](uint32_t view) { Calls().push_back("movie " + std::to_string(view)); };
  RenderInterfaceHooks::Install(&hooks);
  const std::string full = "screen -1 " + std::to_string(InterfaceScreenArea::sFull.GetWidth());
  const std::string view = "screen 0 " + std::to_string(SKRenderer::GetViewWidth(0));
  Calls().clear();
  SKRenderer::Render();
  RenderInterfaceHooks::Install(nullptr);
  const std::vector<std::string>& c = Calls();
  auto at = [&](const std::string& s) { return std::find(c.begin(), c.end(), s) - c.begin(); };
  const std::string movie = "movie " + std::to_string(RenderInterfaceHooks::kFullScreen);
  EXPECT_EQ(std::count(c.begin(), c.end(), movie), 1);
  EXPECT_LT(at("EndScene"), at(view));
  EXPECT_LT(at(view), at(movie));
  EXPECT_LT(at(movie), at(full));
  EXPECT_EQ(c[at(view) - 1], "NearScene on");
  EXPECT_LT(at(view), at(full));
  EXPECT_EQ(c[at(full) + 1], "cursor");
  EXPECT_EQ(c[at(full) + 2], "NearScene off");
  EXPECT_EQ(c.back(), "EndFrame");
}

// The cursor lives for the whole run: a hidden one is not drawn, through a state's Cleanup and
// Init, until it is shown again; its position stays as set.
TEST_F(RenderFrontEnd, AHiddenCursorIsNotDrawnAcrossStates) {
  RenderInterfaceHooks hooks;
  hooks.renderCursor = [] { Calls().push_back("cursor"); };
  RenderInterfaceHooks::Install(&hooks);
  auto cursorDrawn = [] {
    Calls().clear();
    SKRenderer::Render();
    return std::count(Calls().begin(), Calls().end(), "cursor");
  };
  EXPECT_EQ(cursorDrawn(), 1);
  SKRenderer::SetCursorPos(120.0f, 45.0f);
  SKRenderer::EnableCursor(false);
  EXPECT_EQ(cursorDrawn(), 0);
  SKRenderer::Cleanup();
  SKRenderer::Init();
  EXPECT_EQ(cursorDrawn(), 0);
  SKRenderer::EnableCursor(true);
  EXPECT_EQ(cursorDrawn(), 1);
  EXPECT_EQ(SKRenderer::GetCursorX(), 120.0f);
  EXPECT_EQ(SKRenderer::GetCursorY(), 45.0f);
  SKRenderer::SetCursorPos(0.0f, 0.0f);
  RenderInterfaceHooks::Install(nullptr);
}

}  // namespace
