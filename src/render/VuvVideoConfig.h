#pragma once
// VuvVideoConfig: video mode configuration. Setting up the video modes needs nothing on
// this platform.

class VuvVideoConfig {
 public:
  static void VidMode_Init();
};
