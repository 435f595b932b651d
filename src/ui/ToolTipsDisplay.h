#pragma once
// ToolTipsDisplay: the tips the interface shows a new player once each. Placeholder until its
// display is built: a single task in the common display frame that shows nothing; no tip can
// be shown, and marking one changes nothing. It keeps the pause menu's and the spawn screen's
// switches.

#include "ui/HudDisplay.h"

class ToolTipsDisplay : public SingleDisplay<ToolTipsDisplay> {
 public:
  ToolTipsDisplay() { sCanRender = true; }
  // Whether a tip of the type can still be shown.
  static bool IsToolTipAlive(int type);
  // Marks a tip of the type as done (or not).
  static void UpdateToolTipStatus(int type, bool done);
  static void CloseCurrentTipNow() {}
  static void Init() {}
  // Starts the task and shows the window; Hide hides it.
  static void Show();
  static void Hide();
  static void SetSpawnMode(bool on) { sSpawnMode = on; }

  // Whether tips may draw (off while the pause menu is up or the match is over).
  static inline bool sCanRender = true;
  static inline bool sSpawnMode = false;
};
