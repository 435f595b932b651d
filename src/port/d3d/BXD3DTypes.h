#pragma once
// The Direct3D 9 values and records the port layer's device, textures and surfaces take and
// give: result codes, formats, pools, usages, rectangles, lock records, descriptions, present
// parameters, viewports and display modes. Values are Direct3D 9's own; records hold only
// the fields this engine reads.

#include <cstdint>

#include "port/IUnknown.h"

constexpr HRESULT D3D_OK = 0;
// Every refused call answers this (it is not Direct3D's own invalid-call code).
constexpr HRESULT BXERR_INVALIDCALL = static_cast<HRESULT>(0x8000086C);

constexpr uint32_t BXMakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

enum _D3DFORMAT : uint32_t {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_A4R4G4B4 = 26,
  D3DFMT_R3G3B2 = 27,
  D3DFMT_A8 = 28,
  D3DFMT_A8R3G3B2 = 29,
  D3DFMT_X4R4G4B4 = 30,
  D3DFMT_A2B10G10R10 = 31,
  D3DFMT_A8B8G8R8 = 32,
  D3DFMT_X8B8G8R8 = 33,
  D3DFMT_G16R16 = 34,
  D3DFMT_A2R10G10B10 = 35,
  D3DFMT_A16B16G16R16 = 36,
  D3DFMT_A8P8 = 40,
  D3DFMT_P8 = 41,
  D3DFMT_L8 = 50,
  D3DFMT_A8L8 = 51,
  D3DFMT_A4L4 = 52,
  D3DFMT_V8U8 = 60,
  D3DFMT_L6V5U5 = 61,
  D3DFMT_X8L8V8U8 = 62,
  D3DFMT_Q8W8V8U8 = 63,
  D3DFMT_V16U16 = 64,
  D3DFMT_A2W10V10U10 = 67,
  D3DFMT_D16_LOCKABLE = 70,
  D3DFMT_D32 = 71,
  D3DFMT_D15S1 = 73,
  D3DFMT_D24S8 = 75,
  D3DFMT_D24X8 = 77,
  D3DFMT_D24X4S4 = 79,
  D3DFMT_D16 = 80,
  D3DFMT_L16 = 81,
  D3DFMT_D32F_LOCKABLE = 82,
  D3DFMT_D24FS8 = 83,
  D3DFMT_VERTEXDATA = 100,
  D3DFMT_INDEX16 = 101,
  D3DFMT_INDEX32 = 102,
  D3DFMT_Q16W16V16U16 = 110,
  D3DFMT_R16F = 111,
  D3DFMT_G16R16F = 112,
  D3DFMT_A16B16G16R16F = 113,
  D3DFMT_R32F = 114,
  D3DFMT_G32R32F = 115,
  D3DFMT_A32B32G32R32F = 116,
  D3DFMT_CxV8U8 = 117,
  D3DFMT_DXT1 = BXMakeFourCC('D', 'X', 'T', '1'),
  D3DFMT_DXT2 = BXMakeFourCC('D', 'X', 'T', '2'),
  D3DFMT_DXT3 = BXMakeFourCC('D', 'X', 'T', '3'),
  D3DFMT_DXT4 = BXMakeFourCC('D', 'X', 'T', '4'),
  D3DFMT_DXT5 = BXMakeFourCC('D', 'X', 'T', '5'),
};
using D3DFORMAT = _D3DFORMAT;

enum _D3DPOOL : uint32_t {
  D3DPOOL_DEFAULT = 0,
  D3DPOOL_MANAGED = 1,
  D3DPOOL_SYSTEMMEM = 2,
  D3DPOOL_SCRATCH = 3,
};
using D3DPOOL = _D3DPOOL;

enum _D3DRESOURCETYPE : uint32_t {
  D3DRTYPE_SURFACE = 1,
  D3DRTYPE_VOLUME = 2,
  D3DRTYPE_TEXTURE = 3,
  D3DRTYPE_VOLUMETEXTURE = 4,
  D3DRTYPE_CUBETEXTURE = 5,
};
using D3DRESOURCETYPE = _D3DRESOURCETYPE;

constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1;
constexpr uint32_t D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr uint32_t D3DUSAGE_DYNAMIC = 0x200;

constexpr uint32_t D3DLOCK_READONLY = 0x10;

constexpr uint32_t D3DCLEAR_TARGET = 0x1;
constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
constexpr uint32_t D3DCLEAR_STENCIL = 0x4;

// An ARGB colour in one word: alpha in the top byte, blue in the lowest.
using D3DCOLOR = uint32_t;

struct _tagRECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
using RECT = _tagRECT;

struct _D3DLOCKED_RECT {
  int32_t Pitch;  // bytes per row (per row of 4x4 blocks for block-compressed formats)
  void* pBits;    // the first byte of the locked rectangle
};
using D3DLOCKED_RECT = _D3DLOCKED_RECT;

struct _D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  uint32_t Usage;
  D3DPOOL Pool;
  uint32_t Size;  // bytes
  uint32_t MultiSampleType;
  uint32_t MultiSampleQuality;
  uint32_t Width;  // pixels (at least 4 for block-compressed formats)
  uint32_t Height;
};
using D3DSURFACE_DESC = _D3DSURFACE_DESC;

constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

struct _D3DPRESENT_PARAMETERS_ {
  uint32_t BackBufferWidth;
  uint32_t BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  uint32_t BackBufferCount;
  uint32_t MultiSampleType;
  uint32_t MultiSampleQuality;
  uint32_t SwapEffect;
  void* hDeviceWindow;
  int32_t Windowed;  // 0: full screen
  int32_t EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  uint32_t Flags;
  uint32_t FullScreen_RefreshRateInHz;
  uint32_t PresentationInterval;
};
using D3DPRESENT_PARAMETERS = _D3DPRESENT_PARAMETERS_;

struct _D3DVIEWPORT9 {
  uint32_t X;  // pixels
  uint32_t Y;
  uint32_t Width;
  uint32_t Height;
  float MinZ;  // depth range, 0..1
  float MaxZ;
};
using D3DVIEWPORT9 = _D3DVIEWPORT9;

struct _D3DDISPLAYMODE {
  uint32_t Width;
  uint32_t Height;
  uint32_t RefreshRate;  // Hz, 0 when unknown
  D3DFORMAT Format;
};
using D3DDISPLAYMODE = _D3DDISPLAYMODE;

struct _D3DGAMMARAMP {
  uint16_t red[256];
  uint16_t green[256];
  uint16_t blue[256];
};
using D3DGAMMARAMP = _D3DGAMMARAMP;

enum _D3DTEXTUREFILTERTYPE : uint32_t {
  D3DTEXF_NONE = 0,
  D3DTEXF_POINT = 1,
  D3DTEXF_LINEAR = 2,
};
using D3DTEXTUREFILTERTYPE = _D3DTEXTUREFILTERTYPE;

enum _D3DCUBEMAP_FACES : uint32_t {
  D3DCUBEMAP_FACE_POSITIVE_X = 0,
  D3DCUBEMAP_FACE_NEGATIVE_X = 1,
  D3DCUBEMAP_FACE_POSITIVE_Y = 2,
  D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
  D3DCUBEMAP_FACE_POSITIVE_Z = 4,
  D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};
using D3DCUBEMAP_FACES = _D3DCUBEMAP_FACES;

// Transform states of SetTransform.
enum _D3DTRANSFORMSTATETYPE : uint32_t {
  D3DTS_VIEW = 2,
  D3DTS_PROJECTION = 3,
  D3DTS_TEXTURE0 = 16,
  D3DTS_WORLD = 256,
  D3DTS_WORLD1 = 257,
};

// Render states the device itself reads outside the state code.
constexpr uint32_t D3DRS_ZWRITEENABLE = 14;
constexpr uint32_t D3DRS_STENCILWRITEMASK = 59;
constexpr uint32_t D3DRS_COLORWRITEENABLE = 168;
constexpr uint32_t kD3DRenderStateCount = 210;

// Releases *object when it is set and clears it.
template <class T>
void BXSafeRelease(T*& object) {
  if (object) object->Release();
  object = nullptr;
}
