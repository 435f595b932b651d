#pragma once
// VuvInputManager: the input devices of the game. Placeholder until controls are built: it
// creates the input object with the keyboard, the mouse and the attached game pads and
// loads their calibration, and polls and reads every device once per frame, but nothing
// maps the readings to actions yet and no port has a mouse record.
//
// Main thread only.

#include <cstdint>

class IDirectInput8;

class VuvMouse {
 public:
  bool Exists() const { return false; }
  void Remove() {}
};

class VuvInputManager {
 public:
  static VuvMouse* GetMouse(uint8_t port);  // null: no mouse record
  static void Init();  // once per run: the input devices
  // Every frame: each device is acquired when needed, polled and read.
  static void Update(float seconds);
  // At exit, before the window closes: the devices and the input object are released (the
  // mouse hands the cursor back).
  static void Shutdown();
  static IDirectInput8* pcGetDIInterface();
  static int GetNumJoystickPorts();
};
