// The stream mixer: sums and saturation, gliding gains, synchronised activation, constant
// output packets, last-packet flags, segment fades and discontinuities.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sound/snd/SndStreamMixer.h"
#include "tests/sound/StreamFeed.h"

namespace {

using Snd::SourceTransport;
using Snd::StreamMixer;
using Snd::StreamPacket;

// Runs a StreamMixer over hand-filled feeds and compares the 16-bit samples, flags and transport
// state that come out. Options picks the shape of a MixerGraph, which owns the feeds, buffers and
// arrays the mixer works on and starts it playing. A test then sets modes or gains, pushes packets
// into the feeds and pulls the output with Drain. At its initial gain the mixer turns 1000 into
// 999, which is why expected sums fall just short.
struct Options {
  uint32_t inputs = 2;
  uint8_t inChannels = 1;
  uint8_t outChannels = 2;
  uint32_t outFrames = 8;
  bool cursors = false;
  bool syncMixing = false;
};

// A playing mixer over one hand-filled feed per input, with four output packets.
struct MixerGraph {
  // Sizes follow from the options: 8 stereo frames take 32 bytes, so the mix buffer has 16
  // entries, one 32-bit sum per output sample. Each pair of input and output channel gets two gain
  // entries. The mixer is handed raw pointers, so these vectors must not be resized afterwards.
  explicit MixerGraph(const Options& o)
      : connections(o.inputs), gains(2 * o.inputs * o.outChannels), cursors(o.inputs), offsets(o.inputs),
        outBytes(o.outFrames * o.outChannels * 2), buffers(4, std::vector<uint8_t>(outBytes)), packets(4),
        mix(outBytes / 2) {
    for (uint32_t i = 0; i < o.inputs; ++i) feeds.push_back(std::make_unique<StreamFeed>(8, 4096));
    for (uint32_t i = 0; i < 4; ++i) packets[i].data = buffers[i].data();
    mixer.inputs.SetConnectionArray(connections.data(), o.inputs);
    for (uint32_t i = 0; i < o.inputs; ++i) mixer.inputs.Connect(&feeds[i]->ring, 0, i);
    mixer.SetChannels(o.inChannels, o.outChannels);
    mixer.SetPackets(outBytes, packets.data(), 4);
    mixer.SetMixBuffer(mix.data());
    mixer.SetGainArray(gains.data());
    if (o.cursors) mixer.SetPacketArray(cursors.data(), offsets.data());
    mixer.SetSynchronizedMixing(o.syncMixing);
    mixer.node.Request(SourceTransport::kPlaying);
  }
  // The flush runs before any member is destroyed, while the feeds whose packets the mixer may
  // still hold exist.
  ~MixerGraph() { mixer.Flush(); }
  struct Out {
    std::vector<int16_t> samples;
    uint16_t flags;
  };
  std::vector<Out> Drain() {
    std::vector<Out> out;
    while (StreamPacket* p = mixer.GetPacket(0)) {
      // Samples are copied out before Release, after which the packet may be filled again.
      // Releasing each one also lets a single drain yield more than the four packets.
      out.push_back({Samples(*p), p->flags});
      p->Release();
    }
    return out;
  }

  std::vector<std::unique_ptr<StreamFeed>> feeds;
  std::vector<Snd::StreamNodeConnection> connections;
  std::vector<int32_t> gains;
  std::vector<Snd::StreamPacketIO> cursors;
  std::vector<uint32_t> offsets;
  // Must stay declared above buffers and mix: members are initialised in declaration order, and
  // both are sized from it.
  uint32_t outBytes;
  std::vector<std::vector<uint8_t>> buffers;
  std::vector<StreamPacket> packets;
  std::vector<int32_t> mix;
  StreamMixer mixer;
};

TEST(SndStreamMixerTest, SndMixerSumsTwoMonoInputsToStereoAndSaturates) {
  struct Case {
    int16_t a, b, expected;
  };
  const Case cases[] = {{20000, 20000, 32767}, {-20000, -20000, -32768}, {10000, 10000, 19998}, {10000, -10000, -1}};  // 9999 - 10000: the shift floors
  for (const Case& c : cases) {
    MixerGraph g({});
    ASSERT_TRUE(g.feeds[0]->Push(std::vector<int16_t>(8, c.a)));
    ASSERT_TRUE(g.feeds[1]->Push(std::vector<int16_t>(8, c.b)));
    const auto out = g.Drain();
    ASSERT_EQ(out.size(), 1u) << c.a;
    EXPECT_EQ(out[0].samples, std::vector<int16_t>(16, c.expected)) << c.a << " " << c.b;
  }
}

TEST(SndStreamMixerTest, SndMixerGainsGlide) {
  struct Case {
    const char* what;
    float from, to;
    bool immediate;
    int16_t input;
    int first, last;  // expected first and last output of 1024 frames (channel 0), +-1 %
  };
  // A glide closes 1/1024 of the remaining gap per frame: 16384 / 1024 gives the first 16, and
  // 1024 frames cover about 63 %. From -1 to 1 the gap is 20000, so the output starts near -10000
  // + 20 and ends near -10000 + 12640.
  const Case cases[] = {
      {"a step glides to 63 % after 1024 frames", 0.0f, 1.0f, false, 16384, 16, 10356},
      {"immediate applies at once", 0.0f, 0.5f, true, 16384, 8191, 8191},
      {"full-scale opposite signs", -1.0f, 1.0f, false, 10000, -9980, 2640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MixerGraph g({.inputs = 1, .outFrames = 1024});
    // Applied at once, so that the glide or jump set next starts from a known gain.
    g.mixer.SetGain(0, 0, c.from, true);
    g.mixer.SetGain(0, 0, c.to, c.immediate);
    ASSERT_TRUE(g.feeds[0]->Push(std::vector<int16_t>(1024, c.input)));
    const auto out = g.Drain();
    ASSERT_EQ(out.size(), 1u);
    std::vector<int16_t> left;
    for (size_t k = 0; k < out[0].samples.size(); k += 2) left.push_back(out[0].samples[k]);
    EXPECT_NEAR(left.front(), c.first, std::abs(c.first) / 100 + 1);
    EXPECT_NEAR(left.back(), c.last, std::abs(c.last) / 100 + 1);
    // The output rises or holds level in these cases, so a drop would mean a value had overflowed.
    for (size_t k = 1; k < left.size(); ++k) ASSERT_GE(left[k], left[k - 1]) << k;  // no wrap on the way
  }
}

TEST(SndStreamMixerTest, SndMixerSynchronizedActivationWaitsForEveryInput) {
  MixerGraph g({.cursors = true, .syncMixing = true});
  g.mixer.SetSynchronizedActivation(true);
  ASSERT_TRUE(g.feeds[0]->Push(std::vector<int16_t>(8, 1000)));
  EXPECT_TRUE(g.Drain().empty());
  // Input 0 is already active, and its samples are kept during the wait: the first output below
  // adds the first samples of both inputs.
  EXPECT_TRUE(g.mixer.IsActive(0));
  ASSERT_TRUE(g.feeds[1]->Push(std::vector<int16_t>(8, 2000)));
  const auto out = g.Drain();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].samples[0], 999 + 1999);
}

