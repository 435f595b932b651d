/*
 * Opens the DirectInput devices, reads them each frame and releases them at the end. sInput
 * doubles as the sign that the input object exists: while it is null, Update and Shutdown do
 * nothing. The enumeration callback fills sJoysticks from index 0 without gaps, and sJoystickCount
 * bounds the later loops over it. Readings go into local buffers and are dropped when Update
 * returns.
 */
#include "view/VuvInputManager.h"

#include <cstdint>

#include "core/VekError.h"
#include "port/BXGamePadManager.h"
#include "port/IDirectInput8.h"
#include "port/IDirectInputDevice8.h"

namespace {

constexpr int kMaxJoysticks = 10;
constexpr int32_t kAxisRange = 1000;
// DirectInput counts a dead zone in ten-thousandths of the travel from the centre, whatever the
// axis range; with a range of -1000 to 1000, readings within about 100 of the centre report as
// centred.
constexpr uint32_t kAxisDeadZone = 1000;  // 10 % of the range

IDirectInput8* sInput = nullptr;
IDirectInputDevice8* sKeyboard = nullptr;
IDirectInputDevice8* sMouse = nullptr;
IDirectInputDevice8* sJoysticks[kMaxJoysticks] = {};
int sJoystickCount = 0;

int SetAxisProperties(const DIDEVICEOBJECTINSTANCE* object, void* ref) {
  auto* device = static_cast<IDirectInputDevice8*>(ref);
  DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), object->dwType, 1},
                    -kAxisRange, kAxisRange};
  device->SetProperty(kDIPROP_RANGE, &range.diph);
  DIPROPDWORD zone{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), object->dwType, 1}, kAxisDeadZone};
  device->SetProperty(kDIPROP_DEADZONE, &zone.diph);
  return kDIENUM_CONTINUE;
}

int OpenJoystick(const DIDEVICEINSTANCE* instance, void*) {
  IDirectInputDevice8* device = nullptr;
  if (sInput->CreateDevice(instance->guidInstance, &device, nullptr) == kDI_OK) {
    device->EnumObjects(SetAxisProperties, device, 0);
    device->Acquire();
    // A pad that cannot be created takes no slot. Storing the tenth makes the return below
    // kDIENUM_STOP, so the array is not overrun.
    sJoysticks[sJoystickCount++] = device;
  }
  return sJoystickCount < kMaxJoysticks ? kDIENUM_CONTINUE : kDIENUM_STOP;
}

IDirectInputDevice8* OpenSystemDevice(const _GUID& guid) {
  IDirectInputDevice8* device = nullptr;
  if (sInput->CreateDevice(guid, &device, nullptr) != kDI_OK) return nullptr;
  device->Acquire();
  return device;
}

// One frame of a device: polled, re-acquired when it lost the input, read.
void ReadDevice(IDirectInputDevice8* device, uint32_t size, void* state) {
  // The keyboard and mouse pointers are null when OpenSystemDevice failed.
  if (!device) return;
  if (device->Poll() != kDI_OK) {
    device->Acquire();
    return;
  }
  if (device->GetDeviceState(size, state) != kDI_OK) device->Acquire();
}

void Release(IDirectInputDevice8*& device) {
  if (device) device->Release();
  device = nullptr;
}

}  // namespace

VuvMouse* VuvInputManager::GetMouse(uint8_t) { return nullptr; }

void VuvInputManager::Init() {
  // A second call would otherwise overwrite the pointers to open devices. After a failed creation
  // sInput is still null, so a later call tries again.
  if (sInput) return;
  void* input = nullptr;
  if (DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8, &input, nullptr) != kDI_OK) {
    VEK_WARN("no input devices");
    return;
  }
  sInput = static_cast<IDirectInput8*>(input);
  BXGamePadManager::LoadConfig("gamepads.cfg");
  sKeyboard = OpenSystemDevice(GUID_SysKeyboard);
  sMouse = OpenSystemDevice(GUID_SysMouse);
  sJoystickCount = 0;
  sInput->EnumDevices(kDI8DEVCLASS_GAMECTRL, OpenJoystick, nullptr, kDIEDFL_ATTACHEDONLY);
}

void VuvInputManager::Update(float) {
  if (!sInput) return;
  uint8_t keys[kDIKeyboardStateSize];
  ReadDevice(sKeyboard, sizeof keys, keys);
  DIMOUSESTATE2 mouse;
  ReadDevice(sMouse, sizeof mouse, &mouse);
  for (int i = 0; i < sJoystickCount; ++i) {
    DIJOYSTATE2 joystick;
    ReadDevice(sJoysticks[i], sizeof joystick, &joystick);
  }
}

void VuvInputManager::Shutdown() {
  if (!sInput) return;
  // The devices go before the object that created them; clearing sInput last lets a later Init
  // start afresh.
  for (int i = 0; i < sJoystickCount; ++i) Release(sJoysticks[i]);
  sJoystickCount = 0;
  Release(sMouse);
  Release(sKeyboard);
  sInput->Release();
  sInput = nullptr;
}

IDirectInput8* VuvInputManager::pcGetDIInterface() { return sInput; }
int VuvInputManager::GetNumJoystickPorts() { return sJoystickCount; }
