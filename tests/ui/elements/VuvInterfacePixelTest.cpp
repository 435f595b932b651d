// The interface drawn on the test's own X server: a bitmap of a 2 x 2 texture, the drop shadow
// and a text in a writer-made font, read back from the back buffer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

#include "FontFixtures.h"
#include "tools/chunk/ChunkWriter.h"
#include "core/PerformanceTimer.h"
#include "core/VekClock.h"
#include "core/VekHash.h"
#include "core/VuvCommandConsole.h"
#include "tests/render/RendererWindowFixture.h"
#include "tools/render/TextureWriter.h"
#include "render/InterfaceScreenArea.h"
#include "render/VuvDebug.h"
#include "render/VuvTexture.h"
#include "support/ElementRuns.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "ui/elements/VuvTextElement.h"

namespace {

class UiInterfacePixels : public RendererWindowFixture {
 protected:
  void SetUp() override {
    RendererWindowFixture::SetUp();
    if (!RendererUp()) return;
    VuvTexture::Init();
    VuvFont::Init();
    VuvGlyphCacheElement::InitPool(1024);
    VuvInterfaceScreen::s_screenFull.SetDimensions(kSize, kSize);
    VuvInterfaceScreen::s_screenFull.SetSafeZone(1.0f);
    group.AddToVuvScreen();
  }
  void TearDown() override {
    VuvInterfaceScreen::s_screenFull.RemoveAllElements();
    group.RemoveAllElements();
    if (window) {
      text.Cleanup();
      VuvGlyphCacheElement::CleanupPool();
      VuvFont::Cleanup();
      VuvTexture::Cleanup();
    }
    RendererWindowFixture::TearDown();
  }
  // One frame of the full screen over a clear colour; the pixels are read before it is shown.
  static void Draw(VuvColor clear) {
    VuvRenderer::pcSetClearColor(clear);
    VuvRenderer::BeginFrame();
    VuvInterfaceScreen::s_screenFull.Render();
  }
  static void Load(const char* name, std::vector<uint8_t> bgra, int16_t size) {
    TextureDesc t;
    t.name = name;
    TextureEncodingDesc e;
    e.format = D3DFMT_A8R8G8B8;
    e.width = e.height = size;
    e.faces.push_back({TextureLevelDesc{0, std::move(bgra)}});
    t.encodings.push_back(e);
    ChunkWriter w;
    WriteTexture(w, t);
    VekMemChunk chunk(w.Data().data(), w.Data().size());
    VuvTexture::Read(chunk);
  }

