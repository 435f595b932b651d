#pragma once
// BXLimiter: the last stage of the sound output. The mixers sum every voice, the reverb's
// return and a movie's tracks with no headroom, so a loud moment (many blasts at once) adds up
// to several times full scale; a 16-bit device would clip it. The limiter scales each frame by
// one gain for all its channels: the gain drops at once to what the frame's loudest channel
// needs to stay at the ceiling and recovers toward 1 with the release time. No sample it hands
// on lies beyond the ceiling; a frame holding a value that is not finite is silenced. While
// nothing comes near the ceiling the gain is exactly 1 and the samples pass unchanged.
//
// One thread (the output's) calls Process; Reset belongs to whoever owns the output when it
// does not render.

#include <cstdint>

class BXLimiter {
 public:
  static constexpr float kCeiling = 1.0f;         // linear: full scale
  static constexpr float kReleaseSeconds = 0.25f;  // the gain's way back toward 1 (time constant)

  explicit BXLimiter(uint32_t rate = 44100);

  // Limits `frames` frames of `channels` interleaved floats in place.
  void Process(float* interleaved, uint32_t frames, uint32_t channels);
  // The gain the last frame was scaled by (1 while nothing was loud).
  float Gain() const { return mGain; }
  void Reset() { mGain = 1.0f; }

 private:
  float mGain = 1.0f;
  float mRelease;  // fraction of the way back to 1 per frame
};
