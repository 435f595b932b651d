// The stream graph's packets, node states, producer rings and cursors.

#include <gtest/gtest.h>

#include <cstring>

#include "sound/snd/SndStreamNode.h"

namespace {

using Snd::SourceTransport;
using Snd::StreamPacket;

TEST(SndStreamNodeTest, SndStreamProducerRefillsAPacketOnlyAfterItsRelease) {
  StreamPacket packets[2];
  uint8_t data[2][16] = {};
  for (int i = 0; i < 2; ++i) packets[i].data = data[i];
  Snd::StreamSourceProducer ring;
  ring.SetPackets(16, packets, 2);

  // The cursor for filling moves on only once PacketComplete has run, so two rounds fill
  // packets[0] and then packets[1].
  for (uint32_t i = 0; i < 2; ++i) {
    StreamPacket* p = ring.GetReadPacket();
    ASSERT_NE(p, nullptr);
    // The fourth argument is true for the second packet alone, which gives it exactly kLast below;
    // the last one becomes its position, 0 then 4.
    ring.PacketComplete(p, 8, 4, i == 1, false, i * 4);
  }
  EXPECT_EQ(ring.GetReadPacket(), nullptr);  // both filled
  EXPECT_EQ(ring.GetNumQueuedPackets(), 2u);
  StreamPacket* first = ring.GetPacket(0);
  ASSERT_EQ(first, &packets[0]);
  // GetPacket takes a reference for the caller, who owes one Release for it. The queued count
  // drops at this hand-out, not at the release.
  EXPECT_EQ(first->refCount.load(), 1);
  EXPECT_EQ(ring.GetNumQueuedPackets(), 1u);
  // Held, even once marked empty, it is not given to the producer.
  first->size = 0;
  EXPECT_EQ(ring.GetReadPacket(), nullptr);
  first->size = 8;
  first->Release();
  // The release emptied packets[0], so the ring wraps round to it although packets[1] is still
  // queued.
  EXPECT_EQ(ring.GetReadPacket(), &packets[0]);
  StreamPacket* second = ring.GetPacket(0);
  ASSERT_EQ(second, &packets[1]);
  EXPECT_EQ(second->flags, StreamPacket::kLast);
  EXPECT_EQ(second->position, 4u);
  EXPECT_EQ(ring.GetPacket(0), nullptr);  // handed out once
  second->Release();
}

TEST(SndStreamNodeTest, SndStreamPacketReleaseAtZeroDoesNotUnderflow) {
  struct Seen {
    int calls = 0;
  } seen;
  StreamPacket p;
  p.size = 10;
  p.flags = StreamPacket::kLast | StreamPacket::kEndOfSegment;
  p.callback = [](StreamPacket*, void* user) { ++static_cast<Seen*>(user)->calls; };
  p.user = &seen;
  // No reference was taken: the count stays at 0 instead of wrapping, yet the packet is emptied
  // and its callback still runs.
  p.Release();
  EXPECT_EQ(p.refCount.load(), 0);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(p.size, 0u);
  EXPECT_EQ(p.flags, 0);
  // Two holders: only the second release empties it.
  p.size = 10;
  p.AddRef();
  p.AddRef();
  p.Release();
  EXPECT_EQ(p.size, 10u);
  EXPECT_EQ(seen.calls, 1);
  p.Release();
  EXPECT_EQ(p.size, 0u);
  EXPECT_EQ(seen.calls, 2);
}

TEST(SndStreamNodeTest, SndStreamBufferIOWritesWhatFits) {
  uint8_t buffer[10] = {};
  Snd::BufferIO io;
  io.SetBuffer(buffer, sizeof buffer);
  const uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(io.Write(source, 7), 7u);
  // 7 of the 10 bytes are used, so 3 of these 8 fit. A short write takes the front of the source,
  // hence source[2], a 3, in buffer[9].
  EXPECT_EQ(io.Write(source, 8), 3u);
  EXPECT_EQ(io.GetOffset(), 10u);
  EXPECT_EQ(io.GetDataLeft(), 0u);
  EXPECT_EQ(buffer[9], 3);
  EXPECT_EQ(io.Write(source, 8), 0u);
}

TEST(SndStreamNodeTest, SndStreamNodeAppliesRequests) {
  struct Case {
    SourceTransport::PlayState request;
    // True holds a pause request in kPausing; false lets the same request go through to kPaused.
    bool keepPausing;
    SourceTransport::PlayState after;
    bool stopped;
  };
  const Case cases[] = {
      {SourceTransport::kPlaying, true, SourceTransport::kPlaying, false},
      {SourceTransport::kPaused, true, SourceTransport::kPausing, false},
      {SourceTransport::kPaused, false, SourceTransport::kPaused, false},
      {SourceTransport::kStopped, true, SourceTransport::kStopped, true},
  };
  for (const Case& c : cases) {
    Snd::StreamNode node;
    node.SetState(SourceTransport::kPlaying);
    node.transport.position = 99;
    // Set beforehand to show which requests clear it: pausing and stopping do, playing leaves it.
    node.SetStarved(true);
    node.Request(c.request);
    EXPECT_EQ(node.UpdateNode(c.keepPausing), c.stopped);
    EXPECT_EQ(node.GetState(), c.after);
    EXPECT_EQ(node.IsStarving(), c.request == SourceTransport::kPlaying);
    // Stopping rewinds the position to 0, while a pause keeps 99 so that play can go on from
    // there.
    EXPECT_EQ(node.transport.position, c.stopped ? 0u : 99u);
    EXPECT_FALSE(node.UpdateNode(c.keepPausing));  // the request was cleared
  }
}

TEST(SndStreamNodeTest, SndStreamCursorsReleaseWhatTheyHold) {
  StreamPacket a, b;
  a.size = b.size = 4;
  // SetPacket takes over these references and adds none, which is why a single release by the
  // cursor empties each packet.
  a.AddRef();
  b.AddRef();
  {
    Snd::StreamPacketIO io;
    io.SetPacket(&a);
    // Two steps of 2 use up the 4 bytes: false at 2 of 4, true at 4 of 4.
    EXPECT_FALSE(io.UpdateOffset(4, 2));
    EXPECT_TRUE(io.UpdateOffset(4, 2));
    io.SetPacket(&b);  // releases a, offset back to 0
    EXPECT_EQ(a.size, 0u);
    EXPECT_EQ(io.GetOffset(), 0u);
  }
  EXPECT_EQ(b.size, 0u);  // the destructor released b
}

}  // namespace
