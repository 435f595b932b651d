/*
 * Answers questions about screen sizes and multisampling by walking the mode list of one
 * configuration. Those queries start at FindConfig, which matches the first adapter's identifiers
 * and the memory hint against sConfigs; a null result ends the query with true, while a found list
 * is scanned from front to back. Non-maskable mode names and their count come from VuvAutoSettings
 * instead. GetValidModes filters a fixed list of sizes through VidMode_Usable. No result is kept
 * here, so a change to the table or the hint shows in the next query.
 */
#include "render/VuvVideoConfig.h"

#include "render/VuvAutoSettings.h"
#include "render/VuvRenderCapOverrides.h"
#include "render/pcVuvDeviceEnumerator.h"

std::vector<VuvVideoConfig::VidConfig> VuvVideoConfig::sConfigs;
uint32_t VuvVideoConfig::m_MemoryHint = 0;
bool VuvVideoConfig::m_MultiSampleDriverControlled = false;

namespace {

// The adapter's identifiers; the port layer reports 0 for both.
void AdapterIds(uint32_t& vendor, uint32_t& device) {
  vendor = device = 0;
  const auto& adapters = pcVuvDeviceEnumerator::GetAdapters();
  if (adapters.empty()) return;
  vendor = adapters.front().vendorId;
  device = adapters.front().deviceId;
}

// The first matching entry wins. The pointer refers into sConfigs, so it holds only until that
// vector is changed; the queries use it at once and do not store it.
const VuvVideoConfig::VidConfig* FindConfig() {
  uint32_t vendor, device;
  AdapterIds(vendor, device);
  for (const VuvVideoConfig::VidConfig& c : VuvVideoConfig::sConfigs) {
    if (c.vendorId == vendor && c.deviceId == device && c.memoryHint == VuvVideoConfig::m_MemoryHint) {
      return &c;
    }
  }
  return nullptr;
}

}  // namespace

void VuvVideoConfig::VidMode_Init() {}

void VuvVideoConfig::VidMode_ApplyRenderCapOverrides(RenderCapsT& caps) {
  uint32_t vendor, device;
  AdapterIds(vendor, device);
  // Applying gets no identifiers, so the load for this adapter has to come first.
  VuvRenderCapOverrides::_LoadVendorDeviceRenderCapOverrides(vendor, device);
  VuvRenderCapOverrides::_ApplyVendorDeviceRenderCapOverrides(caps);
}

bool VuvVideoConfig::VidMode_Usable(uint32_t width, uint32_t height, uint32_t type,
                                    uint32_t quality) {
  const VidConfig* config = FindConfig();
  if (!config) return true;
  for (const VidMode& m : config->modes) {
    if (m.width == width && m.height == height && m.multisampleType == type &&
        m.multisampleQuality == quality) {
      return m.usable;
    }
  }
  return false;
}

// One usable entry at whatever screen size is enough for true; a caller with a fixed size needs
// VidMode_Usable.
bool VuvVideoConfig::VidMode_MultisamplingModeUseable(uint32_t type, uint32_t quality) {
  const VidConfig* config = FindConfig();
  if (!config) return true;
  for (const VidMode& m : config->modes) {
    if (m.usable && m.multisampleType == type && m.multisampleQuality == quality) return true;
  }
  return false;
}

bool VuvVideoConfig::VidMode_GetMaxMultisamplingModeForScreenSize(uint32_t width, uint32_t height,
                                                                  uint32_t& type,
                                                                  uint32_t& quality) {
  const VidConfig* config = FindConfig();
  if (!config) return true;
  type = quality = 0;
  bool found = false;
  for (const VidMode& m : config->modes) {
    if (!m.usable || m.width != width || m.height != height) continue;
    // Type counts before quality: type 4 with quality 0 beats type 2 with quality 3, and quality
    // decides only between equal types.
    if (m.multisampleType > type || (m.multisampleType == type && m.multisampleQuality > quality)) {
      type = m.multisampleType;
      quality = m.multisampleQuality;
      found = true;
    }
  }
  return found;
}

bool VuvVideoConfig::VidMode_GetMaxScreenSizeForMultisamplingMode(uint32_t type, uint32_t quality,
                                                                  uint32_t& width,
                                                                  uint32_t& height) {
  const VidConfig* config = FindConfig();
  if (!config) return true;
  width = height = 0;
  for (const VidMode& m : config->modes) {
    if (!m.usable || m.multisampleType != type || m.multisampleQuality != quality) continue;
    // Width counts before height, so 1280x720 beats 1024x768 although it is lower.
    if (m.width > width || (m.width == width && m.height > height)) {
      width = m.width;
      height = m.height;
    }
  }
  return width > 0;
}

int VuvVideoConfig::VidMode_GetNumMultiSampleQualityModes() {
  return VuvAutoSettings::GetNonMaskableCount();
}

const char* VuvVideoConfig::VidMode_GetMultiSampleDescription(uint32_t type, uint32_t quality) {
  static const char* const kNames[] = {"2x",  "3x",  "4x",  "5x",  "6x",  "7x",  "8x", "9x",
                                       "10x", "11x", "12x", "13x", "14x", "15x", "16x"};
  if (type > 16) return "Unsupported";
  if (type == 0) return "None";
  if (type == 1) {
    const char* name = VuvAutoSettings::GetNonMaskableName(static_cast<int>(quality));
    return quality < uint32_t(VuvAutoSettings::GetNonMaskableCount()) && name ? name
                                                                            : "Unsupported";
  }
  // Only types 2 to 16 get here, matching the 15 names: type 2 reads index 0, type 16 index 14.
  return kNames[type - 2];
}

// The window sizes the game offers, smallest first: a window can take any of them, so the list
// does not wait for the display's own modes (a virtual display has one). Those below the
// minimum and those a known configuration marks unusable are left out.
int VuvVideoConfig::GetValidModes(Mode* out, int max, uint32_t minWidth, uint32_t minHeight) {
  static constexpr Mode kWindowSizes[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
  if (!out || max <= 0) return 0;
  int count = 0;
  for (const Mode& mode : kWindowSizes) {
    // Tested before writing, so out needs room for no more than max entries. With max 2 and a
    // minimum of 800x600, an unrestricted adapter gets 800x600 and 1024x768.
    if (count == max) break;
    if (mode.width < minWidth || mode.height < minHeight) continue;
    if (!VidMode_Usable(mode.width, mode.height, 0, 0)) continue;
    out[count++] = mode;
  }
  return count;
}
