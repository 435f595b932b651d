#include "effects/ParticleSystem.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effects/ParticleEmitterClass.h"
#include "port/d3d/BXGLExtensions.h"
#include "tests/effects/ParticleDrawFixture.h"

namespace {

using particle_test::Caches;
using particle_test::Submitted;

class ParticleSystems : public particle_test::DrawFixture {};

// A billboard particle of the geometry's texture at a position, fully opaque.
Particle MakeParticle(const VekVector3& at, float size = 1.0f, VuvColorValue color = {1.0f, 1.0f, 1.0f, 1.0f}) {
  Particle p{};
  p.position = at;
  p.velocity = {0.0f, 0.0f, 0.0f};
  p.size = size;
  p.color = color;
  p.lodGroup = 0;
  p.hsv = false;
  p.frame = 0xFF;
  return p;
}

ParticleGeometry& Geometry(ParticleGeometry& g, int type, const char* texture = "fx_test") {
  g.type = type;
  g.nameHash = VekHash(texture).Get();
  g.blendMode = ParticleGeometry::kAdditive;
  return g;
}

}  // namespace

// The level-of-detail ramp with bias 0 and a 50 m record: level 0 up to e = 20, level 1 at
// 27.5, level 3 from 42.5; the size factor is 1.3 until the ramp reaches 1, then rises to 1.5.
// A record so short that the ramp has no length (the divisor at or below 0) stays at level 0.
TEST_F(ParticleSystems, ParticleSystemLevelOfDetailRamp) {
  struct Case {
    float e, maxDistance;
    int level;
    float lodFade, size;
  } cases[] = {
      {10.0f, 50.0f, 0, 1.0f, 1.3f},  {20.0f, 50.0f, 0, 1.0f, 1.3f},  {23.75f, 50.0f, 0, 0.5f, 1.3f},
      {27.5f, 50.0f, 1, 1.0f, 1.3f},  {35.0f, 50.0f, 2, 1.0f, 1.4f},  {42.5f, 50.0f, 3, 1.0f, 1.5f},
      {45.0f, 50.0f, 3, 1.0f, 1.5f},  {5.0f, 10.0f, 0, 1.0f, 1.3f},   {7.0f, 20.0f, 0, 1.0f, 1.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e);
    ASSERT_TRUE(PrepareAt(c.e, c.maxDistance));
    EXPECT_EQ(ParticleSystem::GetCurrentLod(), c.level);
    EXPECT_NEAR(ParticleSystem::GetLodFade(), c.lodFade, 1e-5f);
    EXPECT_NEAR(ParticleSystem::GetSizeMultiplier(), c.size, 1e-5f);
    EXPECT_NEAR(ParticleSystem::GetMinParticleSize(), c.e * 0.002f + 0.01f, 1e-6f);
  }
  // The bias pushes the ramp out: with 40 the same 27.5 m is still level 0.
  ParticleSystem::SetMaxDistanceBias(40.0f);
  ASSERT_TRUE(PrepareAt(27.5f));
  EXPECT_EQ(ParticleSystem::GetCurrentLod(), 0);
}

