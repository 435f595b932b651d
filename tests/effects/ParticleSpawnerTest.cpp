#include "effects/ParticleSpawner.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "core/VekMath.h"

namespace {

// A spawner whose every range is fixed, so nothing is drawn.
ParticleSpawner Fixed() {
  ParticleSpawner s;
  for (RandomRange& r : s.shapeBlock.entry) r = RandomRange::Fixed(0.0f);
  for (RandomRange& r : s.color) r = RandomRange::Fixed(0.5f);
  s.startRotation = RandomRange::Fixed(0.0f);
  s.rotationVelocity = RandomRange::Fixed(0.0f);
  s.positionScale = RandomRange::Fixed(3.0f);
  s.velocityScale = RandomRange::Fixed(2.0f);
  return s;
}

Particle Spawn(const ParticleSpawner& s, int index = 0, uint32_t seed = 7, float age = 0.5f) {
  VekMatrix at = gMatrixIdentity;
  at.SetTranslation(VekVector3(10, 0, 0));
  Particle p;
  s.SetupParticle(p, at, seed, index, age, 2.0f, VekVector3(0, 0, 4), 0.5f);
  return p;
}

void ExpectNear(const VekVector3& a, const VekVector3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

}  // namespace

// The generator's first draw from state 0.
TEST(ParticleSpawner, ParticleGeneratorFirstDraw) {
  VekRandom g(0);
  EXPECT_FLOAT_EQ(RandomRange::Between(0.0f, 1.0f).Take(g), 0.2785680f);
}

// Equal seed, index and age give the same particle to the bit.
TEST(ParticleSpawner, ParticleRebuiltIdentically) {
  ParticleSpawner s;
  s.shape = ParticleSpawner::kVortex;
  s.inheritVelocityFactor = RandomRange::Between(0.0f, 1.0f);
  const Particle a = Spawn(s, 11, 99, 0.25f), b = Spawn(s, 11, 99, 0.25f);
  // Field by field, floats by their bits: the struct's padding is no part of the particle.
  const auto fields = [](const Particle& p) {
    std::vector<uint32_t> out;
    for (float f : {p.position.x, p.position.y, p.position.z, p.velocity.x, p.velocity.y, p.velocity.z, p.size,
                    p.rotation, p.rotationVelocity, p.color.r, p.color.g, p.color.b, p.color.a, p.age}) {
      out.push_back(std::bit_cast<uint32_t>(f));
    }
    out.insert(out.end(), {uint32_t(p.hsv), uint32_t(p.lodGroup), uint32_t(p.frame)});
    return out;
  };
  EXPECT_EQ(fields(a), fields(b));
  EXPECT_EQ(a.record, b.record);
  const Particle c = Spawn(s, 12, 99, 0.25f);
  EXPECT_NE(VekVector3(a.position), VekVector3(c.position));
}

// Start states from fixed ranges, worked out by hand: the emitter at x = 10 moving along z at
// 4 (inherited at 0.5), size 0.3 scaled by 2, index 6.
TEST(ParticleSpawner, ParticleStartStatePerShape) {
  struct Case {
    int shape;
    float x, y, z;          // the block's first three values (start values of rotation shapes)
    VekVector3 direction;   // worked out by hand
  } cases[] = {
      {ParticleSpawner::kNone, 1, 2, 2, {0, 0, 0}},
      {ParticleSpawner::kSpread, 1, 2, 2, {1, 2, 2}},
      {ParticleSpawner::kCircle, 1, 2, 2, {1.0f / 3, 2.0f / 3, 2.0f / 3}},
      {ParticleSpawner::kCircle, 0, 0, 0, {0, 1, 0}},
      // Rotation shapes: x from entry 1 (start), y from entry 4, z from entry 7; other entries 0.
      {ParticleSpawner::kVortex, 0.5f, 0.25f, 0, {VekMath::Sin(0.5f), VekMath::Sin(0.25f), 0}},
      {ParticleSpawner::kRotator, 0, 0, 0, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    ParticleSpawner s = Fixed();
    s.shape = c.shape;
    const bool rotation = c.shape == ParticleSpawner::kVortex || c.shape == ParticleSpawner::kRotator;
    s.shapeBlock.entry[0] = RandomRange::Fixed(c.x);
    s.shapeBlock.entry[rotation ? 3 : 1] = RandomRange::Fixed(c.y);
    s.shapeBlock.entry[rotation ? 6 : 2] = RandomRange::Fixed(c.z);
    s.offset.y = RandomRange::Fixed(1.0f);
    const Particle p = Spawn(s, 6);
    SCOPED_TRACE(c.shape);
    ExpectNear(p.position, VekVector3(10, 1, 0) + c.direction * 3.0f);
    ExpectNear(p.velocity, c.direction * 2.0f + VekVector3(0, 0, 2));
    EXPECT_FLOAT_EQ(p.size, 0.6f);
    EXPECT_EQ(p.lodGroup, 2);
    EXPECT_EQ(p.age, 0.5f);
    EXPECT_EQ(p.frame, 0xff);
  }
}

// A range made fixed no longer takes a draw: every later range takes its predecessor's.
TEST(ParticleSpawner, ParticleFixedRangeShiftsLaterDraws) {
  ParticleSpawner s;  // colours 0.9 to 1.0, rotations random: draws in that order
  const Particle before = Spawn(s);
  s.color[0] = RandomRange::Fixed(0.95f);
  const Particle after = Spawn(s);
  EXPECT_EQ(after.color.r, 0.95f);
  EXPECT_EQ(after.color.g, before.color.r);
  EXPECT_EQ(after.color.b, before.color.g);
  EXPECT_EQ(after.color.a, before.color.a);  // alpha is fixed: no draw either way
  EXPECT_NE(after.rotation, before.rotation);
}
