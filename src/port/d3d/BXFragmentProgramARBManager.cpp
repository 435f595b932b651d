/*
 * Specialises a shader's text for one sampler configuration, then passes it to the base class's
 * LoadProgram, whose result CreateShader returns.
 */
#include "port/d3d/BXFragmentProgramARBManager.h"

#include "port/BXFragmentProgramText.h"
#include "port/d3d/BXGL.h"
#include "port/d3d/BXGLExtensions.h"

BXFragmentProgramARBManager::BXFragmentProgramARBManager()
    : BXPixelShaderManager(GL_FRAGMENT_PROGRAM_ARB) {}

bool BXFragmentProgramARBManager::IsHardwareSupported() {
  // A listed extension can still lack an entry point, so both are checked.
  return BXGLExtensions::IsExtensionAvailable(BXGL_ARB_fragment_program) &&
         BXGL::HasProgramFunctions();
}

uint32_t BXFragmentProgramARBManager::CreateShader(const BXString& text,
                                                   const BXPSTargetConfig& config) {
  return LoadProgram(bxExpandFragmentProgram(text, config));
}
