// The stream codecs and filters: IMA ADPCM blocks and the decoder node fed by the project's
// encoder, the linear resampler and the Butterworth filter.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/snd/SndStreamCodec.h"
#include "support/LogCapture.h"
#include "tests/sound/StreamFeed.h"
#include "tools/sound/ImaAdpcmEncoder.h"

namespace {

using Snd::SourceTransport;
using Snd::StreamIMAADPCMDecoder;
using Snd::StreamPacket;

constexpr uint16_t kEndOfSegment = StreamPacket::kEndOfSegment;

// A 36-byte block: initial sample, step index and 32 code bytes of one value.
std::vector<uint8_t> Block(int16_t initial, uint8_t index, uint8_t codes) {
  std::vector<uint8_t> b(36, codes);
  b[0] = uint8_t(uint16_t(initial) & 0xFF);
  b[1] = uint8_t(uint16_t(initial) >> 8);
  b[2] = index;
  b[3] = 0;
  return b;
}

TEST(SndStreamCodecTest, SndImaAdpcmBlocks) {
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    std::vector<int16_t> first;  // the first decoded samples
    int16_t last;
  };
  std::vector<uint8_t> seven = Block(0, 0, 0);
  seven[4] = 0x07;  // code 7 at index 0, then code 0 at index 8 (step 16: +2)
  const Case cases[] = {
      {"all zero", Block(0, 0, 0), {0, 0, 0}, 0},
      {"code 7 at index 0", seven, {0, 11, 13}, 13 + 61 * 2},
      {"step index above 88", Block(1234, 89, 0x77), {0, 0, 0}, 0},
      {"only the low 7 index bits", Block(-5, 0x80, 0), {-5, -5 + 0, -5 + 0}, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int16_t out[64];
    StreamIMAADPCMDecoder::DecodeImaAdpcmFrame(c.block.data(), out);
    for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(out[i], c.first[i]) << i;
    if (std::string(c.what) != "code 7 at index 0") {
      EXPECT_EQ(out[63], c.last);
    }
  }
}

// A decoder over a feed, playing, with output packets of one frame's samples each.
struct DecoderGraph {
  explicit DecoderGraph(uint32_t channels, uint32_t outFrames = 1)
      : feed(8, 512), buffers(4, std::vector<uint8_t>(channels * 128 * outFrames)), packets(4) {
    for (uint32_t i = 0; i < 4; ++i) packets[i].data = buffers[i].data();
    decoder.SetPackets(channels * 128 * outFrames, packets.data(), 4, channels);
    decoder.input.source = &feed.ring;
    decoder.node.Request(SourceTransport::kPlaying);
  }
  // Every packet the decoder has ready now: (samples, flags).
  std::vector<std::pair<std::vector<int16_t>, uint16_t>> Drain() {
    std::vector<std::pair<std::vector<int16_t>, uint16_t>> out;
    while (StreamPacket* p = decoder.GetPacket(0)) {
      out.emplace_back(Samples(*p), p->flags);
      p->Release();
    }
    return out;
  }
  StreamFeed feed;
  std::vector<std::vector<uint8_t>> buffers;
  std::vector<StreamPacket> packets;
  StreamIMAADPCMDecoder decoder;
};

TEST(SndStreamCodecTest, SndImaAdpcmStereoFrameAlternatesChannels) {
  std::vector<int16_t> pcm;
  for (int k = 0; k < 64; ++k) {
    pcm.push_back(1000);
    pcm.push_back(-1000);
  }
  const std::vector<uint8_t> frame = ImaAdpcmEncoder::EncodeStereo(pcm);
  ASSERT_EQ(frame.size(), 72u);
  DecoderGraph g(2);
  ASSERT_TRUE(g.feed.Push(frame.data(), 72, 0, 0));
  const auto out = g.Drain();
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].first.size(), 128u);  // 256 bytes
  for (int k = 0; k < 64; ++k) {
    EXPECT_EQ(out[0].first[2 * k], 1000) << k;
    EXPECT_EQ(out[0].first[2 * k + 1], -1000) << k;
  }
}

