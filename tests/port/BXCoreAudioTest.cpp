#include "port/BXCoreAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/port/SoundDeviceFixture.h"
#include "support/LogCapture.h"

namespace {

using SoundBuffer = SoundDevice;

std::vector<int16_t> Noise(size_t count, uint32_t seed) {
  std::vector<int16_t> samples(count);
  for (int16_t& s : samples) {
    seed = seed * 1664525u + 1013904223u;
    s = int16_t(seed >> 16);
  }
  return samples;
}

// The resampler worked out on its own: linear interpolation with 16.16 steps, weights
// 65535 - fraction and fraction, arithmetic shifts.
std::vector<int16_t> Resampled(const std::vector<int16_t>& in, uint32_t step, size_t count) {
  std::vector<int16_t> out;
  int32_t previous = 0;
  uint32_t fraction = 0;
  size_t position = 0;
  for (size_t i = 0; i < count; ++i) {
    int32_t current = in[position];
    out.push_back(int16_t(((previous * int32_t(65535 - fraction)) >> 16) +
                          ((current * int32_t(fraction)) >> 16)));
    fraction += step;
    if (fraction > 0xFFFF) {
      previous = current;
      position = (position + (fraction >> 16)) % in.size();
      fraction &= 0xFFFF;
    }
  }
  return out;
}

TEST_F(SoundBuffer, SoundResamplesAt22050AndCopiesAt44100) {
  Open();
  struct Case {
    uint32_t rate;
  } cases[] = {{22050}, {44100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    std::vector<int16_t> samples = Noise(300, c.rate);  // shorter than a render: wraps too
    IDirectSoundBuffer* buffer = Make(kDSBCAPS_CTRLPAN, c.rate, 1, 600);
    ASSERT_NE(buffer, nullptr);
    Fill(buffer->mFirst, samples);
    buffer->mFirst->Play(false, true);
    std::vector<float> out = Render(1000);

    std::vector<int16_t> expected;
    if (c.rate == 44100) {
      for (size_t i = 0; i < 1000; ++i) expected.push_back(samples[i % samples.size()]);
    } else {
      expected = Resampled(samples, 0x8000, 1000);
    }
    for (size_t i = 0; i < 1000; ++i) {
      ASSERT_EQ(out[2 * i], float(expected[i]) / 32768.0f) << i;  // a 2D bus: unit gain
      ASSERT_EQ(out[2 * i + 1], float(expected[i]) / 32768.0f) << i;
    }
    gGraph.DryMixer().SetRenderCallback(buffer->mFirst->bus, nullptr, nullptr);
  }
}

TEST_F(SoundBuffer, SoundStereoHalvesPlayOnTheirOwnSides) {
  for (uint32_t mixerConfig : {1u, 0u}) {
    SCOPED_TRACE(mixerConfig);
    Open(false, mixerConfig);
    // The 3D flag on a stereo buffer: each half still plays on a stereo bus of its own.
    IDirectSoundBuffer* buffer = Make(kDSBCAPS_CTRL3D, 44100, 2, 400);
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(buffer->mSecond, nullptr);
    EXPECT_EQ(guiNumFreeInputBuses, 62u);
    EXPECT_NE(buffer->mFirst->bus, buffer->mSecond->bus);
    EXPECT_EQ(buffer->mFirst->description.bufferSize, 200u);
    EXPECT_EQ(buffer->mFirst->description.channelPart, 1);
    EXPECT_EQ(buffer->mSecond->description.channelPart, 2);

    Fill(buffer->mFirst, std::vector<int16_t>(100, 8192));    // left: 0.25
    Fill(buffer->mSecond, std::vector<int16_t>(100, -4096));  // right: -0.125
    buffer->mFirst->Play(false, true);
    buffer->mSecond->Play(false, true);
    std::vector<float> out = Render(64);
    for (size_t i = 0; i < 64; ++i) {
      ASSERT_EQ(out[2 * i], 0.25f);
      ASSERT_EQ(out[2 * i + 1], -0.125f);
    }
    TearDown();
    mBuffers.clear();
    mDevice = nullptr;
  }
}

// A channel mask places each channel on the speakers it names, in the order of the mask's
// bits, on the stereo output: left and right speakers on their side, a centre one on both (a
// mono buffer whole, a channel of a pair at half power each side), the low-frequency channel
// not at all; channels the mask does not name play as given.
TEST_F(SoundBuffer, SoundAChannelMaskPlacesEachChannelOnItsSpeakers) {
  Open();
  constexpr float kHalfPower = 0.70710678f;
  struct Case {
    uint16_t channels;
    uint32_t mask;
    float left[2], right[2];  // of channel 0 and channel 1 in the output's left and right
  };
  const Case cases[] = {
      {2, 0x3, {1, 0}, {0, 1}},                        // front left, front right
      {2, 0x30, {1, 0}, {0, 1}},                       // back left, back right
      {2, 0xC, {kHalfPower, 0}, {kHalfPower, 0}},      // centre and low frequency
      {2, 0x202, {0, 1}, {1, 0}},                      // front right, then side left
      {2, 0x6, {0, kHalfPower}, {1, kHalfPower}},      // front right, centre
      {2, 0x1, {1, 0}, {0, 1}},                        // only the first named: the second as given
      {1, 0x4, {1, 0}, {1, 0}},                        // a mono centre: whole on both sides
      {1, 0x2, {0, 0}, {1, 0}},                        // mono on the right speaker
      {1, 0x8, {0, 0}, {0, 0}},                        // mono low frequency: not heard
  };
  const float value[2] = {0.25f, -0.125f};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, mask 0x" << std::hex << c.mask);
    IDirectSoundBuffer* buffer = MakeWithMask(kDSBCAPS_CTRLPAN, 44100, c.channels, 200u * c.channels, c.mask);
    ASSERT_NE(buffer, nullptr);
    BXCoreAudioBuffer* halves[2] = {buffer->mFirst, buffer->mSecond};
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
      ASSERT_NE(halves[ch], nullptr);
      Fill(halves[ch], std::vector<int16_t>(100, int16_t(value[ch] * 32768.0f)));
      halves[ch]->Play(false, true);
    }
    const float left = c.left[0] * value[0] + c.left[1] * value[1];
    const float right = c.right[0] * value[0] + c.right[1] * value[1];
    std::vector<float> out = Render(64);
    for (size_t i = 0; i < 64; ++i) {
      ASSERT_NEAR(out[2 * i], left, 1e-6) << i;
      ASSERT_NEAR(out[2 * i + 1], right, 1e-6) << i;
    }
    for (uint32_t ch = 0; ch < c.channels; ++ch) gGraph.DryMixer().SetRenderCallback(halves[ch]->bus, nullptr, nullptr);
  }
}

