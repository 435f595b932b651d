/*
 * Checks the conversion of 16-bit samples at several rates to 32-bit floats at 44100 Hz. The
 * converter keeps its result under the caller's key, so each conversion here needs a key not used
 * before in the program; a repeated one returns the earlier block.
 */
#include "port/BXCoreAudioConverter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/LogCapture.h"

namespace {

// Little-endian 16-bit bytes of the samples, as a sample bank holds them.
std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes;
  for (int16_t s : samples) {
    // The cast to unsigned makes the split well defined for negative samples: -2 is 0xFFFE and
    // gives FE, then FF.
    bytes.push_back(uint8_t(uint16_t(s) & 0xFF));
    bytes.push_back(uint8_t(uint16_t(s) >> 8));
  }
  return bytes;
}

TEST(SoundConverter, SoundRampAt22050BecomesInterpolated44100) {
  std::vector<int16_t> ramp;
  for (int i = 0; i < 50; ++i) ramp.push_back(int16_t(i * 600 - 12000));
  std::vector<uint8_t> input = Bytes(ramp);
  input.push_back(0x55);  // a trailing odd byte is no sample
  const std::vector<uint8_t> original = input;

  uint32_t size = 0, rate = 0;
  auto* out = static_cast<const float*>(BXCoreAudioConverter::CreateAndFillBuffer(
      input.data(), 22050, uint32_t(input.size()), 0xA1, &size, &rate));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(rate, 44100u);
  // 101 input bytes hold 50 whole samples; doubling the rate makes 100 floats of 4 bytes.
  ASSERT_EQ(size, 100u * 4);
  for (size_t i = 0; i < ramp.size(); ++i) {
    EXPECT_EQ(out[2 * i], float(ramp[i]) / 32768.0f) << i;
    // Odd outputs lie midway between neighbours: -12000 and -11400 give -11700 / 32768. The last
    // sample has no neighbour and is repeated.
    const float next = i + 1 < ramp.size() ? float(ramp[i + 1]) : float(ramp[i]);
    EXPECT_FLOAT_EQ(out[2 * i + 1], (float(ramp[i]) + next) / 2.0f / 32768.0f) << i;
  }
  EXPECT_EQ(input, original);  // read as it is, never swapped

  // The same key again: the kept block, whatever the input now says.
  std::vector<uint8_t> other(8, 0x7F);
  uint32_t size2 = 0, rate2 = 0;
  EXPECT_EQ(BXCoreAudioConverter::CreateAndFillBuffer(other.data(), 11025, 8, 0xA1, &size2, &rate2),
            out);
  EXPECT_EQ(size2, size);
  EXPECT_EQ(rate2, 44100u);
  EXPECT_EQ(other, std::vector<uint8_t>(8, 0x7F));
}

TEST(SoundConverter, SoundRatesConvertToTheirLengths) {
  struct Case {
    uint32_t rate, frames, outFrames;
  } cases[] = {{44100, 10, 10}, {11025, 10, 40}, {48000, 480, 441}, {22050, 0, 0}};
  uint32_t key = 0xB000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    std::vector<uint8_t> input = Bytes(std::vector<int16_t>(c.frames, 1000));
    // Starts at a value no case expects, so the empty case shows that the size is written.
    uint32_t size = 7;
    void* out = BXCoreAudioConverter::CreateAndFillBuffer(input.data(), c.rate, uint32_t(input.size()),
                                                          key++, &size, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(size, c.outFrames * 4);
    for (uint32_t i = 0; i < c.outFrames; ++i) EXPECT_EQ(static_cast<float*>(out)[i], 1000.0f / 32768.0f);
  }
  LogCapture log;
  int16_t sample = 1;
  // No length follows from a rate of 0, so the call logs it and returns null.
  EXPECT_EQ(BXCoreAudioConverter::CreateAndFillBuffer(&sample, 0, 2, key, nullptr, nullptr), nullptr);
  EXPECT_TRUE(log.Contains("rate 0"));
}

}  // namespace
