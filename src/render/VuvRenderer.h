#pragma once
// VuvRenderer: the renderer's front for the options a player profile stores. Placeholder
// until the renderer is built: it keeps the render options it is given, reports no device
// capabilities and no colour control, and sets no display mode. It does create the graphics
// device on the main window (unless rendering is off), and its frame clears the back buffer
// to black and presents it.

#include <cstdint>

class BXWindow;
class IDirect3DDevice9;
class VekFileChunk;
class VekTimeBase;

// The render options block as player profiles store it.
struct RenderOptionsT {
  uint32_t values[7];  // quality levels; values[4] is the particle level
  uint8_t flags[3];    // flags[2]: blur
  uint8_t pad;
  float levels[4];  // levels[0]: colour level 1, levels[1]: colour level 0
};

class VuvRenderer {
 public:
  // Reads shader definitions of a level file; passed over until the renderer is built.
  static void Read(VekFileChunk& chunk);

  static constexpr uint32_t kCapsParticleBlur = 0x10;

  static void pcSetRenderOptions(const RenderOptionsT& options);
  static const RenderOptionsT& pcGetRenderOptions();
  static uint32_t pcGetDeviceCaps();
  // Sets the display mode; false when it could not.
  static bool pcSetDisplayMode(uint32_t width, uint32_t height, uint32_t multisampleType,
                               uint32_t multisampleQuality, bool windowed, bool vsync);
  static void pcSetParticleBlur(bool on);
  // Distance added to particle fade distances (world units).
  static void pcSetParticleDistanceBias(float bias);
  static bool pcHasColorControl();
  static void pcSetColorLevels(float level0, float level1);
  static void pcApplyColorControl();
  // The window InitStatic makes the device on, and whether it is windowed; null (rendering
  // off) makes none. Setting null also releases a device made before.
  static void pcSetMainWindow(BXWindow* window, bool windowed);
  // The device; null when rendering is off.
  static IDirect3DDevice9* pcGetDevice();
  // Once per run: the renderer's statics, its dynamic buffers and the game clock it animates
  // by. A device that cannot be made ends the program.
  static void InitStatic();
  // Every frame: the back buffer cleared, then shown.
  static void BeginFrame();
  static void EndFrame();
  static void OpenDynamic();
  static void SetTimeBase(const VekTimeBase* timeBase);
  // Per state: the device's state objects, and fog on or off.
  static void Init();
  static void SetFogEnable(bool enable);
  static void Cleanup();
};