TEST_F(SoundBuffer, SoundLockGivesOneOrTwoRegions) {
  Open();
  IDirectSoundBuffer* buffer = Make(kDSBCAPS_CTRL3D, 44100, 1, 1000);
  ASSERT_NE(buffer, nullptr);
  BXCoreAudioBuffer* bus = buffer->mFirst;
  uint8_t* data = bus->data;
  struct Case {
    uint32_t offset, bytes;
    HRESULT result;
    uint8_t* first;
    uint32_t firstBytes;
    uint8_t* second;
    uint32_t secondBytes;
  } cases[] = {
      {600, 400, 0, data + 600, 400, nullptr, 0},       // ends exactly at the end
      {600, 500, 0, data + 600, 400, data, 100},        // runs past it: wraps
      {0, 1000, 0, data, 1000, nullptr, 0},             // the whole buffer
      {10, 5000, 0, data + 10, 990, data, 10},          // more than the size: cut to it
      {1000, 4, kBX_E_INVALIDARG, nullptr, 0, nullptr, 0},  // at the end: refused
      {4000, 4, kBX_E_INVALIDARG, nullptr, 0, nullptr, 0},  // past it: refused
  };
  LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    void* first = reinterpret_cast<void*>(1);
    void* second = reinterpret_cast<void*>(1);
    uint32_t firstBytes = 7, secondBytes = 7;
    EXPECT_EQ(bus->Lock(c.offset, c.bytes, &first, &firstBytes, &second, &secondBytes), c.result);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(firstBytes, c.firstBytes);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(secondBytes, c.secondBytes);
    if (c.result == 0) bus->Unlock(first, firstBytes, second, secondBytes);
    EXPECT_EQ(bus->semaphore.Count(), 1);  // a refusal never takes the semaphore
  }
  EXPECT_TRUE(log.Contains("lock at 4000 refused"));
}

