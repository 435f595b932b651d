#include "render/VuvSkeleton.h"

#include "core/VekNotBuilt.h"

VekHashTable<VuvSkeleton::kTableSlots> VuvSkeleton::_HashTable;

void VuvSkeleton::Read(VekFileChunk&) { VEK_NOT_BUILT("VuvSkeleton::Read"); }
