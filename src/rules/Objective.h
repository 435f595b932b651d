#pragma once
// Objective: the mission's objectives. Placeholder until the match rules are built: objectives
// need no set-up and none exist.

class Objective {
 public:
  static void Create();
  static void Destroy();
};
