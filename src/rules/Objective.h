#pragma once
// Objective: a mission's objectives. Placeholder until match rules are built: nothing to set up or
// clear yet.

class Objective {
 public:
  static void Destroy();
};