TEST_F(SoundBuffer, SoundPlayKeepsTheReadPositionAndRemovingTheCallbackStops) {
  Open();
  IDirectSoundBuffer* buffer = Make(kDSBCAPS_CTRLPAN, 44100, 1, 400);
  ASSERT_NE(buffer, nullptr);
  BXCoreAudioBuffer* bus = buffer->mFirst;
  std::vector<int16_t> ramp(200);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(i * 100);
  Fill(bus, ramp);
  bus->readPosition = 2 * 50;  // the engine placed it at sample 50
  bus->Play(false, false);
  EXPECT_EQ(bus->GetPlayStatus(), 1u);
  EXPECT_EQ(bus->readPosition, 100u);
  std::vector<float> out = Render(10);
  EXPECT_EQ(out[0], float(50 * 100) / 32768.0f);
  EXPECT_EQ(bus->readPosition, 2u * 60);

  // The engine stops a buffer by removing its callback and clearing its status.
  gGraph.DryMixer().SetRenderCallback(bus->bus, nullptr, nullptr);
  bus->playStatus = 0;
  out = Render(10);
  for (float v : out) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(bus->readPosition, 2u * 60);  // nothing more was read
}

TEST_F(SoundBuffer, SoundSampleRateChangesThePitch) {
  Open();
  IDirectSoundBuffer* buffer = Make(kDSBCAPS_CTRLPAN, 44100, 1, 400);
  ASSERT_NE(buffer, nullptr);
  BXCoreAudioBuffer* bus = buffer->mFirst;
  std::vector<int16_t> samples = Noise(200, 7);
  Fill(bus, samples);
  bus->SetSampleRate(22050.0, false);
  EXPECT_EQ(bus->description.sampleRate, 22050u);
  bus->Play(false, true);
  std::vector<float> out = Render(100);
  std::vector<int16_t> expected = Resampled(samples, 0x8000, 100);
  for (size_t i = 0; i < 100; ++i) ASSERT_EQ(out[2 * i], float(expected[i]) / 32768.0f) << i;
}

TEST_F(SoundBuffer, SoundBusGainInDecibelsAndFloatSamples) {
  Open();
  IDirectSoundBuffer* buffer = Make(kDSBCAPS_CTRLPAN, 22050, 1, 16);
  ASSERT_NE(buffer, nullptr);
  BXCoreAudioBuffer* bus = buffer->mFirst;
  // Float mode reads 32-bit floats at 44100 Hz whatever the buffer's own rate: copied as
  // they are.
  const float samples[4] = {0.5f, -0.25f, 0.125f, 1.5f};
  std::memcpy(bus->data, samples, sizeof samples);
  bus->Play(true, true);
  gGraph.DryMixer().SetGain(bus->bus, -20.0f);  // the engine's own bus gain
  std::vector<float> out = Render(8);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_NEAR(out[2 * i], samples[i % 4] * 0.1f, 1e-7f) << i;
    EXPECT_EQ(out[2 * i], out[2 * i + 1]);
  }
  EXPECT_EQ(bus->readPosition, 0u);  // twice round the four samples
}

