#include "ai/AIUtil.h"

#include "core/VekNotBuilt.h"

void AIUtil::Init() { VEK_NOT_BUILT("AIUtil::Init"); }
void AIUtil::Reset() {}
