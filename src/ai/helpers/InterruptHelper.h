#pragma once
// InterruptHelper: turns the events in a unit's mailbox into a command at the head of its queue.
// Only the base exists so far: it issues nothing. An agent runs it first in its decisions and
// ends its update when it issued a command.

#include "core/VuvHeapObject.h"

class UnitAgent;

class InterruptHelper : public VuvHeapObject {
 public:
  virtual ~InterruptHelper() = default;
  // True when a command was issued (through UnitAgent::IssueInterrupt).
  virtual bool Update(UnitAgent&) { return false; }
};
