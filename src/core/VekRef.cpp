/*
 * Keeps the reference count in the low bits of one state word and deletes the object on the last
 * Release.
 */
#include "core/VekRef.h"

#include "core/VekError.h"

VekRef::~VekRef() { mRefState &= kCountMask; }

int VekRef::AddRef() {
  int count = GetRefCount();
  if (count == kCountMask) return count;  // saturated: stays pinned
  ++count;
  // Replaces the count bits alone, so both flags survive: 0xC001 becomes 0xC002.
  mRefState = uint16_t((mRefState & ~kCountMask) | count);
  if (count == kCountMask) {
    VEK_WARN("reference count of object %p saturated at %d; it will never be freed",
             static_cast<void*>(this), count);
  }
  return count;
}

int VekRef::Release() {
  int count = GetRefCount();
  if (count == kCountMask) return count;  // saturated: the holders are no longer counted
  VEK_FAIL_COND_V(count == 0, 0, "release of object %p whose reference count is 0",
                  static_cast<void*>(this));
  --count;
  mRefState = uint16_t((mRefState & ~kCountMask) | count);
  if (count == 0) {
    // Members are gone after this, hence the constant result.
    delete this;
    return 0;
  }
  return count;
}

void VekRef::Kill() { mRefState &= uint16_t(~kAliveFlag); }
