#pragma once
// IDirectInputDevice8: one input device of the DirectInput-8-style interface: the keyboard,
// the mouse or a game pad. Devices start unacquired; the engine acquires them, polls and
// reads them every frame. Reading a device that is not acquired gives kDIERR_NOTACQUIRED
// and leaves the record untouched; a pad that is no longer connected cannot be acquired
// (Acquire returns 1) and its Poll and GetDeviceState give kDIERR_INPUTLOST until a scan
// finds it again.
//
// State records (GetDeviceState; any other size is refused with kDIERR_INVALIDPARAM and
// nothing is written): the keyboard 256 bytes (0x80 for each key down, by key code), the
// mouse a DIMOUSESTATE2 (20 bytes), a pad a DIJOYSTATE2 (272 bytes) with at most 6 axes
// scaled by the pad's calibration into each axis's range and dead zone, hats in hundredths
// of a degree and buttons.
//
// Main thread only.

#include <cstdint>

#include "port/BXInputTypes.h"
#include "port/IUnknown.h"

class BXGamePad;
class BXWindow;

class IDirectInputDevice8 : public IUnknown {
 public:
  enum Kind : uint32_t { kMouse = 0, kKeyboard = 1, kGamePad = 2 };
  static constexpr int kMaxAxes = 6;
  // Pad polls of all pad devices between two rescans, per connected pad (about once a
  // second at 60 polls a second).
  static constexpr uint32_t kPollsPerScan = 60;

  // A device of the kind; pads take their counts from the pad (at most 6 axes) and keep the
  // product word of the GUID they were made from.
  IDirectInputDevice8(Kind kind, BXGamePad* pad, uint32_t product);
  ~IDirectInputDevice8() override;

  uint32_t Acquire();
  uint32_t Unacquire();
  uint32_t Poll();
  uint32_t GetDeviceState(uint32_t size, void* state);
  // The mouse: where the free system pointer was at the last poll, in pixels of the window's
  // content area, and that area's size (0 by 0 without a window). False for other devices and
  // when the pointer did not move freely since the poll before.
  bool GetPointer(int32_t* x, int32_t* y, int32_t* width, int32_t* height) const;
  // The mouse: moves the system pointer to (x, y) of a width by height area laid over the
  // window's content area (BXMouse::WarpPointer). Other devices ignore it.
  void SetPointer(int32_t x, int32_t y, int32_t width, int32_t height);
  // property: kDIPROP_RANGE (a DIPROPRANGE) or kDIPROP_DEADZONE (a DIPROPDWORD) for the axis
  // in bits 8 to 23 of the header's dwObj; anything else, or an axis from 6 on, is ignored.
  uint32_t SetProperty(uint32_t property, const DIPROPHEADER* header);
  // Reports each axis (type word 3 + (i << 8)) after clearing its range and dead zone; a
  // callback result of 0 stops. Returns 0.
  uint32_t EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACK callback, void* ref, uint32_t flags);
  uint32_t SetCooperativeLevel(BXWindow* window, uint32_t flags);  // accepted, ignored
  uint32_t SetDataFormat(const void* format);                  // accepted, ignored

  Kind GetKind() const { return m_Kind; }
  BXGamePad* GetGamePad() const { return m_GamePad; }
  bool IsAcquired() const { return m_Acquired; }
  uint32_t GetAxisCount() const { return m_AxisCount; }
  uint32_t GetButtonCount() const { return m_ButtonCount; }
  uint32_t GetPOVCount() const { return m_POVCount; }
  uint32_t GetProduct() const { return m_Product; }

 private:
  void ReadPad(DIJOYSTATE2* state) const;
  // The pad is gone: not present at the latest scan, or unplugged since.
  bool PadLost() const;

  IDirectInputDevice8* m_Self;
  Kind m_Kind;
  BXGamePad* m_GamePad;
  bool m_Acquired = false;
  uint32_t m_AxisCount = 0;
  uint32_t m_ButtonCount = 0;
  uint32_t m_POVCount = 0;
  uint32_t m_Product;
  int32_t m_RangeMin[kMaxAxes] = {};
  int32_t m_RangeMax[kMaxAxes] = {};
  int32_t m_DeadZone[kMaxAxes] = {};  // 1/10000 of the range
};
