// The voice-chat capture and playback nodes: LPC-10 framing with a stub analysis, the
// activity detector's talk spurts, the gain control's levels, the decoder's frames with a stub
// synthesis, and the play-state handling of the detector and the gain control.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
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


// Packets of 180 samples of one level each go through the detector: quiet before speech is
// dropped; speech and up to 0.3 s of quiet after it pass; the next quiet packet ends the talk
// spurt (end of segment); quiet after that is dropped again.
TEST(SndStreamVoiceNodesTest, SndVadPassesTalkSpurtsAndEndsThem) {
  struct Step {
    int16_t level;
    char out;  // '-' dropped, 'p' passed, 'e' passed ending the spurt
  };
  const int16_t quiet = 100, loud = 2000;
  std::vector<Step> steps = {{quiet, '-'}, {loud, 'p'}, {loud, 'p'}};
  // 2400 samples of hangover: 13 quiet packets of 180 still speech, the 14th ends it.
  for (int i = 0; i < 13; ++i) steps.push_back({quiet, 'p'});
  steps.push_back({quiet, 'e'});
  steps.push_back({quiet, '-'});
  steps.push_back({int16_t(-loud), 'p'});  // negative samples are as loud
  StreamFeed feed(4, 360);
  Snd::StreamVAD vad;
  vad.input.source = &feed.ring;
  vad.node.Request(SourceTransport::kPlaying);
  for (size_t i = 0; i < steps.size(); ++i) {
    ASSERT_TRUE(feed.Push(std::vector<int16_t>(180, steps[i].level)));
    StreamPacket* p = vad.GetPacket(0);
    char out = '-';
    if (p) {
      out = (p->flags & StreamPacket::kEndOfSegment) ? 'e' : 'p';
      p->Release();
    }
    EXPECT_EQ(out, steps[i].out) << "packet " << i;
    EXPECT_EQ(vad.IsSpeaking(), steps[i].out == 'p') << "packet " << i;
  }
}

