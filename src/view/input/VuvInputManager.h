#pragma once
// VuvInputManager: the raw input devices of the game: one keyboard, one mouse and up to ten
// game pads, opened once per run through the DirectInput-style interface (the port layer's,
// or the silent substitute FakeDirectInput) and polled once per frame by the input manager
// (SKInputManager). Everything the devices report passes through the record/playback journal
// and the value checks: in playback no device is called and the values come from the journal.
//
// Main thread only.

#include <cstdint>

class VuvDirectInput;
class VuvJoystick;
class VuvKeyboard;
class VuvMouse;
struct DIDEVICEINSTANCE;

class VuvInputManager {
 public:
  static constexpr int kMaxJoysticks = 10;

  // Once per run: the interface (none under no-render: the substitute), the keyboard, the
  // mouse and the attached pads. A second call first shuts the devices down.
  static void Init();
  // At exit, before the window closes: devices and interface released.
  static void Shutdown();
  // Every frame: the pads, the keyboard, then the mouse, each with the frame time (seconds).
  static void Update(float seconds);
  // A screen opened or closed: the keys and mouse buttons down now belong to what came before
  // and do nothing until released, so a key held through a change acts on no later screen.
  static void IgnoreHeldInputs();

  static int GetNumMousePorts() { return 1; }
  static int GetNumKeyboardPorts() { return 1; }
  static int GetNumJoystickPorts();
  // The device of a port; null for a port out of range (or before Init).
  static VuvMouse* GetMouse(uint8_t port);
  static VuvKeyboard* GetKeyboard(uint8_t port);
  static VuvJoystick* GetJoystick(uint8_t port);
  static VuvDirectInput* pcGetDIInterface();
  // The enumeration callback: opens the next free slot for a pad; continues below ten.
  static int pcEnumJoystickDevice(const DIDEVICEINSTANCE* instance, void* context);

  // What Init creates as the interface; tests install a scripted one. Returns the creation's
  // result code and the interface with one reference (null on failure). Null restores the
  // port layer's.
  using InterfaceFactory = uint32_t (*)(VuvDirectInput** out);
  static void SetInterfaceFactory(InterfaceFactory factory);
  static bool HasInterfaceFactory();
  // Rendering is switched off: Init creates no interface (the substitute serves).
  static bool sNoRender;

  static bool isReadingJournal;  // the frame journal was in playback at Init
};
