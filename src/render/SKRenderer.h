#pragma once
// SKRenderer: the game's scene renderer. Placeholder until the renderer is built: set-up logs once
// that it is missing.

class SKRenderer {
 public:
  static void Init();
  static void Cleanup();
};
