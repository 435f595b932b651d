// The demo shell's background movie as the program plays it: the shell script opens the movie
// file the demo's data holds and plays the "mcfg" record of the shell level behind the start
// screen; the shell frame decodes it and the renderer's frame hands its frames to the full
// interface screen; entering the mission closes it. Headless or with "/nomovies" no movie opens.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "DemoMissionFixture.h"
#include "tests/port/d3d/D3DDeviceFixture.h"
#include "app/CommandLineSettings.h"
#include "app/GameMain.h"
#include "app/GameState.h"
#include "app/GameStateSetup.h"
#include "platform/PlatformEvents.h"
#include "render/InterfaceScreenArea.h"
#include "render/SKRenderer.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "sound/snd/SndFile.h"
#include "ui/VuvMovie.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvInterfaceScreen.h"

namespace {

class AppDemoShellMovie : public DemoMissionTest {
 protected:
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      clock.Advance(33333);
      ASSERT_TRUE(bxProcessEvents());
      GameState::Update();
    }
  }
  // Enters the shell with the given settings and runs a second of it.
  void RunShell(bool render, bool movies) {
    gCommandLine.g_bNoRender = !render;
    gCommandLine.gUseMovies = movies;
    GameState::SetState(GameState::kShellHash);
    Frames(30);
    ASSERT_EQ(GameState::GetState(), GameState::kShellHash);
  }
  void TearDown() override {
    DemoMissionTest::TearDown();
    SKRenderer::SetNoRender(false);
  }
};

TEST_F(AppDemoShellMovie, TheShellPlaysItsLoopBehindTheScreensUntilTheMissionStarts) {
  ASSERT_TRUE(PlatformEvents::Init());
  const PlatformEventsOpen eventsOpen;
  ASSERT_NO_FATAL_FAILURE(RunShell(true, true));
  // The movie's reads went through the sound engine's own file thread.
  EXPECT_TRUE(Snd::File::IsThreadRunningForTest());
  ASSERT_NE(gVuvMovie, nullptr);
  ASSERT_TRUE(gVuvMovie->IsOpen());
  EXPECT_TRUE(gVuvMovie->IsPlaying());
  EXPECT_EQ(gVuvMovie->GetPlayState(), VuvMoviePlayerBase::kPlaying);
  ASSERT_NE(gVuvMovie->GetProperties(), nullptr);
  EXPECT_EQ(gVuvMovie->GetProperties()->GetHashID(), VekHash("shell_background").Get());
  // The file thread serves the reads in its own time: the loop goes on (each frame a little
  // real time) until a decoded frame has been handed over.
  for (int i = 0; i < 2000 && !gVuvMovie->GetCurrentFrame(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NO_FATAL_FAILURE(Frames(1));
  }
  // Frames were decoded (160 x 120, the bar over dark blue) and handed to the interface.
  const VuvTexture* frame = gVuvMovie->GetCurrentFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetWidth(), 160u);
  const uint8_t* pixels = gVuvMovie->GetFramePixels(frame);
  ASSERT_NE(pixels, nullptr);
  const uint8_t* corner = pixels + (119 * 160 + 159) * 4;  // far from the bar's first places
  EXPECT_NEAR(corner[0], 90, 12);
  EXPECT_NEAR(corner[2], 20, 12);
  // Behind the screens: the movie's group is the first on the full screen (drawn first).
  const VuvScreenGroupElement& group = gVuvMovie->GetRenderer().GetGroup();
  EXPECT_EQ(group.GetParentList(), &VuvInterfaceScreen::s_screenFull.GetGroups());
  EXPECT_EQ(&*VuvInterfaceScreen::s_screenFull.GetGroups().Begin(), &group);
  EXPECT_TRUE(group.mVisible);
  const VuvBitmapElement* shown = gVuvMovie->GetRenderer().GetElement(0);
  EXPECT_EQ(shown->GetTextureHash(), frame->GetName());
  float x0, y0, x1, y1;
  shown->GetRect(x0, y0, x1, y1);
  EXPECT_EQ(x1 - x0, float(VuvInterfaceScreen::GetScreenWidth()));
  // The loop goes on past the clip's two seconds.
  Frames(90);
  EXPECT_TRUE(gVuvMovie->IsPlaying());
  EXPECT_NE(gVuvMovie->GetCurrentFrame(), nullptr);
  // The countdown starts the mission (loaded headless here): the shell closes its movie.
  gCommandLine.g_bNoRender = true;
  SKRenderer::SetNoRender(true);
  for (int i = 0; i < 400 && GameState::GetState() != GameState::kMissionHash; ++i) Frames(1);
  ASSERT_EQ(GameState::GetState(), GameState::kMissionHash);
  EXPECT_FALSE(gVuvMovie && gVuvMovie->IsOpen());
}

