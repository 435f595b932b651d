/*
 * Builds the adapter list top down: Enumerate makes the adapter, EnumerateDevices its device, and
 * EnumerateDeviceCombos the combinations of that device. A level is kept only if the one below it
 * gave something, so minimums that nothing meets leave the whole list empty. The settings, the
 * callback and the device pointer are static state read while the list is built; changing them
 * later has no effect until Enumerate runs again.
 */
#include "render/pcVuvDeviceEnumerator.h"

#include <cstring>

#include "port/d3d/BXIDirect3DDevice.h"

BXIDirect3DDevice* pcVuvDeviceEnumerator::m_pD3D = nullptr;
std::vector<pcVuvDeviceEnumerator::D3DAdapterInfo> pcVuvDeviceEnumerator::m_AdapterInfoList;
// Enumerate overwrites the four bit minimums below with its arguments. The two size minimums, the
// four flags and the callback keep what was last set, so they must be set before it runs.
uint32_t pcVuvDeviceEnumerator::AppMinFullscreenWidth = 640;
uint32_t pcVuvDeviceEnumerator::AppMinFullscreenHeight = 480;
uint32_t pcVuvDeviceEnumerator::AppMinColorChannelBits = 5;
uint32_t pcVuvDeviceEnumerator::AppMinAlphaChannelBits = 1;
uint32_t pcVuvDeviceEnumerator::AppMinDepthBits = 15;
uint32_t pcVuvDeviceEnumerator::AppMinStencilBits = 1;
bool pcVuvDeviceEnumerator::AppUsesDepthBuffer = true;
bool pcVuvDeviceEnumerator::AppUsesMixedVP = false;
bool pcVuvDeviceEnumerator::AppRequiresWindowed = false;
bool pcVuvDeviceEnumerator::AppRequiresFullscreen = false;
pcVuvDeviceEnumerator::ConfirmDevice pcVuvDeviceEnumerator::ConfirmDeviceCallback = nullptr;

namespace {

constexpr uint32_t kDeviceTypeHAL = 1;
constexpr const char* kDriverText = "OpenGL";
constexpr const char* kDescriptionText = "OpenGL graphics device";

constexpr D3DFORMAT kBackBufferFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
                                            D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5};
constexpr D3DFORMAT kTextureFormats[] = {
    D3DFMT_R3G3B2,   D3DFMT_L8,          D3DFMT_A8,          D3DFMT_A4L4,     D3DFMT_P8,
    D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5,    D3DFMT_X4R4G4B4,    D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,
    D3DFMT_A8R3G3B2, D3DFMT_L16,         D3DFMT_A8L8,        D3DFMT_A8P8,     D3DFMT_R8G8B8,
    D3DFMT_X8R8G8B8, D3DFMT_X8B8G8R8,    D3DFMT_G16R16,      D3DFMT_A8R8G8B8, D3DFMT_A8B8G8R8,
    D3DFMT_A2R10G10B10, D3DFMT_A2B10G10R10, D3DFMT_DXT1,    D3DFMT_DXT2,     D3DFMT_DXT3,
    D3DFMT_DXT4,     D3DFMT_DXT5,        D3DFMT_A16B16G16R16};
static_assert(std::size(kTextureFormats) == 28);
constexpr D3DFORMAT kDepthStencilFormats[] = {D3DFMT_D16,   D3DFMT_D15S1,   D3DFMT_D24X8,
                                              D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32};
constexpr uint32_t kPresentIntervals[] = {0x80000000u, 0, 1, 2, 4, 8};

// Without a callback everything is accepted.
bool Confirm(const pcVuvDeviceEnumerator::DeviceCaps& caps, uint32_t vp, D3DFORMAT format) {
  auto callback = pcVuvDeviceEnumerator::ConfirmDeviceCallback;
  return !callback || callback(caps, vp, format);
}

}  // namespace

// Gives the narrowest colour channel, so R5G6B5 counts as 5 and R3G3B2 as 2. A format not listed
// gives 0 and so fails any minimum above 0.
uint32_t pcVuvDeviceEnumerator::ColorChannelBits(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_R8G8B8: case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: return 8;
    case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: return 5;
    case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4: return 4;
    case D3DFMT_R3G3B2: case D3DFMT_A8R3G3B2: return 2;
    case D3DFMT_A2B10G10R10: case D3DFMT_A2R10G10B10: return 10;
    default: return 0;
  }
}

// Formats with an X in place of alpha fall to the default: X8R8G8B8 gives 0 and is turned down as
// soon as the alpha minimum is 1.
uint32_t pcVuvDeviceEnumerator::AlphaChannelBits(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8: case D3DFMT_A8R3G3B2: return 8;
    case D3DFMT_A1R5G5B5: return 1;
    case D3DFMT_A4R4G4B4: return 4;
    case D3DFMT_A2B10G10R10: case D3DFMT_A2R10G10B10: return 2;
    default: return 0;
  }
}

uint32_t pcVuvDeviceEnumerator::DepthBits(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_D32: return 32;
    case D3DFMT_D15S1: return 15;
    case D3DFMT_D24S8: case D3DFMT_D24X8: case D3DFMT_D24X4S4: return 24;
    case D3DFMT_D16: return 16;
    default: return 0;
  }
}

// D24X8 has no case here and gives 0, so it passes only while the stencil minimum is 0.
uint32_t pcVuvDeviceEnumerator::StencilBits(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_D15S1: return 1;
    case D3DFMT_D24S8: return 8;
    case D3DFMT_D24X4S4: return 4;
    default: return 0;
  }
}

// Only the pointer is kept. Enumerate reads the limits through it, so the device must be set first
// and still exist then.
void pcVuvDeviceEnumerator::Init(BXIDirect3DDevice* device) { m_pD3D = device; }

