/*
 * Checks how a particle's state follows from its start values, its age and chains of timed keys.
 * Each table row fills a fresh transformer with keys, builds a particle at a given age, may change
 * its start state, calls Update once and compares the result with hand-worked numbers. Update gets
 * the whole age in that single call, so the fields hold the start state before it and the state at
 * that age after it. A separate test covers the end of the lifetime.
 */
#include "effects/ParticleTransformer.h"

#include <gtest/gtest.h>

#include <functional>

#include "effects/ParticleSpawner.h"

namespace {

using PT = ParticleTransformer;

// Sets only mode and lifetime; the caller fills in the value or vector and links any next key,
// which its predecessor then owns.
template <class Key>
std::unique_ptr<Key> MakeKey(int mode, float lifetime) {
  auto key = std::make_unique<Key>();
  key->mode = mode;
  key->SetLifetime(lifetime);
  return key;
}

// Position, velocity and rotation start at zero and size at 1, so whatever a row finds beyond
// these comes from its keys or its start function.
Particle At(float age) {
  Particle p;
  p.position = VekVector3(0, 0, 0);
  p.velocity = VekVector3(0, 0, 0);
  p.size = 1.0f;
  p.rotation = 0.0f;
  p.rotationVelocity = 0.0f;
  p.color = {0.8f, 0.5f, 0.5f, 0.5f};
  p.age = age;
  return p;
}

}  // namespace

