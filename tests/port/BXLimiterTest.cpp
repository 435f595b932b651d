// The output's limiter: quiet sound passes bit for bit, loud sound never leaves the ceiling and
// both channels of a frame keep their balance, the gain comes back after a loud moment, and a
// value that is not finite never reaches the device.

#include "port/BXLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Interleaved stereo: a 440 Hz sine of `level` on the left, half of it on the right.
std::vector<float> Sine(uint32_t frames, float level) {
  std::vector<float> s(2 * size_t(frames));
  for (uint32_t f = 0; f < frames; ++f) {
    const float v = level * float(std::sin(2.0 * M_PI * 440.0 * f / 44100.0));
    s[2 * f] = v;
    s[2 * f + 1] = 0.5f * v;
  }
  return s;
}

float Peak(const std::vector<float>& s, size_t from = 0) {
  float peak = 0.0f;
  for (size_t i = from; i < s.size(); ++i) peak = std::fmax(peak, std::fabs(s[i]));
  return peak;
}

}  // namespace

TEST(BXLimiterTest, SoundLevelsAtTheCeiling) {
  struct Case {
    const char* what;
    float level;
    bool unchanged;  // every sample passes bit for bit
  };
  const Case cases[] = {
      {"quiet", 0.5f, true},
      {"just below the ceiling", BXLimiter::kCeiling, true},
      {"twice full scale", 2.0f, false},
      {"the demo's worst, five and a half times", 5.5f, false},
      {"far beyond", 1.0e6f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BXLimiter limiter;
    const std::vector<float> in = Sine(44100, c.level);
    std::vector<float> out = in;
    for (size_t at = 0; at < out.size(); at += 2 * 512) {  // the device's blocks
      limiter.Process(out.data() + at, uint32_t(std::min<size_t>(512, (out.size() - at) / 2)), 2);
    }
    EXPECT_LE(Peak(out), BXLimiter::kCeiling);
    if (c.unchanged) {
      EXPECT_EQ(out, in);
      continue;
    }
    // Not silenced: the last 0.1 s stands near the ceiling, and the right side stays at half
    // the left (one gain for the whole frame).
    EXPECT_GT(Peak(out, out.size() - 8820), 0.9f * BXLimiter::kCeiling);
    for (size_t f = 0; f < out.size() / 2; f += 97) EXPECT_NEAR(out[2 * f + 1], 0.5f * out[2 * f], 1e-6f) << f;
  }
}

TEST(BXLimiterTest, SoundTheGainComesBackAfterALoudMoment) {
  BXLimiter limiter;
  std::vector<float> blast = Sine(4410, 4.0f);  // 0.1 s at four times full scale
  limiter.Process(blast.data(), 4410, 2);
  EXPECT_NEAR(limiter.Gain(), BXLimiter::kCeiling / 4.0f, 0.01f);
  std::vector<float> quiet = Sine(44100, 0.25f);  // then a second of quiet sound
  limiter.Process(quiet.data(), 44100, 2);
  EXPECT_GT(limiter.Gain(), 0.97f);  // four time constants back
  EXPECT_GT(Peak(quiet, quiet.size() - 8820), 0.24f);
  limiter.Reset();
  EXPECT_EQ(limiter.Gain(), 1.0f);
}

TEST(BXLimiterTest, SoundAValueThatIsNotFiniteIsSilenced) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  BXLimiter limiter;
  std::vector<float> s = {0.5f, 0.25f, nan, 0.5f, -inf, 0.1f, 0.5f, 0.25f};
  limiter.Process(s.data(), 4, 2);
  EXPECT_EQ(s, (std::vector<float>{0.5f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.25f}));
  EXPECT_EQ(limiter.Gain(), 1.0f);  // the bad frames did not touch the gain
}
