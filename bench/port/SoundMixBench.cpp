// The sound output's mixing cost: seconds of stereo output mixed per second of processor
// time ("audio_s" in the counters), for 64 playing 3D buses (half of them read at 22050 Hz
// through the resampler, all panned and attenuated by distance), against plain summing of
// the same 64 sources without resampling or panning.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "port/BXCoreAudio.h"
#include "port/BXDirectSound.h"

namespace {

constexpr uint32_t kSources = 64;
constexpr uint32_t kBlock = 1024;           // frames per render, as the device asks
constexpr uint32_t kSourceSamples = 44100;  // one second at 44100 Hz

std::vector<int16_t> Tone(uint32_t index) {
  std::vector<int16_t> samples(kSourceSamples);
  const double step = 2.0 * M_PI * (110.0 + 37.0 * index) / 44100.0;
  for (uint32_t i = 0; i < kSourceSamples; ++i) {
    samples[i] = int16_t(std::lround(1000.0 * std::sin(step * i)));
  }
  return samples;
}

void MixSixtyFourBuses(benchmark::State& state) {
  BXCoreAudio::ResetDevice(false);
  gGraph.Build(2);
  auto* device = new IDirectSound8();
  std::vector<IDirectSoundBuffer*> buffers;
  for (uint32_t i = 0; i < kSources; ++i) {
    const uint32_t rate = i % 2 ? 22050 : 44100;
    WAVEFORMATEX format{1, 1, rate, rate * 2, 2, 16, 0};
    _DSBUFFERDESC description{36, kDSBCAPS_CTRL3D, kSourceSamples * 2, 0, &format, {}};
    IDirectSoundBuffer* buffer = nullptr;
    device->CreateSoundBuffer(&description, &buffer, nullptr, false);
    if (!buffer) {
      state.SkipWithError("no sound buffer");
      return;
    }
    std::vector<int16_t> tone = Tone(i);
    std::memcpy(buffer->mFirst->data, tone.data(), kSourceSamples * 2);
    const float angle = float(i) * 0.7f;
    BXCoreAudio::SetPosition(buffer->mFirst->bus, BXSoundType_3D, 3.0f * std::sin(angle) * (1 + i % 5),
                             3.0f * std::cos(angle) * (1 + i % 5), 0.0f);
    buffer->mFirst->Play(false, true);
    buffers.push_back(buffer);
  }
  std::vector<float> out(kBlock * 2);
  for (auto _ : state) {
    gGraph.Render(out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["audio_s"] =
      benchmark::Counter(double(state.iterations()) * kBlock / 44100.0, benchmark::Counter::kIsRate);
  for (IDirectSoundBuffer* buffer : buffers) buffer->Release();
  device->Release();
}
BENCHMARK(MixSixtyFourBuses);

void SumSixtyFourSources(benchmark::State& state) {
  std::vector<std::vector<int16_t>> sources;
  for (uint32_t i = 0; i < kSources; ++i) sources.push_back(Tone(i));
  std::vector<uint32_t> positions(kSources, 0);
  std::vector<float> out(kBlock * 2);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (uint32_t s = 0; s < kSources; ++s) {
      const int16_t* samples = sources[s].data();
      uint32_t position = positions[s];
      for (uint32_t f = 0; f < kBlock; ++f) {
        const float v = float(samples[position]) / 32768.0f;
        out[2 * f] += v;
        out[2 * f + 1] += v;
        if (++position == kSourceSamples) position = 0;
      }
      positions[s] = position;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["audio_s"] =
      benchmark::Counter(double(state.iterations()) * kBlock / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(SumSixtyFourSources);

}  // namespace
