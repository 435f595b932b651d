#pragma once
// VuvAutoSettings: the render options and the screen resolution that suit this machine,
// chosen at every renderer initialisation from a hardware generation (by the GL extensions
// the device found), whether the device rasterises on the processor, the device-capability
// file and the processor clock. The options are offered as defaults and as the detected
// settings; nothing here applies them. Main thread only.

#include <cstdint>

#include "render/VuvRenderer.h"

class VuvAutoSettings {
 public:
  static constexpr int kMaxNonMaskable = 8;

  static void DoAutoDetection();
  // Reads the capability file for the keys of the automatic settings.
  static void _LoadVendorDeviceOverrides(uint32_t vendorId = 0, uint32_t deviceId = 0);
  // Presets the options and the ideal resolution for hardware generation 1, 2 or 3.
  static void _SetGeneration(int generation);

  static const RenderOptionsT& GetRenderOptions() { return _RenderSettings; }
  static void GetIdealResolution(int& width, int& height);
  static int GetProcessorSpeed() { return _ProcessorSpeed; }
  // The speed, times 1.3 for the processor family that counts as faster per clock.
  static int GetEffectiveProcessorSpeed();
  static bool IsAthlonProcessor() { return _bAthlon; }
  // The non-maskable multisampling mode names the capability file gave.
  static int GetNonMaskableCount() { return _NonMaskableCount; }
  static const char* GetNonMaskableName(int index);

  // The processor clock in MHz; tests put their own in, null restores the system's.
  using ClockFunction = uint32_t (*)();
  static void SetClockFunction(ClockFunction function);
  static bool HasClockFunction();

  static RenderOptionsT _RenderSettings;
  static int _RenderWidth;
  static int _RenderHeight;
  static int _ProcessorSpeed;
  static bool _bAthlon;
  static int _NonMaskableCount;
};
