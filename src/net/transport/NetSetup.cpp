#include "net/transport/NetSetup.h"

#include "core/VekNotBuilt.h"

void NetSetup::RequestQuit() { VEK_NOT_BUILT("NetSetup::RequestQuit"); }
