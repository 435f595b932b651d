#pragma once
// PlayerPrefs: the player preferences. Placeholder until match rules are built: set-up logs once
// that it is missing.

class PlayerPrefs {
 public:
  static void InitAll();
};