  VuvScreenGroupElement group{"pixels"};
  VuvTextElement text;
};

TEST_F(UiInterfacePixels, BitmapOfATwoByTwoTexture) {
  if (!RendererUp()) return;
  // Texels B, G, R, A by rows: red, green / blue, white.
  Load("quads", {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255}, 2);
  VuvBitmapElement b;  // one pixel a texel: every pixel centre is a texel centre
  b.SetRect(10.0f, 10.0f, 12.0f, 12.0f);
  b.SetTexture(VekHash("quads").Get());
  group.AddElement(&b);
  Draw(VuvColor::BLACK);
  const struct {
    int x, y;
    uint8_t r, g, b;
  } probes[] = {{10, 10, 255, 0, 0}, {11, 10, 0, 255, 0}, {10, 11, 0, 0, 255},
                {11, 11, 255, 255, 255}, {12, 12, 0, 0, 0}, {9, 10, 0, 0, 0}};
  for (const auto& p : probes) {
    const Rgba px = Pixel(p.x, p.y);
    EXPECT_EQ(px[0], p.r) << p.x << "," << p.y;
    EXPECT_EQ(px[1], p.g) << p.x << "," << p.y;
    EXPECT_EQ(px[2], p.b) << p.x << "," << p.y;
  }
}

TEST_F(UiInterfacePixels, DropShadowRightAndDownAtHalfAlpha) {
  if (!RendererUp()) return;
  Load("white", std::vector<uint8_t>(4 * 4 * 4, 255), 4);
  VuvBitmapElement b;
  b.SetRect(20.0f, 20.0f, 30.0f, 30.0f);
  b.SetTexture(VekHash("white").Get());
  b.mShadow = 1;
  b.mColor = VuvColor(255, 0, 0, 255);
  group.AddElement(&b);
  Draw(VuvColor::WHITE);
  EXPECT_EQ(Pixel(25, 25)[0], 255);
  EXPECT_EQ(Pixel(25, 25)[1], 0);
  const Rgba shadow = Pixel(31, 31);
  EXPECT_NEAR(shadow[0], 128, 2);
  EXPECT_NEAR(shadow[1], 128, 2);
  EXPECT_EQ(Pixel(18, 18)[1], 255) << "the other side stays clear";
  // The shadow moves 2 interface units right and 2 down. On this square window a unit across is
  // a pixel, a unit down 4/3 of one (the interface keeps its 4:3 frustum), so the shadow's rows
  // start 8/3 pixels lower: row 23 is its first, 32 its last; column 22 its first, 31 its last.
  EXPECT_NEAR(Pixel(30, 23)[1], 128, 2);
  EXPECT_EQ(Pixel(30, 22)[1], 255);
  EXPECT_NEAR(Pixel(22, 32)[1], 128, 2);
  EXPECT_EQ(Pixel(22, 33)[1], 255);
  EXPECT_NEAR(Pixel(31, 31)[1], 128, 2);
  EXPECT_EQ(Pixel(21, 31)[1], 255);
  EXPECT_EQ(Pixel(32, 31)[1], 255);
}

// Neighbouring bitmaps and texts that share a texture, blend and drop shadow reach the device
// in one draw (three with the shadow's) and leave every pixel as they do drawn one by one:
// translucent ones over one another in their order, shadowed ones apart, and a shadowed one
// over its neighbour's shadow, which starts a run of its own, as a line between two does.
TEST_F(UiInterfacePixels, NeighboursSharingTheirStatesDrawInOneDrawWithTheSamePixels) {
  if (!RendererUp()) return;
  Load("white", std::vector<uint8_t>(4 * 4 * 4, 255), 4);
  Load("quads", {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255}, 2);
  LoadFont(MakeFontDesc("pixelfont", 20, {{72, 72}}));
  struct Picture {
    const char* texture;
    float x0, y0, x1, y1;
    VuvColor colour;
    uint32_t shadow;
    BlendModeT blend;
  };
  const Picture pictures[] = {
      // Translucent, over one another: one run, which the line drawn over the third ends.
      {"white", 10, 4, 30, 14, {255, 0, 0, 160}, 0, kBlendAlpha},
      {"white", 20, 8, 40, 18, {0, 255, 0, 160}, 0, kBlendAlpha},
      {"white", 35, 4, 50, 10, {0, 0, 255, 255}, 0, kBlendAlpha},
      {"white", 5, 12, 12, 16, {255, 255, 255, 200}, 0, kBlendAlpha},
      // Another texture ends it.
      {"quads", 44, 20, 48, 22, VuvColor::WHITE, 0, kBlendAlpha},
      // Shadowed and apart: one run; the third lies on the second's shadow and starts another.
      {"white", 4, 24, 12, 30, {255, 255, 0, 255}, 1, kBlendAlpha},
      {"white", 20, 24, 28, 30, {0, 255, 255, 255}, 1, kBlendAlpha},
      {"white", 26, 27, 34, 33, {255, 0, 255, 255}, 1, kBlendAlpha},
      // Additive, over one another: one run.
      {"white", 40, 26, 56, 34, {60, 60, 60, 255}, 0, kBlendAdditive},
      {"white", 48, 30, 60, 38, {90, 30, 0, 255}, 0, kBlendAdditive},
  };
  // A line of another kind of element after the third picture.
  VuvVectorElement line;
  line.Begin();
  line.mPenColour = VuvColor(255, 255, 0, 255);
  line.MovePen(30.0f, 7.0f);
  line.DrawLine(55.0f, 7.0f);
  line.End();
  std::vector<std::unique_ptr<VuvBitmapElement>> bitmaps;
  for (const Picture& p : pictures) {
    if (bitmaps.size() == 3) group.AddElement(&line);
    auto b = std::make_unique<VuvBitmapElement>();
    b->SetRect(p.x0, p.y0, p.x1, p.y1);
    b->SetTexture(VekHash(p.texture).Get());
    b->mColor = p.colour;
    b->mShadow = p.shadow;
    b->mBlendMode = p.blend;
    group.AddElement(b.get());
    bitmaps.push_back(std::move(b));
  }
  // Two texts of one font in two colours: one run.
  VuvTextElement texts[2];
  const VuvColor textColours[2] = {{255, 64, 0, 255}, {0, 200, 120, 230}};
  for (int i = 0; i < 2; ++i) {
    texts[i].SetFont("pixelfont");
    texts[i].SetPosition(4.0f + 20.0f * float(i), 32.0f);
    texts[i].SetText("H");
    texts[i].mColor = textColours[i];
    group.AddElement(&texts[i]);
  }
  struct Drawn : ElementRunCounts {
    std::vector<Rgba> pixels;
  };
  const auto drawWith = [&](bool runs) {
    Drawn d;
    static_cast<ElementRunCounts&>(d) = CountElementRuns(runs, [&] { Draw(VuvColor(30, 30, 30, 255)); });
    d.pixels = D3DDeviceFixture::ReadSurface(VuvRenderer::pcGetDevice()->GetBackBufferSurface());
    return d;
  };
  const Drawn alone = drawWith(false);
  const Drawn gathered = drawWith(true);
  EXPECT_EQ(alone.runs, 0u);
  EXPECT_EQ(gathered.elements, std::size(pictures) + 2);
  // Runs: 3 translucent, 1 translucent, the other texture, 2 shadowed, 1 shadowed, 2 additive,
  // 2 texts.
  EXPECT_EQ(gathered.runs, 7u);
  // Saved: 2 of the translucent, 3 of the shadowed pair (each draws three), 1 additive, 1 text.
  EXPECT_EQ(alone.draws - gathered.draws, 7);
  ASSERT_EQ(alone.pixels.size(), gathered.pixels.size());
  int differ = 0, drawn = 0;
  for (size_t i = 0; i < alone.pixels.size(); ++i) {
    differ += alone.pixels[i] != gathered.pixels[i];
    drawn += alone.pixels[i] != Rgba{30, 30, 30, 255};
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(drawn, 1000) << "the pictures are drawn";
}

// Coverage shows where the font's atlas has it and the background elsewhere.
TEST_F(UiInterfacePixels, TextShowsTheAtlasCoverage) {
  if (!RendererUp()) return;
  const FontDesc desc = MakeFontDesc("pixelfont", 20, {{72, 72}});
  LoadFont(desc);
  text.SetFont("pixelfont");
  text.SetPosition(10.0f, 10.0f);
  text.SetText("H");
  group.AddElement(&text);
  Draw(VuvColor::BLACK);
  const font_layout::GlyphRecord& g = desc.glyphs[0];
  const FontPageDesc& page = desc.pages[0];
  const int u0 = int(g.uLeft * page.width + 0.5f), v0 = int(g.vTop * page.height + 0.5f);
  int wrong = 0, inked = 0;
  for (int y = 0; y < g.bottom - g.top; ++y) {
    for (int x = 0; x < g.right - g.left; ++x) {
      const int expected = page.coverage[size_t(v0 + y) * page.width + u0 + x];
      const Rgba px = Pixel(10 + g.left + x, 10 + g.top + y);
      if (std::abs(int(px[1]) - expected) > 24) ++wrong;
      inked += expected > 128;
    }
  }
  EXPECT_GT(inked, 20);
  EXPECT_LE(wrong, 2);
  EXPECT_EQ(Pixel(60, 60)[1], 0) << "the background elsewhere";
}

// A text drawn through a group that scales it down to a fraction of a pixel a font pixel: a glyph
// one font pixel wide (the stem of "l" in the small size) still takes a whole pixel of the
// screen, where a quad rounded to no width would leave the letter out.
TEST_F(UiInterfacePixels, AOnePixelStemScaledBelowHalfAPixelKeepsOnePixel) {
  if (!RendererUp()) return;
  const FontDesc desc = MakeFontDesc("stemfont", 13, {{'l', 'l'}});
  LoadFont(desc);
  ASSERT_EQ(desc.glyphs.size(), 1u);
  const font_layout::GlyphRecord& g = desc.glyphs[0];
  ASSERT_EQ(g.right - g.left, 1) << "the stem is one font pixel wide";
  text.SetFont("stemfont");
  text.SetPosition(0.0f, 0.0f);
  text.SetText("l");
  group.SetMatrixPosScale(20.0f, 20.0f, 0.3f, 0.3f);  // 0.3 of a pixel across a font pixel
  group.AddElement(&text);
  Draw(VuvColor::BLACK);
  int lit = 0, columns = 0;
  for (int x = 0; x < int(kSize); ++x) {
    int inColumn = 0;
    for (int y = 0; y < int(kSize); ++y) inColumn += Pixel(x, y)[1] > 128 ? 1 : 0;
    lit += inColumn;
    columns += inColumn > 0 ? 1 : 0;
  }
  EXPECT_GE(lit, 2) << "the stem is drawn";
  EXPECT_EQ(columns, 1) << "one whole pixel wide";
}

// The developer overlay: a console line of VuvDebug drawn by the interface's hook for the full
// screen, in the system font at the top left (10, 10), and nothing of it elsewhere.
TEST_F(UiInterfacePixels, DeveloperConsoleLineInTheSystemFontAtTheTopLeft) {
  if (!RendererUp()) return;
  VuvInterfaceScreen::InstallRenderHooks();
  VuvDebug::VuvDebugRenderable::Static().Init();
  VuvDebug::Printf("MM\n");
  VuvDebug::VuvDebugRenderable::Static().Render(0);  // places the console rows
  VuvRenderer::pcSetClearColor(VuvColor::BLACK);
  VuvRenderer::BeginFrame();
  InterfaceScreenArea area;
  area.SetDimensions(kSize, kSize);
  RenderInterfaceHooks::Get().renderScreen(RenderInterfaceHooks::kFullScreen, area);
  auto bright = [](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const Rgba p = Pixel(x, y);
        n += p[0] > 128 && p[1] > 128 && p[2] > 128 ? 1 : 0;
      }
    }
    return n;
  };
  // Two cells of 16 x 21 from (10, 10).
  EXPECT_GT(bright(10, 10, 42, 31), 40);
  EXPECT_EQ(bright(0, 0, int(kSize), 10), 0);
  EXPECT_EQ(bright(0, 0, 10, int(kSize)), 0);
  EXPECT_EQ(bright(0, 32, int(kSize), int(kSize)), 0);
  EXPECT_EQ(bright(43, 0, int(kSize), int(kSize)), 0);
  VuvDebug::EndFrame();
  VuvDebug::VuvDebugRenderable::Static().Cleanup();
  VuvInterfaceScreen::ReleaseOverlays();  // before the fixture's tear-down takes the fonts
  RenderInterfaceHooks::Install(nullptr);
}