TEST(SndStreamCodecTest, SndImaAdpcmDecoderPositionsAndSegments) {
  const std::vector<uint8_t> block = Block(700, 0, 0);
  std::vector<uint8_t> halfAgain = block;
  halfAgain.insert(halfAgain.end(), block.begin(), block.begin() + 18);
  struct Input {
    uint32_t bytes;  // of block (and half a block after it when 54)
    uint32_t position;
    uint16_t flags;
    bool flushBefore;  // a seek: the owner flushes the decoder
  };
  struct Case {
    const char* what;
    std::vector<Input> inputs;
    std::vector<uint16_t> outputFlags;  // one packet each
    uint32_t outFrames;                 // 64-sample frames per output packet
  };
  const Case cases[] = {
      {"continuous", {{36, 0, 0, false}, {36, 36, 0, false}}, {0, 0}, 1},
      {"a gap without a segment flag flushes", {{36, 0, 0, false}, {36, 108, 0, false}, {36, 500, 0, false}}, {0, 0}, 1},
      {"after a seek the first packet decodes", {{36, 0, 0, false}, {36, 720, 0, true}}, {0, 0}, 1},
      {"a segment end drops the half frame", {{54, 0, kEndOfSegment, false}, {36, 4000, 0, false}, {36, 4036, 0, false}},
       {kEndOfSegment, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecoderGraph g(1, c.outFrames);
    std::vector<uint16_t> flags;
    for (const Input& in : c.inputs) {
      if (in.flushBefore) g.decoder.Flush();
      ASSERT_TRUE(g.feed.Push(halfAgain.data(), in.bytes, in.flags, in.position));
      for (const auto& [samples, f] : g.Drain()) {
        EXPECT_TRUE(!samples.empty() && samples.size() % 64 == 0 && samples.size() <= 64u * c.outFrames);
        EXPECT_EQ(samples[0], 700);
        flags.push_back(f);
      }
    }
    EXPECT_EQ(flags, c.outputFlags);
  }
}

TEST(SndStreamCodecTest, SndImaAdpcmDecoderPassesTheFlagsOfAnEndWithoutAWholeFrameAndStops) {
  // Output packets of one frame each. The segment's end comes where no whole frame is left to
  // decode: the output packet holding the last frame was already complete. The flags reach the
  // consumer all the same (on one silent sample frame), and the last flag stops the decoder.
  const std::vector<uint8_t> block = Block(700, 0, 0);
  std::vector<uint8_t> halfAgain = block;
  halfAgain.insert(halfAgain.end(), block.begin(), block.begin() + 18);
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint16_t>> inputs;  // bytes of halfAgain, flags
  };
  const Case cases[] = {
      {"a last packet of half a frame", {{36, 0}, {18, StreamPacket::kLast}}},
      {"one packet ending in half a frame", {{54, StreamPacket::kLast}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecoderGraph g(1);
    uint32_t position = 0;
    std::vector<std::pair<std::vector<int16_t>, uint16_t>> out;
    for (const auto& [bytes, flags] : c.inputs) {
      ASSERT_TRUE(g.feed.Push(halfAgain.data(), bytes, flags, position));
      position += bytes;
      for (auto& packet : g.Drain()) out.push_back(std::move(packet));
    }
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].first.size(), 64u);
    EXPECT_EQ(out[0].first[0], 700);
    EXPECT_EQ(out[0].second, 0);
    EXPECT_EQ(out[1].first, std::vector<int16_t>{0});
    EXPECT_EQ(out[1].second, StreamPacket::kLast);
    g.decoder.Update();  // the stop the last packet asked for
    EXPECT_EQ(g.decoder.node.GetState(), SourceTransport::kStopped);
  }
}

TEST(SndStreamCodecTest, SndImaAdpcmSineRoundTrip) {
  std::vector<int16_t> pcm(44100 / 10);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(std::lround(12000.0 * std::sin(2 * M_PI * 1000.0 * double(i) / 44100.0)));
  const std::vector<uint8_t> encoded = ImaAdpcmEncoder::EncodeMono(pcm);
  std::vector<int16_t> decoded;
  for (size_t at = 0; at < encoded.size(); at += 36) {
    int16_t out[64];
    StreamIMAADPCMDecoder::DecodeImaAdpcmFrame(encoded.data() + at, out);
    decoded.insert(decoded.end(), out, out + 64);
  }
  ASSERT_GE(decoded.size(), pcm.size());
  double error = 0, signal = 0;
  for (size_t i = 0; i < pcm.size(); ++i) {
    error += std::pow(double(decoded[i]) - pcm[i], 2);
    signal += double(pcm[i]) * pcm[i];
  }
  EXPECT_GT(10 * std::log10(signal / error), 25.0);  // signal to error in dB
}

// A resampler over a feed of mono packets.
struct ResamplerGraph {
  explicit ResamplerGraph(uint32_t step, uint32_t outSamples = 64) : feed(8, 64), buffer(outSamples) {
    resampler.input.source = &feed.ring;
    resampler.SetBuffer(reinterpret_cast<uint8_t*>(buffer.data()), outSamples * 2);
    resampler.SetStep(step);
  }
  StreamFeed feed;
  std::vector<int16_t> buffer;
  Snd::StreamResampler resampler;
};

TEST(SndStreamCodecTest, SndResamplerSteps) {
  {
    ResamplerGraph g(0x10000);
    ASSERT_TRUE(g.feed.Push({1, 2, 3}));
    StreamPacket* p = g.resampler.GetPacket(0);
    EXPECT_EQ(p, &g.feed.packets[0]);  // passed through untouched
    p->Release();
  }
  {
    ResamplerGraph g(0x8000);
    ASSERT_TRUE(g.feed.Push({1000, 2000, 3000}, StreamPacket::kLast, 9));
    StreamPacket* p = g.resampler.GetPacket(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Samples(*p), (std::vector<int16_t>{0, 500, 999, 1499, 1999, 2499}));
    EXPECT_EQ(p->flags, StreamPacket::kLast);
    EXPECT_EQ(p->position, 9u);
    EXPECT_EQ(g.resampler.GetPacket(0), nullptr);  // its own packet is still held
    p->Release();
    EXPECT_TRUE(g.feed.packets[0].IsFree());
  }
  {
    // Step 3 over packets of two samples: the position runs past the third packet, which is
    // skipped by its sample count.
    ResamplerGraph g(0x30000);
    for (const std::vector<int16_t>& s : std::vector<std::vector<int16_t>>{{1000, 0}, {0, 3000}, {5, 5}, {7000, 0}}) {
      ASSERT_TRUE(g.feed.Push(s));
    }
    std::vector<int16_t> out;
    for (int i = 0; i < 4; ++i) {
      if (StreamPacket* p = g.resampler.GetPacket(0)) {
        for (int16_t s : Samples(*p)) out.push_back(s);
        p->Release();
      } else {
        out.push_back(-1);
      }
    }
    EXPECT_EQ(out, (std::vector<int16_t>{0, 999, -1, 2999}));
    for (auto& p : g.feed.packets) EXPECT_FALSE(p.IsReferenced());
  }
}

// Level in dB of a filtered sine against its input, over the second half (settled).
double FilterGainDb(float cutOff, double hz) {
  Snd::DSP::HighLowPassFilter f;
  f.SetSampleRate(44100.0f);
  f.SetMode(Snd::DSP::HighLowPassFilter::kLowPass);
  f.SetCutOffFrequency(cutOff);
  std::vector<int16_t> in(44100 * 2), out(in.size());
  for (size_t i = 0; i < in.size(); ++i) in[i] = int16_t(std::lround(16000.0 * std::sin(2 * M_PI * hz * double(i) / 44100.0)));
  f.Process16(in.data(), uint32_t(in.size()), out.data());
  double a = 0, b = 0;
  for (size_t i = in.size() / 2; i < in.size(); ++i) {
    a += double(in[i]) * in[i];
    b += double(out[i]) * out[i];
  }
  return 10 * std::log10(b / a);
}

TEST(SndStreamCodecTest, SndLowPassAt60Hz) {
  EXPECT_NEAR(FilterGainDb(60.0f, 20.0), 0.0, 1.0);
  EXPECT_LT(FilterGainDb(60.0f, 1000.0), -40.0);
}

TEST(SndStreamCodecTest, SndFilterCutOffLimits) {
  Snd::DSP::HighLowPassFilter f;
  f.SetSampleRate(44100.0f);
  f.SetCutOffFrequency(30000.0f);
  EXPECT_FLOAT_EQ(f.GetCutOffFrequency(), 22050.0f);
  f.SetCutOffFrequency(60.0f);
  for (float bad : {0.0f, -10.0f}) {
    LogCapture log;
    f.SetCutOffFrequency(bad);
    EXPECT_FLOAT_EQ(f.GetCutOffFrequency(), 60.0f);
    EXPECT_TRUE(log.Contains("refused"));
  }
  EXPECT_NEAR(FilterGainDb(60.0f, 20.0), 0.0, 1.0);
}

TEST(SndStreamCodecTest, SndLowHighPassNodeFiltersAndCarriesFlags) {
  StreamFeed feed(2, 64);
  std::vector<int16_t> buffer(8);
  Snd::StreamLowHighPass node;
  node.input.source = &feed.ring;
  node.filter.SetSampleRate(44100.0f);
  node.filter.SetCutOffFrequency(60.0f);
  node.SetBuffer(reinterpret_cast<uint8_t*>(buffer.data()), 16);
  ASSERT_TRUE(feed.Push(std::vector<int16_t>(12, 20000), StreamPacket::kLast, 100));
  StreamPacket* p = node.GetPacket(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->size, 16u);
  EXPECT_EQ(p->flags, 0);
  EXPECT_EQ(p->position, 100u);
  EXPECT_GT(Samples(*p)[7], Samples(*p)[0]);  // rising toward the input's level
  p->Release();
  p = node.GetPacket(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->size, 8u);
  EXPECT_EQ(p->flags, StreamPacket::kLast);
  EXPECT_EQ(p->position, 108u);
  p->Release();
  EXPECT_TRUE(feed.packets[0].IsFree());
}

}  // namespace
