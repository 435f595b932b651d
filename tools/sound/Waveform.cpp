/*
 * Generates 16-bit samples and serializes them. Sine and Noise pass each computed value through
 * ToSample, Decay reshapes a vector in place, and Bytes splits the finished samples into bytes.
 */
#include "tools/sound/Waveform.h"

#include <cmath>

namespace Waveform {

namespace {
int16_t ToSample(float v) {
  // Clamping first keeps the result in range: 1.5 gives 32767 and -1.5 gives -32767.
  v = std::fmax(-1.0f, std::fmin(1.0f, v));
  return static_cast<int16_t>(std::lround(v * 32767.0f));
}
}  // namespace

std::vector<int16_t> Sine(uint32_t rate, float hz, uint32_t frames, float amplitude) {
  std::vector<int16_t> out(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = double(i) / rate;
    out[i] = ToSample(amplitude * float(std::sin(2.0 * M_PI * hz * t)));
  }
  return out;
}

std::vector<int16_t> Noise(uint32_t seed, uint32_t frames, float amplitude) {
  std::vector<int16_t> out(frames);
  uint32_t state = seed;
  for (uint32_t i = 0; i < frames; ++i) {
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly, so r cannot round up to 1.
    const float r = float(state >> 8) / float(1u << 24);  // [0, 1)
    out[i] = ToSample(amplitude * (2.0f * r - 1.0f));
  }
  return out;
}

std::vector<int16_t> Silence(uint32_t frames) { return std::vector<int16_t>(frames, 0); }

void Decay(std::vector<int16_t>& samples, uint32_t rate, float seconds) {
  for (size_t i = 0; i < samples.size(); ++i) {
    // After `seconds` have passed the factor is 1/e, about 0.37; both divisors must be nonzero.
    const double k = std::exp(-(double(i) / rate) / seconds);
    samples[i] = static_cast<int16_t>(std::lround(samples[i] * k));
  }
}

std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  out.reserve(samples.size() * 2);
  for (int16_t s : samples) {
    // As unsigned, -2 is 0xFFFE and gives the bytes FE, FF.
    const uint16_t u = static_cast<uint16_t>(s);
    out.push_back(uint8_t(u & 0xFF));
    out.push_back(uint8_t(u >> 8));
  }
  return out;
}

}  // namespace Waveform
