#pragma once
// CommandPostManager: the command posts of the state's teams. Placeholder until match rules
// are built: an empty manager that each state makes in its "Runtime" heap, so it dies with the
// state's heaps.

#include "core/VuvHeapObject.h"

class CommandPostManager : public VuvHeapObject {
 public:
  CommandPostManager() = default;

  static CommandPostManager* sInstance;  // the state's manager; made at every set-up
};