TEST(SndStreamMixerTest, SndMixerConstantPacketsLeaveSilenceAfterAnEarlyEnd) {
  MixerGraph g({.cursors = true, .syncMixing = true});
  g.mixer.SetConstantOutputPacketSize(true);
  ASSERT_TRUE(g.feeds[0]->Push(std::vector<int16_t>(8, 1000)));
  // Only four of the eight frames: the output packet keeps its full length, and its second half
  // carries input 0 alone at 999.
  ASSERT_TRUE(g.feeds[1]->Push(std::vector<int16_t>(4, 1000), StreamPacket::kLast));
  const auto out = g.Drain();
  ASSERT_EQ(out.size(), 1u);
  std::vector<int16_t> left;
  for (size_t k = 0; k < out[0].samples.size(); k += 2) left.push_back(out[0].samples[k]);
  EXPECT_EQ(left, (std::vector<int16_t>{1998, 1998, 1998, 1998, 999, 999, 999, 999}));
  EXPECT_EQ(out[0].flags, 0);  // input 0 is still active
  EXPECT_FALSE(g.mixer.IsActive(1));
}

TEST(SndStreamMixerTest, SndMixerLastPacketInfoFlagsAndStops) {
  MixerGraph g({.inputs = 1, .cursors = true, .syncMixing = true});
  g.mixer.SetLastPacketInfo(true);
  g.mixer.SetStopOnLast(true);
  ASSERT_TRUE(g.feeds[0]->Push(std::vector<int16_t>(8, 1000)));
  ASSERT_TRUE(g.feeds[0]->Push(std::vector<int16_t>(6, 1000), StreamPacket::kLast));
  const auto out = g.Drain();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].flags, 0);
  // The input carried just kLast; the output adds the segment flag. Without constant packet size
  // the packet is also cut to the 6 frames there were, 12 stereo samples.
  EXPECT_EQ(out[1].flags, StreamPacket::kLast | StreamPacket::kEndOfSegment);
  EXPECT_EQ(out[1].samples.size(), 12u);
  g.mixer.Update();
  EXPECT_EQ(g.mixer.node.GetState(), SourceTransport::kStopped);
  EXPECT_EQ(g.mixer.node.transport.position, 0u);
}

TEST(SndStreamMixerTest, SndMixerSegmentEndFadesOutAndTheNextFadesIn) {
  MixerGraph g({.inputs = 1, .outFrames = 256});
  ASSERT_TRUE(g.feeds[0]->Push(std::vector<int16_t>(256, 10000), StreamPacket::kEndOfSegment));
  ASSERT_TRUE(g.feeds[0]->Push(std::vector<int16_t>(256, 10000)));
  const auto out = g.Drain();
  ASSERT_EQ(out.size(), 2u);
  // Index 510 is the left sample of frame 255, the last one in the packet.
  EXPECT_LT(std::abs(out[0].samples[510]), 10);  // faded within its own frames
  EXPECT_LT(out[1].samples[0], 100);
  EXPECT_GT(out[1].samples[510], out[1].samples[0] + 1000);  // gliding back toward unity
}

TEST(SndStreamMixerTest, SndMixerDrainingDiscontinuityReleasesTheQueue) {
  MixerGraph g({.inputs = 1, .cursors = true, .syncMixing = true});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(g.feeds[0]->Push(std::vector<int16_t>(20, 1000)));
  g.mixer.Update();  // takes the first packet into its cursor (more than one output packet)
  EXPECT_TRUE(g.mixer.IsActive(0));
  // With true, the discontinuity frees the packet in the cursor and also the two still queued
  // behind it.
  g.mixer.Discontinuity(0, true);
  EXPECT_FALSE(g.mixer.IsActive(0));
  for (const auto& p : g.feeds[0]->packets) EXPECT_TRUE(p.IsFree());
}

}  // namespace
