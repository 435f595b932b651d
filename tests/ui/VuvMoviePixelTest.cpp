// A movie drawn on the test's own X server as the renderer's frame draws it: the installed
// movie hook hands the frame to the full-screen interface, which draws it. A red segment fills
// the movie's rectangle with red (nothing outside it); the blue segment after it cross-fades in
// and then fills the rectangle with blue.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/VekHash.h"
#include "render/InterfaceScreenArea.h"
#include "support/ConfigChunkFile.h"
#include "support/TempFolder.h"
#include "tests/render/RendererWindowFixture.h"
#include "tests/ui/HudWindow.h"
#include "tools/movie/MovieConfigWriter.h"
#include "tools/movie/MovieWriter.h"
#include "ui/VuvMovie.h"
#include "ui/elements/VuvInterfaceScreen.h"

namespace {

namespace mw = movie_writer;
using W = MovieConfigWriter;

constexpr int kMovieWidth = 128, kMovieHeight = 64;
// The movie's rectangle on the full screen.
constexpr int kX = 24, kY = 12, kW = 64, kH = 32;
constexpr float kMovieStep = 0.03125f;  // one frame of the 32 fps clips
uint64_t gPixelMovieNow = 0;

std::vector<uint8_t> Flat(uint8_t r, uint8_t g, uint8_t b, uint32_t frames) {
  mw::ClipSpec spec;
  spec.width = 32;
  spec.height = 16;
  spec.frames = frames;
  spec.fps = 32;
  spec.paint = mw::SolidColour(r, g, b);
  return mw::EncodeClip(spec);
}

class MoviePixels : public ::testing::Test {
 protected:
  void SetUp() override {
    hud.Open(kMovieWidth, kMovieHeight);
    if (!hud.IsOpen() || HasFatalFailure()) return;
    gPixelMovieNow = 1000000;
    BinkSetClock([] { return gPixelMovieNow; });
    ASSERT_TRUE(mw::SaveFile(folder.File("colours.mov"),
                             mw::WriteMovie("colours", {{"red", Flat(255, 0, 0, 24)}, {"blue", Flat(0, 0, 255, 24)}})));
    ChunkWriter w;
    W m(w);
    m.Begin();
    m.BeginRecord("red_then_blue");
    m.Word(W::kName, VekHash("red_then_blue").Get());
    m.Float(W::kFadeInTime, 0.25f);
    m.Float(W::kFadeOutTime, 0.25f);
    m.Word(W::kPlayInSequence, 1);
    m.Segments({{"red"}, {"blue"}});
    m.EndRecord();
    m.End();
    ReadSavedChunk(w, [](VekFileChunk& c) { VuvMovie::Properties::Load(c, false); });
    movie = std::make_unique<VuvMovie>();
    ASSERT_TRUE(movie->Open(folder.File("colours.mov").c_str()));
    movie->SetDimensions(kX, kY, kW, kH);
    VuvMovie::InstallRenderHook();
  }
  void TearDown() override {
    if (!hud.IsOpen()) return;
    RenderInterfaceHooks::Install(nullptr);
    movie.reset();
    VuvMovie::Properties::DestroyAll();
    BinkSetClock(nullptr);
    hud.Close();
  }
  // One program frame: the clock moves, the movie updates, and the renderer's frame draws the
  // full-screen interface with the movie's hook.
  void Frame() {
    gPixelMovieNow += uint64_t(kMovieStep * 1000000.0f);
    movie->Update(kMovieStep);
    VuvRenderer::pcSetClearColor(VuvColor::BLACK);
    VuvRenderer::BeginFrame();
    RenderInterfaceHooks::Get().renderMovie(RenderInterfaceHooks::kFullScreen);
    VuvInterfaceScreen::s_screenFull.Render();
  }
  // Runs frames until the rectangle's centre passes the test (the frames live on the device).
  template <typename Test>
  bool RunUntilCentre(Test test, int limit) {
    for (int i = 0; i < limit; ++i) {
      Frame();
      if (test(Pixel(kX + kW / 2, kY + kH / 2))) return true;
    }
    return false;
  }
  static Rgba Pixel(int x, int y) {
    return D3DDeviceFixture::ReadPixel(VuvRenderer::pcGetDevice()->GetBackBufferSurface(), x, y);
  }
  // Every pixel of the rectangle within 2 of the colour, and the ring of pixels around it
  // black: the count of pixels that are not.
  static int WrongPixels(const Rgba& colour, std::string* first) {
    int wrong = 0;
    for (int y = kY - 2; y < kY + kH + 2; ++y) {
      for (int x = kX - 2; x < kX + kW + 2; ++x) {
        const bool inside = x >= kX && x < kX + kW && y >= kY && y < kY + kH;
        const bool ring = x < kX - 1 || x > kX + kW || y < kY - 1 || y > kY + kH;
        if (!inside && !ring) continue;  // the rectangle's own edge may be shared
        const Rgba expected = inside ? colour : Rgba{0, 0, 0, 0};
        const Rgba p = Pixel(x, y);
        bool ok = true;
        for (int c = 0; c < 3; ++c) ok = ok && std::abs(int(p[c]) - int(expected[c])) <= 2;
        if (ok) continue;
        if (!wrong++ && first) {
          *first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(p[0]) + " " +
                   std::to_string(p[1]) + " " + std::to_string(p[2]);
        }
      }
    }
    return wrong;
  }

  HudWindow hud;
  TempFolder folder;
  std::unique_ptr<VuvMovie> movie;
};

}  // namespace

TEST_F(MoviePixels, ARedSegmentFillsTheRectangleThenTheBlueOneAfterTheCrossFade) {
  if (!hud.IsOpen() || HasFatalFailure()) return;
  movie->SetLooping(true);  // the record chooses its next segment in sequence
  movie->Play(VuvMovie::Properties::FindByHashID(VekHash("red_then_blue").Get()), false);
  // Once the first segment's own fade-in (a quarter second) is over, red fills the rectangle.
  ASSERT_TRUE(RunUntilCentre([](const Rgba& p) { return p[0] >= 253; }, 100));
  std::string at;
  EXPECT_EQ(WrongPixels({255, 0, 0, 255}, &at), 0) << "red, first wrong pixel " << at;

  // The blue segment comes in: halfway through the cross-fade both show.
  ASSERT_TRUE(RunUntilCentre([](const Rgba& p) { return p[2] > 0; }, 100));
  for (int i = 0; i < 4; ++i) Frame();
  const Rgba mid = Pixel(kX + kW / 2, kY + kH / 2);
  EXPECT_GT(mid[0], 20) << int(mid[2]);
  EXPECT_GT(mid[2], 20) << int(mid[0]);
  // Once the fades are over, blue fills it.
  for (int i = 0; i < 8; ++i) Frame();
  EXPECT_EQ(movie->GetOutgoingFrame(), nullptr);
  EXPECT_EQ(WrongPixels({0, 0, 255, 255}, &at), 0) << "blue, first wrong pixel " << at;
}
