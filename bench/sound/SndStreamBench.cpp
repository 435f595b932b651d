// The stream graph's hot paths in frames per second, each beside a plain loop over the same
// samples in the same run: the mixer summing 32 mono inputs to stereo with gains gliding
// (every packet sets new targets) against summing with fixed gains; the IMA ADPCM decoder node
// against copying the same number of output bytes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "BenchRatios.h"
#include "sound/snd/SndStreamCodec.h"
#include "sound/snd/SndStreamMixer.h"

namespace {

// Each stream benchmark drives one node by pulling: an iteration completes the input packets,
// calls GetPacket on the node, touches the result and releases it. MixScene builds the mixer's
// graph once, outside the timed loop, and the plain mix borrows its samples so that both sides sum
// the same data. The decoder benchmark wires its own feed and node. Since every ring here holds a
// single packet, each iteration has to finish with its packet before the next one starts.
constexpr uint32_t kInputs = 32;
constexpr uint32_t kFrames = 882;  // 20 ms at 44.1 kHz

// The two names are swapped as text: BM_StreamMixer32MonoToStereo looks for
// BM_PlainMix32MonoToStereo. A rename on one side alone makes the ratio line disappear.
bench::Ratio sMixer("BM_StreamMixer", "BM_PlainMix");
bench::Ratio sDecoder("BM_StreamAdpcmDecoder", "BM_PlainCopy");

std::vector<int16_t> Noise(size_t n, uint32_t seed) {
  std::vector<int16_t> v(n);
  for (auto& s : v) {
    seed = seed * 1664525u + 1013904223u;
    // The shift keeps 14 bits, 0 to 16383, so samples run from -8192 to 8191. One input cannot
    // clip, but 32 summed inputs can.
    s = int16_t(seed >> 18) - 8192;
  }
  return v;
}

// One packet per input, refilled before every mix.
struct MixScene {
  MixScene()
      : connections(kInputs), gains(2 * kInputs * 2), out(kFrames * 4), mix(kFrames * 2) {
    for (uint32_t i = 0; i < kInputs; ++i) {
      samples.push_back(Noise(kFrames, i + 1));
      feeds.push_back(std::make_unique<Snd::StreamSourceProducer>());
      feedPackets.push_back(std::make_unique<Snd::StreamPacket>());
      // Growing the outer vector moves the inner ones without moving their heap buffers, so this
      // pointer stays valid through later push_backs.
      feedPackets.back()->data = reinterpret_cast<uint8_t*>(samples.back().data());
      feeds.back()->SetPackets(kFrames * 2, feedPackets.back().get(), 1);
    }
    // One stereo 16-bit packet: 882 frames * 4 bytes = 3528 bytes.
    outPacket.data = out.data();
    mixer.inputs.SetConnectionArray(connections.data(), kInputs);
    for (uint32_t i = 0; i < kInputs; ++i) mixer.inputs.Connect(feeds[i].get(), 0, i);
    mixer.SetChannels(1, 2);
    mixer.SetPackets(kFrames * 4, &outPacket, 1);
    mixer.SetMixBuffer(mix.data());
    mixer.SetGainArray(gains.data());
    // Playing is requested last, once the connections, output ring, mix buffer and gains are all
    // attached.
    mixer.node.Request(Snd::SourceTransport::kPlaying);
  }
  std::vector<std::vector<int16_t>> samples;
  std::vector<std::unique_ptr<Snd::StreamPacket>> feedPackets;  // outlive the rings over them
  std::vector<std::unique_ptr<Snd::StreamSourceProducer>> feeds;
  std::vector<Snd::StreamNodeConnection> connections;
  std::vector<int32_t> gains;
  std::vector<uint8_t> out;
  std::vector<int32_t> mix;
  Snd::StreamPacket outPacket;
  // Declared last, so it is destroyed first, while the buffers, packets and feeds it points to
  // still exist.
  Snd::StreamMixer mixer;
};

void BM_StreamMixer32MonoToStereo(benchmark::State& state) {
  MixScene scene;
  uint32_t tick = 0;
  for (auto _ : state) {
    ++tick;
    for (uint32_t i = 0; i < kInputs; ++i) {
      // The parity of tick + i flips every iteration, so each input jumps between 0.9/0.3 and
      // 0.2/0.8 and its gains get new targets for every packet. Neighbouring inputs move in
      // opposite directions.
      scene.mixer.SetGain(i, 0, (tick + i) & 1 ? 0.9f : 0.2f, false);
      scene.mixer.SetGain(i, 1, (tick + i) & 1 ? 0.3f : 0.8f, false);
      Snd::StreamPacket* p = scene.feeds[i]->GetReadPacket();
      scene.feeds[i]->PacketComplete(p, kFrames * 2, kFrames, false, false, 0);
    }
    Snd::StreamPacket* p = scene.mixer.GetPacket(0);
    benchmark::DoNotOptimize(p->data[0]);
    // The output ring has one packet, so it goes back before the next GetPacket.
    p->Release();
  }
  // Counts output frames, 882 per iteration, not multiplied by the 32 inputs.
  state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StreamMixer32MonoToStereo);

void BM_PlainMix32MonoToStereo(benchmark::State& state) {
  MixScene scene;
  std::vector<int32_t> acc(kFrames * 2);
  std::vector<int16_t> out(kFrames * 2);
  int32_t left[kInputs], right[kInputs];
  for (uint32_t i = 0; i < kInputs; ++i) {
    // Gains are in 1/32768 units: 0x6000 is 0.75 and 0x2000 is 0.25.
    left[i] = 0x6000;
    right[i] = 0x2000;
  }
  for (auto _ : state) {
    for (uint32_t i = 0; i < kInputs; ++i) {
      const int16_t* in = scene.samples[i].data();
      for (uint32_t k = 0; k < kFrames; ++k) {
        // The product stays within 8192 * 24576 = 201326592, which fits int32. A sample of 8191
        // adds 6143 on the left.
        acc[2 * k] += (in[k] * left[i]) >> 15;
        acc[2 * k + 1] += (in[k] * right[i]) >> 15;
      }
    }
    for (uint32_t s = 0; s < kFrames * 2; ++s) {
      const int32_t v = acc[s];
      // The left sum can reach 32 * -6144 = -196608, so it is clamped before narrowing.
      out[s] = int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
      acc[s] = 0;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainMix32MonoToStereo);

// 64 mono blocks (4096 frames) per pass through the decoder node.
constexpr uint32_t kBlocks = 64;

void BM_StreamAdpcmDecoderMono(benchmark::State& state) {
  // A block is 36 bytes: a 4-byte header and 32 bytes holding 64 four-bit codes.
  std::vector<uint8_t> adpcm(kBlocks * 36);
  const std::vector<int16_t> noise = Noise(adpcm.size() / 2, 7);
  std::memcpy(adpcm.data(), noise.data(), adpcm.size());
  // Byte 2 of an IMA header is the step index, which must stay within 0 to 88. Raw noise could
  // exceed that, so it is overwritten with 0 to 59.
  for (uint32_t b = 0; b < kBlocks; ++b) adpcm[b * 36 + 2] = uint8_t(b % 60);
  Snd::StreamSourceProducer feed;
  Snd::StreamPacket in;
  in.data = adpcm.data();
  feed.SetPackets(uint32_t(adpcm.size()), &in, 1);
  std::vector<uint8_t> outBytes(kBlocks * 128);
  Snd::StreamPacket outPacket;
  outPacket.data = outBytes.data();
  Snd::StreamIMAADPCMDecoder decoder;
  decoder.SetPackets(uint32_t(outBytes.size()), &outPacket, 1, 1);
  decoder.input.source = &feed;
  decoder.node.Request(Snd::SourceTransport::kPlaying);
  uint32_t position = 0;
  for (auto _ : state) {
    // The same input packet is offered again with a running byte position: 0, 2304, 4608 and so
    // on.
    feed.PacketComplete(feed.GetReadPacket(), uint32_t(adpcm.size()), 0, false, false, position);
    position += uint32_t(adpcm.size());
    Snd::StreamPacket* p = decoder.GetPacket(0);
    benchmark::DoNotOptimize(p->data[0]);
    p->Release();
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(double(state.iterations()) * kBlocks * 64, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StreamAdpcmDecoderMono);

void BM_PlainCopyMono(benchmark::State& state) {
  // 4096 samples, or 8192 bytes, equal to the decoder's output per pass.
  const std::vector<int16_t> source = Noise(kBlocks * 64, 7);
  std::vector<int16_t> out(source.size());
  for (auto _ : state) {
    for (size_t k = 0; k < source.size(); ++k) out[k] = source[k];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(double(state.iterations()) * kBlocks * 64, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainCopyMono);

}  // namespace
