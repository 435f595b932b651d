// The sound output's hot path in voices mixed per second: 64 sounds playing (32 on the real
// voices, 32 virtual) through the engine's tick, one update pass and the port layer's mixer,
// 1/60 s of audio per iteration, beside a plain float loop that mixes the same 32 heard samples
// at fixed gains in the same run. Also the audio side alone (update pass and mixer, what the
// update and output threads spend) per second of audio with 32 voices playing: its real time
// per iteration (ms) / 10 is the percentage of one core it takes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BenchRatios.h"
#include "platform/PlatformAudio.h"
#include "port/BXCoreAudio.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndFile.h"
#include "sound/snd/SndSampleBankBase.h"
#include "sound/snd/SndThread.h"
#include "sound/snd/SndVoiceVirtual.h"

namespace {

constexpr uint32_t kFrame = 735;  // 1/60 s at 44.1 kHz
constexpr uint32_t kHeard = 32;
constexpr uint32_t kSounds = 64;
constexpr uint32_t kSampleFrames = 44100;

bench::Ratio sVoices("BM_EngineVoices", "BM_PlainVoices");

std::vector<int16_t> Tone(double hz) {
  std::vector<int16_t> s(kSampleFrames);
  for (uint32_t i = 0; i < kSampleFrames; ++i) {
    s[i] = int16_t(8000.0 * std::sin(2.0 * M_PI * hz * i / 44100.0));
  }
  return s;
}

// The engine open offline with 64 looping 2D sounds, the 32 loudest on the real voices.
struct Scene {
  Scene() {
    PlatformAudio::SetDeviceless(true);
    Snd::Engine::GetThreadUpdate().UseCallerThreadForTest(true);
    Snd::File::SetImmediateForTest(true);
    Snd::Engine::Open(nullptr, Snd::Engine::kMixHardware, false, 100.0f, false, 44100, 32, nullptr);
    for (uint32_t i = 0; i < kSounds; ++i) {
      pcm.push_back(Tone(100.0 + 10.0 * i));
      samples.push_back(std::make_unique<Snd::Sample>(i + 1, pcm.back().data(), kSampleFrames * 2,
                                                      kSampleFrames, 44100.0f, 2, nullptr));
      auto v = std::make_unique<Snd::VoiceVirtual>(0, Snd::EngineBase::GetVoiceVirtualManager(false), false);
      v->Set3DMode(false);
      v->values.source.gain = i < kHeard ? 0.5f : 0.01f;
      v->values.source.flags |= Snd::Source::kLooping;
      v->SetSample(samples.back().get());
      v->Play(true);
      voices.push_back(std::move(v));
    }
    for (int i = 0; i < 30; ++i) Tick();  // every heard sound is playing
  }
  ~Scene() {
    voices.clear();
    Snd::Engine::Close();
    Snd::Engine::GetThreadUpdate().UseCallerThreadForTest(false);
    PlatformAudio::SetDeviceless(false);
  }
  void Audio() {
    Snd::Engine::GetThreadUpdate().RunPassForTest();
    gGraph.Render(out, kFrame);
  }
  void Tick() {
    Snd::Engine::Update(1.0f / 60.0f);
    Audio();
  }
  std::vector<std::vector<int16_t>> pcm;
  std::vector<std::unique_ptr<Snd::Sample>> samples;
  std::vector<std::unique_ptr<Snd::VoiceVirtual>> voices;
  float out[kFrame * 2] = {};
};

void BM_EngineVoices(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.Tick();
    benchmark::DoNotOptimize(scene.out[0]);
  }
  state.counters["voices_mixed_per_second"] =
      benchmark::Counter(double(state.iterations()) * kHeard * kFrame, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineVoices)->Unit(benchmark::kMicrosecond);

void BM_PlainVoices(benchmark::State& state) {
  std::vector<std::vector<float>> heard;
  for (uint32_t i = 0; i < kHeard; ++i) {
    std::vector<int16_t> t = Tone(100.0 + 10.0 * i);
    heard.emplace_back(t.begin(), t.end());
    for (float& f : heard.back()) f /= 32768.0f;
  }
  float out[kFrame * 2];
  uint32_t at = 0;
  for (auto _ : state) {
    std::fill(out, out + kFrame * 2, 0.0f);
    for (uint32_t v = 0; v < kHeard; ++v) {
      const float* s = heard[v].data() + at;
      for (uint32_t i = 0; i < kFrame; ++i) {
        out[2 * i] += 0.5f * s[i];
        out[2 * i + 1] += 0.5f * s[i];
      }
    }
    at = (at + kFrame) % (kSampleFrames - kFrame);
    benchmark::DoNotOptimize(out[0]);
  }
  state.counters["voices_mixed_per_second"] =
      benchmark::Counter(double(state.iterations()) * kHeard * kFrame, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainVoices)->Unit(benchmark::kMicrosecond);

// One second of audio with 32 voices playing, engine ticks left out: the update pass and the
// mixer alone. Time per iteration in ms / 10 = the percentage of one core the audio side takes.
void BM_AudioSecond(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    for (int f = 0; f < 60; ++f) {
      state.PauseTiming();
      Snd::Engine::Update(1.0f / 60.0f);
      state.ResumeTiming();
      scene.Audio();
    }
    benchmark::DoNotOptimize(scene.out[0]);
  }
}
BENCHMARK(BM_AudioSecond)->Unit(benchmark::kMillisecond);

}  // namespace
