/*
 * Feeds mono sample buffers into the software mixer and keeps the table that gives each buffer an
 * input bus of its own. ResetDevice opens the table, CreateCoreAudioBuffer takes a bus and
 * prepares it on both mixers, and Play installs RenderCallback on the one mixer the sound type
 * routes to. The rendering thread then pulls blocks: the callback takes the buffer's semaphore,
 * Render copies or resamples from the ring, and on a stereo bus the result is spread over left and
 * right. Engine threads reach the same samples between Lock and Unlock, which hold that semaphore.
 */
#include "port/BXCoreAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/VekError.h"
#include "port/BXMallocNew.h"

uint32_t giCoreAudioMixerConfig = 1;
uint32_t giNextCoreAudioMixerConfig = 1;
uint32_t guiDesiredChannelCount = 2;
int32_t gbReverbEnabled = 0;
int32_t gbNextReverbEnabled = 0;
int32_t gpbFreeInputBuses[kBXNumInputBuses] = {};
// Zero until ResetDevice fills the table, so a buffer asked for earlier is refused.
uint32_t guiNumFreeInputBuses = 0;
uint32_t guiLastBusCreated = kBXNumInputBuses;
BXCoreAudioGraph gGraph;
BXCoreAudioListener gListener = {0.0f, 0.0f, 0.0f};

namespace {

constexpr uint32_t kMixerRate = 44100;
constexpr float kMaximumAttenuation = 20.0f;  // dB

// 16.16 step of a source rate against the mixer's rate, kept where the fraction cannot
// overflow.
uint32_t StepFor(double rate) {
  // 22050 Hz gives 0.5 * 65536 = 0x8000, half a source sample per output sample. A zero, negative
  // or NaN rate gives 0, which leaves the read position standing. With the upper limit, a fraction
  // of 0xFFFF plus the step is at most 0xFFFFFFFF and still fits 32 bits.
  double step = rate / kMixerRate * 65536.0;
  if (!(step > 0.0)) return 0;
  return uint32_t(std::min(step, double(0xFFFF0000u)));
}

int16_t SampleAt(const uint8_t* data, uint32_t byteOffset) {
  int16_t sample;
  // memcpy reads the sample without asking for an aligned address or breaking the aliasing rules.
  std::memcpy(&sample, data + byteOffset, sizeof sample);
  return sample;
}

// The resampler's 16-bit output, shared by every buffer that renders on this thread.
thread_local std::vector<int16_t> tResampled;

}  // namespace

// A buffer fixes its channel count from this answer when it is created, and its bus is set up from
// it too, so the settings must stay put while buffers exist.
bool BX3DRenderingOn() { return giCoreAudioMixerConfig != 0 && guiDesiredChannelCount != 1; }

// ---- the buffer ----

BXCoreAudioBuffer::BXCoreAudioBuffer(const BXSoundDesc& desc, uint32_t busNumber, bool isFloat)
    : description(desc), bus(busNumber), floatMode(isFloat) {
  sourceFormat = {isFloat ? double(kMixerRate) : double(desc.sampleRate), isFloat, {0, 0}};
  mixerChannels = desc.type != BXSoundType_2D && BX3DRenderingOn() ? 1 : 2;
  // The speaker gains put the channel on its sides; the channel map starts open on both.
  SpeakerGains(desc.speaker, desc.channelPart, speakerGains);
  // At least one byte is asked for, since calloc may return null for zero bytes and that would
  // pass for lack of memory. The zeroed data plays as silence until it is filled.
  data = static_cast<uint8_t*>(std::calloc(std::max<uint32_t>(desc.bufferSize, 1), 1));
  if (!data) VekFatal("out of memory for a sound buffer of %u bytes", desc.bufferSize);
}

BXCoreAudioBuffer::~BXCoreAudioBuffer() { std::free(data); }

void BXCoreAudioBuffer::SpeakerGains(uint32_t speaker, int32_t part, float gains[2]) {
  constexpr uint32_t kLeft = 0x1 | 0x10 | 0x40 | 0x200 | 0x1000 | 0x8000;
  constexpr uint32_t kRight = 0x2 | 0x20 | 0x80 | 0x400 | 0x4000 | 0x20000;
  constexpr uint32_t kCentre = 0x4 | 0x100 | 0x800 | 0x2000 | 0x10000;
  constexpr float kHalfPower = 0.70710678f;
  // The groups are tested in this order and the first match decides, so a mask with both a left
  // and a right bit plays on the left.
  if (speaker & kLeft) {
    gains[0] = 1.0f, gains[1] = 0.0f;
  } else if (speaker & kRight) {
    gains[0] = 0.0f, gains[1] = 1.0f;
  } else if (speaker & kCentre) {
    // Two sides at 0.7071 carry 0.5 of the power each, together that of one speaker at full level.
    gains[0] = gains[1] = part == 0 ? 1.0f : kHalfPower;
  } else if (speaker & kBXSpeakerLowFrequency) {
    gains[0] = gains[1] = 0.0f;
  } else {
    // Part 0 gives 1 and 1, part 1 gives 1 and 0, part 2 gives 0 and 1.
    gains[0] = part == 2 ? 0.0f : 1.0f;
    gains[1] = part == 1 ? 0.0f : 1.0f;
  }
}

