#pragma once
// WeaponDesc: what an owner hands to a weapon definition's Build.

#include <cstdint>

class Aimer;
class Controllable;

struct WeaponDesc {
  static constexpr int kUnlimitedClips = 0x7FFFFFFF;

  Controllable* owner = nullptr;   // carries the weapon
  Aimer* aimer = nullptr;          // aims it; may be null
  // The counter of the owner's trigger button of the weapon's channel: 1 on the turn it goes
  // down, 2..100 held, -1 on the turn it goes up, -2..-100 up, 0 cleared. Null: never fires.
  const int8_t* trigger = nullptr;
  const int8_t* reload = nullptr;  // the owner's reload input (1: pressed this turn), or null
  int ammunition = 1;              // clips, the loaded one included; kUnlimitedClips: unlimited
};
