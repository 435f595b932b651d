#pragma once
// VuvConsoleOutput: where the developer console's replies go. The on-screen console of the
// renderer implements it; tests implement it to capture what a line printed. The console
// core only ever prints through this interface, so it needs nothing from the renderer.
//
// Main thread only. A null output is allowed everywhere a console is passed: the text is
// then dropped.

#include <cstdarg>
#include <cstdio>

class VuvConsoleOutput {
 public:
  virtual ~VuvConsoleOutput() = default;

  // Prints one line of text; the text carries no line end of its own (a trailing "\n" is
  // taken as the end of that line). The text is valid only during the call.
  virtual void Print(const char* text) = 0;

  // Formats into a 512-byte line (longer text is cut) and prints it.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Print(line);
  }
};
