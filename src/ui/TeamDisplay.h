#pragma once
// TeamDisplay: the strip at the top of a view with both sides' reinforcements, one per
// viewport. Record 0 shows the viewer's side in green on the left, record 1 the other side in
// red on the right: a bar whose length is the share of the starting count left and the count
// as a number; a bar blinks white once per 2 / rate seconds while its side bleeds. Below the
// strip a countdown appears while a side holds no post or the match timer runs (the earlier
// end wins), with a warning and growing digits in the last 20 seconds.
//
// Bars, counts and the timer text are rewritten only when the value shown changes. Main thread
// only.

#include <cstdint>

#include "ui/HudDisplay.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvGroupElement.h"
#include "ui/elements/VuvTextElement.h"

class Character;

class TeamDisplay : public PerViewportDisplay<TeamDisplay, HudTask::kTeam> {
 public:
  static constexpr float kBarLength = 55.0f;
  static constexpr float kScale = 1.7f;

  TeamDisplay();
  ~TeamDisplay() override;

  void Init();
  static void Bind(int viewport);
  void SetEnabled(bool on) override;
  bool Update(float dt) override;

  void SetSpawnMode(bool on) { mSpawnMode = on; }
  bool GetSpawnMode() const { return mSpawnMode; }
  // Shows the display for a character (null: no character, on a dedicated host) or hides it.
  void Show(const Character* character);
  void Hide(const Character* character);
  bool IsShown() const { return mBound; }

  struct TeamElements {
    VuvBitmapElement bar;
    VuvTextElement count;
  };
  VuvBitmapElement mBackground;
  TeamElements mTeams[2];
  VuvScreenGroupElement mTimerGroup;
  VuvTextElement mMessage;
  VuvTextElement mTimer;
  int GetFontState() const { return mFontState; }

 private:
  void Unbind();

  bool mSpawnMode = false;
  Character* mBoundCharacter = nullptr;
  bool mBound = false;
  int mLastCount[2] = {-1, -1};
  const uint16_t* mMessageShown = nullptr;
  int mLastSecond = -1;
  int mFontState = 0;
};
