#pragma once
// PauseMenu: a viewport's pause menu. Placeholder until the interface is built: pausing is
// allowed outside network play, and no menu exists to open.

class PauseMenu {
 public:
  static bool IsPauseAllowed();
  static void Init();   // a mission's pause menus
  static void Reset();  // end of a state: no pause menu is left
  static PauseMenu* GetInstance();  // null: no pause menu
  static bool IsShowing();
  static int mPausingViewport;      // viewport whose player opened the menu
  void _SetPaused(bool paused);
  // Every viewport's menu: the frame update (system seconds), the post-match statistics.
  static void UpdateAllInstances(float systemDeltaTime);
  static void SetAllStatsVisible(bool visible);
  static bool AllStatsDone();  // every menu has finished showing its statistics; true without menus
};
