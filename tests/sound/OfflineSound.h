#pragma once
// The sound engine opened on the port layer's mixer without an audio device and rendered
// offline: per 1/60 s frame the engine's update, one pass of the update thread and 735 frames
// of interleaved stereo at 44100 Hz, so that every run renders the same samples. Also the
// measures the sound tests read from what was rendered.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/PlatformAudio.h"
#include "port/BXCoreAudio.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndFile.h"
#include "sound/snd/SndThread.h"

class OfflineSound {
 public:
  static constexpr uint32_t kFrameSamples = 735;  // 1/60 s at 44100 Hz
  static constexpr float kFrameSeconds = 1.0f / 60.0f;

  OfflineSound() {
    PlatformAudio::SetDeviceless(true);
    Snd::Engine::GetThreadUpdate().UseCallerThreadForTest(true);
    Snd::File::SetImmediateForTest(true);
  }
  ~OfflineSound() {
    Snd::Engine::Close();
    Snd::Engine::smAnswers = {};
    Snd::Engine::GetThreadUpdate().UseCallerThreadForTest(false);
    Snd::File::SetImmediateForTest(false);
    PlatformAudio::SetDeviceless(false);
  }
  OfflineSound(const OfflineSound&) = delete;
  OfflineSound& operator=(const OfflineSound&) = delete;

  bool Open(uint32_t mix = Snd::Engine::kMixHardware, bool fallback = false, bool effects = false) {
    return Snd::Engine::Open(nullptr, mix, effects, 100.0f, fallback, 44100, 32, &speakerCode);
  }
  // The update thread's pass and one frame rendered (the program ran its own sound update).
  void Pass() {
    Snd::Engine::GetThreadUpdate().RunPassForTest();
    float block[kFrameSamples * 2];
    gGraph.Render(block, kFrameSamples);
    for (uint32_t i = 0; i < kFrameSamples; ++i) {
      left.push_back(block[2 * i]);
      right.push_back(block[2 * i + 1]);
    }
  }
  // The engine's update, then Pass.
  void Frame(float dt = kFrameSeconds) {
    Snd::Engine::Update(dt);
    Pass();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  void Clear() {
    left.clear();
    right.clear();
  }

  // Root mean square of samples [from, to).
  static double Rms(const std::vector<float>& s, size_t from, size_t to) {
    to = std::min(to, s.size());
    if (from >= to) return 0.0;
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
  }
  // The frequency from the upward zero crossings of [from, to), in Hz.
  static double Frequency(const std::vector<float>& s, size_t from, size_t to) {
    to = std::min(to, s.size());
    size_t first = 0, last = 0, count = 0;
    for (size_t i = from + 1; i < to; ++i) {
      if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
        if (count == 0) first = i;
        last = i;
        ++count;
      }
    }
    if (count < 2) return 0.0;
    return double(count - 1) * 44100.0 / double(last - first);
  }
  // The first sample index from `from` on whose magnitude exceeds `level`; SIZE_MAX for none.
  static size_t Onset(const std::vector<float>& s, size_t from, float level) {
    for (size_t i = from; i < s.size(); ++i) {
      if (std::fabs(s[i]) > level) return i;
    }
    return SIZE_MAX;
  }

  // How many samples of `s` sit at full scale; and the longest run of one value among its
  // samples beyond `loud` in magnitude: a waveform whose top was flattened repeats its value
  // there, a sampled sine never does three times.
  static size_t AtFullScale(const std::vector<float>& s) {
    size_t count = 0;
    for (float v : s) count += std::fabs(v) >= 1.0f;
    return count;
  }
  static size_t LongestFlatTop(const std::vector<float>& s, float loud) {
    size_t longest = 0, run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      run = std::fabs(s[i]) > loud ? (i > 0 && s[i] == s[i - 1] ? run + 1 : 1) : 0;
      longest = std::max(longest, run);
    }
    return longest;
  }

  std::vector<float> left, right;
  unsigned long speakerCode = 0;
};

// A 16-bit mono sine of `frames` frames.
inline std::vector<int16_t> SineSamples(double hz, uint32_t frames, double amplitude = 0.5,
                                        double rate = 44100.0) {
  std::vector<int16_t> out(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    out[i] = int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate)));
  }
  return out;
}

// The magnitude of one frequency over [from, to) (Goertzel), as the amplitude of a sine there.
inline double ToneLevel(const std::vector<float>& s, size_t from, size_t to, double hz) {
  to = std::min(to, s.size());
  if (from >= to) return 0.0;
  const double w = 2.0 * M_PI * hz / 44100.0, c = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = from; i < to; ++i) {
    const double s0 = double(s[i]) + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return 2.0 * std::sqrt(std::max(power, 0.0)) / double(to - from);
}
