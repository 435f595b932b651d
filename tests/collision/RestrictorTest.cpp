#include "collision/Restrictor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kHalfRoot2 = 0.70710678f;

void ExpectVector(const VekVector3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-6f);
  EXPECT_NEAR(v.y, y, 1e-6f);
  EXPECT_NEAR(v.z, z, 1e-6f);
}

TEST(CollisionRestrictor, RecordsNormalsUpToItsLimit) {
  Restrictor r;  // the collision step's limit of 10
  EXPECT_EQ(r.GetLimit(), 10);
  for (int i = 0; i < 12; ++i) r.AddNormal(VekVector3(float(i), 0.0f, 0.0f));
  EXPECT_EQ(r.GetCount(), 10);
  EXPECT_EQ(r.GetNormal(9), VekVector3(9.0f, 0.0f, 0.0f));
  r.Reset();
  EXPECT_EQ(r.GetCount(), 0);

  Restrictor wide(50);  // never more than the 20 slots
  for (int i = 0; i < 25; ++i) wide.AddNormal(gVectorUnitY);
  EXPECT_EQ(wide.GetCount(), Restrictor::kMaxNormals);

  ExpectVector(Restrictor::GetRestrictedMovement(gVectorUnitY, 0.25f), 0.0f, 0.25f, 0.0f);
}

TEST(CollisionRestrictor, InPlaceFormRemovesOnlyComponentsIntoTheNormals) {
  struct Case {
    const char* what;
    VekVector3 move;
    VekVector3 expected;
  };
  // One wall facing +Z (its normal points out of it, toward the mover).
  const Case cases[] = {
      {"into the wall", {1.0f, 2.0f, -3.0f}, {1.0f, 2.0f, 0.0f}},
      {"along the wall", {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
      {"away from the wall", {1.0f, 0.0f, 2.0f}, {1.0f, 0.0f, 2.0f}},
  };
  Restrictor r;
  r.AddNormal(gVectorUnitZ);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VekVector3 v = c.move;
    r.RestrictMovement(v);
    EXPECT_EQ(v, c.expected);
  }

  // Without normals nothing changes; with a floor and a wall both components go, in turn.
  Restrictor none;
  VekVector3 v(0.0f, -1.0f, -1.0f);
  none.RestrictMovement(v);
  EXPECT_EQ(v, VekVector3(0.0f, -1.0f, -1.0f));
  r.AddNormal(gVectorUnitY);
  r.RestrictMovement(v);
  EXPECT_EQ(v, VekVector3(0.0f, 0.0f, 0.0f));
}

TEST(CollisionRestrictor, SlideAtFortyFiveDegreesKeepsProgressAlongTheMove) {
  Restrictor r;
  r.AddNormal(gVectorUnitZ);
  const VekVector3 u(kHalfRoot2, 0.0f, -kHalfRoot2);
  float speed = 2.0f;
  const VekVector3 slide = r.RestrictMovement(u, speed);
  // The unit vector along the wall, and the speed grows by the square root of 2 ...
  ExpectVector(slide, 1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(speed, 2.0f * std::sqrt(2.0f), 1e-5f);
  // ... so that the progress along the original direction is the old speed.
  EXPECT_NEAR(speed * DotProduct(slide, u), 2.0f, 1e-5f);
}

TEST(CollisionRestrictor, SpeedPreservingFormEdgeCases) {
  Restrictor r;
  r.AddNormal(gVectorUnitZ);

  // Head-on: the direction vanishes, its length is 0, so the speed stays as it was.
  float speed = 3.0f;
  EXPECT_EQ(r.RestrictMovement(VekVector3(0.0f, 0.0f, -1.0f), speed), VekVector3(0, 0, 0));
  EXPECT_EQ(speed, 3.0f);

  // Parallel to the surface or away from it: unchanged.
  speed = 3.0f;
  EXPECT_EQ(r.RestrictMovement(gVectorUnitX, speed), gVectorUnitX);
  EXPECT_EQ(r.RestrictMovement(gVectorUnitZ, speed), gVectorUnitZ);
  EXPECT_EQ(speed, 3.0f);

  // Speed 5 is still restricted; above it the direction passes unchanged.
  const VekVector3 u(kHalfRoot2, 0.0f, -kHalfRoot2);
  speed = 5.0f;
  EXPECT_NE(r.RestrictMovement(u, speed), u);
  EXPECT_GT(speed, 5.0f);
  speed = 5.01f;
  EXPECT_EQ(r.RestrictMovement(u, speed), u);
  EXPECT_EQ(speed, 5.01f);

  // No normals: unchanged.
  Restrictor none;
  speed = 1.0f;
  EXPECT_EQ(none.RestrictMovement(u, speed), u);
  EXPECT_EQ(speed, 1.0f);
}

}  // namespace
