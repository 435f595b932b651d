/*
 * Keeps one decaying strength per view and pushes it to the renderer, both when a transition
 * starts and on each Update.
 */
#include "effects/ScreenTransition.h"

#include "effects/detail/EffectValues.h"
#include "render/SKRenderer.h"

ScreenTransition* ScreenTransition::sInstance = nullptr;

void ScreenTransition::Create() {
  delete sInstance;
  sInstance = new ScreenTransition();
}

void ScreenTransition::Destroy() {
  delete sInstance;
  sInstance = nullptr;
}

void ScreenTransition::SetTransition(int view, TransitionType type) {
  if (sInstance == nullptr || !InRange(view)) return;
  sInstance->mType[view] = type;
  sInstance->mAmount[view] = 1.0f;
  // Passed on at once, so the renderer has full strength before the next Update.
  sInstance->SetRendererSettings(view);
}

void ScreenTransition::Update(float dt) {
  if (sInstance == nullptr) return;
  for (int v = 0; v < kViews; ++v) {
    float& amount = sInstance->mAmount[v];
    // From full, 0.1 s leaves 0.85, and two thirds of a second reaches 0.
    amount -= sTransitionSpeed * dt;
    if (amount < 0.0f) amount = 0.0f;
    sInstance->SetRendererSettings(v);
  }
}

void ScreenTransition::SetRendererSettings(int view) {
  const uint32_t alpha = effect_values::ToUnsigned(255.0f * mAmount[view]);
  // The cap keeps the narrowing to a byte from wrapping round.
  mBlurColor[view] = VuvColor(255, 255, 255, uint8_t(alpha > 255 ? 255 : alpha));
  SKRenderer::SetTransitionBlurZoom(view, 0.0f);
  SKRenderer::SetTransitionBlurColor(view, mBlurColor[view]);
  SKRenderer::SetTransitionOverlayColor(view, VuvColor(0, 0, 0, 0));
}
