#include "port/BXLimiter.h"

#include <algorithm>
#include <cmath>

BXLimiter::BXLimiter(uint32_t rate)
    : mRelease(1.0f - std::exp(-1.0f / (float(rate ? rate : 1) * kReleaseSeconds))) {}

void BXLimiter::Process(float* interleaved, uint32_t frames, uint32_t channels) {
  for (uint32_t f = 0; f < frames; ++f) {
    float* frame = interleaved + size_t(f) * channels;
    float peak = 0.0f;
    bool finite = true;
    for (uint32_t c = 0; c < channels; ++c) {
      if (!std::isfinite(frame[c])) finite = false;
      peak = std::fmax(peak, std::fabs(frame[c]));
    }
    if (!finite) {
      for (uint32_t c = 0; c < channels; ++c) frame[c] = 0.0f;
      continue;
    }
    mGain += (1.0f - mGain) * mRelease;
    if (peak * mGain > kCeiling) mGain = kCeiling / peak;
    if (mGain == 1.0f) continue;
    // The product can round one step past the ceiling.
    for (uint32_t c = 0; c < channels; ++c) frame[c] = std::clamp(frame[c] * mGain, -kCeiling, kCeiling);
  }
}
