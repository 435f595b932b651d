#include "core/VekTimeBase.h"

#include <cmath>

#include "core/VekError.h"
#include "core/VekJournal.h"

namespace {

constexpr uint64_t kMicrosecondsPerSecond = 1000000;
constexpr uint64_t kMaxTicksPerSecond = 12000;
constexpr uint64_t kFramesPerSecond = 60;

// Float to unsigned 64-bit with truncation; negative and NaN give 0 and values beyond the
// range saturate, where a plain conversion would be undefined.
uint64_t TruncateToU64(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 18446744073709551616.0f) return UINT64_MAX;
  return static_cast<uint64_t>(value);
}

}  // namespace

VekTimeBase::VekTimeBase() {
  if (!sRateComputed) ComputeRate();
  SetScale(1.0f);
}

void VekTimeBase::ComputeRate() {
  uint32_t shift = 0;
  uint64_t rate = kMicrosecondsPerSecond;
  while (rate > kMaxTicksPerSecond) {
    rate /= 2;
    ++shift;
  }
  sTicksPerSecond = rate;
  sTickShift = shift;
  sRateComputed = true;
  DeriveFromRate();
}

void VekTimeBase::DeriveFromRate() {
  sTicksPerFrame = sTicksPerSecond / kFramesPerSecond;
  sSecondsPerTick = 1.0f / static_cast<float>(sTicksPerSecond);
}

void VekTimeBase::ResetRate() { ComputeRate(); }

void VekTimeBase::SetScale(float scale) {
  mScale = std::isfinite(scale) && scale > 0.0f ? scale : 0.0f;
  mFrameLength = TruncateToU64(static_cast<float>(sTicksPerFrame) * mScale) << sTickShift;
}

void VekTimeBase::AdvanceTicks(unsigned long long microseconds) {
  if (mScale == 1.0f) {
    mCounter += microseconds;
  } else {
    mCounter += TruncateToU64(static_cast<float>(microseconds) * mScale);
  }
}

void VekTimeBase::AdvanceTime(float seconds) {
  float units = static_cast<float>(sTicksPerSecond << sTickShift);
  mCounter += TruncateToU64(seconds * mScale * units);
}

void VekTimeBase::VekJournal_Record() { VekJournal::PassThrough(mCounter); }

void VekTimeBase::VekJournal_RecordInit() {
  if (!sRateComputed) ComputeRate();
  uint64_t ticksPerSecond = sTicksPerSecond;
  uint32_t tickShift = sTickShift;
  VekJournal::PassThrough(ticksPerSecond);
  VekJournal::PassThrough(tickShift);
  // The rate comes from a file during playback: a zero rate would divide by zero and a
  // shift of the word size or more is undefined.
  if (ticksPerSecond == 0 || tickShift >= 32 || (ticksPerSecond << tickShift) >> tickShift != ticksPerSecond) {
    VEK_WARN("recorded tick rate %llu with shift %u refused",
             static_cast<unsigned long long>(ticksPerSecond), tickShift);
    return;
  }
  sTicksPerSecond = ticksPerSecond;
  sTickShift = tickShift;
  DeriveFromRate();
}
