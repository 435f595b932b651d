// The output limiter's cost: seconds of stereo output limited per second of processor time
// ("audio_s" in the counters), for quiet sound that passes unchanged and for sound at four times
// full scale that the limiter acts on in every frame, in the device's blocks. Beside the mixing
// of 64 buses (SoundMixBench) it should stay a small share of the output's work.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "port/BXLimiter.h"

namespace {

constexpr uint32_t kBlock = 1024;  // frames per render, as the device asks

void Limit(benchmark::State& state) {
  const float level = float(state.range(0)) / 4.0f;
  // One second of a 440 Hz tone, left and right a little apart.
  std::vector<float> tone(2 * 44100);
  for (size_t f = 0; f < tone.size() / 2; ++f) {
    const float v = level * float(std::sin(2.0 * M_PI * 440.0 * double(f) / 44100.0));
    tone[2 * f] = v;
    tone[2 * f + 1] = 0.8f * v;
  }
  BXLimiter limiter;
  std::vector<float> block(2 * kBlock);
  size_t at = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < block.size(); ++i) block[i] = tone[(at + i) % tone.size()];
    at = (at + block.size()) % tone.size();
    limiter.Process(block.data(), kBlock, 2);
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["audio_s"] =
      benchmark::Counter(double(state.iterations()) * kBlock / 44100.0, benchmark::Counter::kIsRate);
}
// The level in quarters of full scale: a quarter (quiet) and four times full scale (loud).
BENCHMARK(Limit)->Arg(1)->Arg(16);

}  // namespace
