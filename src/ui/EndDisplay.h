#pragma once
// EndDisplay: the end-of-match banner. Placeholder until the interface is built: it keeps
// whether it is shown and never finishes on its own, so the mission's end timer decides.

class EndDisplay {
 public:
  // teamsAtZero: the sides out of reinforcements (2 team 1, 4 team 2); seconds: how long the
  // banner plays.
  static void Show(int teamsAtZero, float seconds);
  static void Hide();
  static bool IsShown();
  static bool IsFinished();
};
