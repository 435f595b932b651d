/*
 * Splits a shader block into key and text, takes the input declarations and program text from the
 * parse's ARB slot, and compiles the text through the current device's vertex program manager.
 * Without a device or manager the declarations are still filled in, and the program stays 0.
 */
#include "port/d3d/BXIDirect3DVertexShader.h"

#include "core/VekError.h"
#include "port/BXVertexShadersParser.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXVertexProgramARBManager.h"

namespace {

BXVertexProgramARBManager* DeviceManager() {
  BXIDirect3DDevice* device = BXIDirect3DDevice::m_D3DDeviceInstance;
  return device ? device->GetVertexProgramManager() : nullptr;
}

}  // namespace

BXIDirect3DVertexShader::BXIDirect3DVertexShader(std::span<const uint8_t> data) {
  BXShaderBlock block = bxReadShaderBlock(data);
  mKey = block.key;
  // The parse's verdict is not needed: whatever slot 0 holds is used.
  BXVSSources sources;
  bxParseVertexShaders(block.text, sources);
  mDecls = sources[kBXVSTypeARB].decls;

  BXVertexProgramARBManager* manager = DeviceManager();
  if (!manager) return;
  mManagerSerial = manager->Serial();
  mProgram = manager->CreateShader(sources[kBXVSTypeARB].text);
  if (mProgram == 0) {
    VEK_WARN("vertex shader %08X: the driver rejects its program at byte %d: %s", mKey,
             manager->LastErrorPosition(), manager->LastError().c_str());
  }
}

BXIDirect3DVertexShader::~BXIDirect3DVertexShader() {
  BXVertexProgramARBManager* manager = DeviceManager();
  // The first manager's serial is 1, so a shader that never had a manager, with serial 0, matches
  // none.
  if (manager && manager->Serial() == mManagerSerial) manager->DeleteShader(mProgram);
}
