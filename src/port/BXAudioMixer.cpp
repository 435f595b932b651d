/*
 * Mixes a set of buses into one block of interleaved float samples. Setters store each bus's
 * callback and settings in atomics, and Render reads them afresh for each block, so a change takes
 * effect without a lock. For every bus with a callback, RenderBlock pulls samples into shared
 * scratch memory, works out a left and right gain, and adds the result to the output. Bus indexes
 * out of range are ignored by setters and answered with defaults by getters.
 */
#include "port/BXAudioMixer.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

constexpr float kPi = 3.14159265358979f;

// Keeps NaN and infinities out of the gain arithmetic, where one bad setting would spoil the whole
// mix.
float Finite(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

struct BXAudioMixer::Bus {
  std::atomic<BXRenderProc> proc{nullptr};
  std::atomic<void*> context{nullptr};
  std::atomic<bool> rendering{false};  // the rendering thread is inside this bus
  std::atomic<uint32_t> channels{1};
  std::atomic<float> gainDb{0.0f};
  std::atomic<float> azimuth{0.0f};
  std::atomic<float> distance{0.0f};
  std::atomic<float> referenceDistance{kDefaultReferenceDistance};
  std::atomic<float> maximumDistance{kDefaultMaximumDistance};
  std::atomic<float> maximumAttenuation{0.0f};
  std::atomic<bool> passThrough{false};
  std::atomic<bool> attenuation{false};
};

BXAudioMixer::BXAudioMixer() : mScratch(new float[2 * kMaxBlockFrames]) {}
BXAudioMixer::~BXAudioMixer() = default;

void BXAudioMixer::SetBusCount(uint32_t count) {
  // Replaces every bus, so callbacks and settings return to their defaults. Nothing here waits for
  // the renderer, so Render must not be running.
  mBuses.reset(count ? new Bus[count] : nullptr);
  mBusCount = count;
}

void BXAudioMixer::SetOutputChannels(uint32_t channels) { mOutputChannels = channels == 1 ? 1 : 2; }

// Must not be called from the bus's own callback: the wait below would never end.
void BXAudioMixer::SetRenderCallback(uint32_t bus, BXRenderProc proc, void* context) {
  if (bus >= mBusCount) return;
  Bus& b = mBuses[bus];
  // Withdraw the old callback and wait until the rendering thread has left it; only then
  // may the context change (the renderer reads the context after the procedure).
  b.proc.store(nullptr);
  while (b.rendering.load()) std::this_thread::yield();
  b.context.store(context);
  b.proc.store(proc);
}

bool BXAudioMixer::HasRenderCallback(uint32_t bus) const {
  return bus < mBusCount && mBuses[bus].proc.load() != nullptr;
}

void BXAudioMixer::SetInputChannels(uint32_t bus, uint32_t channels) {
  if (bus < mBusCount) mBuses[bus].channels.store(channels == 2 ? 2 : 1);
}
uint32_t BXAudioMixer::InputChannels(uint32_t bus) const {
  return bus < mBusCount ? mBuses[bus].channels.load() : 1;
}
void BXAudioMixer::SetGain(uint32_t bus, float decibels) {
  if (bus < mBusCount) mBuses[bus].gainDb.store(decibels);
}
float BXAudioMixer::Gain(uint32_t bus) const {
  return bus < mBusCount ? mBuses[bus].gainDb.load() : 0.0f;
}
void BXAudioMixer::SetAzimuth(uint32_t bus, float degrees) {
  if (bus < mBusCount) mBuses[bus].azimuth.store(degrees);
}
float BXAudioMixer::Azimuth(uint32_t bus) const {
  return bus < mBusCount ? mBuses[bus].azimuth.load() : 0.0f;
}
void BXAudioMixer::SetDistance(uint32_t bus, float distance) {
  if (bus < mBusCount) mBuses[bus].distance.store(distance);
}
float BXAudioMixer::Distance(uint32_t bus) const {
  return bus < mBusCount ? mBuses[bus].distance.load() : 0.0f;
}
void BXAudioMixer::SetDistanceParameters(uint32_t bus, const DistanceParameters& p) {
  if (bus >= mBusCount) return;
  mBuses[bus].referenceDistance.store(p.referenceDistance);
  mBuses[bus].maximumDistance.store(p.maximumDistance);
  mBuses[bus].maximumAttenuation.store(p.maximumAttenuation);
}
BXAudioMixer::DistanceParameters BXAudioMixer::GetDistanceParameters(uint32_t bus) const {
  if (bus >= mBusCount) return {kDefaultReferenceDistance, kDefaultMaximumDistance, 0.0f};
  const Bus& b = mBuses[bus];
  return {b.referenceDistance.load(), b.maximumDistance.load(), b.maximumAttenuation.load()};
}
void BXAudioMixer::SetPassThrough(uint32_t bus, bool passThrough) {
  if (bus < mBusCount) mBuses[bus].passThrough.store(passThrough);
}
bool BXAudioMixer::PassThrough(uint32_t bus) const {
  return bus < mBusCount && mBuses[bus].passThrough.load();
}
void BXAudioMixer::SetDistanceAttenuation(uint32_t bus, bool on) {
  if (bus < mBusCount) mBuses[bus].attenuation.store(on);
}

// Returns zero or negative decibels, falling 6 dB per doubling beyond the reference distance. With
// reference 10, maximum 100 and limit 40, distance 50 gives about -14 and distance 1000 is held at
// 100, giving -20. A limit of 0, the bus default, means no attenuation at all.
float BXAudioMixer::DistanceAttenuation(float distance, const DistanceParameters& p) {
  float reference = Finite(p.referenceDistance, 0.0f);
  float maximum = std::max(Finite(p.maximumDistance, reference), reference);
  float limit = std::max(Finite(p.maximumAttenuation, 0.0f), 0.0f);
  distance = Finite(distance, 0.0f);
  if (reference <= 0.0f || distance <= reference) return 0.0f;
  float decibels = 20.0f * std::log10(std::min(distance, maximum) / reference);
  return -std::min(decibels, limit);
}

void BXAudioMixer::Render(float* out, uint32_t frames) {
  while (frames > 0) {
    // The scratch memory holds kMaxBlockFrames per side, so longer requests are rendered in
    // pieces.
    uint32_t block = std::min(frames, kMaxBlockFrames);
    RenderBlock(out, block);
    out += size_t(block) * mOutputChannels;
    frames -= block;
  }
}

void BXAudioMixer::RenderBlock(float* out, uint32_t frames) {
  const uint32_t outChannels = mOutputChannels;
  std::fill(out, out + size_t(frames) * outChannels, 0.0f);
  float* left = mScratch.get();
  float* right = left + kMaxBlockFrames;

  for (uint32_t i = 0; i < mBusCount; ++i) {
    Bus& b = mBuses[i];
    // Raised before the callback is read: SetRenderCallback clears the callback and then checks
    // this flag, so either it sees the flag and waits, or this thread sees null.
    b.rendering.store(true);
    BXRenderProc proc = b.proc.load();
    if (!proc) {
      b.rendering.store(false);
      continue;
    }
    const bool stereo = b.channels.load() == 2;
    // The buffers still hold the previous bus's samples, so a callback returning 0 must have
    // written every frame.
    BXAudioBufferList list{stereo ? 2u : 1u, {left, right}};
    int status = proc(b.context.load(), frames, list);
    b.rendering.store(false);
    if (status != 0) continue;

    // A gain that is not finite counts as -200 dB, practically silent.
    float gain = std::pow(10.0f, Finite(b.gainDb.load(), -200.0f) / 20.0f);
    float gainLeft = gain;
    float gainRight = gain;
    // Position and distance apply to mono buses only; a stereo bus gets just its gain.
    if (!stereo) {
      if (!b.passThrough.load()) {
        if (b.attenuation.load()) {
          DistanceParameters p{b.referenceDistance.load(), b.maximumDistance.load(),
                               b.maximumAttenuation.load()};
          gain *= std::pow(10.0f, DistanceAttenuation(b.distance.load(), p) / 20.0f);
        }
        // Equal power: the angle runs from 0 (all left) to pi/2 (all right) with the
        // sideways part of the direction; ahead and behind both sit in the middle.
        float side = std::sin(Finite(b.azimuth.load(), 0.0f) * (kPi / 180.0f));
        // Azimuth 0 gives pi/4 and about 0.707 on each side; 90 degrees gives pi/2, all right.
        float theta = (side + 1.0f) * (kPi / 4.0f);
        gainLeft = gain * std::cos(theta);
        gainRight = gain * std::sin(theta);
      }
      right = left;  // a mono bus feeds both sides from its one buffer
    }
    if (outChannels == 2) {
      for (uint32_t f = 0; f < frames; ++f) {
        out[2 * f] += left[f] * gainLeft;
        out[2 * f + 1] += right[f] * gainRight;
      }
    } else {
      for (uint32_t f = 0; f < frames; ++f) {
        // Mono output averages both sides; sums are not clipped here.
        out[f] += 0.5f * (left[f] * gainLeft + right[f] * gainRight);
      }
    }
    // Undoes the mono aliasing, or the next stereo bus would get one buffer for both channels.
    right = left + kMaxBlockFrames;
  }
}
