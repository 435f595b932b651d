#include "render/VuvDebug.h"

#include "core/VekNotBuilt.h"

#include "core/VekError.h"

namespace {
VuvDebug::Line sLines[VuvDebug::kMaxLines];
int sLineCount = 0;
}  // namespace

void VuvDebug::DrawLine3D(VekVector3 from, VekVector3 to, VuvColor colour) {
  if (sLineCount >= kMaxLines) return;
  sLines[sLineCount++] = Line{from, to, colour};
}

int VuvDebug::GetLineCount() { return sLineCount; }

const VuvDebug::Line& VuvDebug::GetLine(int index) {
  VEK_ASSERT(index >= 0 && index < sLineCount);
  if (index < 0) index = 0;
  if (index >= kMaxLines) index = kMaxLines - 1;
  return sLines[index];
}

void VuvDebug::EndFrame() { sLineCount = 0; }

VuvDebug::VuvDebugRenderable& VuvDebug::VuvDebugRenderable::Static() {
  static VuvDebugRenderable display;
  return display;
}
void VuvDebug::VuvDebugRenderable::Init() { VEK_NOT_BUILT("VuvDebug::VuvDebugRenderable::Init"); }
void VuvDebug::VuvDebugRenderable::Cleanup() { mActive = false; }
void VuvDebug::VuvDebugRenderable::Activate(int) { mActive = true; }
