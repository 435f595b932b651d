#pragma once
// FlashyTextManager: short flashing notices over the game. Placeholder until the interface
// is built: no notices exist.

class FlashyTextManager {
 public:
  static void Update(float systemDeltaTime);
  // Per state: set up in the client world, cleaned at tear-down.
  static void Init(bool mission);
  static void Clean();
};
