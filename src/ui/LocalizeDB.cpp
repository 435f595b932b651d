#include "ui/LocalizeDB.h"

#include "core/VekNotBuilt.h"

namespace {
const uint16_t kMissing[] = {'[', 'N', 'U', 'L', 'L', ']', 0};
}  // namespace

const uint16_t* LocalizeDB::Find(uint32_t, bool quiet) { return quiet ? nullptr : kMissing; }

void LocalizeDB::Read(VekFileChunk&) { VEK_NOT_BUILT("LocalizeDB::Read"); }
