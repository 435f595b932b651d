/*
 * Plays clips through the Bink calls without files or real time. A test encodes a clip in memory,
 * the I/O hook serves its bytes, and a fake clock decides when frames are due. The fixture
 * installs both hooks before each test and removes them afterwards. gSource must be set before
 * BinkOpen, since MemOpen takes the source from it.
 */
#include "platform/PlatformMovie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/movie/MovieWriter.h"

namespace {

// Serves one clip from memory through the I/O hook, in reads of at most `chunk` bytes.
struct MemorySource {
  std::vector<uint8_t> bytes;
  size_t position = 0;
  uint32_t chunk = 4096;
  bool closed = false;
};
MemorySource* gSource = nullptr;
uint64_t gFakeNow = 0;

uint32_t MemRead(BINKIO* io, uint32_t, int32_t, void* dest, uint32_t size) {
  auto* s = static_cast<MemorySource*>(io->user);
  // Reads run on from position, whatever offset is asked for. With a chunk of 4096, large requests
  // on 5000 bytes give 4096, then 904, then 0 at the end. The position must not lie past the end,
  // or the unsigned subtraction would wrap.
  const size_t n = std::min<size_t>({size, s->chunk, s->bytes.size() - s->position});
  std::copy_n(s->bytes.data() + s->position, n, static_cast<uint8_t*>(dest));
  s->position += n;
  return uint32_t(n);
}
void MemClose(BINKIO* io) { static_cast<MemorySource*>(io->user)->closed = true; }
int32_t MemOpen(BINKIO* io, const char*, uint32_t) {
  io->ReadFrame = &MemRead;
  io->Close = &MemClose;
  // Hands the source to the read and close callbacks, which get nothing but io.
  io->user = gSource;
  return 1;
}

class PlatformMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    // Time in microseconds, which moves only when a test adds to it.
    gFakeNow = 1000000;
    BinkSetClock([] { return gFakeNow; });
    BinkSetIO(&MemOpen);
  }
  void TearDown() override {
    BinkSetClock(nullptr);
    BinkSetIO(nullptr);
    gSource = nullptr;
  }
  HBINK Open(const movie_writer::ClipSpec& spec) {
    // The clip is kept in the fixture, so its bytes stay valid after this function returns. The
    // read position is not rewound here.
    source.bytes = movie_writer::EncodeClip(spec);
    EXPECT_FALSE(source.bytes.empty());
    gSource = &source;
    return BinkOpen("", 0x0B000000);
  }
  MemorySource source;
};

TEST_F(PlatformMovie, FlatColoursCopyAsExactBgr0AndFramesReachTheCount) {
  movie_writer::ClipSpec spec;
  spec.width = 24;
  spec.height = 10;
  spec.frames = 5;
  spec.paint = [](uint32_t f, uint8_t* p, uint32_t pitch, uint32_t w, uint32_t h) {
    // Red changes with the frame, so a picture left over from an earlier frame would be noticed.
    movie_writer::SolidColour(uint8_t(10 * f), 200, 33)(f, p, pitch, w, h);
  };
  HBINK bink = Open(spec);
  ASSERT_NE(bink, nullptr);
  EXPECT_EQ(bink->Width, 24u);
  EXPECT_EQ(bink->Height, 10u);
  EXPECT_EQ(bink->Frames, 5u);
  EXPECT_EQ(bink->NumTracks, 0u);
  // A destination wider than the frame: rows land at the pitch, the margin stays untouched.
  const int32_t pitch = 24 * 4 + 8;
  std::vector<uint8_t> dest(size_t(pitch) * 10, 0xEE);
  for (uint32_t f = 1; f <= 5; ++f) {
    ASSERT_EQ(bink->FrameNum, f);
    ASSERT_EQ(BinkDoFrame(bink), 0);
    ASSERT_EQ(BinkCopyToBuffer(bink, dest.data(), pitch, 10, 0, 0, 0x80000004), 0);
    for (uint32_t y = 0; y < 10; ++y) {
      const uint8_t* row = dest.data() + y * pitch;
      for (uint32_t x = 0; x < 24; ++x) {
        ASSERT_EQ(row[x * 4 + 0], 33);
        ASSERT_EQ(row[x * 4 + 1], 200);
        // FrameNum counts from 1 but the painter from 0: frame 3 has red 20.
        ASSERT_EQ(row[x * 4 + 2], 10 * (f - 1));
        ASSERT_EQ(row[x * 4 + 3], 0);
      }
      // Byte 96 is the first of the row's 8 margin bytes.
      ASSERT_EQ(row[24 * 4], 0xEE);
    }
    gFakeNow += 40000;
    // No step is made from the last frame, so FrameNum ends at 5.
    if (bink->FrameNum < bink->Frames) BinkNextFrame(bink);
  }
  EXPECT_EQ(bink->FrameNum, bink->Frames);
  // A destination too small is refused, not overrun.
  EXPECT_NE(BinkCopyToBuffer(bink, dest.data(), pitch, 9, 0, 0, 0), 0);
  // The call above offers 9 rows for 10; this one offers 16 bytes a row where 24 pixels need 96.
  EXPECT_NE(BinkCopyToBuffer(bink, dest.data(), 16, 10, 0, 0, 0), 0);
  BinkClose(bink);
  EXPECT_TRUE(source.closed);
}

