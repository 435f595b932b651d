#include "render/SKRenderer.h"

#include <algorithm>

#include "core/VekNotBuilt.h"
#include "render/VuvLodManager.h"
#include "render/VuvRenderer.h"
#include "render/VuvSceneManager.h"

namespace {
bool gSceneEnabled = true;
}

void SKRenderer::Render() {
  VuvRenderer::BeginFrame();
  VuvRenderer::EndFrame();
}
void SKRenderer::SetSceneEnable(bool enable) { gSceneEnabled = enable; }
bool SKRenderer::IsSceneEnabled() { return gSceneEnabled; }
void SKRenderer::Init() {
  VEK_NOT_BUILT("SKRenderer::Init");
  // The level-of-detail classes: soldiers, ordnance models, effect objects, the rest.
  VuvLodManager::Init(4);
  VuvLodManager::SetClassMaxCost(0, 100, 10000, 0, 1000);
  VuvLodManager::SetClassLodHint(0, 100, 0, 0);
  VuvLodManager::SetFadeSpeed(0, 10.0f);
  VuvLodManager::SetClassMaxCost(1, 500, 100000, 22000, 22000);
  VuvLodManager::SetClassLodHint(1, 12000, 2000, 1000);
  VuvLodManager::SetFadeSpeed(1, 5.0f);
  VuvLodManager::SetClassMaxCost(2, 100, 1000, 1000, 1000);
  VuvLodManager::SetFadeSpeed(2, 10.0f);
  VuvLodManager::SetClassMaxCost(3, 200, 50000, 3000, 3000);
  VuvLodManager::SetClassLodHint(3, 5000, 200, 100);
  VuvLodManager::SetFadeSpeed(3, 5.0f);
  if (VuvSceneManager::sInstance) VuvSceneManager::sInstance->_Init();
}

void SKRenderer::Cleanup() {
  if (VuvSceneManager::sInstance) VuvSceneManager::sInstance->_Cleanup();
  VuvLodManager::Cleanup();
}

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

bool SKRenderer::IsReflected(const VekVector3& centre, float radius, VekMatrix* reflection,
                             bool allRegions) {
  return sReflectionStandIn != nullptr && sReflectionStandIn(centre, radius, reflection, allRegions);
}
