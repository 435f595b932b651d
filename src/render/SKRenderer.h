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
};
