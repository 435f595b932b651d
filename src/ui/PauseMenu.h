#pragma once
// PauseMenu: a camera view's pause menu. Each view's task watches the start input and opens the
// view's Lua pause screen; while it is open the view's HUD displays are off, the game sounds
// fade out, the local players' controls stand (PlayerController::sEnabled) and, offline, the
// simulation stops. The same object runs the free camera with its freeze-frame toggle, and
// the end-of-match statistics screen.
//
// Two instances exist for the whole run (one per view, see Instance); Init binds them to the views of a
// mission and starts their tasks, Reset stops them. The screens are pushed and popped on the
// view's screen manager through UIHooks. Main thread only.

#include "core/Thread.h"

class PauseMenu : public Thread {
 public:
  static constexpr int kViews = 2;
  static constexpr unsigned kPlayerListBit = 19;  // of a player's processed-input word
  static constexpr float kFadeSeconds = 1.0f;
  static constexpr unsigned kGameBus = 0x985C8F54;

  // The menu of a view (0 or 1; others give view 0's). The two live for the whole run and are
  // never destroyed: a program that ends in the middle of a mission leaves them linked into
  // task lists whose other tasks have gone with their heap.
  static PauseMenu& Instance(int view);
  static int mPausingViewport;       // viewport whose player opened the menu last
  static bool mSkipToPlayerList;     // the menu was opened by the player-list button
  static bool mPauseDedicated;
  static int gSkipToPlayerListState;
  static float gSkipToPlayerListTime;

  // True when no network game runs or is about to run.
  static bool IsPauseAllowed();
  // A mission's views (its count of views, which the camera manager takes only later in the
  // state's set-up): their menus start.
  static void Init(int views);
  // End of a state: every menu closes and stops.
  static void Reset();
  // View 0's menu while a mission runs; null outside one.
  static PauseMenu* GetInstance();
  // View 0's pause screen is open.
  static bool IsShowing();
  // The view's pause screen is open (false for a view outside 0 and 1).
  static bool IsPaused(int viewport);
  // Every view's menu, in view order (the mission frame, with the system seconds).
  static void UpdateAllInstances(float systemDeltaTime);
  // The match's statistics screen: shown for every view (pushed for view 0), left by the
  // script function that quits it.
  static void SetAllStatsVisible(bool visible);
  static void QuitFromStats();
  // Every view has left its statistics screen (see the .cpp for the network cases).
  static bool AllStatsDone();

  bool Update(float dt) override;
  // Opens or closes this view's pause screen; nothing when it already is.
  void _SetPaused(bool paused);
  // The free camera, chosen from the open pause screen (toggle: flip the wish).
  void _SetFreeCamera(bool toggle);
  void _SetStatsVisible();

  bool IsPausedFlag() const { return mPaused; }
  bool IsFreeCameraOn() const { return mFreeCameraOn; }
  bool IsStatsVisible() const { return mStatsVisible; }
  bool IsStatsDone() const { return mStatsDone; }
  int GetViewport() const { return mViewport; }

 private:
  // Every HUD display of the view on or off, with the tool tips.
  void EnableHud(bool on) const;
  static void FadeBus(float target);

  bool mPaused = false;
  bool mFreeCameraOn = false;
  int mViewport = 0;
  bool mFreeCameraWanted = false;
  bool mStatsVisible = false;
  bool mStatsDone = false;
};
