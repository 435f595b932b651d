#include "rules/CommandPost.h"

#include "core/VekNotBuilt.h"

void CommandPost::Create() { VEK_NOT_BUILT("CommandPost::Create"); }
void CommandPost::Destroy() {}
