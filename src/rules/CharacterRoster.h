#pragma once
// CharacterRoster: what the rule objects and weapons ask of the battle's character slots (the
// spawn manager's array): how many there are, a slot's team and whether a human holds it, and
// a character's slot. The spawn manager installs the answers; without them there are no slots,
// every character is a bot of team 1 and none has a slot.

class Character;
class Controllable;
class GameObject;

struct CharacterRoster {
  static inline int (*count)() = nullptr;
  static inline int (*team)(int index) = nullptr;
  static inline bool (*human)(int index) = nullptr;
  static inline int (*indexOf)(const Character* character) = nullptr;
  // The character in slot index, or null.
  static inline Character* (*character)(int index) = nullptr;
  // The unit (soldier or vehicle) the slot's character plays now, or null.
  static inline GameObject* (*unit)(int index) = nullptr;
  // What the slot's character controls now: its remote unit, else its seat, else its soldier.
  static inline Controllable* (*controlled)(int index) = nullptr;

  static int Count() { return count ? count() : 0; }
  static int Team(int index) { return team ? team(index) : 1; }
  static bool Human(int index) { return human && human(index); }
  // -1 for a null character or one without a slot.
  static int IndexOf(const Character* c) { return c && indexOf ? indexOf(c) : -1; }
  static Character* At(int index) { return character ? character(index) : nullptr; }
  static GameObject* Unit(int index) { return unit ? unit(index) : nullptr; }
  static Controllable* Controlled(int index) { return controlled ? controlled(index) : nullptr; }
  // All answers back to none.
  static void Reset() {
    count = nullptr;
    team = nullptr;
    human = nullptr;
    indexOf = nullptr;
    character = nullptr;
    unit = nullptr;
    controlled = nullptr;
  }
};
