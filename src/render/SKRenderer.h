#pragma once
// SKRenderer: draws a frame of every view. Placeholder until the renderer is built: it draws
// nothing and keeps whether the world scene is switched on.

class SKRenderer {
 public:
  static void Render();
  // Off: only the interface is drawn.
  static void SetSceneEnable(bool enable);
  static bool IsSceneEnabled();
  // Per state: the scene renderer is set up and cleaned up.
  static void Init();
  static void Cleanup();
};
