#include "render/VuvAutoSettings.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "core/VekNumberText.h"
#include "port/BXSystemInfo.h"
#include "port/d3d/BXGLExtensions.h"
#include "render/VuvVideoConfig.h"
#include "render/detail/DeviceDefReader.h"

RenderOptionsT VuvAutoSettings::_RenderSettings = {};
int VuvAutoSettings::_RenderWidth = 0;
int VuvAutoSettings::_RenderHeight = 0;
int VuvAutoSettings::_ProcessorSpeed = 0;
bool VuvAutoSettings::_bAthlon = false;
int VuvAutoSettings::_NonMaskableCount = 0;

namespace {

// Option slots of RenderOptionsT as the settings name them.
enum Level : int { kTextureFormat, kTextureDetail, kTerrain, kWater, kParticles, kShadows, kSpecular };
enum Switch : int { kBumpMapping, kMotionBlur, kDistortion };
enum Float : int { kColor1, kColor2, kNearRange, kFarRange };

VuvAutoSettings::ClockFunction gClock = nullptr;
std::string gNonMaskable[VuvAutoSettings::kMaxNonMaskable];

RenderOptionsT& Options() { return VuvAutoSettings::_RenderSettings; }

// The quality keys: detail keys read "high" 2, "medium" 1; shadow and specular keys read
// "high" and "medium" 2, "low" 1; anything else 0.
struct QualityKey {
  uint32_t key;
  int level;
  bool shading;  // the shadow and specular reading
};
constexpr QualityKey kQualityKeys[] = {
    {0xA6AF22E5, kTextureDetail, false},  // texture detail
    {0x1D6194AB, kTerrain, false},        // terrain detail
    {0x577BB6A1, kWater, false},          // water detail
    {0x818751E4, kParticles, false},      // particle detail
    {0x590F9CD2, kShadows, true},         // shadows
    {0x2B24B6D1, kSpecular, true},        // specular
};

uint32_t Quality(std::string_view v, bool shading) {
  if (v == "high") return 2;
  if (v == "medium") return shading ? 2 : 1;
  if (shading && v == "low") return 1;
  return 0;
}

void Lower(uint32_t& level, uint32_t from, uint32_t to) {
  if (level == from) level = to;
}

// A device that rasterises on the processor pays for every pixel of every pass with the
// frame's time, so the passes that add pixels beyond the scene's own go: shadows drop to drop
// shadows only (no depth pre-pass, no shadow map, no stencil volumes), water reflects the sky
// alone, and neither screen copy is taken (motion blur and distortion off). What the scene
// itself draws (detail, textures, lighting, distances) stays. The capability file, read next,
// may name other settings for such a device; a "generation" line there presets them all again.
void LowerForSoftwareRasterizer() {
  RenderOptionsT& o = Options();
  Lower(o.values[kShadows], 2, 1);
  Lower(o.values[kWater], 2, 1);
  o.flags[kMotionBlur] = 0;
  o.flags[kDistortion] = 0;
}

bool ExtensionFound(const char* name) {
  for (const BXGLExtensions::Record& r : BXGLExtensions::sGLExtensionTable) {
    if (std::strcmp(r.name, name) == 0) return r.found != 0;
  }
  return false;
}

void ApplySetting(uint32_t key, std::string_view v) {
  RenderOptionsT& o = Options();
  for (const QualityKey& q : kQualityKeys) {
    if (q.key == key) {
      o.values[q.level] = Quality(v, q.shading);
      return;
    }
  }
  switch (key) {
    case 0x79F4F255:  // texture format
      o.values[kTextureFormat] = v == "32" ? 1 : v == "compressed" ? 2 : 0;
      break;
    case 0x1CDB7895:  // bump mapping
      o.flags[kBumpMapping] = v == "on";
      break;
    case 0x708174B7: {  // generation: a number beyond an int names none
      int generation = 0;
      vek_text::SetInt(std::string(v).c_str(), generation);
      VuvAutoSettings::_SetGeneration(generation);
      break;
    }
    case 0x05F14B14: {  // non-maskable multisampling names, comma-separated, blanks kept
      VuvAutoSettings::_NonMaskableCount = 0;
      size_t start = 0;
      while (VuvAutoSettings::_NonMaskableCount < VuvAutoSettings::kMaxNonMaskable) {
        const size_t comma = std::min(v.find(',', start), v.size());
        gNonMaskable[VuvAutoSettings::_NonMaskableCount++] = std::string(v.substr(start, comma - start));
        if (comma >= v.size()) break;
        start = comma + 1;
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

void VuvAutoSettings::SetClockFunction(ClockFunction function) { gClock = function; }
bool VuvAutoSettings::HasClockFunction() { return gClock != nullptr; }

const char* VuvAutoSettings::GetNonMaskableName(int index) {
  return index >= 0 && index < _NonMaskableCount ? gNonMaskable[index].c_str() : nullptr;
}

void VuvAutoSettings::GetIdealResolution(int& width, int& height) {
  width = _RenderWidth;
  height = _RenderHeight;
}

int VuvAutoSettings::GetEffectiveProcessorSpeed() {
  return _bAthlon ? static_cast<int>(static_cast<float>(_ProcessorSpeed) * 1.3f) : _ProcessorSpeed;
}

void VuvAutoSettings::_SetGeneration(int generation) {
  struct Row {
    uint32_t format, detail, shadows, specular;
    bool bump, blur, distortion;
    float range;
  };
  static constexpr Row kRows[] = {
      {2, 0, 1, 1, false, false, false, 0.35f},
      {2, 1, 1, 2, false, true, true, 0.5f},
      {2, 2, 2, 2, true, true, true, 0.7f},
  };
  if (generation < 1 || generation > 3) return;
  const Row& row = kRows[generation - 1];
  RenderOptionsT& o = Options();
  o.values[kTextureFormat] = row.format;
  for (int level = kTextureDetail; level <= kParticles; ++level) o.values[level] = row.detail;
  o.values[kShadows] = row.shadows;
  o.values[kSpecular] = row.specular;
  o.flags[kBumpMapping] = row.bump;
  o.flags[kMotionBlur] = row.blur;
  o.flags[kDistortion] = row.distortion;
  o.levels[kNearRange] = o.levels[kFarRange] = row.range;
  _RenderWidth = 800;
  _RenderHeight = 600;
  if (generation == 3) {
    if (VuvVideoConfig::VidMode_Usable(1280, 1024, 0, 0)) {
      _RenderWidth = 1280;
      _RenderHeight = 1024;
    } else if (VuvVideoConfig::VidMode_Usable(1024, 768, 0, 0)) {
      _RenderWidth = 1024;
      _RenderHeight = 768;
    }
  }
}

void VuvAutoSettings::_LoadVendorDeviceOverrides(uint32_t vendorId, uint32_t deviceId) {
  vuv::detail::ReadDeviceDefFile(vendorId, deviceId, &ApplySetting);
}

void VuvAutoSettings::DoAutoDetection() {
  RenderOptionsT& o = Options();
  o.values[kTextureFormat] = 1;
  for (int level = kTextureDetail; level <= kSpecular; ++level) o.values[level] = 2;
  o.flags[kBumpMapping] = o.flags[kMotionBlur] = o.flags[kDistortion] = 1;
  for (float& f : o.levels) f = 0.5f;
  _NonMaskableCount = 0;

  const int generation = ExtensionFound("GL_ARB_fragment_program") ? 3 : 2;
  _SetGeneration(generation);
  o.flags[kBumpMapping] = BXGLExtensions::IsExtensionAvailable(BXGL_ARB_fragment_program);
  if (BXGLExtensions::IsExtensionAvailable(BXGL_EXT_texture_compression_s3tc)) {
    o.values[kTextureFormat] = 2;
  }
  if (BXGLExtensions::IsSoftwareRasterizer()) LowerForSoftwareRasterizer();
  _LoadVendorDeviceOverrides();

  _ProcessorSpeed = static_cast<int>(gClock ? gClock() : BXSystemInfo::GetCPUClockSpeed());
  _bAthlon = false;
  const float s = static_cast<float>(_ProcessorSpeed);
  float& nearRange = o.levels[kNearRange];
  float& farRange = o.levels[kFarRange];
  if (s < 1500.0f) {
    const float t = (s - 800.0f) / 700.0f;
    farRange = std::min(farRange, std::max(0.0f, 0.25f * t));
    Lower(o.values[kShadows], 2, 1);
    o.flags[kBumpMapping] = 0;
    Lower(o.values[kWater], 2, 1);
    Lower(o.values[kParticles], 2, 1);
    if (generation == 2) nearRange = std::min(nearRange, 0.2f + 0.2f * t);
    if (generation == 3) nearRange = std::min(nearRange, 0.25f + 0.25f * t);
  } else if (s < 2500.0f) {
    const float t = (s - 1500.0f) / 1000.0f;
    farRange = std::min(farRange, 0.25f + 0.45f * t);
    if (generation == 2) {
      nearRange = std::min(nearRange, 0.4f + 0.2f * t);
      o.flags[kBumpMapping] = 0;
      Lower(o.values[kShadows], 2, 1);
      Lower(o.values[kWater], 2, 1);
    } else {
      nearRange = std::min(nearRange, 0.5f + 0.2f * t);
    }
  }
}
