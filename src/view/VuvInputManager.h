#pragma once
// VuvInputManager: the input devices of each port. Placeholder until controls are built:
// no port has a mouse.

#include <cstdint>

class VuvMouse {
 public:
  bool Exists() const { return false; }
  void Remove() {}
};

class VuvInputManager {
 public:
  static VuvMouse* GetMouse(uint8_t port);  // null: no mouse record
  static void Init();  // once per run: the input devices
};
