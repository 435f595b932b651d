#pragma once
// VekLogBound: keeps a report that can come again and again (a flood of refused joins, a
// script error raised every frame) from flooding the log. At most `lines` reports are logged
// in each window of `window` seconds of a clock the caller reads; the reports beyond them are
// counted, and the next report logged says how many were not. A time earlier than the
// window's start (a clock that started again) opens a new window.
//
// A plain value: one per kind of report. Main thread only.

#include <cstdarg>

class VekLogBound {
 public:
  VekLogBound(int lines, double window) : mLines(lines), mWindow(window) {}

  // One report at time now (seconds): true when it is to be logged, and then *unlogged (when
  // given) receives the reports not logged since the last one that was, whose count starts
  // again. False when the window's lines are spent: the report is counted.
  bool Take(double now, int* unlogged = nullptr);
  // A warning "topic: text" (text from format and args) when Take(now) allows it; after reports
  // left unlogged, " (" and unsaid with their count for its %d, and ")" follow.
  void WarnV(double now, const char* topic, const char* unsaid, const char* format,
             va_list args);
  // Reports counted and not logged since the last one logged.
  int Unlogged() const { return mUnlogged; }
  // No window open, nothing counted.
  void Reset();

 private:
  int mLines;
  double mWindow;
  double mStart = -1.0;  // the current window's start; negative: none open
  int mLogged = 0;       // lines logged in the current window
  int mUnlogged = 0;
};
