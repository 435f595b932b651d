#pragma once
// SKInputManager: controllers and their bindings per viewport. Placeholder until controls are
// built: it keeps each viewport's live input configuration so that profile options can be
// applied to it, knows no default bindings (all zero) and reports no missing controller.
//
// Main thread only.

#include <cstdint>

// The live input configuration of a viewport's controller in its three binding sets.
struct SKInputConfig {
  static constexpr int kSetCount = 3;
  static constexpr int kBindingWords = 86;  // 43 pairs of 16-bit values per set

  uint16_t bindings[kSetCount][kBindingWords] = {};
  uint8_t yFlip[kSetCount] = {};          // 1: the vertical look axis is inverted
  float joystickScale[kSetCount] = {1.0f, 1.0f, 1.0f};  // raw look-speed factor
  float mouseScale[kSetCount] = {1.0f, 1.0f, 1.0f};     // raw look-speed factor
};

class SKInputManager {
 public:
  static constexpr int kViewportCount = 2;
  static constexpr uint32_t kScreenshotFlag = 0x80000000u;  // the screenshot action

  // Reads the controllers for seconds of input; nobody presses anything yet.
  static void Update(float seconds);
  // The action flags of a player's processed inputs; 0 for an unknown player.
  static uint32_t GetProcessedFlags(int player);
  // Returns the player's joystick to its first input mode.
  static void ResetInputMode(int player);

  // True while a player's controller has been unplugged and not yet replaced.
  static bool AnyMissing();
  // Turns controller rumble on or off for a viewport.
  static void EnableRumble(int viewport, bool on);
  // The viewport's live configuration; null outside 0 .. kViewportCount - 1.
  static SKInputConfig* GetInputConfig(int viewport);
  // The input system's default binding set k (kBindingWords values); null for k outside 0..2.
  static const uint16_t* GetDefaultBindingSet(int k);
  // Per state: input for the given number of players.
  static void Create(int players);
  static void Destroy();
};
