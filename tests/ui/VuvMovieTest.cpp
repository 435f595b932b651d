#include "ui/VuvMovie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/VekHash.h"
#include "port/BXCoreAudio.h"
#include "render/VuvTexture.h"
#include "support/ConfigChunkFile.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "tools/movie/MovieConfigWriter.h"
#include "tools/movie/MovieWriter.h"
#include "ui/elements/VuvBitmapElement.h"

namespace {

namespace mw = movie_writer;
using W = MovieConfigWriter;
using Props = VuvMovie::Properties;

uint64_t gMovieNow = 0;
constexpr float kStep = 0.03125f;  // one frame of the 32 fps clips, exact in binary

uint32_t H(const char* s) { return VekHash(s).Get(); }

// A clip of flat frames: red, green and the frame number in blue, so plays can be told apart.
std::vector<uint8_t> Clip(uint8_t r, uint8_t g, uint32_t frames, uint32_t w = 32, uint32_t h = 16,
                          mw::Codec codec = mw::Codec::kLossless, uint32_t soundTracks = 0) {
  mw::ClipSpec spec;
  spec.soundTracks = soundTracks;
  spec.soundLevel = 0.5f;
  spec.width = w;
  spec.height = h;
  spec.frames = frames;
  spec.fps = 32;
  spec.codec = codec;
  spec.paint = [=](uint32_t f, uint8_t* p, uint32_t pitch, uint32_t cw, uint32_t ch) {
    mw::SolidColour(r, g, uint8_t(f))(f, p, pitch, cw, ch);
  };
  return mw::EncodeClip(spec);
}

// What one drawn frame showed.
struct Shown {
  uint8_t r = 0, g = 0, frame = 0;
  bool operator==(const Shown&) const = default;
};

class Movie : public ::testing::Test {
 protected:
  void SetUp() override {
    gMovieNow = 1000000;
    BinkSetClock([] { return gMovieNow; });
    std::vector<uint8_t> corrupt(6000);
    for (size_t i = 0; i < corrupt.size(); ++i) corrupt[i] = uint8_t(i * 131 + 7);
    mw::SaveFile(folder.File("film.mov"),
                 mw::WriteMovie("film", {{"red", Clip(255, 0, 4)},
                                         {"green", Clip(0, 255, 4)},
                                         {"blue", Clip(0, 0, 24)},
                                         {"wide", Clip(10, 20, 24, 64, 32)},
                                         {"corrupt", corrupt},
                                         {"big", Clip(200, 100, 3, 320, 240, mw::Codec::kRaw)},
                                         {"loud", Clip(90, 90, 16, 32, 16, mw::Codec::kLossless, 1)}}));
    ChunkWriter w;
    W m(w);
    m.Begin();
    Record(m, "green", {{"green", 1.0f, 0.0f}});
    Record(m, "green_thrice", {{"green", 1.0f, 2.0f}});
    Record(m, "blue", {{"blue", 1.0f, 0.0f}});
    m.BeginRecord("fade");
    m.Word(W::kName, H("fade"));
    m.Float(W::kFadeInTime, 1.0f);
    m.Float(W::kFadeOutTime, 0.5f);
    m.Word(W::kPlayInSequence, 1);
    m.Segments({{"green"}, {"blue"}, {"wide"}});
    m.EndRecord();
    m.BeginRecord("twice_then_blue");
    m.Word(W::kName, H("twice_then_blue"));
    m.Word(W::kPlayInSequence, 1);
    m.Segments({{"green", 1.0f, 1.0f}, {"blue", 1.0f, 0.0f}});
    m.EndRecord();
    Record(m, "corrupt", {{"corrupt", 1.0f, 0.0f}});
    Record(m, "big", {{"big", 1.0f, 0.0f}});
    Record(m, "loud", {{"loud", 1.0f, 0.0f}});
    m.End();
    ReadSavedChunk(w, [](VekFileChunk& c) { Props::Load(c, false); });
    movie = std::make_unique<VuvMovie>();
    ASSERT_TRUE(movie->Open(folder.File("film.mov").c_str()));
    movie->SetDimensions(10, 20, 64, 32);
  }
  void TearDown() override {
    movie.reset();
    Props::DestroyAll();
    BinkSetClock(nullptr);
  }
  static void Record(W& m, const char* name, std::initializer_list<W::SegmentEntry> segments) {
    m.BeginRecord(name);
    m.Word(W::kName, H(name));
    m.Segments(segments);
    m.EndRecord();
  }
  // One program frame: the clock moves, the movie updates and draws.
  void Step() {
    gMovieNow += uint64_t(kStep * 1000000.0f);
    movie->Update(kStep);
    movie->Render();
  }
  void EndFrame() { movie->EndFrame(); }
  // What the current frame shows (empty when nothing is shown).
  std::optional<Shown> Current() const {
    const uint8_t* p = movie->GetFramePixels(movie->GetCurrentFrame());
    if (!p) return std::nullopt;
    return Shown{p[2], p[1], p[0]};
  }
  // Runs until the movie stops (or n frames), listing each new frame shown.
  std::vector<Shown> Run(int n) {
    std::vector<Shown> seen;
    const VuvTexture* last = nullptr;
    for (int i = 0; i < n && movie->IsPlaying(); ++i) {
      Step();
      if (movie->GetCurrentFrame() && movie->GetCurrentFrame() != last) {
        last = movie->GetCurrentFrame();
        if (auto s = Current()) seen.push_back(*s);
      }
      EndFrame();
    }
    return seen;
  }
  // The number of plays of a segment colour in a run: frame numbers restarting at 0.
  static int Plays(const std::vector<Shown>& seen, uint8_t r, uint8_t g) {
    int plays = 0;
    for (const Shown& s : seen) plays += s.r == r && s.g == g && s.frame == 0;
    return plays;
  }

