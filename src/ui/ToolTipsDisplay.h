#pragma once
// ToolTipsDisplay: the hint window at the bottom of the screen that explains a situation the
// first time the player meets it. Game objects and displays report every frame whether a tip's
// situation applies (UpdateToolTipStatus); the display keeps one current tip, fades it in over
// 0.5 s, holds it for 4 s or until it is reported inactive, fades it out over 2 s, and marks it
// seen once it was fully shown for more than 0.5 s; the tips that offer boarding close at once
// instead, so that the window never offers it where the use key would not board. A
// higher-numbered tip replaces a lower one.
// The profile's mode may show every tip always (nothing is marked) or never.
//
// The seen flags and the mode live in the first local player's profile, which belongs to the
// program: it lends the display the profile's bytes through sProfileHook. Without a profile the
// flags stay in the display. The display serves single view only; in split screen it stays
// disabled and every operation but Init does nothing. Main thread only.

#include <cstdint>

#include "ui/HudDisplay.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvTextElement.h"

class ToolTipsDisplay : public SingleDisplay<ToolTipsDisplay> {
 public:
  static constexpr int kTypes = 16;
  enum State : int { kFadingIn = 0, kShown = 1, kFadingOut = 2 };
  static constexpr float kFadeInTime = 0.5f, kFadeOutTime = 2.0f, kHoldTime = 4.0f, kSeenTime = 0.5f;
  static constexpr int kMaxTextUnits = 199;

  // The profile bytes the program lends: 16 seen flags and the two mode bytes (always, never),
  // and the step that recomputes the record's integrity value after a change.
  struct ProfileBytes {
    uint8_t* seen = nullptr;
    uint8_t* always = nullptr;
    uint8_t* never = nullptr;
    void (*changed)(void* record) = nullptr;
    void* record = nullptr;
  };
  // The profile of the first local player; false when there is none.
  static inline bool (*sProfileHook)(ProfileBytes& out) = nullptr;

  ToolTipsDisplay();
  ~ToolTipsDisplay() override;

  // Fonts, texture, the profile's flags and mode; disabled in split screen.
  static void Init();
  // Starts the task (Show) or hides the window and stops it (Hide).
  static void Show();
  static void Hide();
  static void SetSpawnMode(bool) {}
  // Whether a tip of the type can still be shown.
  static bool IsToolTipAlive(int type);
  // A tip's situation applies (active) or no longer does.
  static void UpdateToolTipStatus(int type, bool active);
  // The current tip closes at once (marked seen when it was shown long enough).
  static void CloseCurrentTipNow();
  // Every seen flag to the value, in the display and the profile (not in mode always).
  static void SetShownStateAll(bool seen);
  // The mode the options screen chose: every tip each time (always), none (never), or each
  // until seen (neither).
  static void SetModes(bool always, bool never);
  // The weapon-change tip of a channel (1 for channel 0, 2 for channel 1) is reported active:
  // a unit's weapon-cycle control was used.
  static void WeaponToolTip(int channel);
  bool Update(float dt) override;

  int GetCurrentTip() const { return mCurrent; }
  int GetState() const { return mState; }
  float GetFadeTime() const { return mFadeTime; }
  bool IsSeen(int type) const { return type >= 0 && type < kTypes && mSeen[type] != 0; }
  bool IsDisabled() const { return mDisabled; }

  // Whether tips may draw (off while the pause menu is up or the match is over).
  static inline bool sCanRender = true;
  // The weapon-change tip type that vehicles and turrets report.
  static inline int sWeaponToolTip = 1;

  VuvBitmapElement mBackground;
  VuvTextElement mText;

 private:
  void Close();
  void MarkSeen(int type);
  void SetMessage(int type);
  void Report(int type, bool active);

  int mCurrent = 0;
  int mState = kShown;
  float mFadeTime = 0.0f;
  float mHoldTime = 0.0f;
  float mOpenTime = 0.0f;
  uint8_t mSeen[kTypes] = {};
  bool mAlways = false;
  bool mNever = false;
  ProfileBytes mProfile;
  bool mHasProfile = false;
  bool mDisabled = true;
};
