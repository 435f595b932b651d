#include "view/Tracker.h"

#include "core/VekNotBuilt.h"

void Tracker::SetFirstPersonView(int, bool) { VEK_NOT_BUILT("Tracker::SetFirstPersonView"); }
