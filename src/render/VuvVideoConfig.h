#pragma once
// VuvVideoConfig: video mode configuration. Setting up the video modes needs nothing on
// this platform.

#include <cstdint>

class VuvVideoConfig {
 public:
  static void VidMode_Init();

  struct Mode {
    uint32_t width;
    uint32_t height;
  };
  // True when the size with that multisampling is a mode the display can take.
  static bool VidMode_Usable(uint32_t width, uint32_t height, uint32_t multisampleType,
                             uint32_t multisampleQuality);
  // Writes up to max display modes of at least minWidth x minHeight; returns how many.
  static int GetValidModes(Mode* out, int max, uint32_t minWidth, uint32_t minHeight);
};
