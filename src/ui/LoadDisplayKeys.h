#pragma once
// The keys of the loading screen's "load" configuration chunk (compiled configuration, see
// core/VekConfig.h). Shared by the reader (ui/LoadDisplay) and the writer (tools/ui). Values
// s are strings, f floats.

#include <cstdint>

struct LoadDisplayKey {
  // Top level.
  static constexpr uint32_t kSettings = 0x8689C861u;  // scope of the settings below
  static constexpr uint32_t kMap = 0x37A3E893u;       // s map name; scope of that map's items
  // Settings.
  static constexpr uint32_t kHorizontalSound = 0x853656D1u;   // s
  static constexpr uint32_t kVerticalSound = 0x149267CCu;     // s
  static constexpr uint32_t kZoomInSound = 0x8B73A019u;       // s
  static constexpr uint32_t kArrivalSound = 0xD134F3A9u;      // s
  static constexpr uint32_t kPlainLoopSound = 0x27BAC391u;    // s
  static constexpr uint32_t kPlainBackground = 0x93C0F4F7u;   // s texture
  static constexpr uint32_t kTiming = 0xB32F0201u;            // f target time, f zoom-in time
  static constexpr uint32_t kAmbientColor = 0x627EBB4Au;      // f red, f green, f blue
  static constexpr uint32_t kSunColor = 0x664A1F44u;          // f red, f green, f blue
  static constexpr uint32_t kSunDirection = 0xE1907CF6u;      // f x, f y, f z
  static constexpr uint32_t kRingTexture = 0x9880E7ACu;       // s texture
  static constexpr uint32_t kLightTextures = 0x9D5B100Au;     // s texture, ...
  static constexpr uint32_t kSelectorTextures = 0x6AE7B95Fu;  // s line across, s line down, s corner
  // Map scope.
  static constexpr uint32_t kTitle = 0x10ABB747u;       // s title key, s (not shown)
  static constexpr uint32_t kZoomRecord = 0xD7B37B83u;  // f index, s texture, f x, y, width, height
};
