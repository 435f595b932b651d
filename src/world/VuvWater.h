#pragma once
// VuvWater: the water surfaces of the level.
// Placeholder until water is built: one level water plane that tools and tests may install
// (SetWaterPlane); with none installed no point is covered by water. Ring events are kept in
// the water's bounded event cache for the surface renderer to come.

#include <cstdint>
#include <span>

#include "core/VekVector3.h"

class VuvWater {
 public:
  // True when water covers the point's cell, with the surface height in height.
  static bool GetWaterHeight(const VekVector3& point, float& height);

  // A ray from origin along the unit direction: the fraction of length at which it reaches
  // the water surface from at or above it, writing (0, 1, 0) to normal when given; 2.0 with
  // normal untouched for a miss, a ray starting below the surface, or a level without water.
  static float RayHit(const VekVector3& origin, const VekVector3& direction, float length,
                      VekVector3* normal);
  // A ring spreading on the surface at the position's x and z for lifetime seconds, of the
  // size. Nothing is added where there is no water or when the event cache is full (new
  // events are dropped, old ones never replaced).
  static void AddWaterRing(const VekVector3& position, float lifetime, float size);
  // A ring in the event cache: at the water height under its position, with its start and
  // end on the water's clock.
  struct WaterEvent {
    VekVector3 position;
    float startTime = 0.0f;
    float endTime = 0.0f;
    float size = 0.0f;
  };
  static constexpr int kMaxWaterEvents = 100;
  static std::span<const WaterEvent> GetWaterEvents();

  // Advances the water's clock by dt seconds; true (the task goes on).
  static bool Update(float dt);
  // Seconds of water time since the water was last reset (ClearWaterPlane).
  static float GetTime();

  // The direction of the sun's specular light on the water: chosen once per level by the first
  // sun that sets it (the sky's sun angle, the sun flare), which then sets the flag.
  static inline VekVector3 m_vSpecularDirection{0.0f, 0.0f, 0.0f};
  static inline bool m_bSetSpecularDirection = false;
  // Draws the water (flag 0x20000: its far-scene form); nothing is drawn yet.
  static void Render(uint32_t flags);

  // The stand-in water: a level plane at height everywhere. ClearWaterPlane removes it and
  // empties the event cache.
  static void SetWaterPlane(float height);
  static void ClearWaterPlane();
};
