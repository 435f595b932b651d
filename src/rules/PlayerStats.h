#pragma once
// PlayerStats: the per-player statistics. Placeholder until match rules are built: nothing to set
// up or clear yet.

class PlayerStats {
 public:
  static void StaticReset();
};
