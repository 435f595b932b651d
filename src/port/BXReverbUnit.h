#pragma once
// BXReverbUnit: the engine's own reverb, standing where the matrix reverb unit stood. It
// is driven by the 14 parameters of _ReverbParamters in their order and meaning, and runs
// in place over interleaved float frames of any length at any rate.
//
// The signal is delayed by the pre-delay and feeds two rooms: a small one directly and a
// large one after the large delay. Each room is four damped feedback delay lines (their
// lengths spread below the room's size by its delay range) followed by two all-pass
// diffusers. A room's density sets both its diffusion and its decay time (the time to
// fall by 60 dB: size x (2 + 18 x density)); brightness lets high frequencies ring
// (1 = undamped). The large room's lines are swept by a sine of the modulation rate, up to
// depth x 1 ms. The rooms are mixed by the small/large mix (0 = small only) and the result
// with the input by the dry/wet mix (0 = the input exactly, 100 = reverb only). Every
// feedback gain is below 1, so an impulse always dies away.
//
// Values are clamped to what the unit holds: sizes 0.001..0.15 s, pre-delay and large
// delay 0..0.1 s, mixes 0..100, densities, brightness, ranges and depth 0..1, rate
// 0..10 Hz; values that are not finite take the low end. One thread at a time.

#include <cstdint>
#include <vector>

// The 14 reverb values, in this order.
struct _ReverbParamters {
  float dryWetMix;        // percent
  float smallLargeMix;    // percent
  float preDelay;         // seconds
  float largeDelay;       // seconds
  float largeSize;        // seconds
  float smallDensity;
  float largeDensity;
  float smallSize;        // seconds
  float smallBrightness;
  float largeBrightness;
  float smallDelayRange;
  float largeDelayRange;
  float modulationRate;   // Hz
  float modulationDepth;
};
static_assert(sizeof(_ReverbParamters) == 14 * sizeof(float), "14 floats, nothing between");

class BXReverbUnit {
 public:
  // A unit for 44100 Hz stereo. Its delay lines (about half a megabyte) are made by SetFormat
  // or the first Process, not here: a program without sound output never makes them.
  BXReverbUnit();

  // The values a new unit starts with.
  static _ReverbParamters Defaults();

  // Sample rate in Hz and interleaved channel count (1 or more; each channel has its own
  // rooms). Clears the tails.
  void SetFormat(double rate, uint32_t channels);
  uint32_t Channels() const { return uint32_t(mChannels.size()); }
  void SetParameters(const _ReverbParamters& parameters);
  const _ReverbParamters& Parameters() const { return mParameters; }

  // Adds reverb to `frames` interleaved frames in place.
  void Process(float* interleaved, uint32_t frames);

 private:
  struct Line {
    std::vector<float> buffer;
    uint32_t position = 0;
    uint32_t length = 1;  // delay in samples, 1..buffer.size()
    float feedback = 0.0f;
    float damping = 0.0f;
    float filtered = 0.0f;
    float Read(float delay) const;  // fractional delay, 1..buffer.size()-1
    void Write(float value);
  };
  struct Room {
    Line combs[4];
    Line diffusers[2];
    float diffusion = 0.0f;
    float Run(float input, float sweep);  // sweep: extra delay of the combs in samples
  };
  struct Channel {
    Line preDelay;
    Line largeDelay;
    Room small;
    Room large;
  };

  void Rebuild();
  // The rate and the channels, with lines not made yet; then the lines, all silent.
  void Layout(double rate, uint32_t channels);
  void BuildLines();

  _ReverbParamters mParameters;
  double mRate = 44100.0;
  std::vector<Channel> mChannels;
  double mPhase = 0.0;  // of the modulation sine, radians
};
