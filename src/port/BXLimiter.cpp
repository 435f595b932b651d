#include "port/BXLimiter.h"

#include <algorithm>
#include <cmath>

namespace {

// Closer to 1 than this the released gain is 1: a step of -100 dB, and without it the float
// sum would creep toward 1 without ever reaching it.
constexpr float kUnity = 1.0e-5f;

}  // namespace

BXLimiter::BXLimiter(uint32_t rate)
    : mLookAhead(uint32_t(std::lround(double(rate) * kLookAheadSeconds))),
      mWindow(mLookAhead + 1),
      mRelease(1.0f - std::exp(-1.0f / (float(rate ? rate : 1) * kReleaseSeconds))),
      mDelay(new float[size_t(std::max(mLookAhead, 1u)) * kMaxChannels]),
      mMinValue(new float[mWindow]),
      mMinFrame(new uint64_t[mWindow]),
      mHeld(new float[mWindow]) {
  Reset();
}

void BXLimiter::Reset() {
  std::fill(mDelay.get(), mDelay.get() + size_t(std::max(mLookAhead, 1u)) * kMaxChannels, 0.0f);
  std::fill(mHeld.get(), mHeld.get() + mWindow, 1.0f);
  mHeldSum = double(mWindow);
  mDelayAt = mHeldAt = 0;
  mMinFirst = mMinCount = 0;
  mNeeded = mGain = 1.0f;
  mFrame = 0;
}

void BXLimiter::Process(float* interleaved, uint32_t frames, uint32_t channels) {
  if (channels == 0) return;
  if (channels > kMaxChannels) {  // not a layout the output makes: held within full scale only
    for (size_t i = 0; i < size_t(frames) * channels; ++i) {
      const float v = interleaved[i];
      interleaved[i] = std::isfinite(v) ? std::clamp(v, -kCeiling, kCeiling) : 0.0f;
    }
    return;
  }
  if (channels != mChannels) {  // the frames in the delay had another layout
    Reset();
    mChannels = channels;
  }
  for (uint32_t f = 0; f < frames; ++f) ProcessFrame(interleaved + size_t(f) * channels, channels);
}

void BXLimiter::ProcessFrame(float* frame, uint32_t channels) {
  float in[kMaxChannels];
  float peak = 0.0f;
  bool finite = true;
  for (uint32_t c = 0; c < channels; ++c) {
    in[c] = frame[c];
    if (!std::isfinite(in[c])) finite = false;
    peak = std::fmax(peak, std::fabs(in[c]));
  }
  if (!finite) {
    for (uint32_t c = 0; c < channels; ++c) in[c] = 0.0f;
    peak = 0.0f;
  }

  // The gain this frame needs, never above the last one's on its way back to 1.
  float released = mNeeded + (1.0f - mNeeded) * mRelease;
  if (1.0f - released < kUnity) released = 1.0f;
  mNeeded = std::min(peak > kThreshold ? kThreshold / peak : 1.0f, released);

  // The smallest needed gain of the window (this frame and the mLookAhead before it), from a
  // ring of candidates rising from front to back.
  while (mMinCount > 0 && mMinFrame[mMinFirst] + mLookAhead < mFrame) {
    mMinFirst = mMinFirst + 1 == mWindow ? 0 : mMinFirst + 1;
    --mMinCount;
  }
  while (mMinCount > 0 && mMinValue[(mMinFirst + mMinCount - 1) % mWindow] >= mNeeded) --mMinCount;
  const uint32_t back = (mMinFirst + mMinCount) % mWindow;
  mMinValue[back] = mNeeded;
  mMinFrame[back] = mFrame;
  ++mMinCount;
  const float held = mMinValue[mMinFirst];

  // The average of the window's smallest: it falls over the look-ahead and, for the frame that
  // leaves now, is at most what that frame needed (each smallest it averages saw that frame).
  mHeldSum += double(held) - double(mHeld[mHeldAt]);
  mHeld[mHeldAt] = held;
  if (++mHeldAt == mWindow) {
    mHeldAt = 0;
    mHeldSum = 0.0;  // summed afresh once a window, so no rounding gathers
    for (uint32_t i = 0; i < mWindow; ++i) mHeldSum += double(mHeld[i]);
  }
  mGain = std::min(float(mHeldSum / double(mWindow)), 1.0f);
  ++mFrame;

  if (mLookAhead > 0) {
    float* slot = mDelay.get() + size_t(mDelayAt) * kMaxChannels;
    for (uint32_t c = 0; c < channels; ++c) {
      const float out = slot[c];
      slot[c] = in[c];
      in[c] = out;
    }
    mDelayAt = mDelayAt + 1 == mLookAhead ? 0 : mDelayAt + 1;
  }
  // The product can round one step past the threshold; nothing passes full scale.
  for (uint32_t c = 0; c < channels; ++c) frame[c] = std::clamp(in[c] * mGain, -kCeiling, kCeiling);
}
