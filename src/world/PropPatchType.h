#pragma once
// PropPatchType: what a prop model asks of a grass or leaf type (the types live with the game's
// entities; the prop generator reaches them through SkyEntityHooks::patchType, which answers
// only for those two kinds). A type builds its shared blade or leaf set once (PatchInit), draws
// it at a world matrix, and tells its bounding sphere and its particles for the foliage lookup.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"

class PropPatchType {
 public:
  virtual ~PropPatchType() = default;
  // Builds the blade or leaf set once (later calls do nothing).
  virtual void PatchInit() = 0;
  // Draws the set at the matrix out to maxDistance metres, tinted by colour.
  virtual void PatchRender(const VekMatrix& matrix, float maxDistance, const VuvColorValue& colour,
                           uint32_t renderFlags) const = 0;
  // The bounding sphere in the type's frame.
  virtual VekVector3 PatchCenter() const = 0;
  virtual float PatchRadius() const = 0;
  // Particle i below PatchParticleCount(): its offset from the patch origin and its size.
  virtual int32_t PatchParticleCount() const = 0;
  virtual void PatchParticle(int32_t i, VekVector3& position, float& size) const = 0;
};
