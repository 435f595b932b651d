#pragma once
// ScreenTransition: a per-view fade value (views 0, 1 and 2) that a camera change or the spawn
// screen restarts at full and that decays at 1.5 a second, driving the renderer's transition
// settings of the view (blur zoom 0, blur colour white with the amount as alpha, overlay colour
// clear). A plain singleton for one game state, not an effect manager. Views outside 0..2
// (negative ones included) have no slot and are ignored. Main thread only.

#include <cstdint>

#include "core/VuvColor.h"

class ScreenTransition {
 public:
  static constexpr int kViews = 3;
  static constexpr float sTransitionSpeed = 1.5f;  // amount per second
  enum TransitionType : int32_t { kTransitionFade = 1 };

  // Per state: made with amounts 0 and types 1 at set-up, gone at tear-down.
  static void Create();
  static void Destroy();
  static ScreenTransition* sInstance;

  // Restarts the transition of a view at full (nothing without the singleton).
  static void SetTransition(int view, TransitionType type);
  // Once per frame: every view's amount decays by 1.5 x dt, not below 0 (seconds).
  static void Update(float dt);

  float GetAmount(int view) const { return InRange(view) ? mAmount[view] : 0.0f; }
  // The blur colour last handed to the renderer for a view.
  VuvColor GetBlurColor(int view) const { return InRange(view) ? mBlurColor[view] : VuvColor{0, 0, 0, 0}; }

 private:
  static bool InRange(int view) { return view >= 0 && view < kViews; }
  void SetRendererSettings(int view);

  float mAmount[kViews] = {0.0f, 0.0f, 0.0f};
  TransitionType mType[kViews] = {kTransitionFade, kTransitionFade, kTransitionFade};
  VuvColor mBlurColor[kViews] = {};
};

// The letterbox and video effects: each owns a renderable (screen phase) that draws nothing,
// made at every mission start; the next start or the mission's clean-up frees it.
class LetterboxEffect {
 public:
  static void Init();
  static void Cleanup();
  static bool Exists();
};

class VideoEffect {
 public:
  static void Init();
  static void Cleanup();
  static bool Exists();
};
