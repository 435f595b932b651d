#pragma once
// ReticuleDisplay: the aiming reticule of a viewport's player, one display per viewport. Its
// main group (the base's group) sits at the view's centre horizontally and follows the aim up
// and down; it holds one reticule per weapon channel (the weapon's reticule texture, or tick
// marks widened by the weapon's spread), coloured by the affiliation of what the channel aims
// at and dimmed while the weapon cannot fire, and the hit indicator in the middle. Each
// channel also has a lock-on diamond on its own group, placed over the target it is locking.
//
// The display turns on for the first character of its viewport that meets the show condition
// (a live controllable followed by the view's chase camera, the map not full-screen) and off
// again only when that character stops meeting it or the viewport is disabled. While on,
// everything is hidden at the start of each frame and shown again as the frame's weapons call
// for. Main thread only.

#include "ui/HudDisplay.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvGroupElement.h"

class Character;
class Controllable;
class Weapon;

class ReticuleDisplay : public PerViewportDisplay<ReticuleDisplay, HudTask::kReticule> {
 public:
  static constexpr int kChannels = 2;
  // Spread radii change by more than this (pixels) before the ticks are drawn anew.
  static constexpr float kRedrawThreshold = 1.0f;

  ReticuleDisplay();
  ~ReticuleDisplay() override;

  // The hit indicator's texture and the vector elements' shaders.
  void Init();
  // Both viewport fields, the main group and the lock groups onto the view's screen at its
  // centre (without the safe zone), and the task activated.
  static void Bind(int viewport);
  void SetEnabled(bool on) override;
  bool Update(float dt) override;

  // The colour of a channel's reticule: by the affiliation of what it aims at (negative enemy,
  // 0 nothing or neutral, positive friend), its alpha by the weapon's state (timer / duration
  // for the firing states; a duration of 0 counts as finished).
  static VuvColor ChannelColour(int affiliation, int weaponState, float stateTimer, float stateDuration);
  // The hit indicator's colour for the hit values of enemies, neutrals and friends (0..1);
  // false when all are 0 (the indicator is hidden).
  static bool HitColour(float enemies, float neutrals, float friends, VuvColor& out);
  // The lock diamond's size in pixels and alpha at a lock ratio (0 starting .. 1 locked).
  static float LockScale(float ratio);
  static uint8_t LockAlpha(float ratio);
  // Draws a channel's ticks (4 or 8) at the radii when either differs from the drawn one by
  // more than the threshold; true when it drew.
  bool DrawTicks(int channel, float radiusX, float radiusY, int ticks);
  // The lock diamond of a channel, a closed diamond of radius 1 in unit coordinates, drawn the
  // first time it is needed (a state that ends without its teardown then leaves no drawing).
  void DrawLockDiamond(int channel);

  Character* GetOwner() const { return mOwner; }
  bool IsActive() const { return mActive; }

  VuvBitmapElement mReticules[kChannels];
  VuvVectorElement mSpreads[kChannels];
  VuvScreenGroupElement mLockGroups[kChannels];
  VuvVectorElement mLockMarkers[kChannels];
  VuvBitmapElement mHitIndicator;
  float mDrawnRadiusX[kChannels];
  float mDrawnRadiusY[kChannels];

 private:
  void Release();
  void HideAll();
  // The channel's weapon shown as the frame asks.
  void UpdateChannel(int channel, Controllable* aiming);
  // The screen offset (-1..1, y down) of a world point in the viewport's view.
  bool Project(const VekVector3& point, float& x, float& y) const;

  Character* mOwner = nullptr;
  bool mActive = false;
};
