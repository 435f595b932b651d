#pragma once
// BXLimiter: the last stage of the sound output. The mixers sum every voice, the reverb's
// return and a movie's tracks; a loud moment (many blasts at once) can still add up to more than
// full scale, which a 16-bit device would clip. The limiter scales each frame by one gain for all
// its channels, so a frame keeps its balance.
//
// It looks ahead: the output trails the input by kLookAheadSeconds, and the gain starts to fall
// that long before a loud frame leaves, so it reaches what the frame needs to stand at the
// threshold (a little under full scale) when the frame does, and a waveform keeps its shape at
// its tops instead of being flattened there. After a loud moment the gain is held for the
// look-ahead and recovers toward 1 with the release time. Behind it a clamp holds every sample
// within full scale whatever the arithmetic did. A frame holding a value that is not finite is
// silenced and does not move the gain. While nothing comes near the threshold the gain is
// exactly 1 and the samples pass unchanged, only delayed.
//
// One thread (the output's) calls Process; Reset belongs to whoever owns the output when it
// does not render.

#include <cstdint>
#include <memory>

class BXLimiter {
 public:
  static constexpr float kCeiling = 1.0f;             // linear: full scale, never passed
  static constexpr float kThreshold = 0.944f;         // linear (-0.5 dB): the loudest a limited frame stands
  static constexpr float kLookAheadSeconds = 0.0015f; // how far the output trails the input
  static constexpr float kReleaseSeconds = 0.25f;     // the gain's way back toward 1 (time constant)
  static constexpr uint32_t kMaxChannels = 8;

  explicit BXLimiter(uint32_t rate = 44100);

  // Limits `frames` frames of `channels` (at most kMaxChannels) interleaved floats in place:
  // what comes out is the input of LookAheadFrames() frames before, scaled.
  void Process(float* interleaved, uint32_t frames, uint32_t channels);
  // The gain the last frame that came out was scaled by (1 while nothing was loud).
  float Gain() const { return mGain; }
  // How many frames the output trails the input.
  uint32_t LookAheadFrames() const { return mLookAhead; }
  // Silence in the delay and the gain at 1.
  void Reset();

 private:
  void ProcessFrame(float* frame, uint32_t channels);

  uint32_t mLookAhead;   // frames of delay; the gain's window is one frame more
  uint32_t mWindow;      // mLookAhead + 1
  float mRelease;        // fraction of the way back to 1 per frame
  uint32_t mChannels = 0;  // of the frames in the delay
  std::unique_ptr<float[]> mDelay;  // mLookAhead frames of kMaxChannels, a ring
  uint32_t mDelayAt = 0;
  // The gain each frame needs, released: the smallest of the window's and the average of
  // those smallest over the window is the gain of the frame leaving the delay.
  float mNeeded = 1.0f;
  std::unique_ptr<float[]> mMinValue;     // the window's candidates for its smallest, a ring
  std::unique_ptr<uint64_t[]> mMinFrame;  // the input frame of each candidate
  uint32_t mMinFirst = 0, mMinCount = 0;
  std::unique_ptr<float[]> mHeld;  // the window's smallest needed gains of the last mWindow frames
  uint32_t mHeldAt = 0;
  double mHeldSum = 0.0;
  uint64_t mFrame = 0;  // input frames seen since the last reset
  float mGain = 1.0f;
};
