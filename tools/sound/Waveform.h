#pragma once
// Waveform: generated mono 16-bit sample data for sound fixtures and the demo's banks: sines,
// seeded noise, exponential decays and silence, and their little-endian bytes.

#include <cstdint>
#include <vector>

namespace Waveform {

// `frames` samples of a sine of `hz` at `rate`, peak `amplitude` (0..1).
std::vector<int16_t> Sine(uint32_t rate, float hz, uint32_t frames, float amplitude);
// White noise from a seeded generator (the same seed gives the same samples).
std::vector<int16_t> Noise(uint32_t seed, uint32_t frames, float amplitude);
std::vector<int16_t> Silence(uint32_t frames);
// Multiplies the samples by exp(-t / seconds) at `rate`.
void Decay(std::vector<int16_t>& samples, uint32_t rate, float seconds);
// The samples as 16-bit little-endian bytes.
std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples);

}  // namespace Waveform