// The last fifth of the maximum distance fades the instance; at and past the distance it
// draws nothing. The groups drawn and fading per level follow the level tables.
TEST_F(ParticleSystems, ParticleSystemFadeAndGroups) {
  ASSERT_TRUE(PrepareAt(45.0f));
  EXPECT_NEAR(ParticleSystem::GetFade(), 0.5f, 1e-5f);
  EXPECT_FALSE(PrepareAt(50.0f));
  EXPECT_FALSE(PrepareAt(60.0f));

  struct Case {
    float e;
    bool drawn[4];
    float alpha[4];
  } cases[] = {
      {23.75f, {true, true, true, true}, {1.0f, 1.0f, 1.0f, 0.5f}},
      {31.25f, {true, true, true, false}, {1.0f, 0.5f, 1.0f, 1.0f}},
      {42.5f, {true, false, false, false}, {0.75f, 0.75f, 0.75f, 0.75f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e);
    ASSERT_TRUE(PrepareAt(c.e));
    for (int g = 0; g < 4; ++g) {
      EXPECT_EQ(ParticleSystem::IsLodActive(g), c.drawn[g]) << g;
      EXPECT_NEAR(ParticleSystem::GetLodAlpha(g), c.alpha[g], 1e-5f) << g;
    }
  }
}

// A particle exactly on the box face is drawn; one just outside is not.
TEST_F(ParticleSystems, ParticleGeometryBoxFaceIsInside) {
  const VekVector3 at{0.0f, 0.0f, -10.0f};
  const VekVector3 low = at - VekVector3{1.0f, 1.0f, 1.0f}, high = at + VekVector3{1.0f, 1.0f, 1.0f};
  ASSERT_TRUE(ParticleSystem::PrepareForRender(nullptr, at, 0, 1.0f, 0, 0.0f, low, high, 50.0f));
  ParticleGeometry g;
  Geometry(g, ParticleGeometry::kParticle);
  g.Begin();
  g.Render(MakeParticle(high), false);
  g.Render(MakeParticle(low), false);
  g.Render(MakeParticle(high + VekVector3{0.0f, 0.001f, 0.0f}), true);
  ParticleSystem::FlushParticleCache();
  EXPECT_EQ(Caches().size(), 2u);
}

// The 301st billboard of a texture is lost; alternating two textures flushes at every change,
// so 400 billboards all arrive.
TEST_F(ParticleSystems, ParticleSystemBillboardCacheLimit) {
  ASSERT_TRUE(PrepareAt(10.0f));
  const uint32_t a = VekHash("fx_a").Get(), b = VekHash("fx_b").Get();
  ParticleSystem::SetupParticleCache(a, VuvBlendMode_Additive, 0.0f, 0);
  for (int i = 0; i < 301; ++i) ParticleSystem::CacheParticle({0.0f, 0.0f, -10.0f}, {1, 1, 1, 1}, 1.0f, 0.0f);
  EXPECT_EQ(ParticleSystem::GetCachedCount(), 300);
  ParticleSystem::FlushParticleCache();
  EXPECT_EQ(Caches().size(), 300u);
  VuvParticleRenderer::RenderAll();

  for (int i = 0; i < 400; ++i) {
    ParticleSystem::SetupParticleCache(i % 2 ? b : a, VuvBlendMode_Additive, 0.0f, 0);
    ParticleSystem::CacheParticle({0.0f, 0.0f, -10.0f}, {1, 1, 1, 1}, 1.0f, 0.0f);
  }
  ParticleSystem::FlushParticleCache();
  int perTexture[2] = {0, 0};
  for (const Submitted& s : Caches()) ++perTexture[s.texture == b];
  EXPECT_EQ(perTexture[0], 200);
  EXPECT_EQ(perTexture[1], 200);
}

// Billboards are submitted farthest first; one closer than the plane 1 unit in front of the
// camera is dropped, and one within one size of that plane fades (depth 0.5 at size 2: a
// quarter of its alpha).
TEST_F(ParticleSystems, ParticleSystemFlushSortsAndFadesByDepth) {
  ASSERT_TRUE(PrepareAt(10.0f));
  ParticleSystem::SetupParticleCache(VekHash("fx_a").Get(), VuvBlendMode_Normal, 0.0f, 0);
  // Distances in front of the camera; the depth compared is 1.0 less.
  const float distances[] = {6.0f, 21.0f, 0.5f, 11.0f, 1.5f};
  for (float d : distances) ParticleSystem::CacheParticle({0.0f, 0.0f, -d}, {1, 1, 1, 1}, 2.0f, 0.0f);
  ParticleSystem::FlushParticleCache();
  const std::vector<Submitted> got = Caches();
  ASSERT_EQ(got.size(), 4u);
  const float order[] = {21.0f, 11.0f, 6.0f, 1.5f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(got[i].info.position.z, -order[i]) << i;
    EXPECT_EQ(got[i].info.kind, PARTICLE_QUAD);
  }
  EXPECT_EQ(got[0].info.colour.a, 255);
  EXPECT_EQ(got[3].info.colour.a, 63);  // 0.25 x 255, truncated
  EXPECT_EQ(ParticleSystem::GetCachedCount(), 0);
}

// A streak trail needs two particles at least: one alone draws nothing; three draw a start,
// a point and an end. A spark draws its own three points at -v, -v/2 and 0 of its velocity
// scaled by the spark length and the size factor.
TEST_F(ParticleSystems, ParticleGeometryStreaksAndSparks) {
  ASSERT_TRUE(PrepareAt(10.0f));
  ParticleGeometry streak;
  Geometry(streak, ParticleGeometry::kStreak);
  streak.Begin();
  streak.Render(MakeParticle({0.0f, 0.0f, -10.0f}), true);
  EXPECT_TRUE(Caches().empty());
  streak.Begin();
  for (int i = 0; i < 3; ++i) streak.Render(MakeParticle({float(i), 0.0f, -10.0f}), i == 2);
  std::vector<Submitted> got = Caches();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].info.kind, PARTICLE_STREAK_START);
  EXPECT_EQ(got[1].info.kind, PARTICLE_STREAK_POINT);
  EXPECT_EQ(got[2].info.kind, PARTICLE_STREAK_END);
  VuvParticleRenderer::RenderAll();

  ParticleGeometry spark;
  Geometry(spark, ParticleGeometry::kSpark, "fx_spark");
  spark.sparkLength = 2.0f;
  Particle p = MakeParticle({1.0f, 2.0f, -10.0f}, 0.5f);
  p.velocity = {1.0f, 0.0f, 0.0f};
  spark.Begin();
  spark.Render(p, true);
  got = Caches();
  ASSERT_EQ(got.size(), 3u);
  const float m = ParticleSystem::GetSizeMultiplier();
  const VekVector3 v = p.velocity * (2.0f * m);
  const VekVector3 want[] = {p.position - v, p.position - v * 0.5f, p.position};
  const float along[] = {0.0f, 0.5f, 1.0f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].info.kind, ParticleInfoType(PARTICLE_STREAK_START + i));
    EXPECT_NEAR(got[i].info.position.x, want[i].x, 1e-5f) << i;
    EXPECT_FLOAT_EQ(got[i].info.rotation, along[i]);
    EXPECT_FLOAT_EQ(got[i].info.size, 0.5f * m);
  }
}

