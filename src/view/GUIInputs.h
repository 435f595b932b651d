#pragma once
// GUIInputs: one controller's interface inputs as the screen manager reads them each frame.
// Buttons run from 0 (released) to 1 (fully pressed); the two stick axes from -1 to 1 (up and
// right positive). Each value keeps its reading of the previous poll beside it.

struct GUIInputs {
  enum Index : int {
    kAccept = 0,
    kBack = 1,
    kStart = 2,
    kSelect = 3,
    kMisc = 4,
    kMisc2 = 5,
    kUp = 6,
    kDown = 7,
    kLeft = 8,
    kRight = 9,
    kLTrigger = 10,
    kRTrigger = 11,
    kLTrigger2 = 12,
    kRTrigger2 = 13,
    kLTrigger3 = 14,
    kRTrigger3 = 15,
    kStickVertical = 16,
    kStickHorizontal = 17,
    kCount = 18,
  };

  float value[kCount] = {};     // this poll
  float previous[kCount] = {};  // the poll before
  int mouseX = 0;               // pointer position in screen pixels
  int mouseY = 0;
};
