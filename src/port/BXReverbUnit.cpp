/*
 * Adds reverb sample by sample through circular delay lines. Rebuild turns the parameters into
 * lengths and gains, BuildLines allocates buffers for the largest lengths those can reach, and
 * Process runs each channel through pre-delay, large delay and its two rooms. A format change
 * replaces the channels and so drops the tails; a parameter change alters lengths and gains only,
 * leaving the buffers as they are. Read needs a built buffer, because it takes a remainder by the
 * buffer's size.
 */
#include "port/BXReverbUnit.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kMaxSize = 0.15f;        // seconds
constexpr float kMaxDelay = 0.1f;        // seconds
constexpr float kMaxSweep = 0.001f;      // seconds at depth 1
constexpr uint32_t kStereoSpread = 23;   // extra samples per channel, so sides differ
constexpr float kDiffuserShare[2] = {0.13f, 0.07f};  // all-pass lengths, parts of the size
constexpr float kInputGain = 0.3f;       // keeps four summed lines near unit level

float Clamp(float value, float low, float high) {
  // Tested first because NaN would pass through std::clamp; infinity of either sign also gives
  // low.
  if (!std::isfinite(value)) return low;
  return std::clamp(value, low, high);
}

// Tails that have died away are set to zero: numbers that small are slow to compute with.
float Flushed(float value) { return std::fabs(value) < 1e-15f ? 0.0f : value; }

uint32_t Samples(double seconds, double rate) {
  return uint32_t(std::max(0.0, std::floor(seconds * rate + 0.5)));
}

}  // namespace

// position is the next slot to write, so delay 1 is the newest sample. With size 10, position 3
// and delay 4.25, a is 9 and b is 8, one sample older, and the result is 0.75 of buffer[9] plus
// 0.25 of buffer[8].
float BXReverbUnit::Line::Read(float delay) const {
  const uint32_t size = uint32_t(buffer.size());
  uint32_t whole = uint32_t(delay);
  float part = delay - float(whole);
  uint32_t a = (position + size - whole % size) % size;
  uint32_t b = (a + size - 1) % size;
  return buffer[a] + (buffer[b] - buffer[a]) * part;
}

void BXReverbUnit::Line::Write(float value) {
  buffer[position] = value;
  position = position + 1 == buffer.size() ? 0 : position + 1;
}

float BXReverbUnit::Room::Run(float input, float sweep) {
  float sum = 0.0f;
  for (Line& comb : combs) {
    float out = comb.Read(float(comb.length) + sweep);
    // One-pole low-pass inside the loop: higher damping keeps more of the previous value, so high
    // frequencies fade sooner with each pass.
    comb.filtered = Flushed(out * (1.0f - comb.damping) + comb.filtered * comb.damping);
    comb.Write(Flushed(input + comb.filtered * comb.feedback));
    sum += out;
  }
  float signal = sum * 0.25f;
  for (Line& diffuser : diffusers) {
    float delayed = diffuser.Read(float(diffuser.length));
    float out = delayed - diffusion * signal;
    diffuser.Write(Flushed(signal + diffusion * delayed));
    signal = out;
  }
  return signal;
}

_ReverbParamters BXReverbUnit::Defaults() {
  return {100.0f, 90.0f, 0.025f, 0.035f, 0.06f, 0.71f, 0.82f, 0.048f,
          0.96f,  0.49f, 1.0f,   0.9f,   1.0f,  0.2f};
}

BXReverbUnit::BXReverbUnit() : mParameters(Defaults()) { Layout(44100.0, 2); }

void BXReverbUnit::SetFormat(double rate, uint32_t channels) {
  Layout(rate, channels);
  BuildLines();
}

void BXReverbUnit::Layout(double rate, uint32_t channels) {
  mRate = std::isfinite(rate) && rate >= 1000.0 ? std::min(rate, 384000.0) : 44100.0;
  mChannels.assign(std::max(channels, 1u), Channel{});
  mPhase = 0.0;
  Rebuild();
}

void BXReverbUnit::BuildLines() {
  const uint32_t spread = kStereoSpread * uint32_t(mChannels.size());
  // Holds the longest comb, the sweep's peak of twice kMaxSweep, the channel spread and the older
  // neighbour Read interpolates with. At 44100 Hz stereo: 6615 + 88 + 46 + 4 = 6753 samples.
  const uint32_t combCapacity =
      Samples(kMaxSize, mRate) + 2 * Samples(kMaxSweep, mRate) + spread + 4;
  for (Channel& channel : mChannels) {
    channel.preDelay.buffer.assign(Samples(kMaxDelay, mRate) + 2, 0.0f);
    channel.largeDelay.buffer.assign(Samples(kMaxDelay, mRate) + 2, 0.0f);
    for (Room* room : {&channel.small, &channel.large}) {
      for (Line& comb : room->combs) comb.buffer.assign(combCapacity, 0.0f);
      for (int d = 0; d < 2; ++d) {
        room->diffusers[d].buffer.assign(Samples(kMaxSize * kDiffuserShare[d], mRate) + spread + 4,
                                         0.0f);
      }
    }
  }
}

