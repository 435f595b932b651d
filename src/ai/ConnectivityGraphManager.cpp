/*
 * Reports the world graph read as not built, consuming nothing.
 */
#include "ai/ConnectivityGraphManager.h"

#include "core/VekNotBuilt.h"

void ConnectivityGraphManager::ReadWorldGraph(VekFileChunk&) { VEK_NOT_BUILT("ConnectivityGraphManager::ReadWorldGraph"); }
