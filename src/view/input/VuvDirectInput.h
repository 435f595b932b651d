#pragma once
// VuvDirectInput, VuvDirectInputDevice: the DirectInput-8-style interface the input devices
// talk to, as two abstract classes, so that the port layer's real interface, the silent
// substitute (FakeDirectInput) and scripted test doubles serve alike. Records, identifiers
// and result codes are the port layer's (port/BXInputTypes.h).
//
// Reference counting: an object starts with one reference; Release drops one and deletes the
// object at 0. Main thread only.

#include <cstdint>

#include "port/BXInputTypes.h"

class VuvDirectInputDevice {
 public:
  virtual ~VuvDirectInputDevice() = default;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual uint32_t Acquire() = 0;
  virtual uint32_t Unacquire() = 0;
  virtual uint32_t Poll() = 0;
  // Writes the device's state record of size bytes (keyboard 256, mouse DIMOUSESTATE2, pad
  // DIJOYSTATE2) into state.
  virtual uint32_t GetDeviceState(uint32_t size, void* state) = 0;
  // The mouse: where the free system pointer (a menu's, not captured) was at the last poll,
  // in pixels of the window's content area, with that area's size (0 by 0 without a window).
  // False when it did not move freely since the poll before, and for every other device.
  virtual bool GetPointer(int32_t* /*x*/, int32_t* /*y*/, int32_t* /*width*/,
                          int32_t* /*height*/) {
    return false;
  }
  // The mouse: moves the system pointer to (x, y) of a width by height area laid over the
  // window's content area (the interface screen). Other devices ignore it.
  virtual void SetPointer(int32_t /*x*/, int32_t /*y*/, int32_t /*width*/, int32_t /*height*/) {}
  virtual uint32_t SetDataFormat(const void* format) = 0;
  // flags: 5 exclusive foreground, 6 non-exclusive foreground, 22 non-exclusive foreground
  // without the system key.
  virtual uint32_t SetCooperativeLevel(uint32_t flags) = 0;
  virtual uint32_t SetProperty(uint32_t property, const DIPROPHEADER* header) = 0;
  virtual uint32_t EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACK callback, void* ref,
                               uint32_t flags) = 0;
};

class VuvDirectInput {
 public:
  virtual ~VuvDirectInput() = default;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // A device for a GUID (the system keyboard or mouse, or a pad's instance from EnumDevices)
  // with one reference in *device; a failure code and null when there is none.
  virtual uint32_t CreateDevice(const _GUID& guid, VuvDirectInputDevice** device) = 0;
  virtual uint32_t EnumDevices(uint32_t deviceClass, LPDIENUMDEVICESCALLBACK callback,
                               void* ref, uint32_t flags) = 0;
};

// The port layer's interface (IDirectInput8) behind VuvDirectInput: *out gets it with one
// reference. Returns the creation's result code; null in *out on failure.
uint32_t VuvCreatePortDirectInput(VuvDirectInput** out);
