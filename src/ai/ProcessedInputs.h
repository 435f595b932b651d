#pragma once
// ProcessedInputs: one player's move of a turn as the network game carries it: four analogue
// axes (two stick axes, two look axes) and one 32-bit word whose upper 30 bits are the control
// actions (action n in bit n + 2) and whose low 2 bits mark a mouse-driven move. The input
// layer fills the local players' records; the host's player controllers read every player's.

#include <cmath>
#include <cstdint>

struct ProcessedInputs {
  // The control actions, by their bit number among the 30.
  enum Action : int {
    kPrimaryFire = 0,
    kSecondaryFire = 1,
    kJump = 2,
    kCrouch = 3,
    kZoom = 4,
    kView = 5,
    kReload = 6,
    kEnterExit = 7,
    kSquadLeft = 8,
    kSquadRight = 9,
    kSquadUp = 10,
    kSquadDown = 11,
    kPrimaryNext = 12,
    kPrimaryPrevious = 13,
    kSecondaryNext = 14,
    kSecondaryPrevious = 15,
    kProne = 16,
  };
  static constexpr int kActionCount = 30;
  static constexpr int kActionShift = 2;
  static constexpr uint32_t kMouseModeMask = 0x3u;

  float axes[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // stick 0, stick 1, look 0, look 1
  // Bits 0-1 hold the input source (0 pad, 2 mouse): a fresh record is the mouse's until a pad
  // input moves, so a keyboard-only player never gets the pad's turn ramp, aim help or look clamp.
  uint32_t word = 2;
  uint8_t noMouse = 0;  // the player has no mouse (set by the input layer; not sent)

  bool IsPressed(int action) const {
    return action >= 0 && action < kActionCount && ((word >> (action + kActionShift)) & 1u) != 0;
  }
  void SetPressed(int action, bool down) {
    if (action < 0 || action >= kActionCount) return;
    const uint32_t bit = 1u << (action + kActionShift);
    word = down ? (word | bit) : (word & ~bit);
  }
  bool IsMouseMode() const { return (word & kMouseModeMask) != 0; }
  void SetMouseMode(bool mouse) { word = (word & ~kMouseModeMask) | (mouse ? 2u : 0u); }
  // Every action released, the axes centred; the mouse mode is kept.
  void ClearMove() {
    for (float& axis : axes) axis = 0.0f;
    word &= kMouseModeMask;
  }
};

// A sensitivity setting 0..10 as a raw scale factor: 2^((s - 5) / 5). The profile's settings and
// the sensitivity a player's machine reports in its moves both pass through it.
inline float ConvertControllerScaleToRawScale(char s) {
  return std::exp2(static_cast<float>(s - 5) / 5.0f);
}
