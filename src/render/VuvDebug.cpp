#include "render/VuvDebug.h"

#include "core/VekNotBuilt.h"

namespace VuvDebug {

VuvDebugRenderable& VuvDebugRenderable::Static() {
  static VuvDebugRenderable display;
  return display;
}

void VuvDebugRenderable::Init() { VEK_NOT_BUILT("VuvDebug::VuvDebugRenderable::Init"); }
void VuvDebugRenderable::Cleanup() { mActive = false; }
void VuvDebugRenderable::Activate(int) { mActive = true; }

}  // namespace VuvDebug
