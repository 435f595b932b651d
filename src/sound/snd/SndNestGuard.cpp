/*
 * Counts how deeply sound readers have nested and warns when a guard is refused at the limit.
 */
#include "sound/snd/SndNestGuard.h"

#include "core/VekError.h"

namespace Snd {

namespace {
int sDepth = 0;
}  // namespace

NestGuard::NestGuard(const char* what) : VekNestGuard(sDepth, kMaxDepth) {
  if (!Entered()) {
    VEK_WARN("%s: chunks nested deeper than %d levels; the deeper ones are passed over", what, kMaxDepth);
  }
}

}  // namespace Snd
