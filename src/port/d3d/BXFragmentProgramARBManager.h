#pragma once
// The ARB fragment program manager (GL_FRAGMENT_PROGRAM_ARB): the pixel-shader manager of
// program type "arb". The device makes it when the driver has GL_ARB_fragment_program.

#include "port/d3d/BXProgramManager.h"

class BXFragmentProgramARBManager final : public BXPixelShaderManager {
 public:
  BXFragmentProgramARBManager();

  // Whether the device's extension table found GL_ARB_fragment_program and the driver has
  // its entry points.
  static bool IsHardwareSupported();

  // Compiles text for the configuration: its "%<n>" placeholders become the samplers'
  // target names and projected samplers use TXP (see BXFragmentProgramText.h). The new
  // program stays bound.
  uint32_t CreateShader(const BXString& text, const BXPSTargetConfig& config) override;
};