TEST_F(PlatformMovie, NoFrameIsDueBeforeItsTime) {
  movie_writer::ClipSpec spec;
  spec.fps = 25;  // 40 ms a frame
  spec.frames = 3;
  HBINK bink = Open(spec);
  ASSERT_NE(bink, nullptr);
  EXPECT_EQ(BinkWait(bink), 0);  // the first frame is due at once
  BinkNextFrame(bink);
  EXPECT_EQ(BinkWait(bink), 1);
  // One microsecond short of the 40,000 that a frame lasts at 25 frames a second.
  gFakeNow += 39999;
  EXPECT_EQ(BinkWait(bink), 1);
  gFakeNow += 1;
  EXPECT_EQ(BinkWait(bink), 0);
  BinkClose(bink);
}

TEST_F(PlatformMovie, CountWithoutTagIsFoundAtTheEndAndMpeg4Decodes) {
  movie_writer::ClipSpec spec;
  spec.codec = movie_writer::Codec::kMpeg4;
  spec.width = 32;
  spec.height = 32;
  spec.frames = 6;
  spec.tagFrameCount = false;
  spec.paint = movie_writer::MovingBar(0, 0, 255);
  HBINK bink = Open(spec);
  ASSERT_NE(bink, nullptr);
  uint32_t shown = 1;
  while (bink->FrameNum < bink->Frames) {
    BinkNextFrame(bink);
    ++shown;
    // Keeps a count that is never found from looping for ever.
    ASSERT_LE(shown, 6u);
  }
  EXPECT_EQ(shown, 6u);
  EXPECT_EQ(bink->Frames, 6u);
  // Lossy, but a blue picture stays blue.
  std::vector<uint8_t> dest(32 * 32 * 4);
  ASSERT_EQ(BinkCopyToBuffer(bink, dest.data(), 32 * 4, 32, 0, 0, 0), 0);
  // The last pixel of the picture, at byte 4092.
  const uint8_t* px = dest.data() + (31 * 32 + 31) * 4;  // right of the bar
  EXPECT_NEAR(px[0], 255, 8);
  EXPECT_NEAR(px[1], 0, 8);
  EXPECT_NEAR(px[2], 0, 8);
  BinkClose(bink);
}

TEST_F(PlatformMovie, TrackVolumeScalesTheSound) {
  movie_writer::ClipSpec spec;
  spec.frames = 10;
  spec.soundTracks = 1;
  spec.soundLevel = 0.5f;
  auto peak = [&](int32_t volume) {
    // The lambda runs three times on one source, so each run must read from the start again.
    source.position = 0;
    HBINK bink = Open(spec);
    EXPECT_NE(bink, nullptr);
    if (!bink) return 0.0f;
    EXPECT_EQ(bink->NumTracks, 1u);
    BinkSetVolume(bink, 0, volume);
    BinkSetVolume(bink, 7, 0);  // no such track: ignored
    while (bink->FrameNum < bink->Frames) BinkNextFrame(bink);
    std::vector<float> out(2 * 44100);
    const uint32_t n = BinkGetAudio(bink, out.data(), 44100);
    EXPECT_GT(n, 4000u);
    float p = 0;
    // The output is stereo, so n sample pairs hold 2 * n values.
    for (uint32_t i = 0; i < 2 * n; ++i) p = std::max(p, std::fabs(out[i]));
    BinkClose(bink);
    return p;
  };
  const float full = peak(32767);
  const float half = peak(16383);
  // The mono track reaches both sides of the stereo output (at the resampler's centre level).
  EXPECT_GT(full, 0.3f);
  EXPECT_LT(full, 0.6f);
  // 16383 is about half of 32767, so the peak should halve too.
  EXPECT_NEAR(half, full * 0.5f, 0.02f);
  EXPECT_EQ(peak(0), 0.0f);
}

TEST_F(PlatformMovie, DataThatIsNoMovieFailsTheOpenWithAWarning) {
  source.bytes.assign(5000, 0x5A);
  gSource = &source;
  EXPECT_EQ(BinkOpen("", 0), nullptr);
  EXPECT_TRUE(source.closed);
  // A clip cut in its middle still opens what it holds, and ends early.
  movie_writer::ClipSpec spec;
  spec.codec = movie_writer::Codec::kRaw;
  spec.width = 64;
  spec.height = 64;
  spec.frames = 8;
  source.bytes = movie_writer::EncodeClip(spec);
  source.bytes.resize(source.bytes.size() / 2);
  // The failed open may have moved the position, and MemRead needs it within the new, shorter
  // data.
  source.position = 0;
  source.closed = false;
  HBINK bink = BinkOpen("", 0);
  ASSERT_NE(bink, nullptr);
  while (bink->FrameNum < bink->Frames) BinkNextFrame(bink);
  EXPECT_LT(bink->Frames, 8u);
  BinkClose(bink);
}

}  // namespace