BXAudioMixer* BXCoreAudioBuffer::Mixer() const {
  BXAudioMixer* wet = gGraph.WetMixer();
  // Without a wet mixer a reverb sound falls back to the dry one, whose bus was prepared as well.
  return wet && description.type == BXSoundType_3DReverb ? wet : &gGraph.DryMixer();
}

HRESULT BXCoreAudioBuffer::Lock(uint32_t offset, uint32_t bytes, void** first,
                                uint32_t* firstBytes, void** second, uint32_t* secondBytes) {
  const uint32_t size = description.bufferSize;
  // Cleared before the range check, so a refused call leaves null regions and zero counts behind.
  if (first) *first = nullptr;
  if (firstBytes) *firstBytes = 0;
  if (second) *second = nullptr;
  if (secondBytes) *secondBytes = 0;
  if (offset >= size) {
    VEK_WARN("sound buffer lock at %u refused: the buffer holds %u bytes", offset, size);
    return kBX_E_INVALIDARG;
  }
  bytes = std::min(bytes, size);
  // With 1000 bytes of data, an offset of 800 and a count of 500, the first region is the 200
  // bytes from 800 and the second the 300 bytes from the start.
  if (bytes > size - offset) {
    if (first) *first = data + offset;
    if (firstBytes) *firstBytes = size - offset;
    if (second) *second = data;
    if (secondBytes) *secondBytes = bytes - (size - offset);
  } else {
    if (first) *first = data + offset;
    if (firstBytes) *firstBytes = bytes;
  }
  return semaphore.Wait(kBXWaitForever);
}

// The regions are not looked at; the call only gives the semaphore back. A refused Lock took
// nothing and must not be followed by it.
HRESULT BXCoreAudioBuffer::Unlock(void*, uint32_t, void*, uint32_t) { return semaphore.Signal(); }

void BXCoreAudioBuffer::SetSourceFormat(double rate, bool floatSamples) {
  // Rebuilding the converter: a mono source on a stereo bus is heard on both sides.
  sourceFormat = {floatSamples ? double(kMixerRate) : rate, floatSamples, {0, 0}};
  floatMode = floatSamples;
}

void BXCoreAudioBuffer::Play(bool isFloat, bool looping) {
  {
    BXWaitAndSignal guard(semaphore);
    if (isFloat != sourceFormat.floatSamples) SetSourceFormat(description.sampleRate, isFloat);
    loop = looping;
    // The resampler starts afresh, so its first output rises from silence and not from a sample
    // played earlier.
    previousSample = 0;
    fraction = 0;
  }
  // Installed outside the semaphore: installing waits for the rendering thread to leave the
  // bus, and that thread may be waiting for this semaphore.
  Mixer()->SetRenderCallback(bus, &BXCoreAudioBuffer::RenderCallback, this);
  playStatus.store(1);
}

void BXCoreAudioBuffer::SetSampleRate(double rate, bool isFloat) {
  BXWaitAndSignal guard(semaphore);
  // In float mode the rate has no effect, so a different rate alone is no reason to rebuild the
  // format.
  if (isFloat == sourceFormat.floatSamples && (isFloat || rate == sourceFormat.sampleRate)) return;
  if (!isFloat) {
    // Converting a double outside the range of uint32_t is undefined, hence the clamp; NaN and
    // infinity become 0 first.
    double r = std::isfinite(rate) ? std::clamp(rate, 0.0, double(UINT32_MAX)) : 0.0;
    description.sampleRate = uint32_t(r);
  }
  SetSourceFormat(description.sampleRate, isFloat);
}

void BXCoreAudioBuffer::Resample(uint32_t step, int16_t* out, uint8_t* outEnd) {
  const uint32_t count = description.bufferSize / 2;
  if (count == 0) return;
  // `outEnd` is the address of the last byte, so one is added: four samples end at byte 7, and (7
  // + 1) / 2 is 4.
  size_t samples = size_t(outEnd - reinterpret_cast<uint8_t*>(out) + 1) / 2;
  uint32_t position = std::min(readPosition / 2, count - 1);
  for (size_t i = 0; i < samples; ++i) {
    int32_t current = SampleAt(data, position * 2);
    // Weights the previous sample by 65535 - fraction and the current one by fraction. The
    // products fit int32_t: the largest magnitude is 32768 * 65535 = 2147450880.
    out[i] = int16_t(((int32_t(previousSample) * int32_t(65535 - fraction)) >> 16) +
                     ((current * int32_t(fraction)) >> 16));
    fraction += step;
    // The whole part of the sum moves the position around the ring and the low 16 bits stay as the
    // new fraction. At step 0x8000 the position moves on every second output sample.
    if (fraction > 0xFFFF) {
      previousSample = int16_t(current);
      position = uint32_t((uint64_t(position) + (fraction >> 16)) % count);
      fraction &= 0xFFFF;
    }
  }
  readPosition = position * 2;
}

