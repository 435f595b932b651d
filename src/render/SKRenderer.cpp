#include "render/SKRenderer.h"

#include <algorithm>

#include "core/VekNotBuilt.h"
#include "render/VuvRenderer.h"

namespace {
bool gSceneEnabled = true;
}

void SKRenderer::Render() {
  VuvRenderer::BeginFrame();
  VuvRenderer::EndFrame();
}
void SKRenderer::SetSceneEnable(bool enable) { gSceneEnabled = enable; }
bool SKRenderer::IsSceneEnabled() { return gSceneEnabled; }
void SKRenderer::Init() { VEK_NOT_BUILT("SKRenderer::Init"); }
void SKRenderer::Cleanup() {}

namespace {
float Between(float from, float to, float t) { return from + (to - from) * std::clamp(t, 0.0f, 1.0f); }
}  // namespace

float SKRenderer::GetFarSceneRange() {
  return Between(1500.0f, 3000.0f, VuvRenderer::pcGetRenderOptions().levels[3]);
}
float SKRenderer::GetNearSceneFadeStart() {
  return Between(72.0f, 300.0f, VuvRenderer::pcGetRenderOptions().levels[2]);
}
float SKRenderer::GetNearSceneFadeEnd() {
  return Between(120.0f, 500.0f, VuvRenderer::pcGetRenderOptions().levels[2]);
}
