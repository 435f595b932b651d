/*
 * Builds driver programs from a shader block. The constructor parses the text, settles on one
 * program type and passes that section's configurations to CreateInstance, which also serves later
 * requests. No manager pointer is kept: Manager() looks it up again through the current device and
 * checks its serial before programs are compiled or deleted.
 */
#include "port/d3d/BXIDirect3DPixelShader.h"

#include "core/VekError.h"
#include "port/BXPixelShadersParser.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXProgramManager.h"

namespace {

// Indexed by mType, so the order must follow BXPSType; the assert checks only the count.
const char* const kTypeNames[] = {"arb", "ati", "d3d"};
static_assert(std::size(kTypeNames) == kBXPSTypeCount);

BXPixelShaderManager* DeviceManager(BXPSType type) {
  BXIDirect3DDevice* device = BXIDirect3DDevice::m_D3DDeviceInstance;
  return device ? device->GetPixelShaderManager(type) : nullptr;
}

}  // namespace

BXIDirect3DPixelShader::BXIDirect3DPixelShader(std::span<const uint8_t> data) {
  BXShaderBlock block = bxReadShaderBlock(data);
  mKey = block.key;
  BXPSSources sources;
  if (!bxParsePixelShaders(block.text, sources)) {
    VEK_WARN("pixel shader %08X: its text does not parse; the shader has no program", mKey);
    return;
  }
  for (uint32_t type = 0; type < kBXPSTypeCount && !mHasType; ++type) {
    BXPixelShaderManager* manager = DeviceManager(BXPSType(type));
    // With text for types 0 and 1 but a manager only for 1, type 0 is passed over and 1 is chosen.
    if (sources[type].text.empty() || !manager) continue;
    mType = BXPSType(type);
    mHasType = true;
    mManagerSerial = manager->Serial();
  }
  if (!mHasType) {
    VEK_WARN("pixel shader %08X: no section this device can compile; the shader has no program",
             mKey);
    return;
  }
  // Must precede the loop, because CreateInstance compiles mText.
  mText = std::move(sources[mType].text);
  for (const BXPSTargetConfig& config : sources[mType].configs) CreateInstance(config);
}

BXIDirect3DPixelShader::~BXIDirect3DPixelShader() {
  BXPixelShaderManager* manager = Manager();
  if (!manager) return;
  for (const Instance& instance : mInstances) manager->DeleteShader(instance.program);
}

uint32_t BXIDirect3DPixelShader::CreateInstance(const BXPSTargetConfig& config) {
  uint32_t program = 0;
  if (BXPixelShaderManager* manager = Manager()) {
    program = manager->CreateShader(mText, config);
    if (program == 0 && !mWarned) {
      // A program the driver rejects stays rejected for every configuration: say so once.
      mWarned = true;
      VEK_WARN("pixel shader %08X: the driver rejects its \"%s\" program at byte %d: %s", mKey,
               kTypeNames[mType], manager->LastErrorPosition(), manager->LastError().c_str());
    }
  }
  // Also reached without a manager, recording program 0; duplicate configurations are not
  // filtered.
  mInstances.push_back({program, config});
  return program;
}

BXPixelShaderManager* BXIDirect3DPixelShader::Manager() const {
  if (!mHasType) return nullptr;
  BXPixelShaderManager* manager = DeviceManager(mType);
  // A differing serial means another manager, to which the stored program ids do not belong.
  return manager && manager->Serial() == mManagerSerial ? manager : nullptr;
}