// The frame profiler on screen, drawn by the interface's hook for the full screen. With
// "profile" and "framerate" on, a timer that ran 10 ms of the frame is drawn as a line of the
// system font in its colour from (10, 40), " 30.0%   1 probe", underlined by a bar of 2 pixels
// a percent from x 10; the frame-time bar above it is one green 'o' (a frame of 10 ms) at
// (10, 25). With both off the same frame draws nothing.
TEST_F(UiInterfacePixels, ProfilerLinesBarsAndFrameTimeWhileSwitchedOn) {
  if (!RendererUp()) return;
  LoadFont(MakeFontDesc("gamefont_small", 10, {{111, 111}}));
  LoadFont(MakeFontDesc("gamefont_medium", 20, {{32, 126}}));
  VekManualClock clock(1000000);
  VekClock::Install(&clock);
  VuvInterfaceScreen::InstallRenderHooks();
  PerformanceTimer::Cleanup();  // no timer of an earlier test in the first-use order
  PerformanceTimer::Init();
  const VuvColor cyan{0, 255, 255, 255};
  PerformanceTimer timer("probe", 0, 0.0f, cyan);
  auto frame = [&] {
    timer.Start();
    clock.Advance(10000);
    timer.Stop();
    PerformanceTimer::DrawAndReset();  // the end of the frame's work
    VuvRenderer::pcSetClearColor(VuvColor::BLACK);
    VuvRenderer::BeginFrame();
    InterfaceScreenArea area;
    area.SetDimensions(kSize, kSize);
    RenderInterfaceHooks::Get().renderScreen(RenderInterfaceHooks::kFullScreen, area);
  };
  // Pixels of the rectangle whose channels pass the test.
  auto count = [](int x0, int y0, int x1, int y1, bool (*pass)(const Rgba&)) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += pass(Pixel(x, y)) ? 1 : 0;
    }
    return n;
  };
  const auto cyanInk = [](const Rgba& p) { return p[0] < 64 && p[1] > 128 && p[2] > 128; };
  const auto greenInk = [](const Rgba& p) { return p[0] < 64 && p[1] > 96 && p[2] < 64; };
  const auto anyInk = [](const Rgba& p) { return p[0] > 32 || p[1] > 32 || p[2] > 32; };

  struct Case {
    const char* profile;
    const char* framerate;
    bool shown;
  };
  const Case cases[] = {{"profile 1", "framerate 1", true}, {"profile 0", "framerate 0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    VuvCommandConsole::Process(nullptr, c.profile);
    VuvCommandConsole::Process(nullptr, c.framerate);
    frame();
    if (!c.shown) {
      EXPECT_EQ(count(0, 0, int(kSize), int(kSize), anyInk), 0);
      continue;
    }
    // The first cell of the line is a blank: only the bar, 13 pixels under the line's top,
    // inks it; the 3 in the second cell is text above the bar.
    EXPECT_GT(count(12, 50, 26, 57, cyanInk), 8) << "the bar";
    EXPECT_EQ(count(12, 40, 24, 50, anyInk), 0) << "the blank cell above the bar";
    EXPECT_GT(count(26, 40, 42, 52, cyanInk), 10) << "the 3 of 30.0";
    EXPECT_GT(count(10, 25, 40, 40, greenInk), 10) << "the frame-time bar";
    EXPECT_EQ(count(0, 0, int(kSize), 25, anyInk), 0) << "no frame rate before a second";
  }
  PerformanceTimer::Cleanup();
  VuvInterfaceScreen::ReleaseOverlays();  // before the fixture's tear-down takes the fonts
  RenderInterfaceHooks::Install(nullptr);
  VekClock::Install(nullptr);
}

}  // namespace
