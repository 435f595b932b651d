#include "render/SKRenderer.h"

namespace {
bool gSceneEnabled = true;
}

void SKRenderer::Render() {}
void SKRenderer::SetSceneEnable(bool enable) { gSceneEnabled = enable; }
bool SKRenderer::IsSceneEnabled() { return gSceneEnabled; }
