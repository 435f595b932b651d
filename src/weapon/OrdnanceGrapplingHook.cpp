#include "weapon/OrdnanceGrapplingHook.h"

void OrdnanceGrapplingHook::PlatformCleanup() {}
