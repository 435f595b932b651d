#pragma once
// CaptureDisplay: the progress of taking the command post whose capture region the local
// player stands in, one per viewport: a square flag at the right edge split at the progress.
// Capturing a neutral post fills it from the bottom with the capturing side's colour (the top
// blinks toward a contesting side every half second); neutralizing an enemy post fills it from
// the top with the neutral colour. Offline the display finds the post itself each update; in a
// network game the host's capture record for the player drives UpdateCapture,
// UpdateNeutralize and UpdateClear. Standing in one's own side's post shows nothing.
//
// Main thread only.

#include <cstdint>

#include "ui/HudDisplay.h"
#include "ui/elements/VuvBitmapElement.h"

class Character;

class CaptureDisplay : public PerViewportDisplay<CaptureDisplay, HudTask::kCapture> {
 public:
  static constexpr float kSize = 64.0f;
  // The tool tip told whether the player stands in a post's region.
  static constexpr int kApproachTip = 12;

  CaptureDisplay();
  ~CaptureDisplay() override;

  void Init();
  static void Bind(int viewport);
  void SetEnabled(bool on) override;
  bool Update(float dt) override;

  // Capture progress f of a neutral post by team c, contested by team b (0: not contested).
  void UpdateCapture(int capturing, int contesting, float f);
  // Neutralize progress f of a post owned by team o.
  void UpdateNeutralize(int owner, float f);
  void UpdateClear() { mGroup.mVisible = false; }
  // The host's capture record for this display's player, as the network layer reads it: kind
  // 0 clear, 1 capture (capturing and contesting team), 2 neutralize (owner); the ratio.
  void ApplyRecord(int kind, int team, int contesting, float ratio);

  Character* GetBoundCharacter() const { return mBoundCharacter; }
  float GetTopFraction() const { return mTop; }

  VuvBitmapElement mTopPart;
  VuvBitmapElement mBottomPart;

 private:
  void Split(float q, const VuvColor& top, const VuvColor& bottom);

  Character* mBoundCharacter = nullptr;
  float mTop = 0.0f;
  bool mBound = false;
};
