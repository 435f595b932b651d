#include "sound/snd/SndNestGuard.h"

#include "core/VekError.h"

namespace Snd {

namespace {
int sDepth = 0;
}  // namespace

NestGuard::NestGuard(const char* what) : mEntered(sDepth < kMaxDepth) {
  if (mEntered) {
    ++sDepth;
  } else {
    VEK_WARN("%s: chunks nested deeper than %d levels; the deeper ones are passed over", what, kMaxDepth);
  }
}

NestGuard::~NestGuard() {
  if (mEntered) --sDepth;
}

}  // namespace Snd
