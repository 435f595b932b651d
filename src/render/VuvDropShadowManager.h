#pragma once
// VuvDropShadowManager: the drop shadows. Placeholder until the renderer is built: set-up logs
// once that it is missing.

class VuvDropShadowManager {
 public:
  static void Init();
  static void Cleanup();
};