// Key chains in closed form, one case per row: the transformer, the particle's age and the
// emitter scale, and what the particle must show.
TEST(ParticleTransformer, ParticleKeyChainCases) {
  struct Case {
    const char* what;
    std::function<void(PT&)> keys;
    float age, scale;
    std::function<void(Particle&)> start;
    std::function<void(const Particle&)> check;
  };
  // Half of 10 x 1 squared gives -5 at the key's end, with velocity -10. After that the particle
  // coasts, so age 2 adds another -10 and gives -15. Scale 2 doubles both position and velocity.
  auto accelerate = [](PT& t) {
    t.position = MakeKey<PT::PositionTransformer>(PT::kPositionAccelerate, 1.0f);
    t.position->vector = VekVector3(0, -10, 0);
  };
  // A move adds its value in proportion to time: 1 + 3 x 1/2 = 2.5 at age 1, then stays at 4 once
  // the 2 s are over.
  auto sizeMove = [](PT& t) {
    t.sizeLists[0] = MakeKey<PT::SizeTransformer>(PT::kScalarMove, 2.0f);
    t.sizeLists[0]->value = 3.0f;
    t.sizeCount = 1;
  };
  // A reach runs from the size so far to its own value, here 1 to 2. The second key keeps its
  // default value, and the rows expect it to go from 2 down to 0, passing 1 at age 1.5.
  auto twoReaches = [](PT& t) {
    t.sizeLists[0] = MakeKey<PT::SizeTransformer>(PT::kScalarReach, 1.0f);
    t.sizeLists[0]->value = 2.0f;
    t.sizeLists[0]->next = MakeKey<PT::SizeTransformer>(PT::kScalarReach, 1.0f);
    t.sizeCount = 1;
  };
  auto none = [](Particle&) {};
  const Case cases[] = {
      {"no keys", [](PT&) {}, 2.0f, 1.0f,
       [](Particle& p) {
         p.velocity = VekVector3(1, 0, 0);
         p.rotationVelocity = 3.0f;
       },
       [](const Particle& p) {
         EXPECT_EQ(p.position.x, 2.0f);
         EXPECT_EQ(p.rotation, 6.0f);
       }},
      {"accelerate, end of key", accelerate, 1.0f, 1.0f, none,
       [](const Particle& p) {
         EXPECT_FLOAT_EQ(p.position.y, -5.0f);
         EXPECT_FLOAT_EQ(p.velocity.y, -10.0f);
       }},
      {"accelerate, after the key", accelerate, 2.0f, 1.0f, none,
       [](const Particle& p) { EXPECT_FLOAT_EQ(p.position.y, -15.0f); }},
      {"accelerate, scale 2", accelerate, 1.0f, 2.0f, none,
       [](const Particle& p) {
         EXPECT_FLOAT_EQ(p.position.y, -10.0f);
         EXPECT_FLOAT_EQ(p.velocity.y, -20.0f);
       }},
      {"lifetime 0 never moves", [](PT& t) {
         // A key of lifetime 0 holds up the chain: at age 3 neither its own -10 nor the 50 behind
         // it shows.
         t.position = MakeKey<PT::PositionTransformer>(PT::kPositionAccelerate, 0.0f);
         t.position->vector = VekVector3(0, -10, 0);
         t.position->next = MakeKey<PT::PositionTransformer>(PT::kPositionAccelerate, 1.0f);
         t.position->next->vector = VekVector3(0, 50, 0);
       }, 3.0f, 1.0f, none, [](const Particle& p) { EXPECT_EQ(VekVector3(p.position), VekVector3(0, 0, 0)); }},
      {"size move, half", sizeMove, 1.0f, 1.0f, none, [](const Particle& p) { EXPECT_FLOAT_EQ(p.size, 2.5f); }},
      {"size move, after", sizeMove, 3.0f, 1.0f, none, [](const Particle& p) { EXPECT_FLOAT_EQ(p.size, 4.0f); }},
      {"reach, middle", twoReaches, 0.5f, 1.0f, none, [](const Particle& p) { EXPECT_FLOAT_EQ(p.size, 1.5f); }},
      {"reach, end", twoReaches, 1.0f, 1.0f, none, [](const Particle& p) { EXPECT_FLOAT_EQ(p.size, 2.0f); }},
      {"second reach, middle", twoReaches, 1.5f, 1.0f, none,
       [](const Particle& p) { EXPECT_FLOAT_EQ(p.size, 1.0f); }},
      {"second reach, end", twoReaches, 2.0f, 1.0f, none, [](const Particle& p) { EXPECT_FLOAT_EQ(p.size, 0.0f); }},
      {"colour move clamps", [](PT& t) {
         t.colorLists[0] = MakeKey<PT::ColorTransformer>(PT::kColorMove, 1.0f);
         t.colorLists[0]->value[0] = 1.0f;
         t.colorCount = 1;
       }, 0.2f, 1.0f, none, [](const Particle& p) { EXPECT_EQ(p.color.r, 1.0f); }},
      {"rotation reach", [](PT& t) {
         t.rotationLists[0] = MakeKey<PT::RotationTransformer>(PT::kScalarReach, 1.0f);
         t.rotationLists[0]->value = 10.0f;
         t.rotationCount = 1;
       }, 0.5f, 1.0f, none,
       [](const Particle& p) {
         EXPECT_FLOAT_EQ(p.rotationVelocity, 5.0f);
         // The rotation is the velocity reached times the age, 5 x 0.5, not the area under the
         // ramp, which would be 1.25.
         EXPECT_FLOAT_EQ(p.rotation, 2.5f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PT t;
    // Longer than the greatest age in the table, 3, so Update must report every particle alive.
    t.lifetime = 10.0f;
    c.keys(t);
    Particle p = At(c.age);
    c.start(p);
    ASSERT_TRUE(t.Update(p, c.scale));
    c.check(p);
  }
}

// A particle whose age has reached the lifetime is dead and left as it was.
TEST(ParticleTransformer, ParticleDiesAtItsLifetime) {
  PT t;
  t.lifetime = 1.0f;
  Particle p = At(1.0f);
  p.velocity = VekVector3(1, 0, 0);
  EXPECT_FALSE(t.Update(p, 1.0f));
  // Velocity 1 over age 1 would have given 1; a dead particle isn't moved.
  EXPECT_EQ(p.position.x, 0.0f);
  p.age = 0.999f;
  EXPECT_TRUE(t.Update(p, 1.0f));
}
