/*
 * Owns the DirectInput-style interface and the set of devices, and opens, polls and closes them
 * together. Init chooses the interface, builds the devices and enumerates the pads through a
 * callback that fills the slots from 0 up; Update then polls them. What Init learns from the
 * machine goes through the journal, so the order of those calls has to be the same in recording
 * and playback. The device getters return null until Init has built the devices.
 */
#include "view/input/VuvInputManager.h"

#include <memory>

#include "core/VekJournal.h"
#include "port/BXGamePadManager.h"
#include "view/input/FakeDirectInput.h"
#include "view/input/VuvDirectInput.h"
#include "view/input/VuvJoystick.h"
#include "view/input/VuvKeyboard.h"
#include "view/input/VuvMouse.h"
#include "view/input/detail/InputJournal.h"

namespace {

using namespace input_journal;

struct Devices {
  VuvKeyboard keyboard;
  VuvMouse mouse;
  VuvJoystick joysticks[VuvInputManager::kMaxJoysticks];
};

VuvDirectInput* sInterface = nullptr;
std::unique_ptr<Devices> sDevices;
int sNumJoysticks = 0;
VuvInputManager::InterfaceFactory sFactory = nullptr;

}  // namespace

bool VuvInputManager::isReadingJournal = false;
bool VuvInputManager::sNoRender = false;

void VuvInputManager::SetInterfaceFactory(InterfaceFactory factory) { sFactory = factory; }
bool VuvInputManager::HasInterfaceFactory() { return sFactory != nullptr; }

void VuvInputManager::Init() {
  Shutdown();
  // Set after Shutdown, because releasing the old pads reads this flag and must see the mode they
  // were opened in.
  isReadingJournal = VekJournal::Get(kJournalFrame)->Mode() == kJournalPlayback;
  bool portInterface = false;
  if (!sNoRender) {
    VuvDirectInput* made = nullptr;
    uint32_t result = 0;
    if (!isReadingJournal) {
      result = (sFactory ? sFactory : VuvCreatePortDirectInput)(&made);
      if (!sFactory && made) BXGamePadManager::LoadConfig("gamepads.cfg");
    }
    // Both values are passed on in playback too, where nothing was created, so that the journal
    // stays in step.
    result = Pass(result);
    const bool present = PassPresence(made != nullptr);
    if (!isReadingJournal && made && !Failed(result)) {
      sInterface = made;
      portInterface = true;
    } else if (made) {
      made->Release();
    }
    (void)present;  // in playback only the devices' own words matter
  }
  // Playback, no-render and a failed creation all arrive here, so the code below can use
  // sInterface without a null test.
  if (!portInterface) sInterface = new FakeDirectInput;

  sDevices = std::make_unique<Devices>();
  for (int i = 0; i < kMaxJoysticks; ++i) sDevices->joysticks[i].Init(static_cast<uint8_t>(i));
  VuvKeyboard::StaticInit();
  sDevices->keyboard.Init(0);
  sDevices->keyboard.Insert();
  sDevices->mouse.Init(0);
  sDevices->mouse.Insert();

  // The enumeration callback uses this count as the index of the next free slot, so it must be 0,
  // and sDevices must exist, before EnumDevices runs.
  sNumJoysticks = 0;
  if (!isReadingJournal) {
    sInterface->EnumDevices(kDI8DEVCLASS_GAMECTRL, pcEnumJoystickDevice, nullptr,
                            kDIEDFL_ATTACHEDONLY);
  }
  sNumJoysticks = Pass(sNumJoysticks);
  // In playback the count comes from outside the program; one beyond the slot table is dropped to
  // 0.
  if (sNumJoysticks < 0 || sNumJoysticks > kMaxJoysticks) sNumJoysticks = 0;
  // The pads' presence, so that a replay has a stand-in for every recorded pad.
  for (int i = 0; i < kMaxJoysticks; ++i) {
    VuvJoystick& pad = sDevices->joysticks[i];
    if (PassPresence(pad.Exists())) {
      // Playback skipped the enumeration, so the pad has no device yet, and Insert would return at
      // once without this.
      if (isReadingJournal) pad.InsertStandIn();
      pad.Insert();
    }
  }
}

int VuvInputManager::pcEnumJoystickDevice(const DIDEVICEINSTANCE* instance, void*) {
  if (sNumJoysticks >= kMaxJoysticks) return kDIENUM_STOP;
  // A pad that fails to open leaves the count alone, and the next one tries the same slot. When
  // the tenth opens, the count reaches 10 and the enumeration stops.
  if (sDevices->joysticks[sNumJoysticks].pcCreateDevice(instance)) ++sNumJoysticks;
  return sNumJoysticks < kMaxJoysticks ? kDIENUM_CONTINUE : kDIENUM_STOP;
}

void VuvInputManager::Shutdown() {
  // The devices go first, as their destructors release what the interface created.
  sDevices.reset();
  if (sInterface) sInterface->Release();
  sInterface = nullptr;
  sNumJoysticks = 0;
}

void VuvInputManager::Update(float seconds) {
  if (!sDevices) return;
  // An empty slot's update returns at once: it is not called (most of the ten are empty).
  for (VuvJoystick& pad : sDevices->joysticks) {
    if (pad.Exists()) pad.Update(seconds);
  }
  sDevices->keyboard.Update(seconds);
  sDevices->mouse.Update(seconds);
}

void VuvInputManager::IgnoreHeldInputs() {
  if (!sDevices) return;
  sDevices->keyboard.IgnoreHeld();
  sDevices->mouse.IgnoreHeld();
}

int VuvInputManager::GetNumJoystickPorts() { return sNumJoysticks; }

VuvMouse* VuvInputManager::GetMouse(uint8_t port) {
  return sDevices && port < 1 ? &sDevices->mouse : nullptr;
}
VuvKeyboard* VuvInputManager::GetKeyboard(uint8_t port) {
  return sDevices && port < 1 ? &sDevices->keyboard : nullptr;
}
VuvJoystick* VuvInputManager::GetJoystick(uint8_t port) {
  return sDevices && port < kMaxJoysticks ? &sDevices->joysticks[port] : nullptr;
}
VuvDirectInput* VuvInputManager::pcGetDIInterface() { return sInterface; }
