#include "render/SKRenderer.h"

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

bool SKRenderer::IsReflected(const VekVector3& centre, float radius, VekMatrix* reflection,
                             bool allRegions) {
  return sReflectionStandIn != nullptr && sReflectionStandIn(centre, radius, reflection, allRegions);
}
