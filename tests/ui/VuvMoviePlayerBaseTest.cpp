#include "ui/VuvMoviePlayerBase.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/VekFile.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "platform/PlatformClock.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/movie/MovieWriter.h"

namespace {

namespace mw = movie_writer;
using Base = VuvMoviePlayerBase;

// The reader alone: no frame textures.
class ReaderPlayer : public Base {
 public:
  ReaderPlayer() : Base(2048) {}
  ~ReaderPlayer() override { Close(); }
  VuvTexture* AllocTexture(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override { return nullptr; }
  void FreeTexture(VuvTexture*, uint32_t, uint32_t) override {}
  std::vector<NotifyType> notices;
};

void Record(Base*, Base::NotifyType type, void* data) { static_cast<ReaderPlayer*>(data)->notices.push_back(type); }

// Bytes that tell their segment and position apart.
std::vector<uint8_t> Pattern(uint32_t size, uint8_t seed) {
  std::vector<uint8_t> v(size);
  for (uint32_t i = 0; i < size; ++i) v[i] = uint8_t(seed + i * 7 + (i >> 11));
  return v;
}

uint32_t H(const char* s) { return VekHash(s).Get(); }

// Reads the header of a saved movie file.
Base::Info* ReadHeader(const std::string& path) {
  VekFile f;
  if (!f.Open(path.c_str())) return nullptr;
  VekFileChunk root(&f);
  return Base::OpenHeader(root, f.GetSize());
}

class MovieReader : public ::testing::Test {
 protected:
  void SetUp() override {
    mw::SaveFile(folder.File("two.mov"), mw::WriteMovie("two", {{"one", one, 100}, {"two", two, 0}}));
    player.SetNotifyCallback(&Record, &player);
  }
  void TearDown() override {
    player.Close();
    Snd::File::SystemClose();
    Snd::File::SetImmediateForTest(false);
  }
  bool Open() { return player.Open(folder.File("two.mov").c_str(), 0, ring.data(), 0x40000, 0x20000, 0xFFFFFFFF); }

  // Runs the reader and consumes ring A until `bytes` have arrived or time runs out; takes up
  // each switch (ResetStart) once ring A is drained, as the decoder does. Each segment's bytes
  // go into their own entry.
  std::vector<std::vector<uint8_t>> Stream(size_t bytes) {
    std::vector<std::vector<uint8_t>> out(1);
    size_t total = 0;
    const uint64_t end = PlatformClock::Microseconds() + 20000000;
    std::vector<uint8_t> chunk(0x40000);
    int idle = 0;  // updates without data or a read in flight: the data has ended
    while (total < bytes && PlatformClock::Microseconds() < end && idle < 1000) {
      player.Update();
      idle = player.BufferGetUsed() || (player.GetReaderFlags() & Base::kFlagReadInFlight) ? 0 : idle + 1;
      const uint32_t n = player.BufferReadData(chunk.data(), uint32_t(std::min<size_t>(chunk.size(), bytes - total)), true);
      out.back().insert(out.back().end(), chunk.begin(), chunk.begin() + n);
      total += n;
      if (player.BufferGetUsed() == 0 && (player.IsEnd() || player.IsDiscontinuity())) {
        player.ResetStart();
        out.emplace_back();
      }
    }
    return out;
  }

