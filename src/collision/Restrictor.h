#pragma once
// Restrictor: the contact normals one object meets during one sweep of the restricted collision
// step, so that the rest of its movement in that sweep no longer pushes into surfaces it has
// already touched. Collision callbacks record a normal when they push their object out; the step
// removes the components along the recorded normals from the remaining movement, and soldiers
// and other walkers use the speed-preserving form to turn a blocked move into a slide.

#include <cstdint>

#include "core/VekVector3.h"

class Restrictor {
 public:
  static constexpr int kMaxNormals = 20;
  // The limit the collision step gives its restrictors.
  static constexpr int kStepLimit = 10;

  // No normals; the limit is clamped to [0, kMaxNormals].
  explicit Restrictor(int limit = kStepLimit);

  // Records the normal while fewer than limit are recorded; later ones are dropped.
  void AddNormal(const VekVector3& normal);
  // Forgets the recorded normals (the collision step does this for every object it moves).
  void Reset() { mCount = 0; }

  // The push-out vector: normal x depth.
  static VekVector3 GetRestrictedMovement(const VekVector3& normal, float depth) {
    return normal * depth;
  }

  // Removes from v, normal after normal, the component that points into each recorded normal.
  // The result is not renormalised.
  void RestrictMovement(VekVector3& v) const;
  // Speed-preserving form for a unit direction and a speed: the direction slides along the
  // recorded surfaces and is renormalised, and the speed grows by the same factor, so progress
  // along the original direction is kept. Speeds above 5 and a restrictor without normals leave
  // both unchanged; a direction blocked head-on becomes the zero vector with the speed unchanged.
  VekVector3 RestrictMovement(const VekVector3& direction, float& speed) const;

  int GetCount() const { return mCount; }
  int GetLimit() const { return mLimit; }
  const VekVector3& GetNormal(int i) const { return mNormals[i]; }

 private:
  VekVector3 mNormals[kMaxNormals];  // only the first mCount are valid
  int32_t mCount = 0;
  int32_t mLimit = kStepLimit;
};
