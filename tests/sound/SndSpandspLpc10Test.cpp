// The voice coder's analysis through spandsp: the 54 bits it hands the framing are spandsp's
// own frame, bit for bit, so a decoder of spandsp's packing hears the same speech.

#include <gtest/gtest.h>

#include <spandsp/telephony.h>
#include <spandsp/lpc10.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "sound/snd/SndSpandspLpc10.h"
#include "tests/sound/VoiceSignals.h"

namespace {

constexpr int kFrame = Snd::Lpc10Analysis::kFrameSamples;

// A voiced-sounding frame: a 150 Hz tone with two harmonics at 8 kHz.
std::vector<int16_t> Voice(int frames, double gain) {
  std::vector<int16_t> pcm(size_t(frames) * kFrame);
  for (size_t i = 0; i < pcm.size(); ++i) {
    const double t = double(i) / 8000.0;
    const double v = std::sin(2 * M_PI * 150 * t) + 0.5 * std::sin(2 * M_PI * 300 * t) +
                     0.25 * std::sin(2 * M_PI * 450 * t);
    pcm[i] = int16_t(std::lround(gain * v));
  }
  return pcm;
}

std::vector<int16_t> Decode(const std::vector<uint8_t>& code) {
  lpc10_decode_state_t* decoder = lpc10_decode_init(nullptr, 1);
  std::vector<int16_t> out(code.size() / Snd::SpandspLpc10::kPackedBytes * kFrame);
  const int n = lpc10_decode(decoder, out.data(), code.data(), int(code.size()));
  lpc10_decode_free(decoder);
  out.resize(size_t(n));
  return out;
}

TEST(SndSpandspLpc10Test, TheStreamBitsAreSpandspsOwnFrame) {
  const std::vector<int16_t> pcm = Voice(6, 12000.0);
  // spandsp's own coder and packing, as a reference.
  lpc10_encode_state_t* reference = lpc10_encode_init(nullptr, 1);
  std::vector<uint8_t> own(6 * Snd::SpandspLpc10::kPackedBytes);
  ASSERT_EQ(lpc10_encode(reference, own.data(), pcm.data(), int(pcm.size())), int(own.size()));
  lpc10_encode_free(reference);

  Snd::SpandspLpc10 analysis;
  analysis.Init();
  std::vector<uint8_t> repacked(own.size());
  for (int f = 0; f < 6; ++f) {
    uint8_t bits[Snd::Lpc10Analysis::kFrameBits];
    analysis.Encode(pcm.data() + f * kFrame, bits);
    for (uint8_t b : bits) ASSERT_LE(b, 1);
    uint8_t* packed = repacked.data() + f * Snd::SpandspLpc10::kPackedBytes;
    Snd::SpandspLpc10::Pack(bits, packed);
    // 54 bits fill six bytes and the top six bits of the seventh.
    EXPECT_EQ(own[size_t(f) * 7 + 6] & 0x03, 0) << "frame " << f;
  }
  EXPECT_EQ(repacked, own);
  const std::vector<int16_t> heard = Decode(repacked);
  EXPECT_EQ(heard.size(), pcm.size());
  EXPECT_EQ(heard, Decode(own));

  // Set up again, the analysis starts over: the same speech gives the same first frame.
  analysis.Init();
  uint8_t again[Snd::Lpc10Analysis::kFrameBits];
  analysis.Encode(pcm.data(), again);
  uint8_t packed[Snd::SpandspLpc10::kPackedBytes];
  Snd::SpandspLpc10::Pack(again, packed);
  EXPECT_TRUE(std::equal(packed, packed + 7, own.begin()));
}

// The playback's synthesis hears what spandsp's own decoder hears from the stream bits, and the
// speech keeps its pitch through the coder; set up again, it starts over.
TEST(SndSpandspLpc10Test, TheSynthesisHearsTheSpeechWithItsPitch) {
  constexpr int kFrames = 40;  // 0.9 s
  const std::vector<int16_t> pcm = voice_test::Buzz(size_t(kFrames) * kFrame, 125.0, 12000.0);
  Snd::SpandspLpc10 analysis;
  analysis.Init();
  std::vector<uint8_t> stream(size_t(kFrames) * Snd::Lpc10Analysis::kFrameBits);
  std::vector<uint8_t> packed(size_t(kFrames) * Snd::SpandspLpc10::kPackedBytes);
  for (int f = 0; f < kFrames; ++f) {
    analysis.Encode(pcm.data() + f * kFrame, &stream[size_t(f) * Snd::Lpc10Analysis::kFrameBits]);
    Snd::SpandspLpc10::Pack(&stream[size_t(f) * Snd::Lpc10Analysis::kFrameBits], &packed[size_t(f) * 7]);
  }
  const std::vector<int16_t> reference = Decode(packed);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Snd::SpandspLpc10Synthesis synthesis;
    synthesis.Init();
    if (round == 1) {  // a first use, then set up again: the same output
      int16_t scratch[kFrame];
      synthesis.Decode(&stream[size_t(7) * Snd::Lpc10Analysis::kFrameBits], scratch);
      synthesis.Init();
    }
    std::vector<int16_t> heard(pcm.size());
    for (int f = 0; f < kFrames; ++f) {
      synthesis.Decode(&stream[size_t(f) * Snd::Lpc10Analysis::kFrameBits], heard.data() + f * kFrame);
    }
    EXPECT_EQ(heard, reference);
    std::vector<float> tail(heard.begin() + 10 * kFrame, heard.end());  // past the coder's delay
    for (float& v : tail) v /= 32768.0f;
    EXPECT_NEAR(voice_test::PitchHz(tail, 8000.0), 125.0, 12.5);
    EXPECT_GT(voice_test::Rms(tail), 0.02);
  }
}

TEST(SndSpandspLpc10Test, UnpackAndPackAreInverse) {
  const uint8_t packed[Snd::SpandspLpc10::kPackedBytes] = {0x80, 0x01, 0xA5, 0x5A, 0xFF, 0x00, 0xFC};
  uint8_t bits[Snd::Lpc10Analysis::kFrameBits];
  Snd::SpandspLpc10::Unpack(packed, bits);
  EXPECT_EQ(bits[0], 1);   // most significant bit first
  EXPECT_EQ(bits[1], 0);
  EXPECT_EQ(bits[15], 1);  // the second byte's lowest bit
  EXPECT_EQ(bits[53], 1);  // the seventh byte's sixth bit
  uint8_t back[Snd::SpandspLpc10::kPackedBytes];
  Snd::SpandspLpc10::Pack(bits, back);
  EXPECT_TRUE(std::equal(back, back + 7, packed));
}

}  // namespace
