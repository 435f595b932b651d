#pragma once
// PlanetaryBonusManager: the bonuses and hero classes of a metagame battle. Placeholder until
// the match rules are built: no metagame battle runs, so the manager never exists.

class PlanetaryBonusManager {
 public:
  static PlanetaryBonusManager* Get();  // null: no metagame bonuses
  static void AddHeroClass();
  static void InitialUpdate();
  // Per mission: made at set-up, gone at tear-down.
  static void Create();
  static void Destroy();
};
