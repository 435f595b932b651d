#pragma once
// StatIconDisplay: the statistics icons, one per viewport. Whenever the viewport player's kills,
// deaths or command-post points change, a column of three icons with their counts shows at the
// left edge for three seconds: the changed count flashes yellow when it went up and red when
// it went down, blends back to a faint white over half a second, and the column fades out over
// its last second. Binding follows the player's character; at the end of the match the column
// goes for good. Main thread only.

#include "ui/HudDisplay.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvGroupElement.h"
#include "ui/elements/VuvTextElement.h"

class Character;
class PlayerStats;

class StatIconDisplay : public PerViewportDisplay<StatIconDisplay, HudTask::kStatIcon> {
 public:
  static constexpr int kRows = 3;  // kills, deaths, command-post points
  static constexpr float kShowTime = 3.0f;
  static constexpr float kFlashTime = 1.0f;
  static constexpr VuvColor kIdleColor{255, 255, 255, 64};

  StatIconDisplay();
  ~StatIconDisplay() override;

  void Init();
  static void Bind(int viewport);
  void SetEnabled(bool on) override;
  bool Update(float dt) override;

  // The colour between the idle colour and a flash colour at flash time t (seconds left).
  static VuvColor FlashColor(const VuvColor& flash, float t);

  Character* GetOwner() const { return mOwner; }

  VuvScreenGroupElement mRows[kRows];
  VuvBitmapElement mIcons[kRows];
  VuvTextElement mCounts[kRows];

 private:
  void Unbind();

  PlayerStats* mStats = nullptr;
  int mLastValues[kRows] = {};
  VuvColor mFlashColors[kRows] = {VuvColor::WHITE, VuvColor::WHITE, VuvColor::WHITE};
  float mFlashTimers[kRows] = {};
  float mShowTimer = 0.0f;
  Character* mOwner = nullptr;
  bool mBound = false;
};