TEST_F(SoundBuffer, SoundAzimuthFromPosition) {
  Open();
  IDirectSoundBuffer* buffer = Make(kDSBCAPS_CTRL3D, 44100, 1, 400);
  ASSERT_NE(buffer, nullptr);
  BXCoreAudioBuffer* bus = buffer->mFirst;
  EXPECT_EQ(gGraph.DryMixer().InputChannels(bus->bus), 1u);
  Fill(bus, std::vector<int16_t>(200, 16384));  // 0.5
  bus->Play(false, true);
  const float half = 0.5f * std::sqrt(0.5f);
  struct Case {
    float x, y;
    float azimuth;
    float left, right;
  } cases[] = {
      {0.0f, 1.0f, 0.0f, half, half},       // ahead
      {1.0f, 0.0f, 90.0f, 0.0f, 0.5f},      // right
      {-1.0f, 0.0f, -90.0f, 0.5f, 0.0f},    // left
      {0.0f, -1.0f, 180.0f, half, half},    // behind: 180, not -180
      {0.0f, 0.0f, 0.0f, half, half},       // at the listener
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.azimuth);
    BXCoreAudio::SetPosition(bus->bus, BXSoundType_3D, c.x, c.y, 0.0f);
    EXPECT_EQ(gGraph.DryMixer().Azimuth(bus->bus), c.azimuth);
    std::vector<float> out = Render(8);
    EXPECT_NEAR(out[0], c.left, 1e-6f);
    EXPECT_NEAR(out[1], c.right, 1e-6f);
  }
  // A 2D bus and a graph without 3D rendering keep their positions.
  BXCoreAudio::SetPosition(bus->bus, BXSoundType_2D, 5.0f, 0.0f, 0.0f);
  EXPECT_EQ(gGraph.DryMixer().Distance(bus->bus), 0.0f);
}

TEST_F(SoundBuffer, SoundDistanceAttenuation) {
  Open();
  IDirectSoundBuffer* buffer = Make(kDSBCAPS_CTRL3D, 44100, 1, 400);
  ASSERT_NE(buffer, nullptr);
  IDirectSound3DBuffer* params = nullptr;
  ASSERT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&params)), 0);
  BXCoreAudioBuffer* bus = buffer->mFirst;
  Fill(bus, std::vector<int16_t>(200, 16384));
  bus->Play(false, true);

  struct Case {
    float referenceDistance, maximumDistance, y;
    float decibels;
  } cases[] = {
      {2.0f, 100.0f, 1.0f, 0.0f},        // inside the reference distance
      {2.0f, 100.0f, 2.0f, 0.0f},        // at it
      {2.0f, 100.0f, 4.0f, -6.0206f},    // twice
      {2.0f, 100.0f, 8.0f, -12.0412f},   // four times
      {2.0f, 8.0f, 50.0f, -12.0412f},    // held from the maximum distance on
      {2.0f, 1000.0f, 500.0f, -20.0f},   // never beyond the maximum attenuation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    _DS3DBUFFER record{};
    record.dwSize = sizeof record;
    record.vPosition = {0.0f, c.y, 0.0f};
    record.flMinDistance = c.referenceDistance;
    record.flMaxDistance = c.maximumDistance;
    ASSERT_EQ(params->SetAllParameters(&record, kDS3D_DEFERRED), 0);
    IDirectSound8::CommitDeferredSettings();
    EXPECT_FALSE(params->mChanged);
    std::vector<float> out = Render(8);
    const float expected = 0.5f * std::sqrt(0.5f) * std::pow(10.0f, c.decibels / 20.0f);
    EXPECT_NEAR(out[0], expected, 1e-5f);
    EXPECT_NEAR(out[1], expected, 1e-5f);
  }
  EXPECT_EQ(params->SetAllParameters(nullptr, 0), kBX_E_INVALIDARG);
  _DS3DBUFFER record{};
  EXPECT_EQ(params->SetAllParameters(&record, 7), kBX_DSERR_INVALIDPARAM);
  params->Release();
}

