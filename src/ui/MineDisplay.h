#pragma once
// MineDisplay: the mine markers. Placeholder until the interface is built: nothing to set up or
// clear yet.

class MineDisplay {
 public:
  static void Reset();
};
