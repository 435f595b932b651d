#pragma once
// SoldierAnimatorLowResClass: the low-detail soldier animation sets. Placeholder until game
// objects are built: nothing to set up or clear yet.

class SoldierAnimatorLowResClass {
 public:
  static void Destroy();
};
