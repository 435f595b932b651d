#pragma once
// Statistics records for characters a test makes on its own (outside a spawn manager): the
// characters given take slots 0, 1, ... through the roster, each with a fresh record. The
// roster and the records are gone with the object.

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "rules/CharacterRoster.h"
#include "rules/PlayerStats.h"

class StatsSlots {
 public:
  StatsSlots(std::initializer_list<const Character*> characters) {
    Slots().assign(characters.begin(), characters.end());
    CharacterRoster::indexOf = [](const Character* c) {
      const auto at = std::find(Slots().begin(), Slots().end(), c);
      return at == Slots().end() ? -1 : static_cast<int>(at - Slots().begin());
    };
    PlayerStats::CreateAll(static_cast<int>(Slots().size()));
  }
  ~StatsSlots() {
    PlayerStats::DestroyAll();
    CharacterRoster::Reset();
    Slots().clear();
  }
  StatsSlots(const StatsSlots&) = delete;
  StatsSlots& operator=(const StatsSlots&) = delete;

  // The record of the character in slot i.
  const PlayerStats& operator[](int i) const { return *PlayerStats::Get(i); }

 private:
  static std::vector<const Character*>& Slots() {
    static std::vector<const Character*> slots;
    return slots;
  }
};
