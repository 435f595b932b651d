#pragma once
// MuzzleFlash: the muzzle flashes. Placeholder until effects are built: set-up logs once that it
// is missing.

class MuzzleFlash {
 public:
  static void Init();
  static void Destroy();
};
