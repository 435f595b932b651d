/*
 * Keeps a running flag and a blur amount per view in static arrays, which Init clears and Start
 * and Stop set, and leaves setup and drawing to the platform functions.
 */
#include "effects/MotionBlurEffect.h"

#include "render/SKRenderer.h"

void MotionBlurEffect::Start(int, float amount, int view) {
  if (view < 0 || view >= kViews) return;
  m_state[view] = 1;
  m_curBlurAmount[view] = amount;
}

void MotionBlurEffect::Stop(int, int view) {
  if (view < 0 || view >= kViews) return;
  m_state[view] = 0;
  m_curBlurAmount[view] = 0.0f;
}

void MotionBlurEffect::Init() {
  for (int v = 0; v < kViews; ++v) {
    m_state[v] = 0;
    m_curBlurAmount[v] = 0.0f;
  }
  PlatformInit();
}

void MotionBlurEffect::Cleanup() { PlatformCleanup(); }

void MotionBlurEffect::Render(uint32_t flags) const {
  // Reflection passes are drawn without blur.
  if (flags & SKRenderer::kRenderInReflection) return;
  PlatformRender();
}
