// Stream slots: six looping IMA ADPCM streams playing, as the time of one second of audio on
// the audio side (the update thread's passes, which read, decode and render every slot, and the
// port layer's mixer), engine ticks left out; beside a plain loop that decodes the same blocks
// and mixes the six streams into float in the same run (ratio BM_StreamSlots / BM_PlainStreams).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "core/VekFile.h"
#include "core/VekFileChunk.h"
#include "platform/PlatformAudio.h"
#include "port/BXCoreAudio.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndFile.h"
#include "sound/snd/SndStream.h"
#include "sound/snd/SndStreamCodec.h"
#include "sound/snd/SndThread.h"
#include "tools/sound/StreamWriter.h"
#include "tools/sound/Waveform.h"

namespace {

// Six tones are encoded, written to temporary files and opened as looping stream slots, then timed
// through Scene::Audio. Audio runs the update pass before the graph renders, since the mixer plays
// what the pass prepared. Scene changes process-wide switches, so its destructor has to run before
// another benchmark relies on the normal ones. The plain loop encodes the same tones up front and
// times only decoding and summing.
constexpr uint32_t kFrame = 735;  // 1/60 s at 44.1 kHz
constexpr uint32_t kSlots = 6;
// 44800 frames, 1.016 s, which gives 700 full blocks with no partial one at the loop point.
constexpr uint32_t kSegmentFrames = 64 * 700;  // about a second, whole blocks

bench::Ratio sStreams("BM_StreamSlots", "BM_PlainStreams");

std::vector<int16_t> Tone(uint32_t i) {
  // Slots get 200, 250, up to 450 Hz, so no two streams carry the same data.
  return Waveform::Sine(44100, 200.0f + 50.0f * float(i), kSegmentFrames, 0.3f);
}

std::string StreamPath(uint32_t i) { return "/tmp/korvalen_stream_bench_" + std::to_string(i) + ".str"; }

struct Scene {
  Scene() {
    // These switches are set before Engine::Open and put back only after Engine::Close.
    PlatformAudio::SetDeviceless(true);
    Snd::Engine::GetThreadUpdate().UseCallerThreadForTest(true);
    Snd::File::SetImmediateForTest(true);
    Snd::Engine::Open(nullptr, Snd::Engine::kMixHardware, false, 100.0f, false, 44100, 32, nullptr);
    for (uint32_t i = 0; i < kSlots; ++i) {
      StreamDesc s;
      s.name = 100 + i;
      s.format = 5;
      s.segments = {AdpcmSegment(1, 44100, Tone(i))};
      const std::vector<uint8_t> bytes = StreamFile({s});
      std::FILE* f = std::fopen(StreamPath(i).c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
      VekFile file;
      file.Open(StreamPath(i).c_str());
      VekFileChunk chunk(&file);
      Snd::Stream* slot = Snd::EngineBase::GetStream(i);
      slot->Open(chunk, 0, StreamPath(i).c_str(), nullptr, nullptr, 0);
      // A segment lasts barely over a second, so without looping the slots would run dry during
      // the measurement.
      slot->values.source.flags |= Snd::Source::kLooping;
      slot->transport.RequestPlayState(Snd::SourceTransport::kPlaying);
    }
    // Half a second of playback, 30 * 735 = 22050 frames, keeps the start-up work out of the
    // timing.
    for (int i = 0; i < 30; ++i) {
      Snd::Engine::Update(1.0f / 60.0f);
      Audio();
    }
  }
  ~Scene() {
    Snd::Engine::Close();
    Snd::Engine::GetThreadUpdate().UseCallerThreadForTest(false);
    Snd::File::SetImmediateForTest(false);
    PlatformAudio::SetDeviceless(false);
    // The files are removed last, after the engine that streams from them has closed.
    for (uint32_t i = 0; i < kSlots; ++i) std::remove(StreamPath(i).c_str());
  }
  void Audio() {
    Snd::Engine::GetThreadUpdate().RunPassForTest();
    gGraph.Render(out, kFrame);
  }
  float out[kFrame * 2] = {};
};

void BM_StreamSlots(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    // 60 * 735 = 44100 frames, the same second of audio as the plain loop.
    for (int f = 0; f < 60; ++f) {
      // The engine tick is still needed to keep the slots going, but it is not timed.
      state.PauseTiming();
      Snd::Engine::Update(1.0f / 60.0f);
      state.ResumeTiming();
      scene.Audio();
    }
    benchmark::DoNotOptimize(scene.out[0]);
  }
}
BENCHMARK(BM_StreamSlots)->Unit(benchmark::kMillisecond);

void BM_PlainStreams(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> blocks;
  for (uint32_t i = 0; i < kSlots; ++i) blocks.push_back(AdpcmSegment(1, 44100, Tone(i)).data);
  const uint32_t count = kSegmentFrames / 64;
  std::vector<float> out(44100 * 2);
  int16_t decoded[64];
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (uint32_t s = 0; s < kSlots; ++s) {
      uint32_t at = 0;
      // One second takes 689 full blocks (44096 frames) and 4 frames of the next. The modulo
      // matters only if the segment is made shorter than a second.
      for (uint32_t b = 0; at < 44100; b = (b + 1) % count) {
        Snd::StreamIMAADPCMDecoder::DecodeImaAdpcmFrame(blocks[s].data() + 36 * b, decoded);
        // The second test on at stops inside the last block, which would otherwise write past the
        // end of out.
        for (uint32_t k = 0; k < 64 && at < 44100; ++k, ++at) {
          const float v = float(decoded[k]) / 32768.0f;
          out[2 * at] += v;
          out[2 * at + 1] += v;
        }
      }
    }
    benchmark::DoNotOptimize(out[0]);
  }
}
BENCHMARK(BM_PlainStreams)->Unit(benchmark::kMillisecond);

}  // namespace
