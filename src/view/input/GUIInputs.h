#pragma once
// GUIInputs: one player slot's menu inputs for a frame. Values gathered this frame (current)
// become the values consumers read (processed): a repeating input (the four directions and
// the two axes) reads its value every frame it is held, any other input only in the frame it
// goes down or changes; inputs 18 and 19 read their level every frame. The screen manager reads
// processed values 0 to 17, the free camera 22 to 25. The mouse cursor (pixels of the
// full-screen interface screen) is copied in every frame.
//
// Main thread only.

#include <cstdint>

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
    kStickVertical = 16,    // signed
    kStickHorizontal = 17,  // signed
    kHeld1 = 18,
    kHeld2 = 19,
    kBackslash = 20,
    kReturn = 21,
    kCameraMoveFaster = 22,
    kCameraTurnFaster = 23,
    kCameraMoveSlower = 24,
    kCameraTurnSlower = 25,
    kCount = 26,
  };
  // Menu input whose value counts as pressed.
  static constexpr float kPressed = 0.125f;

  // Merges a value into the current array: 16 and 17 take it unchanged (the last caller
  // wins), the others keep the strictly larger magnitude. Inputs outside 0 .. 25 are ignored.
  void Set(int input, float value);
  // previous <- current; current and processed <- 0.
  void Clear();
  // Fills processed from current and previous. dragging: the interface scripts drag a slider
  // or a list box, and accept repeats while held past 0.5.
  void Process(bool dragging);
  // Every current value is 0: Process would change nothing after Clear.
  bool IsIdle() const;
  bool SticksAtRest() const { return current[kStickVertical] == 0.0f && current[kStickHorizontal] == 0.0f; }

  float current[kCount] = {};
  float processed[kCount] = {};
  float previous[kCount] = {};
  int32_t mouseX = 0;
  int32_t mouseY = 0;
};
