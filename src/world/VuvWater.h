#pragma once
// VuvWater: the level's one body of water, all static. A horizontal plane at m_waterHeight,
// present over the map patches that the coarse water map marks, drawn as plain water (mode 0) or
// as an ocean (modes 1 and 2).
//
// The water arrives from two sources in either order: the terrain hands its "WATR" child to Read
// (layout in world/WaterFormat.h) and the water effect manager hands the level's configuration to
// ReadConfig. Init (the game state's start) clears both; the second of the two reads finishes the
// set-up (scales the configured values to the map, makes the ocean); a third read finishes nothing.
// Until then the map, once read, already answers the queries.
//
// Water time is the seconds since Init on the renderer's time base (0 without one): the surface's
// bob and the events' lives run on it. The water entity's update drives Update once per frame.
// Surface events (rings and wakes) live in a fixed cache of 100; a full cache drops new ones. The
// upkeep drops those that ended and those no pass saw near a camera since the previous upkeep.
//
// Main thread only.

#include <cstdint>
#include <span>
#include <vector>

#include "core/VekComplex.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"

class VekConfig;
class VekFileChunk;
class VekMemChunk;
class VekTimeBase;

// One surface event (VuvWater::WaterEvent).
struct VuvWaterEvent {
  enum : uint8_t { kRing = 0, kWake = 1 };
  VekVector3 m_position;  // on the plane: x, m_waterHeight, z
  VekVector3 m_velocity;  // of what made a wake; zero for a ring
  float m_endTime = 0.0f;    // water time, seconds
  float m_startTime = 0.0f;  // water time, seconds
  float m_size = 0.0f;       // ring radius at age 0, metres
  uint8_t m_kind = kRing;
  uint8_t m_nearCount = 0;  // passes since the last upkeep that saw it within 120 m
};

// One animated texture set: frame name hashes, count and rate in frames per second.
struct VuvWaterTextureSet {
  static constexpr int kMaxFrames = 50;
  uint32_t frames[kMaxFrames] = {};
  uint32_t count = 0;
  float rate = 0.0f;
};

// A custom patch: the map patch and the geometry its LPTC gave (VuvWater::CustomPatch).
struct VuvWaterCustomPatch {
  uint32_t x = 0;
  uint32_t z = 0;
  uint32_t format = 0;
  uint32_t vertexCount = 0;
  uint32_t stride = 0;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  VekVector3 boxMin{0.0f, 0.0f, 0.0f};
  VekVector3 boxMax{0.0f, 0.0f, 0.0f};
};

class VuvWater {
 public:
  static constexpr int kMaxWaterEvents = 100;
  static constexpr int kMaxTextureFrames = VuvWaterTextureSet::kMaxFrames;
  static constexpr int kPatchCacheSize = 1024;
  // The most points a patch grid may have.
  static constexpr int kMaxPatchPoints = 65536;
  // Squared distance within which a pass counts an event as seen from its camera (120 m).
  static constexpr float kEventNearDistanceSq = 14400.0f;

  static constexpr uint8_t kEventRing = VuvWaterEvent::kRing;
  static constexpr uint8_t kEventWake = VuvWaterEvent::kWake;
  using WaterEvent = VuvWaterEvent;
  using TextureSet = VuvWaterTextureSet;

  // Life per game state.
  static void Init();
  static void Cleanup();
  // Reads a "WATR" chunk (the terrain's child); counts one read.
  static void Read(VekMemChunk& chunk);
  static void Read(VekFileChunk& chunk);
  // Reads the water's configuration items; counts one read.
  static void ReadConfig(VekConfig& config);

  // Queries. Only x and z of a point matter; points outside the map read its nearest border
  // patch. False (or 2.0) where there is no map or the patch is dry.
  static bool GetWaterHeight(const VekVector3& point, float& height);
  // The height and the flow: the unit vector of the texture scroll (m_velocityU, 0, m_velocityV);
  // (0, 0, 0) when the texture does not scroll.
  static bool GetWaterHeightAndVelocity(const VekVector3& point, float& height, VekVector3& velocity);
  // The fraction of len at which the segment from start along the unit direction meets the
  // surface from above, with normal (0, 1, 0) when given; 2.0 for a miss, a start under the
  // surface, a horizontal ray, or a hit point over a dry patch.
  static float RayHit(const VekVector3& start, const VekVector3& dir, float len, VekVector3* normal);
  // The map entry (0..15) of the patch that holds world x, z; 0 without a map.
  static uint8_t GetMapEntry(float x, float z);

  // The per-frame update; t is the water entity's running clock in seconds (only the ocean uses
  // it). Always true.
  static bool Update(float t);

  // Surface events; nothing is added outside plain water, over a dry patch, into a full cache,
  // or (wakes) for a zero velocity.
  static void AddWaterRing(const VekVector3& position, float lifetime, float size);
  static void AddWaterWake(const VekVector3& position, const VekVector3& velocity, float lifetime,
                           float size);
  // Drops the events that ended before now and those no pass saw since the last upkeep; the
  // survivors' near counts start again at 0.
  static void UpdateEventCache();
  // A pass that looks at the events from a camera: each within 120 m counts one sighting.
  static void CountEventsNear(const VekVector3& camera);
  static std::span<const WaterEvent> GetWaterEvents();

  // Seconds since Init on the renderer's time base; 0 without one.
  static float GetWaterTime();
  // The reads counted since Init; the second finished the set-up.
  static int GetNumReads();
  // Whether this state read the water's configuration, and a "WATR" chunk.
  static bool IsConfigured() { return s_bConfigured; }
  static bool HasMapChunk() { return s_bMapChunk; }
  // Whether the finished set-up left a water that may be drawn (a map, a usable grid).
  static bool IsDrawable() { return s_bDrawable; }

