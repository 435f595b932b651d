// The stream sources: a file segment read packet by packet (trim, end flags, looping, position
// requests, starving, failed reads) and the memory source's last packet and deferred stop.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sound/snd/SndStreamSource.h"

namespace {

using Snd::File;
using Snd::SourceTransport;
using Snd::StreamPacket;

// A file of 16-bit samples whose value is their index, reads served on the caller's thread,
// and a source over four 2048-byte packets.
class SndStreamSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests of this fixture running at the same time don't
    // overwrite each other's file.
    path = ::testing::TempDir() + "snd_stream_source_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
    // 32768 samples make 65536 bytes, and each index fits the 16-bit value.
    WriteSamples(32768);
    File::SetImmediateForTest(true);
    for (int i = 0; i < 4; ++i) packets[i].data = buffers[i];
  }
  void TearDown() override {
    // The source owns the open file, so it is closed before the file is removed.
    source.Close();
    File::SetImmediateForTest(false);
    std::remove(path.c_str());
  }
  void WriteSamples(uint32_t count) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Sample i lies at byte 2 * i, so a packet's first sample tells which file byte it was read
    // from: 500 means byte 1000.
    for (uint32_t i = 0; i < count; ++i) {
      const uint16_t v = uint16_t(i);
      std::fwrite(&v, 2, 1, f);
    }
    std::fclose(f);
  }
  void OpenSource(uint32_t offset, uint32_t length, uint32_t trim, bool looping) {
    File file;
    file.Open(path.c_str(), Snd::FilePlatformBase::kRead, 4096, 4096, 4);
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(source.Open(file, 2048, 4, packets, 2048));
    // Open takes the handle over and leaves the local File closed.
    EXPECT_FALSE(file.IsOpen());
    source.SetSegmentOffsetLength(offset, length, trim);
    source.SetLooping(looping);
    // The request takes effect in Update, so the segment and the looping are set before it.
    source.node.Request(SourceTransport::kPlaying);
    source.Update();
  }
  struct Got {
    uint32_t position, size;
    uint16_t flags;
    uint16_t firstSample;
  };
  // Pulls up to n packets, releasing each; the update runs between pulls as the stream's does.
  std::vector<Got> Pull(int n) {
    std::vector<Got> got;
    // The limit on tries ends the loop when the source has no more to give, so callers check how
    // many packets came back.
    for (int tries = 0; tries < 4 * n && int(got.size()) < n; ++tries) {
      if (StreamPacket* p = source.GetPacket(0)) {
        uint16_t first = 0;
        std::memcpy(&first, p->data, 2);
        // Copied before the release, which clears the size and flags and lets the buffer be filled
        // again.
        got.push_back({p->position, p->size, p->flags, first});
        p->Release();
      }
      source.Update();
    }
    return got;
  }

  std::string path;
  uint8_t buffers[4][2048] = {};
  StreamPacket packets[4];
  // Members are destroyed in reverse order, so the source goes before the packets and buffers it
  // works on.
  Snd::StreamSource source;
};

constexpr uint16_t kLast = StreamPacket::kLast;
constexpr uint16_t kEnd = StreamPacket::kEndOfSegment;

TEST_F(SndStreamSourceTest, SndStreamSourceTrimsAndFlagsTheLastRead) {
  OpenSource(1000, 5000, 100, false);
  const auto got = Pull(4);
  // The 5000 bytes are read as 2048, 2048 and 904, so a fourth packet never comes.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].position, 0u);
  EXPECT_EQ(got[0].firstSample, 500);  // byte 1000
  EXPECT_EQ(got[0].size, 2048u);
  EXPECT_EQ(got[1].position, 2048u);
  EXPECT_EQ(got[2].position, 4096u);
  // 904 bytes are left for the last read, less the trim of 100: 804.
  EXPECT_EQ(got[2].size, 5000u - 4096u - 100u);
  EXPECT_EQ(got[2].flags, kLast | kEnd);
  EXPECT_EQ(source.node.GetState(), SourceTransport::kStopped);  // the last packet stopped it
}

TEST_F(SndStreamSourceTest, SndStreamSourceLoopsToTheSegmentStart) {
  OpenSource(1000, 5000, 100, true);
  const auto got = Pull(5);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[2].flags, kEnd);  // not the last: it loops
  // Positions count from the segment's start, not the file's: the loop goes back to 0, which is
  // byte 1000 again.
  EXPECT_EQ(got[3].position, 0u);
  EXPECT_EQ(got[3].firstSample, 500);
  EXPECT_EQ(got[4].position, 2048u);
}

