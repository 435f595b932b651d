#include "core/VekError.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/VekNotBuilt.h"

namespace {
VekAssertHook sAssertHook = nullptr;
VekFatalExitHook sFatalExitHook = nullptr;
}  // namespace

void VekSetFatalExitHook(VekFatalExitHook hook) { sFatalExitHook = hook; }
bool VekHasAssertHook() { return sAssertHook != nullptr; }
bool VekHasFatalExitHook() { return sFatalExitHook != nullptr; }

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
  // The trace destination has put the message on standard error already (no threshold is
  // above the fatal severity); before the channel is set up, it goes there directly.
  if (!(VuvWarning::GetDestination() & VuvWarning::kDestTrace)) {
    std::fprintf(stderr, "fatal: %s\n", message);
  }
  if (sFatalExitHook) sFatalExitHook();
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
