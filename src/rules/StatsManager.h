#pragma once
// StatsManager: the match statistics. Placeholder until match rules are built: set-up logs once
// that it is missing.

class StatsManager {
 public:
  static void Init();
  static void Cleanup();
};
