#include "render/VuvShadowProxy.h"

void VuvShadowProxy::Reset() {}