void BXReverbUnit::SetParameters(const _ReverbParamters& p) {
  mParameters = p;
  Rebuild();
}

void BXReverbUnit::Rebuild() {
  const _ReverbParamters& p = mParameters;
  struct RoomSettings {
    float size, density, brightness, range;
  };
  const RoomSettings small{Clamp(p.smallSize, 0.001f, kMaxSize), Clamp(p.smallDensity, 0, 1),
                           Clamp(p.smallBrightness, 0, 1), Clamp(p.smallDelayRange, 0, 1)};
  const RoomSettings large{Clamp(p.largeSize, 0.001f, kMaxSize), Clamp(p.largeDensity, 0, 1),
                           Clamp(p.largeBrightness, 0, 1), Clamp(p.largeDelayRange, 0, 1)};
  for (size_t c = 0; c < mChannels.size(); ++c) {
    Channel& channel = mChannels[c];
    const uint32_t spread = kStereoSpread * uint32_t(c);
    channel.preDelay.length = Samples(Clamp(p.preDelay, 0, kMaxDelay), mRate);
    channel.largeDelay.length = Samples(Clamp(p.largeDelay, 0, kMaxDelay), mRate);
    for (auto [room, settings] : {std::pair{&channel.small, small}, std::pair{&channel.large, large}}) {
      const double base = double(settings.size) * mRate;
      const double decaySamples = double(settings.size) * (2.0 + 18.0 * settings.density) * mRate;
      for (int k = 0; k < 4; ++k) {
        Line& comb = room->combs[k];
        // With range 1 the factors are 1, 0.8, 0.6 and 0.4; the default small room (0.048 s at
        // 44100 Hz, base 2116.8) gets 2116, 1693, 1270 and 846 samples in channel 0.
        double factor = 1.0 - settings.range * 0.6 * k / 3.0;
        comb.length = std::max<uint32_t>(1, uint32_t(base * factor) + spread);
        // Each trip round the line takes its share of the 60 dB fall: 2116 samples of a
        // 31286-sample decay give 10^(-3 x 0.0676), about 0.627.
        comb.feedback = float(std::pow(10.0, -3.0 * comb.length / decaySamples));
        comb.damping = 0.7f * (1.0f - settings.brightness);
      }
      for (int d = 0; d < 2; ++d) {
        room->diffusers[d].length =
            std::max<uint32_t>(1, uint32_t(base * kDiffuserShare[d]) + spread);
      }
      room->diffusion = 0.2f + 0.5f * settings.density;
    }
  }
}

void BXReverbUnit::Process(float* interleaved, uint32_t frames) {
  if (mChannels[0].preDelay.buffer.empty()) BuildLines();
  const _ReverbParamters& p = mParameters;
  const float wet = Clamp(p.dryWetMix, 0, 100) / 100.0f;
  const float largeShare = Clamp(p.smallLargeMix, 0, 100) / 100.0f;
  const float sweepDepth = Clamp(p.modulationDepth, 0, 1) * kMaxSweep * float(mRate);
  const double phaseStep = kTwoPi * Clamp(p.modulationRate, 0, 10) / mRate;
  const size_t channels = mChannels.size();

  for (uint32_t f = 0; f < frames; ++f) {
    // 1 + sin stays within 0..2, so the sweep only lengthens the delay; at the default depth and
    // 44100 Hz it reaches about 17.6 samples.
    const float sweep = sweepDepth * float(1.0 + std::sin(mPhase));
    mPhase += phaseStep;
    // One subtraction is enough: at 10 Hz and the lowest rate, 1000, a step is about 0.063
    // radians.
    if (mPhase >= kTwoPi) mPhase -= kTwoPi;
    for (size_t c = 0; c < channels; ++c) {
      Channel& channel = mChannels[c];
      float& sample = interleaved[size_t(f) * channels + c];
      const float dry = sample;
      float input = dry * kInputGain;
      // Length 0 bypasses the line, since Read(0) would return the oldest sample, not the current
      // one.
      if (channel.preDelay.length > 0) {
        float delayed = channel.preDelay.Read(float(channel.preDelay.length));
        channel.preDelay.Write(input);
        input = delayed;
      }
      float largeInput = input;
      if (channel.largeDelay.length > 0) {
        // input has already passed the pre-delay, so the two delays add up: 25 + 35 ms by default.
        largeInput = channel.largeDelay.Read(float(channel.largeDelay.length));
        channel.largeDelay.Write(input);
      }
      float room = (1.0f - largeShare) * channel.small.Run(input, 0.0f) +
                   largeShare * channel.large.Run(largeInput, sweep);
      sample = dry * (1.0f - wet) + room * wet;
    }
  }
}
