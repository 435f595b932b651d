#pragma once
// HintManager: the AI hints of the level, filed in a position grid.
// Placeholder until the AI is built: hints are not kept.

class BaseHint;

class HintManager {
 public:
  // Files a hint; the manager owns it from then on.
  static void AddHint(BaseHint* hint);
};