void pcVuvDeviceEnumerator::Enumerate(uint32_t minColor, uint32_t minAlpha, uint32_t minDepth,
                                      uint32_t minStencil) {
  AppMinColorChannelBits = minColor;
  AppMinAlphaChannelBits = minAlpha;
  AppMinDepthBits = minDepth;
  AppMinStencilBits = minStencil;
  // References into an earlier list end here.
  m_AdapterInfoList.clear();

  // Zeroed first, so the strncpy calls below, which stop one byte short of the array, leave a
  // terminated string.
  D3DAdapterInfo adapter{};
  adapter.adapterOrdinal = 0;
  std::strncpy(adapter.driver, kDriverText, sizeof adapter.driver - 1);
  std::strncpy(adapter.description, kDescriptionText, sizeof adapter.description - 1);
  std::vector<D3DFORMAT> adapterFormats;
  const D3DDISPLAYMODE mode{640, 480, 0, D3DFMT_A8R8G8B8};
  // The single mode has 8 bits per colour channel. A colour minimum of 10, or a minimum width
  // above 640, leaves the format list empty, and with it the adapter list.
  if (mode.Width >= AppMinFullscreenWidth && mode.Height >= AppMinFullscreenHeight &&
      ColorChannelBits(mode.Format) >= AppMinColorChannelBits) {
    adapter.displayModes.push_back(mode);
    adapterFormats.push_back(mode.Format);
  }
  EnumerateDevices(adapter, adapterFormats);
  if (!adapter.devices.empty()) m_AdapterInfoList.push_back(std::move(adapter));
}

void pcVuvDeviceEnumerator::EnumerateDevices(D3DAdapterInfo& adapter,
                                             const std::vector<D3DFORMAT>& formats) {
  // The zeroed caps matter: presentationIntervals is not set afterwards, and without a device the
  // limits stay 0 while the combinations are still built.
  D3DDeviceInfo device{};
  device.adapterOrdinal = adapter.adapterOrdinal;
  device.deviceType = kDeviceTypeHAL;
  device.caps.first = 1;
  device.caps.eighth = 16;
  if (m_pD3D) {
    device.caps.maxTextureWidth = device.caps.maxTextureHeight = m_pD3D->GetMaxTextureSize();
    device.caps.maxAnisotropy = m_pD3D->GetMaxAnisotropy();
    device.caps.maxSimultaneousTextures = m_pD3D->GetNumTextureUnits();
  }
  EnumerateDeviceCombos(device, formats);
  if (!device.combos.empty()) adapter.devices.push_back(std::move(device));
}

void pcVuvDeviceEnumerator::EnumerateDeviceCombos(D3DDeviceInfo& device,
                                                  const std::vector<D3DFORMAT>& formats) {
  for (D3DFORMAT adapterFormat : formats) {
    for (D3DFORMAT backBuffer : kBackBufferFormats) {
      // With an alpha minimum of 1, A8R8G8B8, A2R10G10B10 and A1R5G5B5 pass; with 8, only A8R8G8B8
      // does.
      if (AlphaChannelBits(backBuffer) < AppMinAlphaChannelBits) continue;
      // Both flags set together would rule out both turns, leaving no combination.
      for (bool windowed : {false, true}) {
        if (!windowed && AppRequiresWindowed) continue;
        if (windowed && AppRequiresFullscreen) continue;
        D3DDeviceCombo combo{};
        combo.adapterOrdinal = device.adapterOrdinal;
        combo.deviceType = device.deviceType;
        combo.adapterFormat = adapterFormat;
        combo.backBufferFormat = backBuffer;
        combo.windowed = windowed;
        combo.textureFormats.assign(std::begin(kTextureFormats), std::end(kTextureFormats));
        if (AppUsesDepthBuffer) {
          // The device accepts only the 24-bit depth formats.
          for (D3DFORMAT ds : kDepthStencilFormats) {
            // With minimums of 15 and 1 only D24S8 is left; with a stencil minimum of 0, D24X8
            // joins it. A depth minimum above 24 leaves none, and the combination is dropped
            // below.
            if (DepthBits(ds) >= AppMinDepthBits && StencilBits(ds) >= AppMinStencilBits &&
                (ds == D3DFMT_D24X8 || ds == D3DFMT_D24S8)) {
              combo.depthStencilFormats.push_back(ds);
            }
          }
          if (combo.depthStencilFormats.empty()) continue;
        }
        // No multisampling: type 0 alone, so no depth/stencil conflicts arise.
        combo.multisampleTypes.push_back(0);
        // Pushed in step with the types, one quality for each.
        combo.multisampleQualities.push_back(0);
        // Pushed in the order 2, 1, 0. With mixed processing off and no callback the list is {2,
        // 0}.
        for (uint32_t vp : {2u, 1u, 0u}) {
          if (vp == 1 && !AppUsesMixedVP) continue;
          if (Confirm(device.caps, vp, backBuffer)) combo.vertexProcessingTypes.push_back(vp);
        }
        // A callback that refuses every type thereby removes the combination.
        if (combo.vertexProcessingTypes.empty()) continue;
        for (uint32_t interval : kPresentIntervals) {
          if (windowed && (interval == 2 || interval == 4 || interval == 8)) continue;
          // 0 has no bit to test against the mask, so it is let through apart. As the mask is 0
          // here, the other intervals fail and each combination ends up with {0}.
          if (interval != 0 && !(interval & device.caps.presentationIntervals)) continue;
          combo.presentIntervals.push_back(interval);
        }
        device.combos.push_back(std::move(combo));
      }
    }
  }
}
