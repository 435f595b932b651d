#pragma once
// PlayerStats: the per-player statistics. Placeholder until match rules are built: nothing to set
// up or clear yet; hits are counted on the character.

class Character;

class PlayerStats {
 public:
  // Counts a hit by the character (its statistics).
  static void AddHit(Character* character);
  // Counts a head shot by the character.
  static void AddHeadShot(Character* character);
  static void StaticReset();
};
