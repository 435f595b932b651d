/*
 * Take spends one of a window's lines or counts the report, and WarnV formats its text only after
 * Take agrees.
 */
#include "core/VekLogBound.h"

#include <cstdio>

#include "core/VekError.h"

bool VekLogBound::Take(double now, int* unlogged) {
  // With a window of 10 opened at 5, a report at 15 opens the next. The unlogged count carries
  // over until a report is logged.
  if (mStart < 0.0 || now < mStart || now - mStart >= mWindow) {
    mStart = now;
    mLogged = 0;
  }
  if (mLogged >= mLines) {
    ++mUnlogged;
    return false;
  }
  ++mLogged;
  if (unlogged) *unlogged = mUnlogged;
  mUnlogged = 0;
  return true;
}

void VekLogBound::Reset() {
  mStart = -1.0;
  mLogged = 0;
  mUnlogged = 0;
}

void VekLogBound::WarnV(double now, const char* topic, const char* unsaid, const char* format,
                        va_list args) {
  int skipped = 0;
  if (!Take(now, &skipped)) return;
  char line[256];
  std::vsnprintf(line, sizeof line, format, args);
  if (skipped > 0) {
    char count[128];
    std::snprintf(count, sizeof count, unsaid, skipped);
    VEK_WARN("%s: %s (%s)", topic, line, count);
  } else {
    VEK_WARN("%s: %s", topic, line);
  }
}
