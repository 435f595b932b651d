/*
 * Runs one timed colour filter per view. TimedFilter overwrites the view's record with times on
 * the clock that Init starts, Update moves the record through fade in, full and fade out, and
 * Render hands any record that is not off to the platform drawing.
 */
#include "effects/ScreenFilterEffect.h"

#include "core/VekTimeBase.h"
#include "render/SKRenderer.h"
#include "render/VuvRenderer.h"

void ScreenFilterEffect::TimedFilter(int view, float duration, float fadeIn, float fadeOut,
                                     const VuvColor& colour, uint32_t texture) {
  if (s_pInstance == nullptr || view < 0 || view >= kViews) return;
  Filter& f = s_pInstance->mFilters[view];
  const float now = s_pInstance->Now();
  // A zero fade still starts in kFadingIn at amount 0 and turns full at the next update; a
  // negative one starts full.
  f.state = fadeIn >= 0.0f ? kFadingIn : kFull;
  f.amount = fadeIn >= 0.0f ? 0.0f : 1.0f;
  f.start = now;
  f.fadeInEnd = now + fadeIn;
  f.end = now + duration;
  // Started at 10 with duration 5 and fadeOut 1, the filter ends at 15 and begins to fade at 14.
  f.fadeOutStart = f.end - fadeOut;
  f.hold = duration < 0.0f;
  f.colour = colour;
  f.texture = texture;
}

void ScreenFilterEffect::Init() {
  for (Filter& f : mFilters) f = Filter{};
  mTimeBase = VuvRenderer::GetTimeBase();
  mStartCounter = mTimeBase != nullptr ? mTimeBase->Counter() : 0;
  PlatformInit();
}

void ScreenFilterEffect::Cleanup() { PlatformCleanup(); }

float ScreenFilterEffect::Now() const {
  if (mTimeBase == nullptr) return 0.0f;
  // Subtracting in 64 bits before the conversion keeps a large counter value from costing float
  // precision.
  const uint64_t elapsed = mTimeBase->Counter() - mStartCounter;
  return float(uint32_t(elapsed >> VekTimeBase::TickShift())) * VekTimeBase::SecondsPerTick();
}

// At most one change of state per record and update, so a record that reaches full strength
// starts to fade out at the next update at the earliest.
void ScreenFilterEffect::Update(float) {
  const float now = Now();
  for (Filter& f : mFilters) {
    switch (f.state) {
      case kFull:
        if (!f.hold && now >= f.fadeOutStart) {
          f.amount = 1.0f;
          f.state = kFadingOut;
        }
        break;
      case kFadingIn:
        if (now >= f.fadeInEnd) {
          f.amount = 1.0f;
          f.state = kFull;
        } else {
          f.amount = (now - f.start) / (f.fadeInEnd - f.start);
        }
        break;
      case kFadingOut:
        if (now >= f.end) {
          f.amount = 0.0f;
          f.state = kOff;
        } else {
          // The divisor is positive: this state is entered at or after fadeOutStart, and this
          // branch needs now before end.
          f.amount = 1.0f - (now - f.fadeOutStart) / (f.end - f.fadeOutStart);
        }
        break;
      default: break;
    }
  }
}

const ScreenFilterEffect::Filter* ScreenFilterEffect::GetFilter(int view) const {
  return view >= 0 && view < kViews ? &mFilters[view] : nullptr;
}

void ScreenFilterEffect::Render(uint32_t flags) const {
  if (flags & SKRenderer::kRenderInReflection) return;
  const Filter* f = GetFilter(int(SKRenderer::GetCurrentViewport()));
  if (f == nullptr || f->state == kOff) return;
  PlatformRender(*f);
}