  TempFolder folder;
  std::vector<uint8_t> one = Pattern(300000, 1), two = Pattern(100000, 90);
  std::vector<uint8_t> ring = std::vector<uint8_t>(0x40000);
  ReaderPlayer player;
};

TEST(MovieHeader, SegmentsTheirOffsetsAndSharing) {
  LogCapture log;
  TempFolder folder;
  // Info, then a filler, then Data at file position 4096.
  ChunkWriter w;
  w.Begin("ucfb");
  w.Begin(mw::kTagContainer);
  w.Begin(mw::kTagInfo);
  for (uint32_t word : {mw::kKeyName, H("film"), mw::kKeyNumSegments, 2u, mw::kKeySegmentInfo, mw::kKeySegment,
                        mw::kKeyName, H("a"), mw::kKeyLength, 1000u, 0x55555555u, mw::kKeySegmentEnd, mw::kKeySegment,
                        mw::kKeyName, H("b"), mw::kKeyLength, 500u, mw::kKeySegmentEnd}) {
    w.U32(word);
  }
  w.End();
  w.Begin("fill");
  w.Zeros(4096 - 8 - w.Size());  // the Data header ends at 4096
  w.End();
  const size_t dataHeader = w.Begin(mw::kTagData);
  ASSERT_EQ(dataHeader + 8, 4096u);
  w.Zeros(1500);
  w.End();
  w.End();
  w.End();
  ASSERT_TRUE(w.Save(folder.File("film.mov")));
  Base::Info* info = ReadHeader(folder.File("film.mov"));
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->GetSegmentCount(), 2u);
  EXPECT_EQ(info->FindSegmentByHashID(H("a"))->offset, 4096u);
  EXPECT_EQ(info->FindSegmentByHashID(H("b"))->offset, 5096u);
  EXPECT_EQ(info->FindSegmentByHashID(H("b"))->length, 500u);
  EXPECT_EQ(info->FindSegmentByHashID(H("c")), nullptr);
  EXPECT_TRUE(log.Contains("Invalid chunk ID (0x55555555)"));
  // A second open of a movie of that name shares the header, offsets unchanged.
  Base::Info* again = ReadHeader(folder.File("film.mov"));
  EXPECT_EQ(again, info);
  EXPECT_EQ(info->GetReferenceCount(), 2);
  EXPECT_EQ(info->FindSegmentByHashID(H("a"))->offset, 4096u);
  Base::Info::Release(again);
  EXPECT_EQ(Base::Info::Find(H("film")), info);
  Base::Info::Release(info);
  EXPECT_EQ(Base::Info::Find(H("film")), nullptr);
}

TEST(MovieHeader, BadHeadersFailTheOpen) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* warning;
  };
  std::vector<uint8_t> bytes(64, 1);
  // NumSegments 2 but one complete entry.
  std::vector<uint8_t> oneOfTwo = mw::WriteMovie("short", {{"only", bytes}}, 2);
  std::vector<uint8_t> none = mw::WriteMovie("none", {}, 0);
  // A count no chunk of this size can hold.
  std::vector<uint8_t> huge = mw::WriteMovie("huge", {{"only", bytes}}, 0x40000000);
  // A segment longer than the file: its Length word (64) is patched.
  std::vector<uint8_t> outside = mw::WriteMovie("outside", {{"only", bytes}});
  for (size_t i = 0; i + 8 <= outside.size(); i += 4) {
    uint32_t key, value;
    std::memcpy(&key, &outside[i], 4);
    std::memcpy(&value, &outside[i + 4], 4);
    if (key == mw::kKeyLength && value == 64) {
      const uint32_t longer = 100000;
      std::memcpy(&outside[i + 4], &longer, 4);
      break;
    }
  }
  const Case cases[] = {
      {"one of two", oneOfTwo, "1 of 2 segments complete"},
      {"no segments", none, "has no segments"},
      {"huge count", huge, "counts 1073741824 segments"},
      {"outside", outside, "lies outside the file"},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    LogCapture log;
    ASSERT_TRUE(mw::SaveFile(folder.File("bad.mov"), c.file));
    EXPECT_EQ(ReadHeader(folder.File("bad.mov")), nullptr) << c.what;
    EXPECT_TRUE(log.Contains(c.warning)) << c.what;
    EXPECT_TRUE(Base::Info::GetList().empty()) << c.what;
  }
}

TEST_F(MovieReader, RequestsAreReadSizedAndTheSegmentTailIsRoundedUp) {
  Snd::File::SetImmediateForTest(true);
  ASSERT_TRUE(Open());
  player.SetCurrentPlayState(Base::kBuffering);
  player.Update();  // restart: seek to the first segment
  std::vector<uint32_t> requested, asked;
  std::vector<uint8_t> sink(0x40000);
  for (int i = 0; i < 8 && requested.size() < 4; ++i) {
    const uint32_t before = player.GetFile().GetPos();
    player.Update();
    if (player.GetReaderFlags() & Base::kFlagReadInFlight) {
      requested.push_back(player.GetRequested());
      asked.push_back(player.GetFile().GetPos() - before);
    }
    if (player.GetReadBufferFull()) player.BufferReadData(sink.data(), 0x20000, true);  // the decoder drains
  }
  ASSERT_GE(requested.size(), 3u);
  EXPECT_EQ(requested[0], 131072u);
  EXPECT_EQ(requested[1], 131072u);
  EXPECT_EQ(requested[2], 37856u);
  EXPECT_EQ(asked[2], 38912u);  // rounded up to 2048
}