  // Draws the far water (flag 0x20000, from the sky dome); nothing is drawn yet.
  static void Render(uint32_t flags);

  // Water map and placement.
  static inline std::vector<uint8_t> m_waterMap;  // empty: no map
  static inline uint32_t m_waterMapSize = 0;
  static inline uint32_t m_patchesPerCell = 2;
  static inline float m_metersPerPatch = 1.0f;
  static inline float m_patchesPerMeter = 1.0f;
  static inline float m_worldCenterX = 0.0f;
  static inline float m_worldCenterZ = 0.0f;
  static inline uint32_t m_reductionFactor = 1;
  static inline VekVector3 m_worldMin{0.0f, 0.0f, 0.0f};
  static inline VekVector3 m_worldMax{0.0f, 0.0f, 0.0f};

  // Surface.
  static inline float m_waterHeight = 0.0f;
  static inline float m_fWaterHeightOffset = 0.0f;
  static inline float m_minPatchHeight = 0.0f;
  static inline float m_maxPatchHeight = 1.0f;
  static inline int m_waterMode = 0;  // 0 plain water, 1 ocean, 2 flat ocean
  static inline bool m_oscillationEnable = true;

  // Patch grids.
  static inline int m_divisionsPerPatchX = 16;
  static inline int m_divisionsPerPatchZ = 16;
  static inline int m_pointsPerPatchX = 17;
  static inline int m_pointsPerPatchZ = 17;
  static inline int m_highResLowResRatio = 2;

  // Texturing.
  static inline uint32_t m_uiTextureHash = 0;
  static inline float m_tilesU = 1.0f;
  static inline float m_tilesV = 1.0f;
  static inline float m_velocityU = 0.0f;  // patch widths per second
  static inline float m_velocityV = 0.0f;
  static inline uint32_t m_uiFoamTextureHash = 0;
  static inline float m_foamTilesU = 1.0f;
  static inline float m_foamTilesV = 1.0f;
  static inline TextureSet m_normalMapTextures;
  static inline TextureSet m_bumpMapTextures;
  static inline TextureSet m_specularMaskTextures;
  static inline float m_fSpecularMaskTileU = 1.0f;
  static inline float m_fSpecularMaskTileV = 1.0f;
  static inline float m_fSpecularMaskScrollU = 0.0f;
  static inline float m_fSpecularMaskScrollV = 0.0f;
  static inline VuvColor m_reflectionColor{255, 255, 255, 255};
  static inline VuvColor m_refractionColor{255, 255, 255, 255};
  static inline VuvColor m_underwaterColor{255, 255, 255, 255};
  static inline float m_fresnelMin = 0.2f;
  static inline float m_fresnelMax = 0.9f;
  // The direction of the sun's specular light on the water: chosen once per level by the first
  // sun that sets it (the sky's sun angle, the sun flare), which then sets the flag.
  static inline VekVector3 m_vSpecularDirection{0.0f, 0.0f, 0.0f};
  static inline bool m_bSetSpecularDirection = false;
  static inline float m_farSceneRange = 0.0f;  // 0: the renderer's own far scene range

  // Ocean.
  static inline float m_windSpeed = 0.0f;
  static inline float m_windDirectionX = 1.0f;
  static inline float m_windDirectionZ = 0.0f;
  static inline float m_phillipsConstant = 0.0f;
  // N x M (the patch divisions) values indexed i x M + j, column i along x, row j along z; only
  // in ocean mode. The spectrum at time 0, the spectrum now (after OceanUpdate, in place, the
  // height field in the real parts, metres), the angular frequency of each wave.
  static inline std::vector<VekComplex> m_initialOceanPatchFreq;
  static inline std::vector<VekComplex> m_oceanPatchFreq;
  static inline std::vector<float> m_oceanDispersion;
  // (N + 1) x (M + 1) foam bytes of the patch grid, indexed x x (M + 1) + z.
  static inline std::vector<uint8_t> m_foamIntensity;
  // The last patch grid OceanCreatePatch built, indexed as the foam: positions in 0..1 on every
  // axis (height normalised to the field's range), unit normals.
  static inline std::vector<VekVector3> m_oceanPositions;
  static inline std::vector<VekVector3> m_oceanNormals;

  // The ocean: the initial spectrum from the wind (draws a seed from the global generator in
  // every mode; fills the arrays in ocean mode only), the spectrum advanced to t seconds and
  // turned into heights, and the patch grid (positions, normals, foam) of a height field of
  // N x M values. The wave vector of column (or row) i of n over a patch of length metres.
  static void OceanInit();
  static void OceanUpdate(float t);
  static void OceanCreatePatch(const VekComplex* field);
  static float OceanWaveNumber(int i, int n, float length);
  // Whether an ocean of n x m divisions can be simulated: powers of two, at most 65,536 points.
  static bool IsOceanGrid(int n, int m);

  // Custom patches, in map order.
  using CustomPatch = VuvWaterCustomPatch;

  static inline std::vector<CustomPatch> m_CustomPatches;

  // Geometry mode the custom patch reader takes VBUFs for (the renderer's; 1 compressed).
  static uint32_t GeometryMode();

 private:
  static void Finish();
  static void FreeOcean();
  static void PlatformPreReadInit();
  static void PlatformPostReadInit();
  static bool AddEvent(const WaterEvent& event, const VekVector3& position);

  static inline WaterEvent m_eventCache[kMaxWaterEvents] = {};
  static inline int m_numWaterEvents = 0;
  static inline const VekTimeBase* m_timeBase = nullptr;
  static inline uint64_t m_timeStamp = 0;
  static inline int s_numReads = 0;
  static inline bool s_bConfigured = false;
  static inline bool s_bMapChunk = false;
  static inline bool s_bDrawable = false;
};
