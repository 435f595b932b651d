#pragma once
// BXAudioMixer: the software mixer that stands where a 3D mixer unit of the audio graph
// stood. It has a number of input buses; each bus pulls its samples through a source
// callback and is mixed into the output with its gain, and either passed through in stereo
// or, for a mono bus, panned by azimuth and attenuated by distance.
//
// Rendering: an equal-power stereo pan by azimuth (0 ahead, 90 right, -90 left, 180
// behind), and beyond the reference distance an inverse-distance attenuation of 6 dB per
// doubling, held from the maximum distance on and never more than the bus's maximum
// attenuation. A stereo bus is always passed through. The output has 1 or 2 channels
// (more are rendered as 2); a stereo result is mixed to a mono output as the mean of left
// and right.
//
// Threads: the engine's threads set bus parameters (atomic, read by the rendering thread
// at each block) and install callbacks; one rendering thread calls Render. Installing a
// callback waits until the rendering thread has left the bus's old callback, so a source
// may be freed once its callback has been replaced. Bus count and output channels are set
// before rendering starts.

#include <atomic>
#include <cstdint>
#include <memory>

// The buffers a source callback fills: one per input channel of its bus (1 for a mono bus,
// 2 for a stereo one), `frames` floats each.
struct BXAudioBufferList {
  uint32_t count;
  float* data[2];
};

// Fills the list with `frames` frames; returns 0 (any other value is treated as silence).
using BXRenderProc = int (*)(void* context, uint32_t frames, BXAudioBufferList& out);

class BXAudioMixer {
 public:
  static constexpr uint32_t kMaxBlockFrames = 1024;  // longer renders are split into blocks
  static constexpr float kDefaultReferenceDistance = 1.0f;  // metres
  static constexpr float kDefaultMaximumDistance = 10000.0f;

  struct DistanceParameters {
    float referenceDistance;  // no attenuation up to here
    float maximumDistance;    // attenuation held from here on
    float maximumAttenuation; // dB, positive
  };

  BXAudioMixer();
  ~BXAudioMixer();
  BXAudioMixer(const BXAudioMixer&) = delete;
  BXAudioMixer& operator=(const BXAudioMixer&) = delete;

  // Makes `count` buses with default settings (no callback, 0 dB, mono, 3D, at the origin).
  void SetBusCount(uint32_t count);
  uint32_t BusCount() const { return mBusCount; }
  void SetOutputChannels(uint32_t channels);  // 1 or 2
  uint32_t OutputChannels() const { return mOutputChannels; }

  // Out-of-range buses are ignored by the setters and read as defaults by the getters.
  void SetRenderCallback(uint32_t bus, BXRenderProc proc, void* context);
  bool HasRenderCallback(uint32_t bus) const;
  void SetInputChannels(uint32_t bus, uint32_t channels);  // 1 or 2
  uint32_t InputChannels(uint32_t bus) const;
  void SetGain(uint32_t bus, float decibels);
  float Gain(uint32_t bus) const;
  void SetAzimuth(uint32_t bus, float degrees);
  float Azimuth(uint32_t bus) const;
  void SetDistance(uint32_t bus, float distance);
  float Distance(uint32_t bus) const;
  void SetDistanceParameters(uint32_t bus, const DistanceParameters& parameters);
  DistanceParameters GetDistanceParameters(uint32_t bus) const;
  void SetPassThrough(uint32_t bus, bool passThrough);
  bool PassThrough(uint32_t bus) const;
  void SetDistanceAttenuation(uint32_t bus, bool on);

  // Mixes every bus that has a callback into `out` (frames x OutputChannels() floats,
  // interleaved, overwritten). Rendering thread only.
  void Render(float* out, uint32_t frames);

  // The attenuation in dB (0 or negative) of a source at `distance` with these parameters.
  static float DistanceAttenuation(float distance, const DistanceParameters& parameters);

 private:
  struct Bus;
  void RenderBlock(float* out, uint32_t frames);

  std::unique_ptr<Bus[]> mBuses;
  uint32_t mBusCount = 0;
  uint32_t mOutputChannels = 2;
  std::unique_ptr<float[]> mScratch;  // two channels of kMaxBlockFrames
};