  TempFolder folder;
  std::unique_ptr<VuvMovie> movie;
};

TEST_F(Movie, TheHeadersFirstSegmentIsCutAndTheChosenOnePlaysOnceThenStops) {
  movie->Play(Props::FindByHashID(H("green")), false);
  EXPECT_TRUE(movie->IsPlaying());
  const std::vector<Shown> seen = Run(200);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(Plays(seen, 255, 0), 0);  // red was never shown
  EXPECT_EQ(Plays(seen, 0, 255), 1);
  EXPECT_EQ(seen.size(), 4u);
  for (uint8_t f = 0; f < 4; ++f) EXPECT_EQ(seen[f], (Shown{0, 255, f}));
  EXPECT_FALSE(movie->IsPlaying());
  EXPECT_EQ(movie->GetPlayState(), VuvMoviePlayerBase::kStopped);
}

// A segment's sound reaches the sound output after its mixers as its frames are decoded: half
// a second of the clip's tone below the mix's headroom, later by the output's latency, and
// nothing once it has played out. Without a built output the sound is dropped.
TEST_F(Movie, TheSegmentsSoundJoinsTheOutputAfterTheMixers) {
  movie->Play(Props::FindByHashID(H("loud")), false);
  Run(200);  // no output built: decoded and dropped
  EXPECT_EQ(gGraph.AddedFramesWaiting(), 0u);

  gGraph.Build(2);
  movie->Play(Props::FindByHashID(H("loud")), false);
  Run(200);
  ASSERT_FALSE(movie->IsPlaying());
  const uint32_t waiting = gGraph.AddedFramesWaiting();
  EXPECT_GT(waiting, 44100u / 4);  // 16 frames at 32 per second
  const uint32_t played = waiting + gGraph.LatencyFrames();
  std::vector<float> out(2 * size_t(played + 100));
  gGraph.Render(out.data(), played + 100);
  float peak = 0.0f;
  for (uint32_t i = 0; i < 2 * played; ++i) peak = std::max(peak, std::fabs(out[i]));
  EXPECT_GT(peak, 0.3f * BXCoreAudioGraph::kMixHeadroom);
  for (size_t i = 2 * size_t(played); i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
  gGraph.Close();
}

TEST_F(Movie, RepeatTwoPlaysThreeTimesThenStops) {
  movie->Play(Props::FindByHashID(H("green_thrice")), false);
  const std::vector<Shown> seen = Run(400);
  EXPECT_EQ(Plays(seen, 0, 255), 3);
  EXPECT_EQ(seen.size(), 12u);
  EXPECT_FALSE(movie->IsPlaying());
}

// A looping movie plays a segment with one repeat twice, then its record's next choice: the
// repeat is read again by itself and is not sought a second time. The loop's later choices do
// not reset the repeats made since the play, so green plays once in each later round.
TEST_F(Movie, ALoopingMoviePlaysARepeatedSegmentItsCountThenItsNextChoice) {
  movie->SetLooping(true);
  movie->Play(Props::FindByHashID(H("twice_then_blue")), false);
  std::string starts;  // the colour of each segment as it starts: g or b
  for (const Shown& s : Run(600)) {
    if (s.frame == 0) starts += s.g == 255 ? 'g' : 'b';
  }
  ASSERT_GE(starts.size(), 6u) << starts;
  EXPECT_EQ(starts.substr(0, 6), "ggbgbg");
}

TEST_F(Movie, AQueuedRecordPlaysAfterTheFirstAndIsScheduledUntilItsSegmentEnds) {
  Props* green = Props::FindByHashID(H("green"));
  Props* blue = Props::FindByHashID(H("blue"));
  movie->Play(green, false);
  movie->Play(blue, true);
  EXPECT_TRUE(movie->GetPropertiesScheduled(blue));
  EXPECT_EQ(movie->GetProperties(), green);
  std::vector<Shown> seen;
  bool blueSeen = false, scheduledWhileBlue = true;
  for (int i = 0; i < 300 && movie->IsPlaying(); ++i) {
    for (const Shown& s : Run(1)) {
      seen.push_back(s);
      if (s.g == 0) blueSeen = true;
    }
    if (blueSeen && movie->IsPlaying() && seen.back().frame < 23) scheduledWhileBlue &= movie->GetPropertiesScheduled(blue);
  }
  EXPECT_EQ(Plays(seen, 0, 255), 1);
  EXPECT_EQ(Plays(seen, 0, 0), 1);
  EXPECT_EQ(seen.front(), (Shown{0, 255, 0}));
  EXPECT_EQ(seen.back(), (Shown{0, 0, 23}));
  EXPECT_TRUE(scheduledWhileBlue);
  EXPECT_FALSE(movie->GetPropertiesScheduled(blue));
}

TEST_F(Movie, CrossFadeAndPauseAlphasAndNewTexturesForANewSize) {
  movie->SetLooping(true);
  movie->Play(Props::FindByHashID(H("fade")), false);
  // Run to the first blue frame: green fades out from there.
  int guard = 0;
  while (!(Current() && Current()->g == 0 && Current()->r == 0) && guard++ < 200) {
    Step();
    if (!(Current() && Current()->g == 0 && Current()->r == 0)) EndFrame();
  }
  ASSERT_LT(guard, 200);
  const VuvMoviePlayerRenderer& renderer = movie->GetRenderer();
  EXPECT_EQ(renderer.GetElement(1)->mColor.a, 0);  // clock 0 of a one-second fade-in
  EXPECT_TRUE(renderer.GetElement(0)->mVisible);   // the outgoing green frame
  EXPECT_EQ(renderer.GetElement(0)->mColor.a, 255);
  EndFrame();
  for (int i = 0; i < 8; ++i) {
    Step();
    if (i < 7) EndFrame();
  }
  // A quarter second on: outgoing at 127, the new frames at 63.
  EXPECT_FLOAT_EQ(movie->GetFadeClock(), 0.25f);
  EXPECT_TRUE(renderer.GetElement(0)->mVisible);
  EXPECT_EQ(renderer.GetElement(0)->mColor.a, 127);
  EXPECT_EQ(renderer.GetElement(1)->mColor.a, 63);
  EXPECT_EQ(renderer.GetElement(1)->GetTextureHash(), movie->GetCurrentFrame()->GetName());
  float x0, y0, x1, y1;
  renderer.GetElement(1)->GetRect(x0, y0, x1, y1);
  EXPECT_EQ(x0, 10.0f);
  EXPECT_EQ(y1, 52.0f);
  EndFrame();
  for (int i = 0; i < 8; ++i) {
    Step();
    if (i < 7) EndFrame();
  }
  // Half a second on: the outgoing frame is gone, the new ones at 127.
  EXPECT_EQ(movie->GetOutgoingFrame(), nullptr);
  EXPECT_EQ(renderer.GetElement(0)->mColor.a, 127);
  EndFrame();
  EXPECT_FALSE(renderer.GetElement(1)->mVisible);  // one element used this frame
  // Paused or buffering: the last frame again at 128.
  movie->SetCurrentPlayState(VuvMoviePlayerBase::kBuffering);
  movie->Render();
  EXPECT_EQ(renderer.GetElement(0)->mColor.a, 128);
  EndFrame();
  movie->SetCurrentPlayState(VuvMoviePlayerBase::kPlaying);
  // The next segment is wider: once the old frames are released, every texture is remade.
  while (!(Current() && Current()->r == 10) && guard++ < 400) {
    Step();
    EndFrame();
  }
  for (int i = 0; i < 24 && movie->GetOutgoingFrame(); ++i) {
    Step();
    EndFrame();
  }
  Step();
  EndFrame();
  ASSERT_TRUE(Current());
  EXPECT_EQ(movie->GetCurrentFrame()->GetWidth(), 64u);
  EXPECT_EQ(movie->GetNumReallocTextures(), 0u);
  for (uint32_t i = 0; i < movie->GetTextureCount(); ++i) {
    ASSERT_NE(movie->GetSlotTexture(i), nullptr);
    EXPECT_EQ(movie->GetSlotTexture(i)->GetWidth(), 64u) << i;
  }
  // Stop at once: the elements are hidden in the same frame.
  movie->Stop(true);
  EXPECT_FALSE(renderer.GetGroup().mVisible);
  for (uint32_t i = 0; i < renderer.GetElementCount(); ++i) EXPECT_FALSE(renderer.GetElement(i)->mVisible);
  EXPECT_FALSE(movie->IsPlaying());
}

TEST_F(Movie, ACorruptSegmentWarnsAndTheNextPlays) {
  LogCapture log;
  movie->Play(Props::FindByHashID(H("corrupt")), false);
  movie->Play(Props::FindByHashID(H("blue")), true);
  const std::vector<Shown> seen = Run(300);
  EXPECT_TRUE(log.Contains("cannot be decoded"));
  EXPECT_EQ(Plays(seen, 0, 0), 1);
  EXPECT_EQ(seen.size(), 24u);
}

TEST_F(Movie, FramesLargerThanAReadPlay) {
  movie->Play(Props::FindByHashID(H("big")), false);
  const std::vector<Shown> seen = Run(100);
  ASSERT_EQ(seen.size(), 3u);  // 307,200 bytes a frame
  for (uint8_t f = 0; f < 3; ++f) EXPECT_EQ(seen[f], (Shown{200, 100, f}));
}

// The library asks how much of its read buffer to use: whole 128 KiB reads only.
TEST(MovieBufferSize, TheLibrarysBufferIsWholeReads) {
  struct Case {
    uint32_t asked, given;
  };
  const Case cases[] = {{300000, 262144}, {100000, 0}, {131072, 131072}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(VuvMoviePlayer::BinkFileGetBufferSize(nullptr, c.asked), c.given) << c.asked;
}

TEST_F(Movie, UnknownSegmentOfARecordChangesNothing) {
  LogCapture log;
  VuvMovie::SegmentInfo missing{H("nowhere"), 1.0f, 0};
  movie->Play(Props::FindByHashID(H("green")), &missing, true, false);
  EXPECT_TRUE(log.Contains("does not exist in movie"));
  EXPECT_FALSE(movie->IsPlaying());
}

}  // namespace
