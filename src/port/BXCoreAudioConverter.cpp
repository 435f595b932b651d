/*
 * Resamples 16-bit mono samples to 44100 Hz float, once per key. CreateAndFillBuffer searches the
 * cache and converts only on a miss, sizing the block with OutputFrames. One lock covers both
 * search and conversion, so two threads cannot convert a new key twice.
 */
#include "port/BXCoreAudioConverter.h"

#include <algorithm>
#include <cstdlib>

#include "core/ByteReader.h"
#include "core/VekError.h"

BXVector<BXCoreAudioConverter::ConvertedSample> BXCoreAudioConverter::smConvertedSamplesManager;
std::mutex BXCoreAudioConverter::smLock;

namespace {

// Frees the kept blocks when the program ends.
struct CacheRelease {
  // gCacheRelease is defined after the vector in the same source, so it is destroyed first and the
  // vector is still alive here.
  ~CacheRelease() {
    for (auto& sample : BXCoreAudioConverter::smConvertedSamplesManager) std::free(sample.data);
    BXCoreAudioConverter::smConvertedSamplesManager.clear();
  }
} gCacheRelease;

constexpr uint64_t kMaxOutputBytes = 0x7FFFFFFF;

}  // namespace

uint64_t BXCoreAudioConverter::OutputFrames(uint64_t frames, uint32_t rate) {
  if (rate == 0) return 0;
  return frames * kOutputRate / rate;
}

void* BXCoreAudioConverter::CreateAndFillBuffer(const void* data, uint32_t rate, uint32_t size,
                                                uint32_t key, uint32_t* outSize, uint32_t* outRate) {
  std::lock_guard<std::mutex> lock(smLock);
  // The key alone decides a hit: data, rate and size are not compared, so a key must stand for one
  // sample.
  for (const ConvertedSample& sample : smConvertedSamplesManager) {
    if (sample.key != key) continue;
    if (outSize) *outSize = sample.size;
    if (outRate) *outRate = sample.sampleRate;
    return sample.data;
  }
  const uint64_t inFrames = data ? size / 2 : 0;
  const uint64_t outFrames = OutputFrames(inFrames, rate);
  VEK_FAIL_COND_V(rate == 0, nullptr, "sample %08x refused: rate 0", key);
  VEK_FAIL_COND_V(outFrames * 4 > kMaxOutputBytes, nullptr,
                  "sample %08x refused: %u bytes at %u Hz is too long", key, size, rate);

  // The samples are read once, in order; each output frame lies between two of them.
  ByteReader reader(data, inFrames * 2);
  BXVector<int16_t> in(inFrames);
  for (int16_t& s : in) s = reader.S16LE();

  // With no input frames, room for one float is still taken, so the result is non-null with a size
  // of 0.
  auto* out = static_cast<float*>(std::malloc(std::max<uint64_t>(outFrames, 1) * 4));
  if (!out) VekFatal("out of memory converting sample %08x", key);
  for (uint64_t j = 0; j < outFrames; ++j) {
    // Position j x rate / 44100 in input frames, as a whole part and a fraction.
    const uint64_t scaled = j * rate;
    const uint64_t i = scaled / kOutputRate;
    const float t = float(scaled % kOutputRate) / float(kOutputRate);
    // outFrames is rounded down, so i stays below inFrames. From 22050 Hz, 3 input frames give 6;
    // j = 5 scales to 110250, so i = 2 and t = 0.5, and with no in[3] the last sample is held.
    const float a = in[i];
    const float b = i + 1 < inFrames ? in[i + 1] : a;
    out[j] = (a + (b - a) * t) / 32768.0f;
  }
  const uint32_t bytes = uint32_t(outFrames * 4);
  smConvertedSamplesManager.push_back({key, kOutputRate, bytes, out});
  if (outSize) *outSize = bytes;
  if (outRate) *outRate = kOutputRate;
  return out;
}
