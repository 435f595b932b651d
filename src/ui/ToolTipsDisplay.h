#pragma once
// ToolTipsDisplay: the tips the interface shows a new player once each. Placeholder until the
// interface is built: no tip can be shown, and marking one changes nothing.

class ToolTipsDisplay {
 public:
  // Whether a tip of the type can still be shown.
  static bool IsToolTipAlive(int type);
  // Marks a tip of the type as done (or not).
  static void UpdateToolTipStatus(int type, bool done);
};
