#include "render/VuvRenderer.h"

#include "core/VekNotBuilt.h"

namespace {
RenderOptionsT sOptions = {};
}  // namespace

void VuvRenderer::pcSetRenderOptions(const RenderOptionsT& options) { sOptions = options; }
const RenderOptionsT& VuvRenderer::pcGetRenderOptions() { return sOptions; }
uint32_t VuvRenderer::pcGetDeviceCaps() { return 0; }
bool VuvRenderer::pcSetDisplayMode(uint32_t, uint32_t, uint32_t, uint32_t, bool, bool) {
  VEK_NOT_BUILT("VuvRenderer::pcSetDisplayMode");
  return false;
}
void VuvRenderer::pcSetParticleBlur(bool) {}
void VuvRenderer::pcSetParticleDistanceBias(float) {}
bool VuvRenderer::pcHasColorControl() { return false; }
void VuvRenderer::pcSetColorLevels(float, float) {}
void VuvRenderer::pcApplyColorControl() {}

void VuvRenderer::Read(VekFileChunk&) { VEK_NOT_BUILT("VuvRenderer::Read"); }
void VuvRenderer::InitStatic() { VEK_NOT_BUILT("VuvRenderer::InitStatic"); }
void VuvRenderer::OpenDynamic() { VEK_NOT_BUILT("VuvRenderer::OpenDynamic"); }
void VuvRenderer::SetTimeBase(const VekTimeBase*) {}
int32_t VuvRenderer::sFrameNumber = 0;

void VuvRenderer::Init() { VEK_NOT_BUILT("VuvRenderer::Init"); }
void VuvRenderer::SetFogEnable(bool) {}
void VuvRenderer::Cleanup() {}
