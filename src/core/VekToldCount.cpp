/*
 * Passes the first mTold reports, warns once, then stays silent.
 */
#include "core/VekToldCount.h"

#include "core/VekError.h"

bool VekToldCount::Tell(const char* rest) {
  if (mCount > mTold) return false;
  if (++mCount <= mTold) return true;
  VEK_WARN("%s", rest);
  return false;
}
