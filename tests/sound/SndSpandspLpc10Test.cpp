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
