#include "core/VekError.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/VekJournal.h"
#include "core/VekNotBuilt.h"
#include "core/VekValues.h"

namespace {
VekAssertHook sAssertHook = nullptr;
}  // namespace

bool VekHasAssertHook() { return sAssertHook != nullptr; }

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
  // A fatal error can come from anywhere: screens, world objects and threads may be live, and
  // the static objects' destructors, which std::exit would run across files in reverse order of
  // construction, would walk that state half torn (a pool gone before the objects it holds).
  // So the process ends without them (std::quick_exit runs only what was registered for it),
  // once what it writes out is closed: the journals and value checks it records, and every open
  // stream (the log file).
  VekJournal::End();
  VekValues::End();
  std::fflush(nullptr);
  std::quick_exit(1);
}

namespace {
int sNotBuiltCount = 0;
}  // namespace

void VekNoteNotBuilt(const char* what) {
  ++sNotBuiltCount;
  VEK_WARNING(VuvWarning::kVerbose, "%s is not built yet", what);
}

int VekNotBuiltCount() { return sNotBuiltCount; }
