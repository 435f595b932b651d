#pragma once
// PlanetaryBonusManager: a mission's planetary bonuses. Placeholder until match rules are built:
// set-up logs once that it is missing.

class PlanetaryBonusManager {
 public:
  static void Create();
  static void Destroy();
};
