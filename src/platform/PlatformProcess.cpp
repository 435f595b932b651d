/*
 * Looks up process names through /proc; the parent's name is the same lookup made with getppid's
 * id.
 */
#include "platform/PlatformProcess.h"

#include <unistd.h>

#include <cstdio>

std::string PlatformProcess::ProcessName(int pid) {
  if (pid <= 0) return {};
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/comm", pid);
  std::FILE* f = std::fopen(path, "r");
  if (!f) return {};
  char name[64] = {};
  // The kernel ends the name with a newline, which the loop below strips.
  size_t n = std::fread(name, 1, sizeof name - 1, f);
  std::fclose(f);
  while (n > 0 && (name[n - 1] == '\n' || name[n - 1] == '\r')) --n;
  return std::string(name, n);
}

int PlatformProcess::Id() { return static_cast<int>(getpid()); }

std::string PlatformProcess::ParentName() { return ProcessName(static_cast<int>(getppid())); }
