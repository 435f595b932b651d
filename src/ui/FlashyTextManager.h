#pragma once
// FlashyTextManager: short flashing notices over the game. Placeholder until the interface
// is built: no notices exist.

class FlashyTextManager {
 public:
  static void Update(float systemDeltaTime);
};
