#pragma once
// Objective: the mission's objective texts, each for one team and drawn in one colour on the
// map and objectives screens. The mission script adds them; the interface walks one team's
// objectives in the order they were added. The text is the key's localized text, or the key
// itself when the level has none. Objectives live until Destroy (the state's end). Main thread
// only.

#include <cstdint>
#include <string>

class Objective {
 public:
  enum AddResult : int { kAdded = 0, kUnknownColour = 1, kNoMemory = 2 };

  static void Create() {}
  // Appends an objective of the team in the named colour ("vuv" or "orange", any letter case)
  // with the text of the localization key.
  static AddResult Add(int team, const char* colourName, const char* key);
  static const Objective* FindFirst(int team);
  // The next objective of the same team after this one, or null.
  static const Objective* FindNext(const Objective* objective);
  // The largest number of objectives of one team; 0 when only team 0 has any.
  static int CalculateMaxTeamObjectives();
  static void Destroy();

  int GetTeam() const { return mTeam; }
  const uint8_t* GetColour() const { return mColour; }  // red, green, blue, alpha
  const std::u16string& GetText() const { return mText; }

 private:
  const Objective* mNext = nullptr;
  int mTeam = 0;
  uint8_t mColour[4] = {};
  std::u16string mText;
};
