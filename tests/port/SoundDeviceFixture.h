#pragma once
// A sound device built offline for one test: the graph for a stereo device without an
// output, rendered by the test itself. The back-end settings are put back afterwards.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "port/BXCoreAudio.h"
#include "port/BXDirectSound.h"

class SoundDevice : public ::testing::Test {
 protected:
  // Builds the graph; `mixerConfig` 0 switches 3D rendering off, `desired` 1 asks for mono.
  void Open(bool reverb = false, uint32_t mixerConfig = 1, uint32_t desired = 2) {
    giNextCoreAudioMixerConfig = mixerConfig;
    guiDesiredChannelCount = desired;
    BXCoreAudio::ResetDevice(reverb);
    gGraph.Build(2);
    mDevice = BXNew<IDirectSound8>();
  }
  void TearDown() override {
    for (IDirectSoundBuffer* buffer : mBuffers) buffer->Release();
    if (mDevice) mDevice->Release();
    giNextCoreAudioMixerConfig = giCoreAudioMixerConfig = 1;
    guiDesiredChannelCount = 2;
  }

  // A buffer of `bytes` bytes with `flags` (kDSBCAPS_*), released at the end of the test.
  IDirectSoundBuffer* Make(uint32_t flags, uint32_t rate, uint16_t channels, uint32_t bytes,
                           HRESULT* result = nullptr) {
    WAVEFORMATEX format{1, channels, rate, rate * 2 * channels, uint16_t(2 * channels), 16, 0};
    _DSBUFFERDESC description{36, flags, bytes, 0, &format, {}};
    IDirectSoundBuffer* buffer = nullptr;
    HRESULT r = mDevice->CreateSoundBuffer(&description, &buffer, nullptr, false);
    if (result) *result = r;
    if (buffer) mBuffers.push_back(buffer);
    return buffer;
  }

  // A buffer in the extensible format whose channel mask names its speakers.
  IDirectSoundBuffer* MakeWithMask(uint32_t flags, uint32_t rate, uint16_t channels, uint32_t bytes,
                                   uint32_t mask) {
    WAVEFORMATEXTENSIBLE format{};
    format.Format = {kBXWaveFormatExtensible, channels, rate, rate * 2 * channels, uint16_t(2 * channels), 16,
                     kBXWaveFormatExtensibleBytes};
    format.wValidBitsPerSample = 16;
    format.dwChannelMask = mask;
    _DSBUFFERDESC description{36, flags, bytes, 0, &format.Format, {}};
    IDirectSoundBuffer* buffer = nullptr;
    mDevice->CreateSoundBuffer(&description, &buffer, nullptr, false);
    if (buffer) mBuffers.push_back(buffer);
    return buffer;
  }

  // Writes 16-bit samples over a bus buffer from its start, through Lock and Unlock.
  static void Fill(BXCoreAudioBuffer* buffer, const std::vector<int16_t>& samples) {
    void* first = nullptr;
    uint32_t firstBytes = 0;
    ASSERT_EQ(buffer->Lock(0, uint32_t(samples.size() * 2), &first, &firstBytes, nullptr, nullptr),
              0);
    std::memcpy(first, samples.data(), firstBytes);
    buffer->Unlock(first, firstBytes, nullptr, 0);
  }

  // `frames` frames of the graph's mix, interleaved stereo, as the output stage takes it.
  static std::vector<float> Render(uint32_t frames) {
    std::vector<float> out(size_t(frames) * 2);
    gGraph.RenderMix(out.data(), frames);
    return out;
  }

  IDirectSound8* mDevice = nullptr;
  std::vector<IDirectSoundBuffer*> mBuffers;
};
