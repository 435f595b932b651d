#pragma once
// VuvVideoConfig: the options screens' and the profile's questions about screen sizes and
// multisampling (the VidMode_ queries), answered through a table of known video
// configurations keyed by the adapter's maker and chip identifiers and a video-memory hint.
// No configuration is known (the table stays empty), so every query finds the adapter
// unrestricted. Also the entry point that applies the device-capability overrides to the
// renderer's capability record. Main thread only.

#include <cstdint>
#include <vector>

struct RenderCapsT;

class VuvVideoConfig {
 public:
  struct VidMode {
    uint32_t width;
    uint32_t height;
    bool usable;
    uint32_t multisampleType;
    uint32_t multisampleQuality;
  };
  struct VidConfig {
    uint32_t vendorId;
    uint32_t deviceId;
    uint32_t memoryHint;
    std::vector<VidMode> modes;
  };
  // The known configurations; empty.
  static std::vector<VidConfig> sConfigs;
  static uint32_t m_MemoryHint;
  static bool m_MultiSampleDriverControlled;

  static void VidMode_Init();
  // Loads the capability file's overrides and applies them to the record.
  static void VidMode_ApplyRenderCapOverrides(RenderCapsT& caps);
  // True when no known configuration matches the adapter, else the usable flag of the mode
  // with exactly these values (false when there is none).
  static bool VidMode_Usable(uint32_t width, uint32_t height, uint32_t multisampleType,
                             uint32_t multisampleQuality);
  static bool VidMode_MultisamplingModeUseable(uint32_t type, uint32_t quality);
  // Without a matching configuration: true and the outputs untouched (callers initialise
  // them).
  static bool VidMode_GetMaxMultisamplingModeForScreenSize(uint32_t width, uint32_t height,
                                                           uint32_t& type, uint32_t& quality);
  static bool VidMode_GetMaxScreenSizeForMultisamplingMode(uint32_t type, uint32_t quality,
                                                           uint32_t& width, uint32_t& height);
  static int VidMode_GetNumMultiSampleQualityModes();
  // "None", "2x" to "16x", a non-maskable mode's name from the capability file, or
  // "Unsupported".
  static const char* VidMode_GetMultiSampleDescription(uint32_t type, uint32_t quality);
  static bool VidMode_IsDriverMultisampling() { return m_MultiSampleDriverControlled; }

  struct Mode {
    uint32_t width;
    uint32_t height;
  };
  // Writes up to max window sizes of at least minWidth x minHeight, smallest first, leaving out
  // those a known configuration marks unusable; returns how many.
  static int GetValidModes(Mode* out, int max, uint32_t minWidth, uint32_t minHeight);
};
