// The fan-out nodes: a splitter whose fastest output runs at most its slot count ahead, and the
// substream splitter's slices.

#include <gtest/gtest.h>

#include "sound/snd/SndStreamSplitter.h"
#include "tests/sound/StreamFeed.h"

namespace {

using Snd::SourceTransport;
using Snd::StreamPacket;

TEST(SndStreamSplitterTest, SndStreamSplitterWaitsForTheSlowestOutput) {
  StreamFeed feed(8, 4);
  for (uint8_t i = 0; i < 8; ++i) ASSERT_TRUE(feed.PushRamp(4, uint8_t(i * 10)));
  Snd::StreamSplitter splitter;
  StreamPacket* slots[3];
  uint16_t taken[3], pending[2];
  splitter.Setup(slots, taken, 3, pending, 2);
  splitter.input.source = &feed.ring;
  EXPECT_EQ(splitter.GetPacket(0), nullptr);  // stopped
  splitter.node.SetState(SourceTransport::kPlaying);

  StreamPacket* got[3];
  for (int i = 0; i < 3; ++i) {
    got[i] = splitter.GetPacket(0);
    ASSERT_NE(got[i], nullptr) << i;
    EXPECT_EQ(got[i]->data[0], i * 10);
  }
  EXPECT_EQ(splitter.GetPacket(0), nullptr);  // three slots: output 1 holds them all back
  StreamPacket* oldest = splitter.GetPacket(1);
  ASSERT_EQ(oldest, got[0]);
  EXPECT_EQ(oldest->refCount.load(), 2);  // the two outputs; the splitter's own went back
  StreamPacket* next = splitter.GetPacket(0);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->data[0], 30);
  for (StreamPacket* p : {got[0], got[1], got[2], oldest, next}) p->Release();
  splitter.Setup(nullptr, nullptr, 0, nullptr, 0);  // teardown drains every output
  for (auto& p : feed.packets) EXPECT_FALSE(p.IsReferenced());
}

TEST(SndStreamSplitterTest, SndSubstreamSplitterSlicesAShortFinalPacketEqually) {
  StreamFeed feed(2, 12);  // three substreams of 4-byte blocks
  Snd::SubstreamSplitter splitter;
  StreamPacket slices[6];
  uint16_t writes[3], reads[3];
  splitter.Setup(3, 4, slices, writes, reads, 6);
  splitter.input.source = &feed.ring;
  splitter.node.Request(SourceTransport::kPlaying);

  ASSERT_TRUE(feed.PushRamp(12, 0, 0, 30));
  ASSERT_TRUE(feed.PushRamp(6, 100, StreamPacket::kLast | StreamPacket::kEndOfSegment, 42));
  struct Expect {
    uint32_t size;
    uint16_t flags;
    uint32_t position;
  };
  const Expect expected[] = {{4, 0, 10}, {2, StreamPacket::kLast | StreamPacket::kEndOfSegment, 14}};
  StreamPacket* held[2][3];
  for (int k = 0; k < 2; ++k) {
    for (uint32_t s = 0; s < 3; ++s) {
      StreamPacket* p = splitter.GetPacket(s);
      ASSERT_NE(p, nullptr) << k << " " << s;
      EXPECT_EQ(p->size, expected[k].size);
      EXPECT_EQ(p->flags, expected[k].flags);
      EXPECT_EQ(p->position, expected[k].position);
      EXPECT_EQ(p->data, feed.data[k].data() + s * 4);
      held[k][s] = p;
    }
  }
  // The input stays referenced until its last slice goes.
  held[1][0]->Release();
  held[1][1]->Release();
  EXPECT_TRUE(feed.packets[1].IsReferenced());
  held[1][2]->Release();
  EXPECT_TRUE(feed.packets[1].IsFree());
  for (StreamPacket* p : held[0]) p->Release();
  EXPECT_TRUE(feed.packets[0].IsFree());
}

TEST(SndStreamSplitterTest, SndSubstreamSplitterGivesNothingWhilePausing) {
  StreamFeed feed(4, 8);
  Snd::SubstreamSplitter splitter;
  StreamPacket slices[4];
  uint16_t writes[2], reads[2];
  splitter.Setup(2, 4, slices, writes, reads, 4);
  splitter.input.source = &feed.ring;
  splitter.node.Request(SourceTransport::kPaused);
  ASSERT_TRUE(feed.PushRamp(8, 0));
  EXPECT_EQ(splitter.GetPacket(0), nullptr);
  EXPECT_EQ(splitter.node.GetState(), SourceTransport::kPausing);
  EXPECT_TRUE(slices[0].IsFilled());  // it still slices while pausing
  // Once its slots are full the pause completes; playing hands the slices out.
  ASSERT_TRUE(feed.PushRamp(8, 10));
  ASSERT_TRUE(feed.PushRamp(8, 20));
  EXPECT_EQ(splitter.GetPacket(1), nullptr);  // fills the last free slots
  EXPECT_EQ(splitter.GetPacket(1), nullptr);  // finds them full
  EXPECT_EQ(splitter.node.GetState(), SourceTransport::kPaused);
  splitter.node.Request(SourceTransport::kPlaying);
  StreamPacket* p = splitter.GetPacket(1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->data, feed.data[0].data() + 4);
  p->Release();
  splitter.Flush();
}

}  // namespace
