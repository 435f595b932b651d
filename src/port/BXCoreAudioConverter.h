#pragma once
// BXCoreAudioConverter: the one-time sample conversion of the sample-bank loader. A sample
// of 16-bit little-endian mono PCM at its own rate becomes 32-bit float mono at 44100 Hz
// (linear interpolation between neighbouring samples), and is kept for the whole run by its
// key: converting a key again returns the kept block. The input is only read.
//
// Any thread; the cache is locked. Blocks are owned by the cache and freed at exit.

#include <cstdint>
#include <mutex>

#include "port/BXVector.h"

class BXCoreAudioConverter {
 public:
  static constexpr uint32_t kOutputRate = 44100;

  struct ConvertedSample {
    uint32_t key;
    uint32_t sampleRate;  // Hz
    uint32_t size;        // bytes
    void* data;           // C allocator
  };

  // The converted block of `size` bytes of samples at `rate`, with its size in bytes and its
  // rate through the out arguments (each may be null). Null, with a warning, for a rate of 0
  // or a sample too long to convert; a trailing odd byte is ignored.
  static void* CreateAndFillBuffer(const void* data, uint32_t rate, uint32_t size, uint32_t key,
                                   uint32_t* outSize, uint32_t* outRate);

  // The number of output frames for `frames` input frames at `rate`.
  static uint64_t OutputFrames(uint64_t frames, uint32_t rate);

  static BXVector<ConvertedSample> smConvertedSamplesManager;

 private:
  static std::mutex smLock;
};
