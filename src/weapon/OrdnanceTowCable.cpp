#include "weapon/OrdnanceTowCable.h"

void OrdnanceTowCable::PlatformCleanup() {}
