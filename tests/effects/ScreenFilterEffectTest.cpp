// The screen filter's records on the filter's own clock, which views it draws over, and its
// blend over a frame on the test's own X server.

#include "effects/ScreenFilterEffect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Thread.h"
#include "core/VekTimeBase.h"
#include "effects/SKEffect.h"
#include "render/SKRenderer.h"
#include "render/VuvRenderer.h"
#include "render/shaders/pcVuvShader.h"
#include "ScreenQuadRecorder.h"
#include "tests/render/RendererWindowFixture.h"

namespace {

using Filter = ScreenFilterEffect::Filter;

class EffectScreenFilter : public testing::Test {
 protected:
  void SetUp() override {
    pcRegisterShaderKinds();
    VuvRenderer::Init();  // a state without a device: the buffers made here go at Cleanup
    VuvRenderer::SetTimeBase(&clock);
    ScreenFilterEffect::Create();
    ScreenFilterEffect::s_pInstance->Init();
  }
  void TearDown() override {
    ScreenFilterEffect::s_pInstance->Cleanup();
    ScreenFilterEffect::Destroy();
    VuvRenderer::SetTimeBase(nullptr);
    SKRenderer::SetCurrentViewport(0);
    VuvRenderer::Cleanup();
  }
  // Moves the game clock on and runs one update.
  void Step(float seconds) {
    clock.AdvanceTime(seconds);
    ScreenFilterEffect::s_pInstance->Update(seconds);
  }
  static const Filter& Record(int view) { return *ScreenFilterEffect::s_pInstance->GetFilter(view); }

  VekTimeBase clock;
};

}  // namespace

// Each case starts a filter some time after Init and then updates in steps; after each step
// the view-0 record holds a state and an amount (within a tick of the clock).
TEST_F(EffectScreenFilter, RecordsRunOffFadingInFullFadingOutOff) {
  struct Tick {
    float dt;
    int state;
    float amount;
  };
  struct Case {
    const char* name;
    float startAfter, duration, fadeIn, fadeOut;
    int state0;
    float amount0;
    std::vector<Tick> steps;
  };
  constexpr int kOff = 0, kFull = 1, kIn = 2, kOut = 4;
  const Case cases[] = {
      {"damage flash", 1.0f, 0.3f, 0.0f, 0.3f, kIn, 0.0f,
       {{0.05f, kFull, 1.0f}, {0.05f, kOut, 1.0f}, {0.05f, kOut, 0.5f}, {0.1f, kOut, 1.0f / 6.0f},
        {0.06f, kOff, 0.0f}}},
      {"fade-in -1 is full at once", 1.0f, 0.3f, -1.0f, 0.3f, kFull, 1.0f,
       {{0.1f, kOut, 1.0f}, {0.1f, kOut, 1.0f / 3.0f}, {0.2f, kOff, 0.0f}}},
      {"a slow fade-in", 1.0f, 2.0f, 1.0f, 0.5f, kIn, 0.0f,
       {{0.25f, kIn, 0.25f}, {0.8f, kFull, 1.0f}, {0.25f, kFull, 1.0f}, {0.25f, kOut, 1.0f},
        {0.125f, kOut, 0.65f}, {0.35f, kOff, 0.0f}}},
      // The fade-out start comes out at 0: the flash still fades and ends.
      {"a flash started at clock 0", 0.0f, 0.3f, 0.0f, 0.3f, kIn, 0.0f,
       {{0.05f, kFull, 1.0f}, {0.05f, kOut, 1.0f}, {0.1f, kOut, 1.0f / 3.0f}, {0.2f, kOff, 0.0f}}},
      // The fade-out start lies before the clock's start: it fades from there.
      {"a fade-out longer than the time before it", 0.1f, 0.2f, 0.0f, 0.5f, kIn, 0.0f,
       {{0.05f, kFull, 1.0f}, {0.05f, kOut, 1.0f}, {0.05f, kOut, 0.1f}, {0.1f, kOff, 0.0f}}},
      {"a negative duration holds", 1.0f, -1.0f, 0.0f, 0.3f, kIn, 0.0f,
       {{0.05f, kFull, 1.0f}, {5.0f, kFull, 1.0f}, {50.0f, kFull, 1.0f}}},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    if (c.startAfter > 0.0f) Step(c.startAfter);
    ScreenFilterEffect::TimedFilter(0, c.duration, c.fadeIn, c.fadeOut, VuvColor(255, 0, 0, 128), 0);
    EXPECT_EQ(Record(0).state, c.state0) << c.name;
    EXPECT_EQ(Record(0).amount, c.amount0) << c.name;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      Step(c.steps[i].dt);
      EXPECT_EQ(Record(0).state, c.steps[i].state) << c.name << ", step " << i;
      EXPECT_NEAR(Record(0).amount, c.steps[i].amount, 0.002f) << c.name << ", step " << i;
    }
    EXPECT_EQ(Record(1).state, kOff) << c.name << ": the other view";
  }
}

