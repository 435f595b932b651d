#pragma once
// PropGenerator: scattered props.
// Placeholder until the terrain is built: level data for it is passed over and no prop is
// ever found.

#include "core/VekVector3.h"

class VekFileChunk;
class PropObject;  // one scattered prop

class PropGenerator {
 public:
  // Reads a "prp_" chunk.
  static void Read(VekFileChunk& chunk);
  // Per mission: the generated props.
  static void Init();
  static void Cleanup();
  // The scattered prop nearest the position within radius (metres); null when none is.
  static const PropObject* FindPropObject(const VekVector3& position, float radius);
  // Plays the prop's collision sound once at the position.
  static void PlayCollisionSound(const PropObject* prop, const VekVector3& position);
};
