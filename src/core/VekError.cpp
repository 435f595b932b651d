#include "core/VekError.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/VekNotBuilt.h"

namespace {
VekAssertHook sAssertHook = nullptr;
}

void VekSetAssertHook(VekAssertHook hook) { sAssertHook = hook; }

void VekAssertFailed(const char* file, int line, const char* expression) {
  if (sAssertHook) {
    sAssertHook(file, line, expression);
    return;
  }
  std::fprintf(stderr, "%s(%d): assertion failed: %s\n", file, line, expression);
  std::abort();
}

void VekFatal(const char* format, ...) {
  char message[VuvWarning::kMessageSize] = {};
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  VuvWarning::SetLogData(VuvWarning::kFatal, "fatal", 0, VuvWarning::BuildDate(),
                         VuvWarning::BuildTime());
  VuvWarning::LogMessage("%s", message);
  std::fprintf(stderr, "fatal: %s\n", message);
  std::exit(1);
}

namespace {
int sNotBuiltCount = 0;
}  // namespace

void VekNoteNotBuilt(const char* what) {
  ++sNotBuiltCount;
  VEK_WARNING(VuvWarning::kVerbose, "%s is not built yet", what);
}

int VekNotBuiltCount() { return sNotBuiltCount; }
