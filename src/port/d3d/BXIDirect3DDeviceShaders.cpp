// The device's program managers: made at creation for the program types the driver runs,
// freed first at destruction.

#include "port/d3d/BXIDirect3DDevice.h"

#include "core/VekError.h"
#include "port/d3d/BXFragmentProgramARBManager.h"
#include "port/d3d/BXVertexProgramARBManager.h"

void BXIDirect3DDevice::CreateProgramManagers() {
  DeleteProgramManagers();
  // The ATI text fragment shader type has no manager on this platform, and "d3d" sections
  // are never compiled: their slots stay empty.
  if (BXFragmentProgramARBManager::IsHardwareSupported()) {
    mPixelShaderManagers[kBXPSTypeARB] = new (kBXMallocNew) BXFragmentProgramARBManager;
  }
  if (BXVertexProgramARBManager::IsHardwareSupported()) {
    mVertexProgramManager = new (kBXMallocNew) BXVertexProgramARBManager;
  }
  VEK_WARNING(VuvWarning::kInform, "graphics device: %s, %s",
              mPixelShaderManagers[kBXPSTypeARB] ? "ARB fragment program manager made"
                                                 : "no fragment program manager (no pixel shaders)",
              mVertexProgramManager ? "ARB vertex program manager made"
                                    : "no vertex program manager (no vertex shaders)");
}

void BXIDirect3DDevice::DeleteProgramManagers() {
  for (BXPixelShaderManager*& manager : mPixelShaderManagers) {
    BXMallocDelete(manager);
    manager = nullptr;
  }
  BXMallocDelete(mVertexProgramManager);
  mVertexProgramManager = nullptr;
}
