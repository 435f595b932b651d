#pragma once
// pcVuvDeviceEnumerator: the inventory of what the graphics device offers, built once at
// renderer start-up: one adapter with its display modes and one hardware device, whose
// combinations of adapter format, back-buffer format and windowed flag meet the renderer's
// minimum bit depths, each with its depth/stencil formats, texture formats, multisample
// types, vertex processing types and presentation intervals. Most of it comes from fixed
// candidate lists; the device's limits come from the one GL context the device made. Main
// thread only.

#include <cstdint>
#include <vector>

#include "port/d3d/BXD3DTypes.h"

class BXIDirect3DDevice;

class pcVuvDeviceEnumerator {
 public:
  // The device limits the inventory records.
  struct DeviceCaps {
    uint32_t first;                  // 1
    uint32_t presentationIntervals;  // mask of accepted non-zero intervals (none)
    uint32_t maxTextureWidth;
    uint32_t maxTextureHeight;
    uint32_t maxAnisotropy;
    uint32_t maxSimultaneousTextures;
    uint32_t eighth;  // 16
  };
  struct DSMSConflict {
    D3DFORMAT depthStencilFormat;
    uint32_t multisampleType;
  };
  struct D3DDeviceCombo {
    int adapterOrdinal;
    uint32_t deviceType;
    D3DFORMAT adapterFormat;
    D3DFORMAT backBufferFormat;
    bool windowed;
    std::vector<D3DFORMAT> depthStencilFormats;
    std::vector<D3DFORMAT> textureFormats;
    std::vector<uint32_t> multisampleTypes;
    std::vector<uint32_t> multisampleQualities;
    std::vector<DSMSConflict> conflicts;
    std::vector<uint32_t> vertexProcessingTypes;  // 0 software, 1 mixed, 2 hardware
    std::vector<uint32_t> presentIntervals;
  };
  struct D3DDeviceInfo {
    int adapterOrdinal;
    uint32_t deviceType;  // 1, HAL
    DeviceCaps caps;
    std::vector<D3DDeviceCombo> combos;
  };
  struct D3DAdapterInfo {
    int adapterOrdinal;
    char driver[512];
    char description[512];
    uint32_t vendorId;  // 0: the port layer does not tell
    uint32_t deviceId;
    std::vector<D3DDISPLAYMODE> displayModes;
    std::vector<D3DDeviceInfo> devices;
  };
  using ConfirmDevice = bool (*)(const DeviceCaps& caps, uint32_t vertexProcessing,
                                 D3DFORMAT backBufferFormat);

  // The device the limits are read from (null: limits 0).
  static void Init(BXIDirect3DDevice* device);
  // Builds the inventory with these minimum bits per colour channel, alpha, depth, stencil.
  static void Enumerate(uint32_t minColor, uint32_t minAlpha, uint32_t minDepth,
                        uint32_t minStencil);
  static const std::vector<D3DAdapterInfo>& GetAdapters() { return m_AdapterInfoList; }

  static uint32_t ColorChannelBits(D3DFORMAT format);
  static uint32_t AlphaChannelBits(D3DFORMAT format);
  static uint32_t DepthBits(D3DFORMAT format);
  static uint32_t StencilBits(D3DFORMAT format);

  static uint32_t AppMinFullscreenWidth;
  static uint32_t AppMinFullscreenHeight;
  static uint32_t AppMinColorChannelBits;
  static uint32_t AppMinAlphaChannelBits;
  static uint32_t AppMinDepthBits;
  static uint32_t AppMinStencilBits;
  static bool AppUsesDepthBuffer;
  static bool AppUsesMixedVP;
  static bool AppRequiresWindowed;
  static bool AppRequiresFullscreen;
  static ConfirmDevice ConfirmDeviceCallback;

 private:
  static void EnumerateDevices(D3DAdapterInfo& adapter, const std::vector<D3DFORMAT>& formats);
  static void EnumerateDeviceCombos(D3DDeviceInfo& device, const std::vector<D3DFORMAT>& formats);

  static BXIDirect3DDevice* m_pD3D;
  static std::vector<D3DAdapterInfo> m_AdapterInfoList;
};
