#pragma once
// TeamDisplay: both sides' reinforcements. Placeholder until its display is built: a task in the
// common display frame that shows nothing; it keeps the spawn mode and the character it was
// shown for.

#include "ui/HudDisplay.h"

class Character;

class TeamDisplay : public PerViewportDisplay<TeamDisplay, HudTask::kTeam> {
 public:
  void SetSpawnMode(bool on) { mSpawnMode = on; }
  bool GetSpawnMode() const { return mSpawnMode; }
  // Shows the display for a character (null: no character, on a dedicated host) or hides it.
  void Show(const Character* character);
  void Hide(const Character* character);
  bool IsShown() const { return mShown; }

 private:
  bool mSpawnMode = false;
  bool mShown = false;
};
