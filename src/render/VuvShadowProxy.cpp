#include "render/VuvShadowProxy.h"

#include "core/VekNotBuilt.h"

void VuvShadowProxy::BuildData(const VuvModel*, const VekMatrix&, float, const VekVector3&) {
  VEK_NOT_BUILT("VuvShadowProxy::BuildData");
  mActive = true;
}

void VuvShadowProxy::Reset() {}
