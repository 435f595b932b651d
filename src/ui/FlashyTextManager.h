#pragma once
// FlashyTextManager: the flashing on-screen texts. Placeholder until the interface is built: set-
// up logs once that it is missing.

class FlashyTextManager {
 public:
  static void Init(bool mission);
  static void Clean();
};
