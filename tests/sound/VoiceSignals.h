#pragma once
// Test speech for the voice-chat tests: a voiced buzz, and the pitch a signal carries.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace voice_test {

// A voiced-sounding signal at 8 kHz: a tone of `hz` with two harmonics, peak about `gain`.
inline std::vector<int16_t> Buzz(size_t samples, double hz, double gain) {
  std::vector<int16_t> pcm(samples);
  for (size_t i = 0; i < samples; ++i) {
    const double t = double(i) / 8000.0;
    const double v = std::sin(2 * M_PI * hz * t) + 0.5 * std::sin(2 * M_PI * 2 * hz * t) +
                     0.25 * std::sin(2 * M_PI * 3 * hz * t);
    pcm[i] = int16_t(std::lround(gain * v / 1.75));
  }
  return pcm;
}

// The fundamental of a signal sampled at `rate` between 60 and 400 Hz: the lag of the highest
// normalised autocorrelation.
inline double PitchHz(const std::vector<float>& x, double rate) {
  const size_t minLag = size_t(rate / 400.0), maxLag = size_t(rate / 60.0);
  if (x.size() < 2 * maxLag) return 0.0;
  double best = -1.0;
  size_t bestLag = 0;
  for (size_t lag = minLag; lag <= maxLag; ++lag) {
    double sum = 0.0, e0 = 0.0, e1 = 0.0;
    for (size_t i = 0; i + lag < x.size(); ++i) {
      sum += double(x[i]) * x[i + lag];
      e0 += double(x[i]) * x[i];
      e1 += double(x[i + lag]) * x[i + lag];
    }
    const double r = e0 > 0 && e1 > 0 ? sum / std::sqrt(e0 * e1) : 0.0;
    if (r > best) {
      best = r;
      bestLag = lag;
    }
  }
  return bestLag ? rate / double(bestLag) : 0.0;
}

inline double Rms(const std::vector<float>& x) {
  double e = 0.0;
  for (float v : x) e += double(v) * v;
  return x.empty() ? 0.0 : std::sqrt(e / double(x.size()));
}

}  // namespace voice_test
