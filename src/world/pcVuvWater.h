#pragma once
// pcVuvWater: the device half of the level's water. It owns what drawing needs and VuvWater's
// data does not: the patch primitives (the template grids of plain water, the ocean's grids), the
// custom patches' primitives, the water's shaders, the patch cache of one pass, and the water's
// renderable (phase 5, order 100001, active in plain water only).
//
// A render call chooses its passes by the mode and the flags: the ocean only in the far scene;
// plain water as the far surface (flag 0x20000), the reflection plane (0x100000) or the near
// surface (the normal-map accumulation into render buffer 3 where fragment programs run, the
// patches, the rings and wakes), each drawing a copy of one grid per visible wet map patch, and a
// custom patch's own primitive where the map has one. Every draw
// goes through VuvRenderer::pcRenderPrimitive, or through sDraw when a test records the draws.
//
// Under "/norender" nothing is made: the water answers its queries and draws nothing.
// Main thread only.

#include <cstdint>
#include <span>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"

class VuvCamera;
struct VuvColor;
class pcVuvPrimitive;
class pcVuvShader;

class pcVuvWater {
 public:
  static constexpr int kPatchCacheSize = 1024;
  static constexpr uint32_t kFarScene = 0x00020000;
  static constexpr uint32_t kRegisterReflection = 0x00100000;
  static constexpr uint32_t kReflection = 0x00200000;
  static constexpr uint32_t kSkyOnlyReflection = 0x00400000;
  static constexpr uint32_t kDrawNow = 0x200;
  static constexpr int kWaterRenderOrder = 100001;

  // One visible wet map patch: its box, and its custom patch's primitive (or null).
  struct WaterPatch {
    VekVector3 m_min;
    VekVector3 m_max;
    pcVuvPrimitive* m_pCustomPrim = nullptr;
  };

  // The game state's start: the under-water view's renderable (phase 9, order 0) goes active.
  static void Init();
  // The finish of the set-up: the grids and the custom patches' primitives, the shaders of the
  // mode, the water shader's colours and Fresnel range; activates the renderable in plain water.
  static void PostReadInit();
  // Releases everything PostReadInit made and deactivates both renderables.
  static void Cleanup();
  // One render call (VuvWater::Render after the ocean's grid).
  static void Render(uint32_t flags);
  // The ocean's grids from VuvWater's last patch grid (the previous pair released).
  static void UpdateOceanGeometry();

  // Fills the patch cache with the camera's visible wet patches in map order (at most 1024).
  static int BuildPatchCache(const VuvCamera& camera);
  static std::span<const WaterPatch> GetPatchCache();

  // The part of the camera's near plane under the plain-water surface, as a convex polygon in
  // the view's normalised coordinates (x, y in -1..1, z 0), corners taken from (-1, -1), (-1, 1),
  // (1, 1), (1, -1) in that order; 0 points when nothing is submerged, when the eye is farther
  // above the surface than the near plane's corners reach, or when no corner lies over water.
  static int UnderWaterPolygon(const VuvCamera& camera, VekVector3 (&points)[5]);
  // Tints the submerged part of the view with the under-water colour (not in the far scene).
  static void RenderUnderWaterView(uint32_t flags);
  static bool IsUnderWaterRenderableActive();
  static pcVuvShader* GetUnderWaterShader();
  static pcVuvShader* GetRingShader();

  static pcVuvPrimitive* GetHighResPrim();
  static pcVuvPrimitive* GetLowResPrim();
  static pcVuvShader* GetWaterShader();
  static pcVuvShader* GetOceanShader();
  static pcVuvShader* GetPreReflectionShader();
  static bool IsRenderableActive();
  // The water detail level (word 3 of the render options): 0 low, 1 medium, 2 high.
  static uint32_t GetDetail();

  // Releases the primitives and shaders (a new finish makes its own).
  static void ReleaseDevice();

  // Test hook: sees every draw instead of the renderer.
  using DrawHook = void (*)(pcVuvPrimitive* prim, pcVuvShader* shader, const VekMatrix& world,
                            const VuvColor& color, uint32_t flags);
  static inline DrawHook sDraw = nullptr;
};
