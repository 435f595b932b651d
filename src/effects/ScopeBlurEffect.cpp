/*
 * Draws the scope blur for the current view, skipping reflection passes and unzoomed views.
 */
#include "effects/ScopeBlurEffect.h"

#include "render/SKRenderer.h"

void ScopeBlurEffect::Render(uint32_t flags) const {
  if (flags & SKRenderer::kRenderInReflection) return;
  const uint32_t v = SKRenderer::GetCurrentViewport();
  if (v >= uint32_t(kViews) || m_alpha[v] == 0) return;
  PlatformRender(m_alpha[v]);
}
