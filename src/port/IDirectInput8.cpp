/*
 * Presents the keyboard, the mouse and the connected pads as DirectInput devices.
 * DirectInput8Create builds the object, EnumDevices describes each matching device to a callback,
 * and CreateDevice turns an id from that record into a device object. The input state itself lives
 * in static classes that the constructor sets up and the destructor closes, so destroying one
 * IDirectInput8 closes mouse and pads for all users.
 */
#include "port/IDirectInput8.h"

#include <cstring>

#include "platform/PlatformPads.h"
#include "port/BXGamePad.h"
#include "port/BXGamePadManager.h"
#include "port/BXKeyboard.h"
#include "port/BXMouse.h"
#include "port/IDirectInputDevice8.h"

namespace {

const _GUID kPlaceholderGUID = bxGenerateGUID(0xDEADBEEF, 0, 0, nullptr);

// A record with the fields every device shares; the caller fills in the rest.
DIDEVICEINSTANCE BaseRecord(const _GUID& instance, uint32_t type, const char* name) {
  DIDEVICEINSTANCE record{};
  record.dwSize = sizeof record;
  record.guidInstance = instance;
  record.guidProduct = kPlaceholderGUID;
  record.guidFFDriver = kPlaceholderGUID;
  record.dwDevType = type;
  // The record was zeroed, so stopping one byte short keeps a terminator after a long name.
  std::strncpy(record.tszInstanceName, name, sizeof record.tszInstanceName - 1);
  return record;
}

}  // namespace

IDirectInput8::IDirectInput8() : m_Self(this) {
  BXKeyboard::ClearKeyMap();
  BXMouse::Init(kBXMouseRelative, true, nullptr, true);
  BXGamePadManager::Init();
}

IDirectInput8::~IDirectInput8() {
  BXMouse::Close();
  BXGamePadManager::Close();
}

uint32_t IDirectInput8::EnumDevices(uint32_t deviceClass, LPDIENUMDEVICESCALLBACK callback,
                                    void* ref, uint32_t flags) {
  if (!callback) return kDI_OK;
  const bool forceFeedbackOnly = (flags & kDIEDFL_FORCEFEEDBACK) != 0;
  const bool all = deviceClass == kDI8DEVCLASS_ALL;
  // Keyboard and mouse are left out when only force-feedback devices are wanted.
  if ((all || deviceClass == kDI8DEVCLASS_KEYBOARD) && !forceFeedbackOnly) {
    DIDEVICEINSTANCE record = BaseRecord(GUID_SysKeyboard, kDIDEVTYPE_KEYBOARD, "Keyboard");
    // A stop from the callback ends the whole enumeration, later classes included, and still
    // counts as success.
    if (callback(&record, ref) == kDIENUM_STOP) return kDI_OK;
  }
  if ((all || deviceClass == kDI8DEVCLASS_POINTER) && !forceFeedbackOnly) {
    DIDEVICEINSTANCE record = BaseRecord(GUID_SysMouse, kDIDEVTYPE_MOUSE, "Mouse");
    if (callback(&record, ref) == kDIENUM_STOP) return kDI_OK;
  }
  if (!all && deviceClass != kDI8DEVCLASS_GAMECTRL) return kDI_OK;
  // Index i goes into the instance id, where CreateDevice reads it back as Data3. Skipped pads
  // keep their number: if pad 0 is passed over, the next is still 1. An id therefore holds only as
  // long as the list keeps its order.
  for (uint32_t i = 0; i < BXGamePadManager::m_deviceCount; ++i) {
    const BXGamePad& pad = *BXGamePadManager::m_ConnectedGamePads[i];
    if ((flags & kDIEDFL_ATTACHEDONLY) && !pad.IsConnected()) continue;
    if (forceFeedbackOnly && !pad.HasVibration()) continue;
    const BXGamePadManager::GamePadKey key = BXGamePadManager::KeyOf(pad);
    const char* name = pad.Device() ? pad.Device()->Name().c_str() : "";
    DIDEVICEINSTANCE record = BaseRecord(
        bxGenerateGUID(key.productID, static_cast<unsigned short>(key.locationID & 0xFFFF),
                       static_cast<unsigned short>(i), nullptr),
        kDIDEVTYPE_GAMEPAD, name);
    // Built without location or index, so pads with the same product id share it, while their
    // instance ids differ.
    record.guidProduct = bxGenerateGUID(key.productID, 0, 0, nullptr);
    if (callback(&record, ref) == kDIENUM_STOP) return kDI_OK;
  }
  return kDI_OK;
}

uint32_t IDirectInput8::CreateDevice(const _GUID& guid, IDirectInputDevice8** device, IUnknown*) {
  if (!device) return kDIERR_INVALIDPARAM;
  *device = nullptr;
  IDirectInputDevice8::Kind kind = IDirectInputDevice8::kGamePad;
  BXGamePad* pad = nullptr;
  // Only the first word is compared; any id that is neither keyboard nor mouse is treated as a
  // pad.
  if (guid.Data1 == GUID_SysKeyboard.Data1) {
    kind = IDirectInputDevice8::kKeyboard;
  } else if (guid.Data1 == GUID_SysMouse.Data1) {
    kind = IDirectInputDevice8::kMouse;
  } else {
    // The enumeration numbers pads by their place among the connected pads.
    if (guid.Data3 >= BXGamePadManager::m_deviceCount) return kDIERR_INVALIDPARAM;
    pad = BXGamePadManager::m_ConnectedGamePads[guid.Data3];
  }
  auto* made = new (kBXMallocNew) IDirectInputDevice8(kind, pad, guid.Data1);
  if (!made) return kDIERR_INVALIDPARAM;
  // This reference belongs to the caller, who must release it.
  made->AddRef();
  *device = made;
  return kDI_OK;
}

uint32_t DirectInput8Create(bxHandle*, unsigned long, const _GUID&, void** out, IUnknown*) {
  if (!out) return kDIERR_INVALIDPARAM;
  auto* input = new (kBXMallocNew) IDirectInput8();
  *out = input;
  // On failure the caller's pointer has already been set to null.
  if (!input) return kDIERR_INVALIDPARAM;
  input->AddRef();
  return kDI_OK;
}
