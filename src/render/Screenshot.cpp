#include "render/Screenshot.h"

#include "core/VekNotBuilt.h"

namespace {
int gRequests = 0;
}

void Screenshot::RequestScreenshot() {
  VEK_NOT_BUILT("Screenshot::RequestScreenshot");
  ++gRequests;
}
int Screenshot::GetRequestCount() { return gRequests; }