TEST_F(AppDemoShellMovie, HeadlessOrWithoutMoviesNothingOpens) {
  struct Case {
    bool render, movies;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    ASSERT_TRUE(PlatformEvents::Init());
    const PlatformEventsOpen eventsOpen;
    ASSERT_NO_FATAL_FAILURE(RunShell(c.render, c.movies));
    ASSERT_NE(gVuvMovie, nullptr);
    EXPECT_FALSE(gVuvMovie->IsOpen()) << c.render << c.movies;
    EXPECT_EQ(gVuvMovie->GetHandle(), nullptr);
    GameState::SetState(0);
    GameState::Update();
  }
}


using AppDemoShellMovieDrawn = DrawnDemo<AppDemoShellMovie>;

// The shell's title stays readable where the movie's bar passes under it: the title is drawn
// over the movie, and the bar's colour is not the white of the texts (a white bar made the
// letters it crossed vanish).
TEST_F(AppDemoShellMovieDrawn, TheTitleStaysReadableWhereTheBarPassesUnderIt) {
  ASSERT_TRUE(PlatformEvents::Init());
  const PlatformEventsOpen eventsOpen;
  ASSERT_NO_FATAL_FAILURE(RunShell(true, true));
  const BXIDirect3DSurface* back = VuvRenderer::pcGetDevice()->GetBackBufferSurface();
  const int w = int(back->GetWidth()), h = int(back->GetHeight());
  // The header's title line, and a row just above its letters that only the movie covers.
  const int titleTop = h / 5, titleBottom = h / 5 + 35, above = h / 5 - 10;
  bool crossed = false;
  for (int i = 0; i < 1500 && !crossed; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NO_FATAL_FAILURE(Frames(1));
    if (!gVuvMovie->GetCurrentFrame()) continue;
    const std::vector<Rgba> pixels = D3DDeviceFixture::ReadSurface(back);
    const auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(w) + size_t(x)]; };
    // The bar on a row below every element of the screen: the columns brighter than the dark
    // blue field.
    int first = -1, last = -1;
    for (int x = 0; x < w; ++x) {
      const Rgba p = at(x, h - 4);
      if (std::max({p[0], p[1], p[2]}) > 150) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first < w / 2 - 60 || last > w / 2 + 60) continue;  // not under the title's middle
    crossed = true;
    // White letters in the bar's columns (its soft edges left out), unlike the movie there
    // (read in the same column above the title): a white bar makes them indistinguishable.
    int letters = 0;
    for (int x = first + 4; x <= last - 4; ++x) {
      const Rgba movie = at(x, above);
      for (int y = titleTop; y < titleBottom; ++y) {
        const Rgba p = at(x, y);
        const int apart =
            std::abs(p[0] - movie[0]) + std::abs(p[1] - movie[1]) + std::abs(p[2] - movie[2]);
        letters += p[0] > 200 && p[1] > 200 && p[2] > 200 && apart > 100;
      }
    }
    const Rgba bar = at((first + last) / 2, above);
    EXPECT_GT(letters, 20) << "the title's letters over the bar (" << int(bar[0]) << ", "
                           << int(bar[1]) << ", " << int(bar[2]) << ") at x " << first << "-" << last;
  }
  EXPECT_TRUE(crossed) << "the bar never passed under the title";
}

}  // namespace