// A new filter on a view restarts its record from any state.
TEST_F(EffectScreenFilter, ANewFilterRestartsTheView) {
  ScreenFilterEffect::TimedFilter(0, -1.0f, -1.0f, 0.0f, VuvColor(0, 0, 255, 255), 0);
  Step(0.5f);
  ScreenFilterEffect::TimedFilter(0, 0.3f, 0.0f, 0.3f, VuvColor(255, 0, 0, 100), 7);
  EXPECT_EQ(Record(0).state, ScreenFilterEffect::kFadingIn);
  EXPECT_EQ(Record(0).colour, VuvColor(255, 0, 0, 100));
  EXPECT_EQ(Record(0).texture, 7u);
  for (int i = 0; i < 10; ++i) Step(0.05f);
  EXPECT_EQ(Record(0).state, ScreenFilterEffect::kOff);
}

// Each view draws only its own record, at colour x amount; views without a record (2, 5, -1)
// take no filter, draw nothing and leave views 0 and 1 alone; reflections get nothing.
TEST_F(EffectScreenFilter, EachViewDrawsOnlyItsOwnRecord) {
  ScreenQuadRecorder recorder;
  for (int view : {2, 5, -1}) ScreenFilterEffect::TimedFilter(view, 1.0f, -1.0f, 0.5f, VuvColor(9, 9, 9, 9), 0);
  EXPECT_EQ(ScreenFilterEffect::s_pInstance->GetFilter(2), nullptr);
  EXPECT_EQ(ScreenFilterEffect::s_pInstance->GetFilter(-1), nullptr);
  EXPECT_EQ(Record(0).state, ScreenFilterEffect::kOff);
  EXPECT_EQ(Record(1).state, ScreenFilterEffect::kOff);

  ScreenFilterEffect::TimedFilter(1, 1.0f, -1.0f, 0.5f, VuvColor(200, 100, 50, 128), 0);
  struct Case {
    uint32_t view;
    uint32_t flags;
    bool drawn;
  };
  const Case cases[] = {{0, 0, false}, {1, 0, true}, {1, SKRenderer::kRenderInReflection, false},
                        {2, 0, false}, {3, 0, false}};
  for (const Case& c : cases) {
    ScreenQuadRecorder::quads().clear();
    SKRenderer::SetCurrentViewport(c.view);
    ScreenFilterEffect::s_pInstance->Render(c.flags);
    EXPECT_EQ(ScreenQuadRecorder::quads().size(), c.drawn ? 1u : 0u) << "view " << c.view;
  }
  // Half way through the fade-out: colour and alpha at half, truncated.
  Step(0.75f);
  Step(0.0f);
  ScreenQuadRecorder::quads().clear();
  SKRenderer::SetCurrentViewport(1);
  ScreenFilterEffect::s_pInstance->Render(0);
  ASSERT_EQ(ScreenQuadRecorder::quads().size(), 1u);
  const ScreenQuad& q = ScreenQuadRecorder::quads()[0];
  EXPECT_EQ(q.format, ScreenQuad::kScreenFormat);
  EXPECT_NEAR(q.colour.r, 100, 1);
  EXPECT_NEAR(q.colour.g, 50, 1);
  EXPECT_NEAR(q.colour.b, 25, 1);
  EXPECT_NEAR(q.colour.a, 64, 1);
}

// The program's managers: the filter is made, updated by the frame task and dropped again.
TEST_F(EffectScreenFilter, TheFrameTaskRunsTheFilter) {
  TearDown();
  VuvRenderer::SetTimeBase(&clock);
  SKEffect::InitAll(false);
  ASSERT_NE(ScreenFilterEffect::s_pInstance, nullptr);
  ScreenFilterEffect::TimedFilter(0, 0.3f, 0.0f, 0.3f, VuvColor(255, 0, 0, 128), 0);
  clock.AdvanceTime(0.05f);
  Thread::UpdateAll(0.05f, true, false);
  EXPECT_EQ(Record(0).state, ScreenFilterEffect::kFull);
  SKEffect::CleanupAll();
  Thread::Reset();
  EXPECT_EQ(ScreenFilterEffect::s_pInstance, nullptr);
  ScreenFilterEffect::TimedFilter(0, 0.3f, 0.0f, 0.3f, VuvColor(255, 0, 0, 128), 0);  // no manager: ignored
  SetUp();
}

