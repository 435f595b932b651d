#pragma once
// The records, identifiers and result codes of the DirectInput-8-style interfaces
// (IDirectInput8, IDirectInputDevice8). The state records are in-memory structures with the
// layouts the engine reads; they never cross a file or the network.

#include <cstdint>

#include "port/BXGuid.h"

// Result codes of the input interfaces.
enum : uint32_t {
  kDI_OK = 0,
  kDI_NOEFFECT = 1,                  // acquire or unacquire that changed nothing
  kDIERR_NOTACQUIRED = 0x8007000C,
  kDIERR_INPUTLOST = 0x8007001E,     // the pad is no longer connected
  kDIERR_INVALIDPARAM = 0x80070057,  // a state size that is not the device's record
};

// Device classes and enumeration flags of EnumDevices; callback results.
enum : uint32_t {
  kDI8DEVCLASS_ALL = 0,
  kDI8DEVCLASS_POINTER = 2,
  kDI8DEVCLASS_KEYBOARD = 3,
  kDI8DEVCLASS_GAMECTRL = 4,
  kDIEDFL_ATTACHEDONLY = 0x1,
  kDIEDFL_FORCEFEEDBACK = 0x100,
  kDIENUM_STOP = 0,
  kDIENUM_CONTINUE = 1,
};

// Device types reported in DIDEVICEINSTANCE::dwDevType.
enum : uint32_t { kDIDEVTYPE_KEYBOARD = 0, kDIDEVTYPE_MOUSE = 1, kDIDEVTYPE_GAMEPAD = 23 };

// Property numbers of SetProperty.
enum : uint32_t { kDIPROP_RANGE = 4, kDIPROP_DEADZONE = 5 };

// The published identifiers of the system keyboard and mouse, and of the input interface.
inline constexpr _GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF,
                                           {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr _GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF,
                                        {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr _GUID IID_IDirectInput8 = {0xBF798031, 0x483A, 0x4DA2,
                                            {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};

// One device as EnumDevices reports it.
struct DIDEVICEINSTANCE {
  uint32_t dwSize;            // 572
  _GUID guidInstance;
  _GUID guidProduct;
  uint32_t dwDevType;
  char tszInstanceName[256];  // NUL-terminated UTF-8
  char tszProductName[256];
  _GUID guidFFDriver;
  uint16_t wUsagePage;
  uint16_t wUsage;
};
static_assert(sizeof(DIDEVICEINSTANCE) == 572);

// One object (axis) as EnumObjects reports it; only dwType is filled: 3 + (instance << 8).
struct DIDEVICEOBJECTINSTANCE {
  uint32_t dwSize;
  _GUID guidType;
  uint32_t dwOfs;
  uint32_t dwType;
  uint32_t dwFlags;
  char tszName[260];
};

struct DIPROPHEADER {
  uint32_t dwSize;        // of the whole property record
  uint32_t dwHeaderSize;  // sizeof(DIPROPHEADER)
  uint32_t dwObj;         // the object's type word: its instance number in bits 8 to 23
  uint32_t dwHow;
};
struct DIPROPRANGE {
  DIPROPHEADER diph;
  int32_t lMin;
  int32_t lMax;
};
struct DIPROPDWORD {
  DIPROPHEADER diph;
  uint32_t dwData;  // a dead zone, in 1/10000 of the range
};

// The mouse's state record.
struct DIMOUSESTATE2 {
  int32_t lX;
  int32_t lY;
  int32_t lZ;                // the wheel
  uint8_t rgbButtons[8];     // 0x80 pressed
};
static_assert(sizeof(DIMOUSESTATE2) == 20);

// The joystick's state record (the extended layout; the velocity, acceleration and force
// words stay 0).
struct DIJOYSTATE2 {
  int32_t lAxes[8];          // X, Y, Z, Rx, Ry, Rz, two sliders
  uint32_t rgdwPOV[4];       // hundredths of a degree clockwise from up; 0xFFFFFFFF centred
  uint8_t rgbButtons[128];   // 0x80 pressed
  int32_t lExtended[24];
};
static_assert(sizeof(DIJOYSTATE2) == 272);

inline constexpr uint32_t kDIKeyboardStateSize = 256;

using LPDIENUMDEVICESCALLBACK = int (*)(const DIDEVICEINSTANCE* device, void* ref);
using LPDIENUMDEVICEOBJECTSCALLBACK = int (*)(const DIDEVICEOBJECTINSTANCE* object, void* ref);
