#pragma once
// SKInputManager: turns the controllers' raw input into each player's processed inputs.
// Placeholder until controls are built: nobody presses anything.

#include <cstdint>

class SKInputManager {
 public:
  static constexpr uint32_t kScreenshotFlag = 0x80000000u;  // the screenshot action

  // Reads the controllers for seconds of input.
  static void Update(float seconds);
  // The action flags of a player's processed inputs; 0 for an unknown player.
  static uint32_t GetProcessedFlags(int player);
  // Returns the player's joystick to its first input mode.
  static void ResetInputMode(int player);
};
