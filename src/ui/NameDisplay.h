#pragma once
// NameDisplay: the names over players. Placeholder until the interface is built: nothing to set up
// or clear yet.

class NameDisplay {
 public:
  static void Reset();
};
