// The output's limiter: quiet sound passes bit for bit, only later by the look-ahead; loud sound
// never passes the threshold, keeps the shape of its waveform (no sample at full scale, no flat
// tops) and the balance of a frame's channels; the gain is down before a loud onset leaves and
// comes back after a loud moment; a value that is not finite never reaches the device.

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

// Interleaved frames through the limiter in the device's blocks.
void Limit(BXLimiter& limiter, std::vector<float>& s) {
  for (size_t at = 0; at < s.size(); at += 2 * 512) {
    limiter.Process(s.data() + at, uint32_t(std::min<size_t>(512, (s.size() - at) / 2)), 2);
  }
}

// Samples at full scale, and the longest run of one value over half the peak, in one channel.
struct Tops {
  size_t atFullScale = 0;
  size_t longestFlat = 0;
};
Tops CountTops(const std::vector<float>& s, size_t channel) {
  Tops t;
  const float loud = 0.5f * Peak(s);
  size_t run = 0;
  for (size_t i = channel; i < s.size(); i += 2) {
    t.atFullScale += std::fabs(s[i]) == BXLimiter::kCeiling;
    run = std::fabs(s[i]) > loud && i >= 2 && s[i] == s[i - 2] ? run + 1 : 1;
    t.longestFlat = std::max(t.longestFlat, run);
  }
  return t;
}

}  // namespace

TEST(BXLimiterTest, SoundLevelsAtTheCeiling) {
  struct Case {
    const char* what;
    float level;
    bool unchanged;  // every sample passes bit for bit, later by the look-ahead
  };
  const Case cases[] = {
      {"quiet", 0.5f, true},
      {"at the threshold", BXLimiter::kThreshold, true},
      {"full scale", BXLimiter::kCeiling, false},
      {"twice full scale", 2.0f, false},
      {"the demo's worst, five and a half times", 5.5f, false},
      {"far beyond", 1.0e6f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BXLimiter limiter;
    const size_t delay = 2 * size_t(limiter.LookAheadFrames());
    ASSERT_GT(delay, 0u);
    const std::vector<float> in = Sine(44100, c.level);
    std::vector<float> out = in;
    Limit(limiter, out);
    EXPECT_LE(Peak(out), BXLimiter::kCeiling);
    if (c.unchanged) {
      for (size_t i = 0; i < delay; ++i) ASSERT_EQ(out[i], 0.0f) << i;
      for (size_t i = delay; i < out.size(); ++i) ASSERT_EQ(out[i], in[i - delay]) << i;
      continue;
    }
    EXPECT_LE(Peak(out), BXLimiter::kThreshold * 1.000001f);
    for (size_t channel : {0, 1}) {
      const Tops tops = CountTops(out, channel);
      EXPECT_EQ(tops.atFullScale, 0u) << channel;
      EXPECT_LT(tops.longestFlat, 3u) << channel;
    }
    // Not silenced: the last 0.1 s stands near the threshold, and the right side stays at half
    // the left (one gain for the whole frame).
    EXPECT_GT(Peak(out, out.size() - 8820), 0.95f * BXLimiter::kThreshold);
    for (size_t f = 0; f < out.size() / 2; f += 97) EXPECT_NEAR(out[2 * f + 1], 0.5f * out[2 * f], 1e-6f) << f;
  }
}

TEST(BXLimiterTest, SoundTheGainFallsAheadOfALoudOnsetAndComesBackAfterIt) {
  BXLimiter limiter;
  const size_t delay = limiter.LookAheadFrames();
  // Quiet sound, then 0.1 s at four times full scale from frame 2000 on.
  std::vector<float> in = Sine(2000 + 4410, 0.25f);
  for (size_t i = 2 * 2000; i < in.size(); ++i) in[i] *= 16.0f;
  std::vector<float> out = in;
  Limit(limiter, out);
  EXPECT_NEAR(limiter.Gain(), BXLimiter::kThreshold / 4.0f, 0.01f);
  EXPECT_LE(Peak(out), BXLimiter::kThreshold * 1.000001f);
  // Quiet frames well before the onset pass as they came; those that leave just before it are
  // already turned down, and nothing was flattened.
  const size_t onset = 2 * (2000 + delay);  // where the first loud frame leaves
  for (size_t i = 2 * delay; i < onset - 4 * delay; ++i) ASSERT_EQ(out[i], in[i - 2 * delay]) << i;
  double before = 0.0, after = 0.0;
  for (size_t i = onset - delay / 2 * 2; i < onset; ++i) {
    before += std::fabs(in[i - 2 * delay]);
    after += std::fabs(out[i]);
  }
  EXPECT_LT(after, 0.9 * before);
  EXPECT_EQ(CountTops(out, 0).atFullScale, 0u);
  EXPECT_LT(CountTops(out, 0).longestFlat, 3u);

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
  const size_t delay = 2 * size_t(limiter.LookAheadFrames());
  std::vector<float> s = {0.5f, 0.25f, nan, 0.5f, -inf, 0.1f, 0.5f, 0.25f};
  s.resize(s.size() + delay, 0.0f);  // and silence that carries them out
  limiter.Process(s.data(), uint32_t(s.size() / 2), 2);
  EXPECT_EQ(std::vector<float>(s.begin() + delay, s.end()),
            (std::vector<float>{0.5f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.25f}));
  EXPECT_EQ(limiter.Gain(), 1.0f);  // the bad frames did not touch the gain
}