void BXCoreAudioBuffer::Render(uint32_t frames, float* out) {
  const uint32_t bytesPerSample = sourceFormat.floatSamples ? 4 : 2;
  // Only whole samples are played: 10 bytes of float data count as 8.
  const uint32_t size = description.bufferSize - description.bufferSize % bytesPerSample;
  if (size == 0) {
    std::fill(out, out + frames, 0.0f);
    return;
  }
  const uint32_t step = sourceFormat.floatSamples ? 0x10000 : StepFor(sourceFormat.sampleRate);
  // At the mixer's own rate, and for float samples, no interpolation is needed and the ring is
  // copied directly.
  if (step != 0x10000) {
    if (tResampled.size() < frames) tResampled.resize(frames);
    int16_t* samples = tResampled.data();
    Resample(step, samples, reinterpret_cast<uint8_t*>(samples + frames) - 1);
    for (uint32_t f = 0; f < frames; ++f) out[f] = float(samples[f]) / 32768.0f;
    return;
  }
  // Plain copy around the ring; a buffer shorter than one request repeats.
  uint32_t position = readPosition < size ? readPosition - readPosition % bytesPerSample : 0;
  uint32_t written = 0;
  while (written < frames) {
    // The position is below `size` and on a sample boundary, so a run is at least one sample and
    // the loop ends. A ring of 4 samples asked for 10 frames gives runs of 4, 4 and 2.
    uint32_t run = std::min(frames - written, (size - position) / bytesPerSample);
    const uint8_t* from = data + position;
    if (sourceFormat.floatSamples) {
      std::memcpy(out + written, from, size_t(run) * 4);
    } else {
      for (uint32_t i = 0; i < run; ++i) out[written + i] = float(SampleAt(from, i * 2)) / 32768.0f;
    }
    written += run;
    position += run * bytesPerSample;
    if (position >= size) position = 0;
  }
  readPosition = position;
}

int BXCoreAudioBuffer::RenderCallback(void* context, uint32_t frames, BXAudioBufferList& out) {
  if (frames == 0) return 0;
  auto* buffer = static_cast<BXCoreAudioBuffer*>(context);
  int32_t map[2];
  {
    // The channel map is copied under the semaphore too, so the gains below can be applied after
    // it has been given back.
    BXWaitAndSignal guard(buffer->semaphore);
    buffer->Render(frames, out.data[0]);
    map[0] = buffer->sourceFormat.channelMap[0];
    map[1] = buffer->sourceFormat.channelMap[1];
  }
  if (out.count == 2) {
    // The channel goes to the sides its speaker lies on; the channel map (the engine's pan,
    // of a whole buffer or of both halves of a stereo one) silences a side mapped to -1.
    const float left = map[0] < 0 ? 0.0f : buffer->speakerGains[0];
    const float right = map[1] < 0 ? 0.0f : buffer->speakerGains[1];
    for (uint32_t f = 0; f < frames; ++f) {
      // The right side is written first because both sides come from data[0], which the next line
      // scales in place.
      out.data[1][f] = out.data[0][f] * right;
      out.data[0][f] *= left;
    }
  }
  return 0;
}

// ---- the bus table ----

BXCoreAudioBuffer* BXCoreAudio::CreateCoreAudioBuffer(const BXSoundDesc* description, bool floatMode) {
  if (!description || description->channels != 1 || description->bitsPerSample != 16) {
    VEK_WARN("sound buffer refused: only one channel of 16-bit samples is played");
    return nullptr;
  }
  if (guiNumFreeInputBuses == 0) {
    VEK_WARN("sound buffer refused: all %u mixer buses are in use", kBXNumInputBuses);
    return nullptr;
  }
  uint32_t bus = guiLastBusCreated;
  for (uint32_t tried = 0; tried < kBXNumInputBuses; ++tried) {
    // The search starts after the last bus given out. The reset value 64 leads to bus 0, and so
    // does 63; 64 steps visit each bus once.
    bus = bus + 1 >= kBXNumInputBuses ? 0 : bus + 1;
    if (gpbFreeInputBuses[bus]) break;
  }
  if (!gpbFreeInputBuses[bus]) {
    VEK_WARN("sound buffer refused: the free bus count says %u but none is free",
             guiNumFreeInputBuses);
    return nullptr;
  }
  auto* buffer = new (kBXMallocNew) BXCoreAudioBuffer(*description, bus, floatMode);
  if (!buffer) {
    VEK_WARN("sound buffer refused: out of memory");
    return nullptr;
  }
  // The bus is taken only once the buffer exists, so a failed allocation leaves the table and the
  // count unchanged.
  gpbFreeInputBuses[bus] = 0;
  --guiNumFreeInputBuses;
  guiLastBusCreated = bus;
  for (BXAudioMixer* mixer : {&gGraph.DryMixer(), gGraph.WetMixer()}) {
    if (!mixer) continue;
    SetDefaultInputBusProperties(mixer, bus, description->type);
    mixer->SetInputChannels(bus, buffer->mixerChannels);
  }
  // Puts a 3D bus back at the listener, as it may still hold the position of an earlier buffer.
  SetPosition(bus, description->type, 0.0f, 0.0f, 0.0f);
  return buffer;
}

