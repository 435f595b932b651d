#pragma once
// ReserveManager: the teams' reinforcement reserves. Placeholder until match rules are built:
// nothing to set up or clear yet.

class ReserveManager {
 public:
  static void Reset();
};
