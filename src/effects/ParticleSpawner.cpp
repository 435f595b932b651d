/*
 * Rebuilds a particle's birth state from a seed and a spawn index. SetupParticle seeds a
 * generator, lets SetupLocalParticle draw the values in the emitter's space, then moves them into
 * the world and adds a share of the emitter's velocity. Each random range consumes a draw from
 * that one generator, so the order of the Take calls is part of the result: moving or inserting
 * one changes the values drawn after it, and a living particle would jump.
 */
#include "effects/ParticleSpawner.h"

#include "core/VekMath.h"

ParticleSpawner::ParticleSpawner() {
  RandomRange* s = shapeBlock.entry;
  s[0] = RandomRange::Between(0.0f, 1.0f);
  s[1] = RandomRange::Fixed(0.033f);
  s[2] = RandomRange::Fixed(1.5f);
  s[3] = RandomRange::Between(0.0f, 1.0f);
  s[4] = RandomRange::Fixed(0.0f);
  s[5] = RandomRange::Fixed(0.073f);
  s[6] = RandomRange::Between(0.0f, 1.0f);
  s[7] = RandomRange::Fixed(1.2f);
  s[8] = RandomRange::Fixed(0.093f);
  positionScale = RandomRange::Fixed(5.0f);
  velocityScale = RandomRange::Fixed(0.01f);
  size = RandomRange::Fixed(0.3f);
  for (int c = 0; c < 3; ++c) color[c] = RandomRange::Between(0.9f, 1.0f);
  color[3] = RandomRange::Fixed(0.5f);
  startRotation = RandomRange::Between(0.0f, 360.0f);
  rotationVelocity = RandomRange::Between(-50.0f, 50.0f);
}

void SetupRotationResult(VekVector3& result, const ParticleSpawner::RotationData& data, int index, float time,
                         VekRandom& generator) {
  // Start, move and index step of each axis in the block.
  static constexpr int kAxis[3][3] = {{0, 2, 1}, {3, 4, 5}, {6, 7, 8}};
  for (int axis = 0; axis < 3; ++axis) {
    const float start = data.entry[kAxis[axis][0]].Take(generator);
    const float move = data.entry[kAxis[axis][1]].Take(generator);
    const float step = data.entry[kAxis[axis][2]].Take(generator);
    // With start 0.25, move 1.5, step 0.033, index 10 and time 2 the sine is taken of 0.33 + 3 +
    // 0.25 = 3.58.
    result[axis] = VekMath::Sin(static_cast<float>(index) * step + (time * move + start));
  }
}

namespace {

// Circle and rotator shapes point along a unit direction; a zero one points up.
VekVector3 UnitOrUp(const VekVector3& d) {
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return gVectorUnitY;
  return d / Length(d);
}

}  // namespace

void ParticleSpawner::SetupLocalParticle(Particle& p, VekRandom& g, int index) const {
  // Stays zero for kNone: the particle then starts at the offset with no velocity of its own.
  VekVector3 d(0.0f, 0.0f, 0.0f);
  switch (shape) {
    case kSpread:
    case kCircle: {
      // Taken in separate statements because the evaluation order of function arguments is
      // unspecified, and the draws must come in x, y, z order.
      const float x = shapeBlock.entry[0].Take(g);
      const float y = shapeBlock.entry[1].Take(g);
      const float z = shapeBlock.entry[2].Take(g);
      d.Set(x, y, z);
      if (shape == kCircle) d = UnitOrUp(d);
      break;
    }
    case kVortex:
    case kRotator:
      // Time 0 cancels the move term, but the move ranges are still taken and so still advance the
      // generator.
      SetupRotationResult(d, shapeBlock, index, 0.0f, g);
      if (shape == kRotator) d = UnitOrUp(d);
      break;
    default: break;
  }
  const float ox = offset.x.Take(g);
  const float oy = offset.y.Take(g);
  const float oz = offset.z.Take(g);
  const VekVector3 o(ox, oy, oz);
  // Position and velocity share the direction d, so with positive scales particles move away from
  // the offset point.
  p.position = o + d * positionScale.Take(g);
  p.velocity = d * velocityScale.Take(g);
  p.size = size.Take(g);
  p.color.r = color[0].Take(g);
  p.color.g = color[1].Take(g);
  p.color.b = color[2].Take(g);
  p.color.a = color[3].Take(g);
  p.rotation = startRotation.Take(g);
  p.rotationVelocity = rotationVelocity.Take(g);
}

void ParticleSpawner::SetupParticle(Particle& p, const VekMatrix& emitter, uint32_t seed, int index, float age,
                                    float sizeScale, const VekVector3& emitterVelocity,
                                    float inheritFactor) const {
  VekRandom g(ParticleSeed(seed, index));
  SetupLocalParticle(p, g, index);
  // Neighbouring spawns fall into different groups (index 6 is in group 2), so dropping a group
  // thins the effect evenly.
  p.lodGroup = static_cast<uint8_t>(index & 3);
  p.position = emitter.ApplyTransform(p.position);
  p.velocity = emitter.ApplyRotation(p.velocity);
  // Taken after all the local draws, so this range cannot disturb them.
  const float f = inheritVelocityFactor.Take(g);
  p.velocity += emitterVelocity * (inheritFactor + f);
  p.size *= sizeScale;
  p.hsv = hsv;
  // The age is only stored: position and velocity are still those at birth until
  // ParticleTransformer::Update advances them. The frame and record fields are left to the caller.
  p.age = age;
}