// The gain control brings speech toward its target level a step per packet, never clips a
// packet's peak, and leaves quiet alone (never raised, so noise does not become speech).
TEST(SndStreamVoiceNodesTest, SndAgcLevelsSpeechWithoutClippingOrRaisingQuiet) {
  struct Case {
    const char* what;
    int16_t level;      // every sample of every packet
    int packets;
    int32_t gainAfter;  // 8.8
    int16_t heardLast;
  };
  const Case cases[] = {
      // 1000 wants x4 (1024): up a quarter per packet, 256 -> 320 -> 400 -> 500 -> 625 -> 781 -> 976 -> 1024.
      {"quiet speech is raised to the target", 1000, 8, 1024, 4000},
      // 16000 wants x0.25: down a fifth per packet, to the floor of 64.
      {"loud speech is lowered", 16000, 8, 64, 4000},
      // 50 is below the floor: the gain stays and the samples pass unchanged.
      {"quiet is left alone", 50, 8, 256, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StreamFeed feed(2, 360);
    Snd::StreamAGC agc;
    agc.SetLevel(Snd::StreamAGC::kUnityGain);
    agc.input.source = &feed.ring;
    agc.node.Request(SourceTransport::kPlaying);
    int16_t last = 0;
    for (int i = 0; i < c.packets; ++i) {
      ASSERT_TRUE(feed.Push(std::vector<int16_t>(180, c.level)));
      StreamPacket* p = agc.GetPacket(0);
      ASSERT_NE(p, nullptr);
      last = Samples(*p).back();
      p->Release();
    }
    EXPECT_EQ(agc.GetWorkingLevel(), c.gainAfter);
    EXPECT_EQ(last, c.heardLast);
  }
  // A packet whose peak would clip at the wanted gain gets only what keeps the peak in range.
  StreamFeed feed(2, 360);
  Snd::StreamAGC agc;
  agc.SetLevel(Snd::StreamAGC::kUnityGain * 4);
  agc.input.source = &feed.ring;
  agc.node.Request(SourceTransport::kPlaying);
  std::vector<int16_t> spiky(180, 300);
  spiky[7] = 20000;
  ASSERT_TRUE(feed.Push(spiky));
  StreamPacket* p = agc.GetPacket(0);
  ASSERT_NE(p, nullptr);
  const std::vector<int16_t> out = Samples(*p);
  p->Release();
  EXPECT_LE(out[7], 32767);
  EXPECT_GE(out[7], 32000);  // raised to just below full scale, not wrapped
  EXPECT_LT(agc.GetWorkingLevel(), 512);
}

// Each frame's 54 bits to the stub synthesis (which echoes the frame's first bits as a sample
// value), 180 samples a frame with the sign turned back; whole frames only, a segment end
// completes the output packet and sets the synthesis up afresh.
struct StubSynthesis : Snd::Lpc10Synthesis {
  void Init() override { ++inits; }
  void Decode(const uint8_t* bits, int16_t* samples) override {
    int16_t v = 0;
    for (int i = 0; i < 8; ++i) v = int16_t(v << 1 | bits[i]);
    for (uint32_t i = 0; i < Snd::Lpc10Analysis::kFrameSamples; ++i) samples[i] = int16_t(-v);
  }
  int inits = 0;
};

TEST(SndStreamVoiceNodesTest, SndLpc10DecoderTurnsWholeFramesIntoSamples) {
  StreamFeed feed(4, 81);
  uint8_t data[2][720] = {};
  StreamPacket packets[2];
  packets[0].data = data[0];
  packets[1].data = data[1];
  StubSynthesis synthesis;
  Snd::StreamLPC10Decoder decoder;
  decoder.SetPackets(720, packets, 2);  // two frames a packet
  decoder.input.source = &feed.ring;
  decoder.SetSynthesis(&synthesis);
  decoder.node.Request(SourceTransport::kPlaying);
  // 27 bytes: four frames, each starting with the byte value of its number (bits 0, 54, ...).
  std::vector<uint8_t> group(27, 0);
  auto putByte = [&](uint32_t bit, uint8_t v) {
    for (int i = 0; i < 8; ++i, ++bit) {
      if (v >> (7 - i) & 1) group[bit / 8] = uint8_t(group[bit / 8] | 0x80 >> (bit % 8));
    }
  };
  for (uint8_t f = 0; f < 4; ++f) putByte(f * 54u, uint8_t(10 + f));
  ASSERT_TRUE(feed.Push(group.data(), 27, 0, 0));
  ASSERT_TRUE(feed.Push(group.data(), 5, StreamPacket::kEndOfSegment, 720));  // 40 bits: no whole frame
  std::vector<int16_t> heard;
  std::vector<uint16_t> flags;
  while (StreamPacket* p = decoder.GetPacket(0)) {
    const std::vector<int16_t> s = Samples(*p);
    heard.insert(heard.end(), s.begin(), s.end());
    flags.push_back(p->flags);
    p->Release();
  }
  ASSERT_EQ(heard.size(), 4u * 180u + 1u);
  for (int f = 0; f < 4; ++f) EXPECT_EQ(heard[size_t(f) * 180 + 17], 10 + f) << "frame " << f;
  // Two full packets; the segment's end brings no whole frame, so it rides on one silent
  // sample, and the synthesis starts afresh.
  EXPECT_EQ(heard.back(), 0);
  EXPECT_EQ(flags, (std::vector<uint16_t>{0, 0, StreamPacket::kEndOfSegment}));
  EXPECT_EQ(synthesis.inits, 2);
  EXPECT_EQ(decoder.node.transport.position, 721u);
  // A segment that ends with frames pending completes a part-filled packet with the flag.
  ASSERT_TRUE(feed.Push(group.data(), 7, StreamPacket::kEndOfSegment, 0));  // one frame (56 bits)
  StreamPacket* p = decoder.GetPacket(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->size, 360u);
  EXPECT_EQ(p->flags, StreamPacket::kEndOfSegment);
  p->Release();
  EXPECT_EQ(synthesis.inits, 3);
}

}  // namespace