// Colour bytes: the particle's alpha a becomes (3a - a^2) / 2 (doubled for Blur, at most 1);
// the four bytes go reversed (alpha, blue, green, red) only where the port layer found the
// reversing extension. The model geometry gets them in their own order either way.
TEST_F(ParticleSystems, ParticleGeometryColourBytes) {
  ASSERT_TRUE(PrepareAt(10.0f));
  ParticleGeometry g;
  Geometry(g, ParticleGeometry::kAnimated);
  const Particle p = MakeParticle({0.0f, 0.0f, -10.0f}, 1.0f, {1.0f, 0.5f, 0.0f, 0.5f});
  BXGLExtensions::Record& ati = BXGLExtensions::sGLExtensionTable[BXGL_ATI_array_rev_comps_in_4_bytes];
  const uint8_t found = ati.found;
  struct Case {
    bool reversed;
    int blend;
    VuvColor want;
  } cases[] = {
      {false, ParticleGeometry::kNormal, {255, 127, 0, 159}},   // 0.625
      {false, ParticleGeometry::kBlur, {255, 127, 0, 255}},     // 1.25, held at 1
      {true, ParticleGeometry::kNormal, {159, 0, 127, 255}},
  };
  for (const Case& c : cases) {
    ati.found = c.reversed ? 1 : 0;
    g.blendMode = c.blend;
    g.Begin();
    g.Render(p, true);
    const std::vector<Submitted> got = Caches();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].info.colour.r, c.want.r);
    EXPECT_EQ(got[0].info.colour.g, c.want.g);
    EXPECT_EQ(got[0].info.colour.b, c.want.b);
    EXPECT_EQ(got[0].info.colour.a, c.want.a);
    EXPECT_EQ(got[0].info.kind, PARTICLE_ATLAS_QUAD);
    VuvParticleRenderer::RenderAll();
  }
  ati.found = found;
}

// Every sector of the hue circle, h = 1.0 in the last formula, and no saturation.
TEST(ParticleHsv, HSVtoRGBSectors) {
  struct Case {
    float h, s, v;
    float r, g, b;
  } cases[] = {
      {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f},        {1.0f / 12, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f},
      {3.0f / 12, 1.0f, 1.0f, 0.5f, 1.0f, 0.0f},   {5.0f / 12, 1.0f, 1.0f, 0.0f, 1.0f, 0.5f},
      {7.0f / 12, 1.0f, 1.0f, 0.0f, 0.5f, 1.0f},   {9.0f / 12, 1.0f, 1.0f, 0.5f, 0.0f, 1.0f},
      {11.0f / 12, 1.0f, 1.0f, 1.0f, 0.0f, 0.5f},  {1.0f, 0.5f, 0.8f, 0.8f, 0.4f, 0.8f},
      {0.3f, 0.0f, 0.6f, 0.6f, 0.6f, 0.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    float r, g, b;
    HSVtoRGB(&r, &g, &b, c.h, c.s, c.v);
    EXPECT_NEAR(r, c.r, 1e-5f);
    EXPECT_NEAR(g, c.g, 1e-5f);
    EXPECT_NEAR(b, c.b, 1e-5f);
  }
}