TEST_F(SndStreamSourceTest, SndStreamSourcePositionRequests) {
  struct Case {
    const char* what;
    // The request is rounded up to a multiple of both the 2048-byte read and the frame size, then
    // limited to the length. 5000 gives 3 * 2048 = 6144 for 2-byte frames, but 9 * 2048 = 18432
    // for 36-byte ones, the first multiple the two share. 19000 would round up to 20480 and is
    // held at 20000.
    uint32_t frameSize, length, request, firstPosition;
  };
  const Case cases[] = {
      {"16-bit PCM keeps the block", 2, 20000, 5000, 6144},
      {"an ADPCM stream starts on a whole block", 36, 40000, 5000, 18432},
      {"beyond the length: limited, rounded, kept inside", 2, 7000, 9000, 7000},
      {"near the end: starts at the end", 2, 20000, 19000, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    file.Open(path.c_str(), Snd::FilePlatformBase::kRead, 4096, 4096, 4);
    ASSERT_TRUE(source.Open(file, 2048, 4, packets, 2048));
    source.SetFrameSize(c.frameSize);
    source.SetSegmentOffsetLength(0, c.length, 0);
    source.RequestPosition(c.request);
    source.node.Request(SourceTransport::kPlaying);
    source.Update();
    EXPECT_EQ(source.node.transport.position, c.firstPosition);
    // A start at the very end leaves nothing to read, so those rows check only the position.
    if (c.firstPosition < c.length) {
      const auto got = Pull(1);
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].position, c.firstPosition);
      EXPECT_EQ(got[0].firstSample, c.firstPosition / 2);
      EXPECT_EQ(got[0].position % c.frameSize, 0u);
    }
    // Each row opens the same source over the same packets, so it must be closed first.
    source.Close();
  }
}

TEST_F(SndStreamSourceTest, SndStreamSourceStarvesAndStartsARead) {
  File file;
  file.Open(path.c_str(), Snd::FilePlatformBase::kRead, 4096, 4096, 4);
  ASSERT_TRUE(source.Open(file, 2048, 4, packets, 2048));
  source.SetSegmentOffsetLength(0, 8192, 0);
  source.node.Request(SourceTransport::kPlaying);
  // Playing but nothing read yet: the pull gives nothing, starves and reads.
  source.node.SetState(SourceTransport::kPlaying);
  EXPECT_EQ(source.GetPacket(0), nullptr);
  EXPECT_TRUE(source.node.IsStarving());
  // The empty pull issued the read itself, and immediate mode served it at once, so this pull
  // succeeds with no Update between.
  StreamPacket* p = source.GetPacket(0);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(source.node.IsStarving());
  p->Release();
}

TEST_F(SndStreamSourceTest, SndStreamSourceIssuesAFailedReadAgain) {
  // Opening with "wb" cuts the file down to two packets' worth, so the read at 4096 finds no data.
  WriteSamples(2048);  // 4096 bytes; the segment claims 8192
  OpenSource(0, 8192, 0, false);
  auto got = Pull(3);
  ASSERT_EQ(got.size(), 2u);  // the third read fails
  // The request position stays at the failed read instead of moving past it, so no data is skipped
  // when the read succeeds later.
  EXPECT_EQ(source.GetFile().GetRequestPosition(), 4096u);
  WriteSamples(8192);  // the data arrives
  got = Pull(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].position, 4096u);
  EXPECT_EQ(got[0].firstSample, 2048);
  // 8192 bytes are four packets, and this is the fourth.
  EXPECT_EQ(got[1].flags, kLast | kEnd);
}

TEST(SndStreamSourceMemoryTest, SndMemorySourceLastPacketStopsIt) {
  std::vector<uint8_t> sample(1000);
  StreamPacket packets[4];
  Snd::StreamSourceMemory source;
  // 1000 bytes in packets of at most 400 give 400, 400 and 200.
  source.Setup(2, sample.data(), 1000, 400, packets, 4, true);
  source.node.Request(SourceTransport::kPlaying);
  source.Update();
  std::vector<uint32_t> sizes;
  std::vector<uint16_t> flags;
  // One Update came before this loop; the pulls then need none between them to reach the end of
  // the sample.
  while (StreamPacket* p = source.GetPacket(0)) {
    sizes.push_back(p->size);
    flags.push_back(p->flags);
    EXPECT_EQ(p->data, sample.data() + 400 * (sizes.size() - 1));  // in place
    p->Release();
  }
  EXPECT_EQ(sizes, (std::vector<uint32_t>{400, 400, 200}));
  EXPECT_EQ(flags, (std::vector<uint16_t>{0, 0, kLast}));
  // The state is checked after one more Update, once the last packet has been handed out and
  // released.
  source.Update();
  EXPECT_EQ(source.node.GetState(), SourceTransport::kStopped);
  EXPECT_EQ(source.node.transport.position, 0u);
}

TEST(SndStreamSourceMemoryTest, SndMemorySourceStopWaitsForAnEndOfSegmentPacket) {
  std::vector<uint8_t> sample(8000);
  StreamPacket packets[2];
  Snd::StreamSourceMemory source;
  // 8000 bytes would take 20 packets, so the data's end is far off and the mark seen below comes
  // from the stop request alone.
  source.Setup(2, sample.data(), 8000, 400, packets, 2, true);
  source.node.Request(SourceTransport::kPlaying);
  source.Update();
  source.Update();  // both packets filled
  source.node.Request(SourceTransport::kStopped);
  source.Update();  // the ring is full: nothing marked, the stop waits
  EXPECT_EQ(source.node.GetState(), SourceTransport::kPlaying);
  StreamPacket* p = source.GetPacket(0, false);
  ASSERT_NE(p, nullptr);
  // This packet was filled before the stop was requested, and it isn't marked afterwards.
  EXPECT_EQ(p->flags, 0);
  p->Release();
  source.Update();  // one packet produced, marked end of segment: now it stops
  EXPECT_EQ(source.node.GetState(), SourceTransport::kStopped);
  // The freed packets[0] was filled again and carries the mark, without kLast because the sample
  // has not run out.
  EXPECT_EQ(packets[0].flags, kEnd);
}

}  // namespace
