#pragma once
// VuvTerrain: the terrain.
// Placeholder until the terrain is built: level data for it is passed over, and the height
// queries answer from a height field that tools and tests may install (SetHeightField); with
// none installed there is no ground anywhere (the hole height).

#include "core/VekVector3.h"

class VekFileChunk;

class VuvTerrain {
 public:
  // The height reported inside a terrain hole.
  static constexpr float kHoleHeight = -300.0f;

  // Reads a "tern" chunk.
  static void Read(VekFileChunk& chunk);

  // True while the level's terrain is enabled (the collision step halves its partner tests).
  static bool _bEnable;

  // Terrain height at world x, z; kHoleHeight inside a terrain hole.
  static float GetHoleHeight(float x, float z);
  // Unit terrain normal at world x, z, pointing up out of the ground.
  static VekVector3 GetInterpolatedNormal(float x, float z);
  // The fraction of the segment from..to at its first crossing of the ground, marching in
  // steps of at least minStep and at most maxStep metres; 1.0 for no hit (terrain off, no
  // ground installed, or the crossing lies in a hole). A vertical segment uses the height at
  // its point.
  static float RayHit(const VekVector3& from, const VekVector3& to, float minStep, float maxStep);

  // The stand-in height field: height and normal functions of world x and z. Null functions
  // remove it.
  using HeightFunction = float (*)(float x, float z);
  using NormalFunction = VekVector3 (*)(float x, float z);
  static void SetHeightField(HeightFunction height, NormalFunction normal);

  // Makes the loaded terrain the one that is drawn and collided with; Deactivate undoes it.
  static void Activate();
  static void Deactivate();
};
