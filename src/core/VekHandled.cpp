#include "core/VekHandled.h"

#include "core/StateReset.h"
#include "core/detail/VekHandleRegistry.h"

namespace {
constinit uint32_t sNextHandleId = 1;

// Each state numbers its objects from the same id, so that a second mission in one process
// numbers them as the first did (bots think on the parity of their ids against the turn's).
// The ids below it are left to what the program makes before its first state.
const StateReset gVekHandledReset("VekHandled next id",
                                  [] { sNextHandleId = VekHandled::kFirstStateId; });
}  // namespace

using vek::detail::VekHandleRegistry;

VekHandled::VekHandled() { TakeNextId(); }

VekHandled::VekHandled(const VekHandled&) { TakeNextId(); }

VekHandled::~VekHandled() {
  mHandleId = 0;
  VekHandleRegistry::Remove(this);
}

void VekHandled::TakeNextId() {
  if (sNextHandleId == 0) sNextHandleId = 1;  // a counter set to 0 must not hand out 0
  mHandleId = sNextHandleId++;
  if (sNextHandleId == 0) sNextHandleId = 1;
  VekHandleRegistry::Add(this);
}

uint32_t VekHandled::SetNextHandleId(uint32_t next) {
  uint32_t previous = sNextHandleId;
  sNextHandleId = next;
  return previous;
}

bool VekHandled::IsLive(const VekHandled* object) { return VekHandleRegistry::Contains(object); }

void VekHandled::ForgetRange(const void* begin, const void* end) {
  VekHandleRegistry::ForgetRange(begin, end);
}