void BXCoreAudio::DeleteCoreAudioBuffer(BXCoreAudioBuffer* buffer) {
  if (!buffer) return;
  // The callbacks go first: replacing one waits for the rendering thread to leave it, and only
  // then may the memory be freed. The caller must not hold the buffer's lock here, or that thread
  // could wait for it without end.
  for (BXAudioMixer* mixer : {&gGraph.DryMixer(), gGraph.WetMixer()}) {
    if (mixer) mixer->SetRenderCallback(buffer->bus, nullptr, nullptr);
  }
  // Counts the bus only if it is still marked taken, which keeps the count in step with the table.
  if (buffer->bus < kBXNumInputBuses && !gpbFreeInputBuses[buffer->bus]) {
    gpbFreeInputBuses[buffer->bus] = 1;
    ++guiNumFreeInputBuses;
  }
  BXMallocDelete(buffer);
}

void BXCoreAudio::SetDefaultInputBusProperties(BXAudioMixer* mixer, uint32_t bus, BXSoundType_e type) {
  if (!mixer) return;
  const bool passThrough = type == BXSoundType_2D || !BX3DRenderingOn();
  mixer->SetGain(bus, 0.0f);
  mixer->SetPassThrough(bus, passThrough);
  // Read back and changed in one field, so the bus keeps its reference and maximum distances.
  BXAudioMixer::DistanceParameters distance = mixer->GetDistanceParameters(bus);
  distance.maximumAttenuation = passThrough ? 0.0f : kMaximumAttenuation;
  mixer->SetDistanceParameters(bus, distance);
  mixer->SetDistanceAttenuation(bus, !passThrough);
}

void BXCoreAudio::SetPosition(uint32_t bus, BXSoundType_e type, float x, float y, float z) {
  if (!BX3DRenderingOn() || type == BXSoundType_2D) return;
  float distance = 0.0f;
  float azimuth = 0.0f;
  if (x != 0.0f || y != 0.0f || z != 0.0f) {
    // Height counts for the distance but not for the azimuth. The position (3, 4, 0) gives
    // distance 5 and about 36.9 degrees; (0, 0, 2) gives distance 2 and 0 degrees.
    distance = std::sqrt(x * x + y * y + z * z);
    // atan2 of (+0, negative) is +180: behind is 180, never -180.
    azimuth = std::atan2(x, y) * (180.0f / 3.14159265358979f);
  }
  for (BXAudioMixer* mixer : {&gGraph.DryMixer(), gGraph.WetMixer()}) {
    if (!mixer) continue;
    mixer->SetDistance(bus, distance);
    mixer->SetAzimuth(bus, azimuth);
  }
}

uint32_t BXCoreAudio::SpeakerOfChannel(uint32_t mask, uint32_t channel) {
  for (uint32_t bit = 0; bit < 32; ++bit) {
    // For mask 0x5, channel 0 gives 0x1, channel 1 gives 0x4 and channel 2 gives 0.
    if (!(mask & (1u << bit))) continue;
    if (channel == 0) return 1u << bit;
    --channel;
  }
  return 0;
}

// Marks all buses free without regard to living buffers, so earlier buffers must be deleted first
// or a bus could be given out twice. The next mixer configuration must be set before the call to
// be taken over.
void BXCoreAudio::ResetDevice(bool effects) {
  gbReverbEnabled = gbNextReverbEnabled = effects ? 1 : 0;
  giCoreAudioMixerConfig = giNextCoreAudioMixerConfig;
  std::fill(std::begin(gpbFreeInputBuses), std::end(gpbFreeInputBuses), 1);
  guiNumFreeInputBuses = kBXNumInputBuses;
  guiLastBusCreated = kBXNumInputBuses;
  gListener = {0.0f, 0.0f, 0.0f};
}
