#pragma once
// IDirectInput8: the input object of the DirectInput-8-style interface. It enumerates and
// creates the devices (keyboard, mouse, game pads); the devices' state lives in BXKeyboard,
// BXMouse and BXGamePadManager. Creating it clears the key map, starts the mouse (relative
// mode, cursor hidden, handlers installed; the cursor is touched only in an open window)
// and scans the game pads; destroying it closes the mouse and releases the pads' devices
// and force feedback. One input object lives at a time. Main thread only.

#include <cstdint>

#include "port/BXInputTypes.h"
#include "port/IUnknown.h"

class IDirectInputDevice8;
class bxHandle;

class IDirectInput8 : public IUnknown {
 public:
  IDirectInput8();
  ~IDirectInput8() override;

  // Reports the devices of a class (kDI8DEVCLASS_*) to the callback: the keyboard, the
  // mouse, then each connected pad that passes the flags (kDIEDFL_ATTACHEDONLY: present;
  // kDIEDFL_FORCEFEEDBACK: it can vibrate). A callback result of 0 stops. Returns 0.
  uint32_t EnumDevices(uint32_t deviceClass, LPDIENUMDEVICESCALLBACK callback, void* ref,
                       uint32_t flags);
  // A device for a GUID from the enumeration, with one reference: the keyboard or mouse by
  // their GUIDs, else the connected pad numbered by the GUID's Data3. Returns 0, or
  // kDIERR_INVALIDPARAM (and null) for a pad number that is not connected.
  uint32_t CreateDevice(const _GUID& guid, IDirectInputDevice8** device, IUnknown* outer);

 private:
  IDirectInput8* m_Self;
};

// Makes the input object with one reference and stores it in *out; returns 0. The instance,
// version and interface identifier are not looked at.
uint32_t DirectInput8Create(bxHandle* instance, unsigned long version, const _GUID& iid,
                            void** out, IUnknown* outer);