// ---- pixels ----

namespace {

class EffectScreenFilterPixels : public RendererWindowFixture {
 protected:
  void TearDown() override {
    if (ScreenFilterEffect::s_pInstance) {
      ScreenFilterEffect::s_pInstance->Cleanup();
      ScreenFilterEffect::Destroy();
    }
    VuvRenderer::SetTimeBase(nullptr);
    RendererWindowFixture::TearDown();
  }
};

}  // namespace

// A red filter at half its amount over a grey frame: the blend of the two within 2.
TEST_F(EffectScreenFilterPixels, ARedFilterAtHalfAmountBlendsOverGrey) {
  if (!RendererUp()) return;
  VekTimeBase clock;
  VuvRenderer::SetTimeBase(&clock);
  ScreenFilterEffect::Create();
  ScreenFilterEffect::s_pInstance->Init();
  // Full alpha, fading out: half way the quad is (127, 0, 0, 127) blended by its alpha.
  ScreenFilterEffect::TimedFilter(0, 1.0f, -1.0f, 1.0f, VuvColor(255, 0, 0, 255), 0);
  ScreenFilterEffect::s_pInstance->Update(0.0f);
  clock.AdvanceTime(0.5f);
  ScreenFilterEffect::s_pInstance->Update(0.0f);
  const float amount = ScreenFilterEffect::s_pInstance->GetFilter(0)->amount;
  ASSERT_NEAR(amount, 0.5f, 0.01f);

  VuvRenderer::pcSetClearColor(VuvColor{100, 100, 100, 255});
  VuvRenderer::BeginFrame();
  SKRenderer::SetCurrentViewport(0);
  ScreenFilterEffect::s_pInstance->Render(0);
  VuvRenderer::pcFlush(63);
  const int a = int(255.0f * amount);  // the colour's bytes x amount, truncated
  const int want[3] = {(a * a + 100 * (255 - a)) / 255, 100 * (255 - a) / 255, 100 * (255 - a) / 255};
  for (auto [x, y] : {std::pair{0, 0}, std::pair{32, 32}, std::pair{63, 63}}) {
    const Rgba p = Pixel(x, y);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(int(p[c]), want[c], 2) << x << "," << y << " channel " << c;
  }
  VuvRenderer::EndFrame();
}

// A split screen's view wherever it lies (below the other, in a corner) takes its full red
// filter over its own pixels and nowhere else.
TEST_F(EffectScreenFilterPixels, AViewsFilterCoversThatViewWhereverItLies) {
  if (!RendererUp()) return;
  VekTimeBase clock;
  VuvRenderer::SetTimeBase(&clock);
  ScreenFilterEffect::Create();
  ScreenFilterEffect::s_pInstance->Init();
  ScreenFilterEffect::TimedFilter(1, -1.0f, -1.0f, 0.0f, VuvColor(255, 0, 0, 255), 0);
  ScreenFilterEffect::s_pInstance->Update(0.0f);
  const VuvRenderer::VuvViewport views[] = {
      {0.0f, 0.0f, 1.0f, 0.5f}, {0.0f, 0.5f, 1.0f, 0.5f}, {0.5f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 0.5f}};
  const Rgba red{255, 0, 0, 255}, grey{100, 100, 100, 255};
  VuvRenderer::pcSetClearColor(VuvColor{100, 100, 100, 255});
  for (const VuvRenderer::VuvViewport& view : views) {
    SCOPED_TRACE(::testing::Message() << "the view at " << view.x << ", " << view.y);
    VuvRenderer::BeginFrame();
    VuvRenderer::pcSetViewport(view);
    SKRenderer::SetCurrentViewport(1);
    ScreenFilterEffect::s_pInstance->Render(0);
    VuvRenderer::pcFlush(63);
    for (int x : {1, 20, 44, 62}) {
      for (int y : {1, 20, 44, 62}) {
        const bool inside = x >= view.x * 64 && x < (view.x + view.width) * 64 && y >= view.y * 64 &&
                            y < (view.y + view.height) * 64;
        EXPECT_EQ(Pixel(x, y), inside ? red : grey) << x << ", " << y;
      }
    }
    VuvRenderer::pcSetViewport({0.0f, 0.0f, 1.0f, 1.0f});
    VuvRenderer::EndFrame();
  }
  SKRenderer::SetCurrentViewport(0);
}
