#pragma once
// PlatformProcess: facts about this process and its parent, for launcher detection and
// the clock's seed.
// Thread-neutral; results are returned by value.

#include <string>

class PlatformProcess {
 public:
  // The short name of the process that started this one (its command name as the system
  // keeps it, at most 15 characters, no line end). Empty when it cannot be read.
  static std::string ParentName();
  // This process's id.
  static int Id();
  // The short name of any process by id. Empty when it cannot be read.
  static std::string ProcessName(int pid);
};
