// The voice manager's tick with 64, 256 and 1024 playing virtual voices on 32 real voices,
// beside sorting the same priorities with std::sort in the same run. Every tick a tenth of the
// voices change their gain, as moving sources do, so the ranking has work to do.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "sound/snd/SndSampleBankBase.h"
#include "sound/snd/SndVoice.h"
#include "sound/snd/SndVoiceVirtual.h"

namespace {

struct Scene {
  explicit Scene(int count) : voices(count) {
    for (Snd::Voice& r : real) manager.AddRealVoice(&r);
    sample.reset(new Snd::Sample(1, nullptr, 0, 1u << 30, 22050.0f, 2, nullptr));
    for (int i = 0; i < count; ++i) {
      auto& v = voices[i];
      v = std::make_unique<Snd::VoiceVirtual>(0, &manager, false);
      v->Set3DMode(false);
      v->values.source.flags |= Snd::Source::kLooping;
      v->values.source.gain = Gain();
      v->SetSample(sample.get());
      v->Play(true);
    }
  }
  ~Scene() {
    voices.clear();
    for (Snd::Voice& r : real) manager.RemoveRealVoice(&r);
  }
  float Gain() {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 24);
  }
  void Move() {
    for (size_t i = tick++ % 10; i < voices.size(); i += 10) voices[i]->values.source.gain = Gain();
  }

  Snd::VoiceVirtualManager manager;
  Snd::Voice real[32];
  std::unique_ptr<Snd::Sample> sample;
  std::vector<std::unique_ptr<Snd::VoiceVirtual>> voices;
  uint32_t state = 12345;
  size_t tick = 0;
};

void BM_VoiceManagerTick(benchmark::State& st) {
  Scene scene(int(st.range(0)));
  for (auto _ : st) {
    scene.Move();
    scene.manager.Update(1.0f / 60.0f);
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_VoiceManagerTick)->Arg(64)->Arg(256)->Arg(1024);

void BM_StdSortOfThePriorities(benchmark::State& st) {
  Scene scene(int(st.range(0)));
  std::vector<float> priorities(scene.voices.size());
  for (auto _ : st) {
    scene.Move();
    for (size_t i = 0; i < priorities.size(); ++i) priorities[i] = scene.voices[i]->values.source.gain;
    std::sort(priorities.begin(), priorities.end(), std::greater<float>());
    benchmark::DoNotOptimize(priorities.data());
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_StdSortOfThePriorities)->Arg(64)->Arg(256)->Arg(1024);

}  // namespace
