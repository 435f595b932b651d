#pragma once
// Error reporting shared by the whole engine, in the tiers the code base uses:
//  - VEK_ASSERT: an invariant of our own code. A failure goes to one hook, which aborts by
//    default; tests install their own hook to catch it.
//  - VEK_WARNING / VEK_WARN and the VEK_FAIL_* guards: bad input from data, the network or
//    scripts. They log the source position and what was wrong through VuvWarning, then the
//    guard returns the safe value and the program goes on.
//  - VekFatal: start-up failures, and the loss of what the program cannot run without (the
//    display); logs, prints and ends the process with a non-zero status.

#include "core/VuvWarning.h"

namespace vek::detail {

// The bare file name of a __FILE__ path, as the warning channel reports it.
constexpr const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  return base;
}

}  // namespace vek::detail

// Called when an assertion fails. The default hook prints the expression and aborts.
using VekAssertHook = void (*)(const char* file, int line, const char* expression);
void VekSetAssertHook(VekAssertHook hook);  // null restores the default
bool VekHasAssertHook();
void VekAssertFailed(const char* file, int line, const char* expression);

// Ends the program: logs the message at severity 5, prints it on standard error once (the
// trace destination when it is set up, else directly), closes the journals, value checks and
// open streams, and ends the process with status 1 by std::quick_exit, without running static
// destructors: the state it leaves may be live anywhere. Never returns.
[[noreturn]] void VekFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define VEK_ASSERT(cond)                                                        \
  do {                                                                          \
    if (!(cond)) VekAssertFailed(__FILE__, __LINE__, #cond);                    \
  } while (0)

#define VEK_WARNING(severity, ...)                                              \
  do {                                                                          \
    VuvWarning::SetLogData((severity), ::vek::detail::BaseName(__FILE__),       \
                           __LINE__, VuvWarning::BuildDate(),                   \
                           VuvWarning::BuildTime());                            \
    VuvWarning::LogMessage(__VA_ARGS__);                                        \
  } while (0)

#define VEK_WARN(...) VEK_WARNING(VuvWarning::kWarning, __VA_ARGS__)
#define VEK_ERROR(...) VEK_WARNING(VuvWarning::kError, __VA_ARGS__)

// Guards for outside input: when cond holds, warn and return (ret).
#define VEK_FAIL_COND_V(cond, ret, ...)                                         \
  do {                                                                          \
    if (cond) {                                                                 \
      VEK_WARN(__VA_ARGS__);                                                    \
      return ret;                                                               \
    }                                                                           \
  } while (0)

#define VEK_FAIL_COND(cond, ...)                                                \
  do {                                                                          \
    if (cond) {                                                                 \
      VEK_WARN(__VA_ARGS__);                                                    \
      return;                                                                   \
    }                                                                           \
  } while (0)
