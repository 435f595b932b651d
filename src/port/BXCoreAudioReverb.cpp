/*
 * Runs the reverb unit over integer stream blocks in place: each pass turns samples into floats,
 * processes them, applies the level and writes them back clamped and rounded. SetFormat has to
 * accept a format first; a refused one clears the channel count, which makes AddReverbToBuffer
 * return at once. The unit is kept between calls, so blocks must come in stream order.
 */
#include "port/BXCoreAudioReverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/VekError.h"
#include "port/BXCoreAudio.h"

namespace {

// Bounds the stack block at 1024 x 8 = 8192 floats; SetFormat's limit of 8 channels keeps a pass
// inside it.
constexpr uint32_t kFramesPerPass = 1024;

}  // namespace

void BXCoreAudioReverb::SetFormat(const BXSoundDesc* description) {
  if (!description) return;
  const bool usable = description->channels >= 1 && description->channels <= 8 &&
                      (description->bitsPerSample == 8 || description->bitsPerSample == 16);
  if (!usable) {
    VEK_WARN("reverb format refused: %u channels of %u bits", description->channels,
             description->bitsPerSample);
    mChannels = mBits = 0;
    return;
  }
  mChannels = description->channels;
  mBits = description->bitsPerSample;
  mUnit.SetFormat(description->sampleRate, mChannels);
}

void BXCoreAudioReverb::SetReverb(const _ReverbParamters* parameters) {
  if (parameters) mUnit.SetParameters(*parameters);
}

void BXCoreAudioReverb::SetLevel(float level) {
  mLevel = std::isfinite(level) ? std::max(level, 0.0f) : 0.0f;
}

void BXCoreAudioReverb::AddReverbToBuffer(void* data, uint32_t bytes) {
  if (!data || mChannels == 0) return;
  const uint32_t sampleBytes = mBits / 8;
  const uint32_t frameBytes = sampleBytes * mChannels;
  uint32_t frames = bytes / frameBytes;
  auto* samples = static_cast<uint8_t*>(data);
  float block[kFramesPerPass * 8];
  while (frames > 0) {
    const uint32_t pass = std::min(frames, kFramesPerPass);
    const uint32_t count = pass * mChannels;
    for (uint32_t i = 0; i < count; ++i) {
      if (sampleBytes == 2) {
        int16_t s;
        // Copied bytewise, since the caller's buffer need not be aligned for int16_t.
        std::memcpy(&s, samples + 2 * i, 2);
        block[i] = float(s) / 32768.0f;
      } else {
        block[i] = float(int(samples[i]) - 128) / 128.0f;  // 8-bit samples are unsigned
      }
    }
    mUnit.Process(block, pass);
    if (mLevel != 1.0f) {
      for (uint32_t i = 0; i < count; ++i) block[i] *= mLevel;
    }
    for (uint32_t i = 0; i < count; ++i) {
      if (sampleBytes == 2) {
        // 1.0 x 32768 is one more than int16_t can hold, so it is clamped to 32767 before the
        // cast.
        float v = std::nearbyint(std::clamp(block[i] * 32768.0f, -32768.0f, 32767.0f));
        int16_t s = int16_t(v);
        std::memcpy(samples + 2 * i, &s, 2);
      } else {
        // 1.0 becomes 127 + 128 = 255 and -1.0 becomes 0.
        float v = std::nearbyint(std::clamp(block[i] * 128.0f, -128.0f, 127.0f));
        samples[i] = uint8_t(int(v) + 128);
      }
    }
    samples += size_t(pass) * frameBytes;
    frames -= pass;
  }
}