TEST_F(SoundBuffer, SoundOutputChannelRule) {
  struct Case {
    uint32_t deviceChannels, desired, output;
  } cases[] = {{8, 6, 5}, {2, 2, 2}, {2, 1, 1}, {6, 2, 2}, {3, 6, 2}, {4, 6, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deviceChannels);
    EXPECT_EQ(BXCoreAudioGraph::OutputChannelCount(BXCoreAudioGraph::SpeakerChannelCount(c.deviceChannels),
                                                   c.desired),
              c.output);
  }
  // The device is stereo: mono asked gives one channel, heard on both sides, and no 3D.
  Open(false, 1, 1);
  EXPECT_EQ(gGraph.OutputChannels(), 1u);
  EXPECT_FALSE(BX3DRenderingOn());
  IDirectSoundBuffer* buffer = Make(kDSBCAPS_CTRL3D, 44100, 1, 400);
  ASSERT_NE(buffer, nullptr);
  EXPECT_TRUE(gGraph.DryMixer().PassThrough(buffer->mFirst->bus));
  Fill(buffer->mFirst, std::vector<int16_t>(200, 16384));
  buffer->mFirst->Play(false, true);
  std::vector<float> out = Render(4);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], 0.5f);
}

TEST_F(SoundBuffer, SoundTheSixtyFifthBufferIsRefused) {
  Open();
  for (int i = 0; i < 64; ++i) ASSERT_NE(Make(kDSBCAPS_CTRL3D, 22050, 1, 64), nullptr) << i;
  EXPECT_EQ(guiNumFreeInputBuses, 0u);
  LogCapture log;
  HRESULT result = 0;
  EXPECT_EQ(Make(kDSBCAPS_CTRL3D, 22050, 1, 64, &result), nullptr);
  EXPECT_EQ(result, kBX_DSERR_ALLOCATED);
  EXPECT_TRUE(log.Contains("all 64 mixer buses are in use"));

  // A stereo buffer with one bus left keeps neither.
  mBuffers.back()->Release();
  mBuffers.pop_back();
  EXPECT_EQ(Make(kDSBCAPS_CTRLPAN, 22050, 2, 64, &result), nullptr);
  EXPECT_EQ(result, kBX_DSERR_ALLOCATED);
  EXPECT_EQ(guiNumFreeInputBuses, 1u);
  EXPECT_NE(Make(kDSBCAPS_CTRL3D, 22050, 1, 64), nullptr);
}

TEST_F(SoundBuffer, SoundBusesAreHandedOutInTurn) {
  Open();
  IDirectSoundBuffer* a = Make(kDSBCAPS_CTRL3D, 22050, 1, 64);
  IDirectSoundBuffer* b = Make(kDSBCAPS_CTRL3D, 22050, 1, 64);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->mFirst->bus, 0u);
  EXPECT_EQ(b->mFirst->bus, 1u);
  // A freed bus is taken again only when the search wraps round to it.
  mBuffers.erase(mBuffers.begin());
  a->Release();
  IDirectSoundBuffer* c = Make(kDSBCAPS_CTRL3D, 22050, 1, 64);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->mFirst->bus, 2u);
}

