#pragma once
// SKRenderer: draws a frame of every view. Placeholder until the renderer is built: it draws
// nothing and keeps whether the world scene is switched on. There are no reflection regions
// yet: IsReflected answers through a stand-in that tests may install, false without one.

class VekMatrix;
struct VekVector3;

class SKRenderer {
 public:
  static void Render();
  // Off: only the interface is drawn.
  static void SetSceneEnable(bool enable);
  static bool IsSceneEnabled();
  // Per state: the scene renderer is set up and cleaned up.
  static void Init();
  static void Cleanup();

  // True when the sphere (centre, radius) lies in a reflection region (visible regions only,
  // or all of them with allRegions), with that region's reflection matrix in reflection.
  static bool IsReflected(const VekVector3& centre, float radius, VekMatrix* reflection,
                          bool allRegions);
  using ReflectionQuery = bool (*)(const VekVector3& centre, float radius, VekMatrix* reflection,
                                   bool allRegions);
  static inline ReflectionQuery sReflectionStandIn = nullptr;
  static inline int sCurrentViewport = 0;
  // The split-screen view being drawn (0 while only one view is drawn).
  static int GetCurrentViewport() { return sCurrentViewport; }
  static void SetCurrentViewport(int view) { sCurrentViewport = view; }
  // Scene ranges by the render options' range factors (float 3 near, float 4 far, 0..1):
  // the far scene reaches 1500 to 3000, the near scene fades from 72..300 to 120..500.
  static float GetFarSceneRange();
  static float GetNearSceneFadeStart();
  static float GetNearSceneFadeEnd();
};
