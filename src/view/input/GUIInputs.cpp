/*
 * Clear must come before a frame's Set calls and Process after them: Process writes only the
 * inputs that fire and relies on Clear for the zeros elsewhere.
 */
#include "view/input/GUIInputs.h"

#include <cmath>

#include "view/input/detail/ZeroScan.h"

void GUIInputs::Set(int input, float value) {
  if (input < 0 || input >= kCount) return;
  if (input == kStickVertical || input == kStickHorizontal) {
    current[input] = value;
  } else if (std::fabs(value) > std::fabs(current[input])) {
    current[input] = value;
  }
}

bool GUIInputs::IsIdle() const { return input_detail::AllZero(current); }

void GUIInputs::Clear() {
  for (int i = 0; i < kCount; ++i) {
    previous[i] = current[i];
    current[i] = 0.0f;
    processed[i] = 0.0f;
  }
}

void GUIInputs::Process(bool dragging) {
  for (int i = 0; i < kCount; ++i) {
    const float v = current[i];
    bool repeats = (i >= kUp && i <= kRight) || i == kStickVertical || i == kStickHorizontal;
    if (i == kAccept && std::fabs(v) > 0.5f && dragging) repeats = true;
    if (i == kHeld1 || i == kHeld2) {
      processed[i] = std::fabs(v);
    } else if (v != 0.0f && (repeats || v != previous[i])) {
      // Accept going from 0 to 1 fires with 1; held at 1 next frame it equals previous and stays
      // 0, unless dragging makes it repeat.
      processed[i] = (i == kStickVertical || i == kStickHorizontal) ? v : std::fabs(v);
    }
  }
}