TEST_F(SoundBuffer, SoundCapsAndFormat) {
  Open();
  Make(kDSBCAPS_CTRL3D, 22050, 1, 64);
  _DSCAPS caps;
  std::memset(&caps, 0xAB, sizeof caps);
  caps.dwSize = 96;
  ASSERT_EQ(mDevice->GetCaps(&caps), 0);
  EXPECT_EQ(caps.dwSize, 0u);
  EXPECT_EQ(caps.dwFlags, 0x0F0Fu);
  EXPECT_EQ(caps.dwMaxSecondarySampleRate, 96000u);
  EXPECT_EQ(caps.dwPrimaryBuffers, 1u);
  EXPECT_EQ(caps.dwMaxHwMixingAllBuffers, 64u);
  EXPECT_EQ(caps.dwMaxHwMixingStaticBuffers, 64u);
  EXPECT_EQ(caps.dwMaxHwMixingStreamingBuffers, 64u);
  EXPECT_EQ(caps.dwMaxHw3DAllBuffers, 0u);
  EXPECT_EQ(caps.dwMaxHw3DStaticBuffers, 64u);
  EXPECT_EQ(caps.dwMaxHw3DStreamingBuffers, 64u);
  EXPECT_EQ(caps.dwFreeHw3DAllBuffers, 0u);
  EXPECT_EQ(caps.dwFreeHw3DStaticBuffers, 63u);
  EXPECT_EQ(caps.dwFreeHw3DStreamingBuffers, 63u);
  EXPECT_EQ(caps.dwTotalHwMemBytes, 0u);

  // The primary buffer: no buses, 16 bits, 2 channels, 48000 Hz.
  _DSBUFFERDESC primaryDesc{36, kDSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, {}};
  IDirectSoundBuffer* primary = nullptr;
  ASSERT_EQ(mDevice->CreateSoundBuffer(&primaryDesc, &primary, nullptr, false), 0);
  mBuffers.push_back(primary);
  EXPECT_EQ(primary->mFirst, nullptr);
  EXPECT_EQ(guiNumFreeInputBuses, 63u);
  uint32_t written = 0;
  EXPECT_EQ(primary->GetFormat(nullptr, 0, &written), 0);
  EXPECT_EQ(written, 18u);
  WAVEFORMATEX format;
  std::memset(&format, 0xCD, sizeof format);
  ASSERT_EQ(primary->GetFormat(&format, 18, &written), 0);
  EXPECT_EQ(format.wBitsPerSample, 16);
  EXPECT_EQ(format.nChannels, 2);
  EXPECT_EQ(format.nSamplesPerSec, 48000u);
  EXPECT_EQ(format.wFormatTag, 0xCDCD);  // other fields are not written

  IDirectSoundBuffer* stereo = Make(kDSBCAPS_CTRLPAN, 32000, 2, 64);
  ASSERT_NE(stereo, nullptr);
  ASSERT_EQ(stereo->GetFormat(&format, 18, &written), 0);
  EXPECT_EQ(format.nChannels, 2);
  EXPECT_EQ(format.nSamplesPerSec, 32000u);
}

TEST_F(SoundBuffer, SoundQueryInterface) {
  Open();
  IDirectSoundBuffer* buffer = Make(kDSBCAPS_CTRL3D, 22050, 1, 64);
  ASSERT_NE(buffer, nullptr);
  void* out = nullptr;
  ASSERT_EQ(buffer->QueryInterface(IID_IDirectSound3DListener, &out), 0);
  ASSERT_NE(out, nullptr);
  static_cast<IDirectSound3DListener*>(out)->Release();

  ASSERT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, &out), 0);
  auto* params = static_cast<IDirectSound3DBuffer*>(out);
  EXPECT_EQ(params->mBuffer, buffer->mFirst);
  EXPECT_EQ(IDirectSound8::mBufferPointers.size(), 1u);
  params->Release();
  EXPECT_TRUE(IDirectSound8::mBufferPointers.empty());

  ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundBuffer8, &out), 0);
  auto* buffer8 = static_cast<IDirectSoundBuffer8*>(out);
  EXPECT_EQ(buffer8->mFirst, nullptr);
  void* again = nullptr;
  EXPECT_EQ(buffer8->QueryInterface(IID_IDirectSound8, &again), 0);  // any id: a new, empty one
  ASSERT_NE(again, nullptr);
  static_cast<IDirectSoundBuffer8*>(again)->Release();
  buffer8->Release();

  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(buffer->QueryInterface(IID_IDirectSound8, &out), kBX_E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