TEST_F(MovieReader, SwitchPadsTheNextSegmentToAReadSizeBoundary) {
  std::vector<uint8_t> seventy = Pattern(70000, 3);
  mw::SaveFile(folder.File("pad.mov"), mw::WriteMovie("pad", {{"seventy", seventy}}));
  Snd::File::SetImmediateForTest(true);
  ASSERT_TRUE(player.Open(folder.File("pad.mov").c_str(), 0, ring.data(), 0x40000, 0x20000, 0xFFFFFFFF));
  player.SetLooping(true);
  player.SetCurrentPlayState(Base::kBuffering);
  for (int i = 0; i < 4 && !player.WritingRingB(); ++i) player.Update();
  ASSERT_TRUE(player.WritingRingB());
  EXPECT_EQ(player.GetRingA().GetWriteOffset(), 70000u);
  EXPECT_EQ(player.GetPending(), 70000u + 61072u);
  EXPECT_TRUE(player.IsEnd());
  ASSERT_EQ(player.notices.size(), 1u);
  EXPECT_EQ(player.notices[0], Base::kNotifyDataEnd);
  // The decoder takes ring A's bytes, then the switch: ring A reads the new data from 131,072.
  std::vector<uint8_t> got(70000);
  EXPECT_EQ(player.BufferReadData(got.data(), 100000, true), 70000u);
  EXPECT_EQ(got, seventy);
  player.Update();
  player.ResetStart();
  EXPECT_FALSE(player.WritingRingB());
  EXPECT_EQ(player.GetRingA().GetReadOffset(), 131072u);
  EXPECT_EQ(player.GetPending(), 0u);
}

TEST_F(MovieReader, WorkerThreadStreamsLoopsQueuedSegmentsAndCuts) {
  ASSERT_TRUE(Snd::File::SystemOpen(0));
  ASSERT_TRUE(Snd::File::IsThreadRunningForTest());
  ASSERT_TRUE(Open());
  const Base::Info* info = player.GetInfo();
  const Base::Segment* segTwo = info->FindSegmentByHashID(H("two"));
  player.SetLooping(true);
  player.SetCurrentPlayState(Base::kPlaying);
  // Looping on the first segment: it comes whole, then again from its start.
  std::vector<std::vector<uint8_t>> parts = Stream(one.size() + 1000);
  ASSERT_GE(parts.size(), 2u);
  EXPECT_EQ(parts[0], one);
  EXPECT_TRUE(std::equal(parts[1].begin(), parts[1].end(), one.begin()));
  // A queued segment follows the current one at its end.
  player.SeekSegment(segTwo, true);
  std::vector<std::vector<uint8_t>> queued = Stream(one.size() - 1000 + two.size());
  ASSERT_GE(queued.size(), 2u);
  EXPECT_TRUE(std::equal(queued[0].begin(), queued[0].end(), one.begin() + 1000));
  EXPECT_EQ(queued[1], two);
  // A cut: the segment at once, after what ring A already held of the old one.
  player.SeekSegment(info->GetSegment(0), false);
  std::vector<std::vector<uint8_t>> cut = Stream(one.size());
  ASSERT_GE(cut.size(), 2u);
  EXPECT_TRUE(std::equal(cut[0].begin(), cut[0].end(), two.begin()));
  EXPECT_TRUE(std::equal(cut[1].begin(), cut[1].end(), one.begin()));
  // A stop and restart reads the current segment again from its start.
  player.SetCurrentPlayState(Base::kStopped);
  player.Update();
  player.Flush();
  player.SetCurrentPlayState(Base::kPlaying);
  std::vector<std::vector<uint8_t>> again = Stream(5000);
  EXPECT_TRUE(std::equal(again[0].begin(), again[0].end(), one.begin()));
  EXPECT_EQ(again[0].size(), 5000u);
}

TEST_F(MovieReader, CloseWaitsForAReadInFlight) {
  ASSERT_TRUE(Snd::File::SystemOpen(0));
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(Open());
    player.SetCurrentPlayState(Base::kPlaying);
    player.Update();
    player.Update();  // a read is issued to the thread
    player.Close();   // and must be waited for before the ring goes
    EXPECT_FALSE(player.GetFile().IsQueued());
    EXPECT_FALSE(player.IsOpen());
    ring.assign(ring.size(), 0);
  }
}

TEST_F(MovieReader, ShortReadEndsTheSegmentsDataWithAWarning) {
  // The file is cut inside the first segment.
  std::vector<uint8_t> file = mw::WriteMovie("cut", {{"long", one}});
  const size_t cutAt = file.size() - 200000;
  Snd::File::SetImmediateForTest(true);
  mw::SaveFile(folder.File("cut.mov"), file);
  ASSERT_TRUE(player.Open(folder.File("cut.mov").c_str(), 0, ring.data(), 0x40000, 0x20000, 0xFFFFFFFF));
  ASSERT_EQ(::truncate(folder.File("cut.mov").c_str(), off_t(cutAt)), 0);
  LogCapture log;
  player.SetCurrentPlayState(Base::kPlaying);
  std::vector<std::vector<uint8_t>> parts = Stream(one.size());
  EXPECT_TRUE(log.Contains("segment"));
  ASSERT_FALSE(parts.empty());
  EXPECT_LT(parts[0].size(), one.size());
  EXPECT_TRUE(std::equal(parts[0].begin(), parts[0].end(), one.begin()));
  EXPECT_TRUE(player.GetReadBufferFull());
}

}  // namespace
