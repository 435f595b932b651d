// The voice-chat capture nodes: LPC-10 framing with a stub analysis, and the play-state
// handling of the activity detector and the gain control.

#include <gtest/gtest.h>

#include <vector>

#include "sound/snd/SndStreamVoiceNodes.h"
#include "tests/sound/StreamFeed.h"

namespace {

using Snd::SourceTransport;
using Snd::StreamPacket;

// Every frame's bits: 1 then 53 zeros, so each frame's start is visible in the packed bytes.
struct StubAnalysis : Snd::Lpc10Analysis {
  void Init() override { ++inits; }
  void Encode(const int16_t* samples, uint8_t* bits) override {
    firstSamples.push_back(samples[0]);
    for (uint32_t i = 0; i < kFrameBits; ++i) bits[i] = i == 0;
  }
  int inits = 0;
  std::vector<int16_t> firstSamples;
};

struct EncoderGraph {
  EncoderGraph() : feed(4, 2000) {
    for (auto& p : packets) p.data = data[&p - packets];
    encoder.SetPackets(27, packets, 2);
    encoder.input.source = &feed.ring;
    encoder.SetAnalysis(&analysis);
    encoder.node.Request(SourceTransport::kPlaying);
  }
  StreamFeed feed;
  uint8_t data[2][27] = {};
  StreamPacket packets[2];
  StubAnalysis analysis;
  Snd::StreamLPC10Encoder encoder;
};

TEST(SndStreamVoiceNodesTest, SndLpc10Framing) {
  struct Case {
    const char* what;
    uint32_t samples;
    uint16_t flags;
    int frames;  // analysed
    int16_t in, analysed;  // the sign is inverted; -32768 has no opposite and becomes 32767
  };
  const Case cases[] = {
      {"a final input of 100 samples", 100, StreamPacket::kLast, 1, 16384, -16384},
      {"720 samples fill one packet", 720, 0, 4, -32768, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EncoderGraph g;
    std::vector<int16_t> pcm(c.samples, c.in);
    ASSERT_TRUE(g.feed.Push(pcm, c.flags));
    g.encoder.Update();  // the participant's frame update
    StreamPacket* p = g.encoder.GetPacket(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->size, 27u);
    EXPECT_EQ(p->flags, c.flags);
    EXPECT_EQ(g.analysis.firstSamples.size(), size_t(c.frames));
    EXPECT_EQ(g.analysis.firstSamples[0], c.analysed);
    EXPECT_EQ(p->data[0], 0x80);  // the first frame's first bit, most significant first
    if (c.frames == 4) {
      EXPECT_EQ(p->data[6], 0x02);   // bit 54
      EXPECT_EQ(p->data[13], 0x08);  // bit 108
      EXPECT_EQ(p->data[20], 0x20);  // bit 162
    } else {
      for (int i = 1; i < 27; ++i) EXPECT_EQ(p->data[i], 0) << i;  // padded with zeros
      EXPECT_EQ(g.analysis.inits, 2);  // at set-up and after the final frame
    }
    p->Release();
    EXPECT_EQ(g.encoder.node.transport.position, 720u);
    g.encoder.Update();
    EXPECT_EQ(g.encoder.GetPacket(0), nullptr);
  }
}

TEST(SndStreamVoiceNodesTest, SndVadAndAgcStopsResetTheirState) {
  StreamFeed feed(4, 16);
  Snd::StreamVAD vad;
  vad.input.source = &feed.ring;
  vad.node.Request(SourceTransport::kPlaying);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(feed.PushRamp(16, uint8_t(i)));
  StreamPacket* p = vad.GetPacket(0);
  ASSERT_EQ(p, &feed.packets[0]);  // passed through
  p->Release();
  vad.node.Request(SourceTransport::kStopped);
  vad.Update();
  for (const auto& q : feed.packets) EXPECT_TRUE(q.IsFree());  // the queue let go of them
  EXPECT_EQ(vad.GetPacket(0), nullptr);

  Snd::StreamAGC agc;
  agc.SetLevel(12);
  agc.node.Request(SourceTransport::kPaused);
  agc.Update();
  EXPECT_EQ(agc.node.GetState(), SourceTransport::kPaused);
  agc.node.Request(SourceTransport::kStopped);
  agc.Update();
  EXPECT_EQ(agc.GetWorkingLevel(), 12);
}

}  // namespace
