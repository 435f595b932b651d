#pragma once
// TerrainHooks: what the collision world asks of the terrain, which sits above it (the terrain
// files its holes in the collision grid, so it links collision, never the other way). The program
// installs these at start-up, tests that stand things on a terrain install them with it. A hook
// that is not installed answers as a level with the terrain switched on but no ground anywhere.

#include "core/VekVector3.h"

struct TerrainHooks {
  // The terrain is switched on: the collision step then takes far objects every other step.
  static bool (*isEnabled)();
  // Ground height at world x, z, far below everything over a hole or with no ground.
  static float (*holeHeight)(float x, float z);
  // Unit ground normal at world x, z, pointing up.
  static VekVector3 (*normal)(float x, float z);

  // The height answered with no ground.
  static constexpr float kNoGround = -1000.0f;

  static void Reset();

  static bool Enabled() { return isEnabled == nullptr || isEnabled(); }
  // Within a probe (below) a point asked again is answered from the probe's memory.
  static float HoleHeight(float x, float z);
  static VekVector3 Normal(float x, float z);

  // One object's terrain test: its bodies, and the test's repeated passes after each contact,
  // mostly ask for the ground at the same few points (an upright soldier's bodies stand over
  // one point), and the ground does not change within the test. The collision step opens a
  // probe around each terrain test; outside a probe every question goes to the hooks.
  class Probe {
   public:
    Probe();
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
  };
};
