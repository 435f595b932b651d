#pragma once
// SoldierAnimatorClass: the soldier animation set. Placeholder until game objects are built:
// nothing to set up or clear yet.

class SoldierAnimatorClass {
 public:
  static void Destroy();
};
