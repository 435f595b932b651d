#include "collision/CollisionPrimitive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CollisionTestSupport.h"

namespace {

using collision_test::At;
using collision_test::Frame;
using collision_test::LyingAlongX;
using collision_test::VectorNear;
using Kind = CollisionPrimitive::Kind;

const VekVector3 kPrimitiveNoMotion(0, 0, 0);
const VekVector3 kPrimitiveMinusY(0.0f, -1.0f, 0.0f);
const VekVector3 kPrimitiveMinusZ(0.0f, 0.0f, -1.0f);

bool IsZero(const VekMatrix& m) {
  static const VekMatrix zero;
  return std::memcmp(&m, &zero, sizeof(VekMatrix)) == 0;
}

// The shapes of the dispatch tests, each with distinct sizes so that a mixed-up field
// changes the answer: the box's Y half extent (0.5) differs from its Z (3); the
// cylinders' full height is 1, so their half height is 0.5.
CollisionPrimitive MakeShape(Kind kind) {
  CollisionPrimitive p;
  switch (kind) {
    case CollisionPrimitive::kSphere: p.SetSphere(1.0f); break;
    case CollisionPrimitive::kBubble: p.SetBubble(1.0f, 1.0f, 1.0f); break;
    case CollisionPrimitive::kBox: p.SetBox(1.0f, 0.5f, 3.0f, -1.0f); break;
    case CollisionPrimitive::kAACylinder: p.SetAACylinder(1.0f, 1.0f); break;
    case CollisionPrimitive::kCylinder: p.SetCylinder(1.0f, 1.0f); break;
    default: break;
  }
  return p;
}

// Where a shape of the kind stands at (x, y, z). The upright cylinder is given a turned
// matrix: it must use only the translation.
VekMatrix Place(Kind kind, float x, float y, float z) {
  if (kind == CollisionPrimitive::kAACylinder) {
    return Frame(gVectorUnitY, VekVector3(-1, 0, 0), gVectorUnitZ, VekVector3(x, y, z));
  }
  return At(x, y, z);
}

TEST(CollisionPrimitive, SetUpFields) {
  CollisionPrimitive p;
  p.SetSphere(1.5f);
  EXPECT_EQ(p.GetKind(), CollisionPrimitive::kSphere);
  EXPECT_EQ(p.GetRadius(), 1.5f);
  EXPECT_EQ(p.GetHeight(), 3.0f);
  EXPECT_EQ(p.GetBound(), 1.5f);

  p.SetAACylinder(0.5f, 3.0f);
  EXPECT_EQ(p.GetKind(), CollisionPrimitive::kAACylinder);
  EXPECT_EQ(p.GetRadius(), 0.5f);
  EXPECT_EQ(p.GetHeight(), 3.0f);
  EXPECT_EQ(p.GetBound(), 1.5f);

  p.SetCylinder(1.0f, 4.0f);
  EXPECT_EQ(p.GetKind(), CollisionPrimitive::kCylinder);
  EXPECT_FLOAT_EQ(p.GetBound(), std::sqrt(6.0f));
}

TEST(CollisionPrimitive, SetBoxRadius) {
  struct Case {
    float radius;
    float wantRadius;
  };
  const float diagonal = std::sqrt(14.0f);
  const Case cases[] = {{-1.0f, diagonal}, {0.5f, 0.5f}, {0.0f, 0.0f}};
  for (const Case& c : cases) {
    CollisionPrimitive p;
    p.SetBox(1.0f, 2.0f, 3.0f, c.radius);
    EXPECT_EQ(p.GetKind(), CollisionPrimitive::kBox);
    EXPECT_FLOAT_EQ(p.GetRadius(), c.wantRadius) << c.radius;
    EXPECT_FLOAT_EQ(p.GetBound(), diagonal) << c.radius;  // the bound is always the diagonal
    EXPECT_EQ(p.GetExtentX(), 1.0f);
    EXPECT_EQ(p.GetHeight(), 2.0f);
    EXPECT_EQ(p.GetExtentZ(), 3.0f);
  }
}

TEST(CollisionPrimitive, SetBubbleRadiusIsTheLargest) {
  struct Case {
    float x, y, z, want;
  };
  const Case cases[] = {{1, 3, 2, 3}, {2, 2, 2, 2}, {1, 2, 3, 3}, {3, 1, 2, 3}, {1, 1, 4, 4}};
  for (const Case& c : cases) {
    CollisionPrimitive p;
    p.SetBubble(c.x, c.y, c.z);
    EXPECT_EQ(p.GetKind(), CollisionPrimitive::kBubble);
    EXPECT_EQ(p.GetRadius(), c.want) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(p.GetBound(), c.want);
    EXPECT_EQ(p.GetExtentX(), c.x);
    EXPECT_EQ(p.GetHeight(), c.y);
    EXPECT_EQ(p.GetExtentZ(), c.z);
  }
}

TEST(CollisionPrimitive, SettersLeaveOtherShapesFields) {
  CollisionPrimitive p;
  p.SetBox(1.0f, 2.0f, 3.0f, -1.0f);
  p.SetSphere(0.5f);
  EXPECT_EQ(p.GetExtentX(), 1.0f);
  EXPECT_EQ(p.GetExtentZ(), 3.0f);
  EXPECT_EQ(p.GetHeight(), 1.0f);
}

TEST(CollisionPrimitive, WithoutAShapeItHitsNothing) {
  const CollisionPrimitive none;
  const CollisionPrimitive sphere = MakeShape(CollisionPrimitive::kSphere);
  VekVector3 normal;
  float depth;
  EXPECT_FALSE(none.CheckForCollision(At(0, 0, 0), kPrimitiveNoMotion, sphere, At(0, 0, 0), kPrimitiveNoMotion, normal,
                                      depth));
  EXPECT_FALSE(sphere.CheckForCollision(At(0, 0, 0), kPrimitiveNoMotion, none, At(0, 0, 0), kPrimitiveNoMotion, normal,
                                        depth));
  EXPECT_EQ(none.RayHit(At(0, 0, 0), {-5, 0, 0}, gVectorUnitX, 10.0f), 1.0f);
}

TEST(CollisionPrimitive, RayHitByKind) {
  // A ray straight down from (0, 5, 0), 10 long, and one along -Z from (0, 0, 5).
  struct Case {
    const char* name;
    CollisionPrimitive shape;
    VekMatrix m;
    float down;
    float alongZ;
  };
  CollisionPrimitive bubble;
  bubble.SetBubble(1.0f, 0.5f, 2.0f);
  CollisionPrimitive upright;
  upright.SetAACylinder(1.0f, 1.0f);
  CollisionPrimitive lying;
  lying.SetCylinder(1.0f, 1.0f);
  const Case cases[] = {
      {"sphere", MakeShape(CollisionPrimitive::kSphere), At(0, 0, 0), 0.4f, 0.4f},
      // Half extents 1, 0.5, 3: the top at 0.5, the Z face at 3.
      {"box", MakeShape(CollisionPrimitive::kBox), At(0, 0, 0), 0.45f, 0.2f},
      {"bubble", bubble, At(0, 0, 0), 0.45f, 0.3f},
      // Full height 1 with a turned matrix: still upright, top cap at 0.5.
      {"upright cylinder", upright, Place(CollisionPrimitive::kAACylinder, 0, 0, 0), 0.45f, 0.4f},
      // Lying along X: the ray down meets its side at 1, the one along Z its side too.
      {"cylinder", lying, LyingAlongX(0, 0, 0), 0.4f, 0.4f},
  };
  for (const Case& c : cases) {
    VekVector3 normal;
    EXPECT_NEAR(c.shape.RayHit(c.m, {0, 5, 0}, kPrimitiveMinusY, 10.0f, &normal), c.down, 1e-5f) << c.name;
    EXPECT_TRUE(VectorNear(normal, gVectorUnitY, 1e-5f)) << c.name;
    EXPECT_NEAR(c.shape.RayHit(c.m, {0, 0, 5}, kPrimitiveMinusZ, 10.0f, &normal), c.alongZ, 1e-5f) << c.name;
    EXPECT_TRUE(VectorNear(normal, gVectorUnitZ, 1e-5f)) << c.name;
    EXPECT_TRUE(c.shape.RayTest(c.m, {0, 5, 0}, kPrimitiveMinusY, 10.0f)) << c.name;
    EXPECT_FALSE(c.shape.RayTest(c.m, {0, 5, 0}, kPrimitiveMinusY, 4.0f)) << c.name;
  }
}

TEST(CollisionPrimitive, PairDispatchTable) {
  // This primitive stands above the other (at the origin); every contact pushes it up (+Y)
  // by the depth below. The depths follow from which routine answers the pair: spheres are
  // round, boxes and cylinders against boxes are boxes, cylinders against cylinders are
  // capsules, and two upright cylinders compare full heights.
  using P = CollisionPrimitive;
  struct Case {
    Kind mine;
    Kind other;
    float height;
    float depth;
  };
  const Case cases[] = {
      {P::kSphere, P::kSphere, 1.5f, 0.5f},
      {P::kSphere, P::kBox, 1.25f, 0.25f},
      {P::kSphere, P::kAACylinder, 1.25f, 0.25f},
      {P::kSphere, P::kCylinder, 1.25f, 0.25f},
      {P::kBox, P::kSphere, 1.25f, 0.25f},
      {P::kBox, P::kBox, 0.75f, 0.25f},
      {P::kBox, P::kAACylinder, 0.75f, 0.25f},
      {P::kBox, P::kCylinder, 0.75f, 0.25f},
      {P::kAACylinder, P::kSphere, 1.25f, 0.25f},
      {P::kAACylinder, P::kBox, 0.75f, 0.25f},
      {P::kAACylinder, P::kAACylinder, 0.75f, 0.25f},
      {P::kAACylinder, P::kCylinder, 2.5f, 0.5f},
      {P::kCylinder, P::kSphere, 1.25f, 0.25f},
      {P::kCylinder, P::kBox, 0.75f, 0.25f},
      {P::kCylinder, P::kAACylinder, 2.5f, 0.5f},
      {P::kCylinder, P::kCylinder, 2.5f, 0.5f},
  };
  for (const Case& c : cases) {
    const CollisionPrimitive mine = MakeShape(c.mine);
    const CollisionPrimitive other = MakeShape(c.other);
    VekVector3 normal;
    float depth = -1.0f;
    ASSERT_TRUE(mine.CheckForCollision(Place(c.mine, 0, c.height, 0), kPrimitiveNoMotion, other,
                                       Place(c.other, 0, 0, 0), kPrimitiveNoMotion, normal, depth))
        << c.mine << " against " << c.other;
    EXPECT_NEAR(depth, c.depth, 1e-5f) << c.mine << " against " << c.other;
    EXPECT_TRUE(VectorNear(normal, gVectorUnitY)) << c.mine << " against " << c.other;
  }
}

TEST(CollisionPrimitive, BubbleCollidesWithNothing) {
  const CollisionPrimitive bubble = MakeShape(CollisionPrimitive::kBubble);
  const Kind kinds[] = {CollisionPrimitive::kSphere, CollisionPrimitive::kBubble,
                        CollisionPrimitive::kBox, CollisionPrimitive::kAACylinder,
                        CollisionPrimitive::kCylinder};
  for (Kind kind : kinds) {
    const CollisionPrimitive other = MakeShape(kind);
    VekVector3 normal;
    float depth;
    EXPECT_FALSE(bubble.CheckForCollision(At(0, 0.1f, 0), kPrimitiveNoMotion, other, Place(kind, 0, 0, 0),
                                          kPrimitiveNoMotion, normal, depth))
        << kind;
    EXPECT_FALSE(other.CheckForCollision(Place(kind, 0, 0.1f, 0), kPrimitiveNoMotion, bubble, At(0, 0, 0),
                                         kPrimitiveNoMotion, normal, depth))
        << kind;
  }
  // It still answers rays.
  EXPECT_NEAR(bubble.RayHit(At(0, 0, 0), {-5, 0, 0}, gVectorUnitX, 10.0f), 0.4f, 1e-6f);
}

TEST(CollisionPrimitive, SwappedPairsMirror) {
  // A sphere against a turned cylinder and the cylinder against the sphere: the same depth,
  // opposite normals. Likewise a sphere and a box.
  CollisionPrimitive sphere;
  sphere.SetSphere(0.75f);
  CollisionPrimitive cylinder;
  cylinder.SetCylinder(1.0f, 3.0f);
  CollisionPrimitive box;
  box.SetBox(1.0f, 2.0f, 0.5f, -1.0f);
  VekMatrix turned;
  turned.SetRotateZ(0.4f);
  turned.SetTranslation(VekVector3(1, 1, 1));
  const VekMatrix sphereAt = At(2.2f, 1.6f, 1.1f);
  for (const CollisionPrimitive* shape : {&cylinder, &box}) {
    VekVector3 n1;
    VekVector3 n2;
    float d1;
    float d2;
    ASSERT_TRUE(sphere.CheckForCollision(sphereAt, kPrimitiveNoMotion, *shape, turned, kPrimitiveNoMotion, n1, d1));
    ASSERT_TRUE(shape->CheckForCollision(turned, kPrimitiveNoMotion, sphere, sphereAt, kPrimitiveNoMotion, n2, d2));
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(n1, -n2);
  }
}

TEST(CollisionPrimitive, UprightCylindersUseFullHeights) {
  CollisionPrimitive tall;
  tall.SetAACylinder(1.0f, 2.0f);
  CollisionPrimitive low;
  low.SetAACylinder(1.0f, 1.0f);
  VekVector3 normal;
  float depth;
  // Centres 1.5 apart vertically with heights 2 and 1: touching exactly, no contact.
  EXPECT_FALSE(low.CheckForCollision(At(0, 1.5f, 0), kPrimitiveNoMotion, tall, At(0, 0, 0), kPrimitiveNoMotion, normal,
                                     depth));
  ASSERT_TRUE(low.CheckForCollision(At(0, 1.4f, 0), kPrimitiveNoMotion, tall, At(0, 0, 0), kPrimitiveNoMotion, normal,
                                    depth));
  EXPECT_NEAR(depth, 0.1f, 1e-6f);
  EXPECT_TRUE(VectorNear(normal, gVectorUnitY));
  // Seen from the tall one, the push is downwards.
  ASSERT_TRUE(tall.CheckForCollision(At(0, 0, 0), kPrimitiveNoMotion, low, At(0, 1.4f, 0), kPrimitiveNoMotion, normal,
                                     depth));
  EXPECT_TRUE(VectorNear(normal, kPrimitiveMinusY));
}

TEST(CollisionPrimitive, CollideAACylinderReportsForTheCylinder) {
  // A sphere meeting an upright cylinder beside it: the normal moves the cylinder away.
  const CollisionPrimitive sphere = MakeShape(CollisionPrimitive::kSphere);
  VekVector3 normal;
  float depth;
  ASSERT_TRUE(sphere.CollideAACylinder(kPrimitiveNoMotion, kPrimitiveNoMotion, At(0, 0, 0), {1.5f, 0, 0}, 1.0f, 4.0f,
                                       normal, depth));
  EXPECT_FLOAT_EQ(depth, 0.5f);
  EXPECT_TRUE(VectorNear(normal, gVectorUnitX));
  const CollisionPrimitive bubble = MakeShape(CollisionPrimitive::kBubble);
  EXPECT_FALSE(bubble.CollideAACylinder(kPrimitiveNoMotion, kPrimitiveNoMotion, At(0, 0, 0), {0.5f, 0, 0}, 1.0f, 4.0f,
                                        normal, depth));
}

class CollisionPrimitiveWorlds : public ::testing::Test {
 protected:
  // The scratch state is process-wide: every test leaves it as it found it.
  void TearDown() override {
    CollisionPrimitive::sHostWorld = {};
    CollisionPrimitive::sClientWorld = {};
    CollisionPrimitive::sTriList = &CollisionPrimitive::sHostWorld.triList;
    CollisionPrimitive::sCollTriList = &CollisionPrimitive::sHostWorld.collTriList;
    CollisionPrimitive::sWorld2Collision = VekMatrix();
    CollisionPrimitive::sLocalPos = gVectorZero;
    CollisionPrimitive::sRadius = 0.0f;
  }
};

TEST_F(CollisionPrimitiveWorlds, StartsInTheHostWorldWithZeroScratch) {
  EXPECT_EQ(CollisionPrimitive::sTriList, &CollisionPrimitive::sHostWorld.triList);
  EXPECT_EQ(CollisionPrimitive::sCollTriList, &CollisionPrimitive::sHostWorld.collTriList);
  EXPECT_TRUE(CollisionPrimitive::sTriList->IsEmpty());
  EXPECT_TRUE(CollisionPrimitive::sClientWorld.triList.IsEmpty());
  EXPECT_TRUE(IsZero(CollisionPrimitive::sWorld2Collision));
  EXPECT_TRUE(IsZero(CollisionPrimitive::sPrimitiveInCollision));
  EXPECT_TRUE(IsZero(CollisionPrimitive::sHostWorld.world2Collision));
  EXPECT_TRUE(IsZero(CollisionPrimitive::sClientWorld.world2Collision));
  EXPECT_EQ(CollisionPrimitive::sLocalPos, gVectorZero);
  EXPECT_EQ(CollisionPrimitive::sRadius, 0.0f);
}

TEST_F(CollisionPrimitiveWorlds, EnterAndLeaveClientSwitchTheScratch) {
  using P = CollisionPrimitive;
  const VekVector3 tri[3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  const VekMatrix hostMatrix = At(1, 2, 3);
  const VekMatrix clientMatrix = At(-4, -5, -6);

  P::sWorld2Collision = hostMatrix;
  P::sLocalPos = VekVector3(7, 8, 9);
  P::sRadius = 2.5f;
  ASSERT_TRUE(P::sTriList->AddPolygon(tri, 3));
  ASSERT_TRUE(P::sCollTriList->AddPolygon(tri, 3));
  ASSERT_TRUE(P::sCollTriList->AddPolygon(tri, 3));

  P::EnterClient();
  // The client's own lists and its (still zero) values are current.
  EXPECT_EQ(P::sTriList, &P::sClientWorld.triList);
  EXPECT_EQ(P::sCollTriList, &P::sClientWorld.collTriList);
  EXPECT_TRUE(P::sTriList->IsEmpty());
  EXPECT_TRUE(IsZero(P::sWorld2Collision));
  EXPECT_EQ(P::sLocalPos, gVectorZero);
  EXPECT_EQ(P::sRadius, 0.0f);
  // The client works in its own world.
  P::sWorld2Collision = clientMatrix;
  P::sLocalPos = VekVector3(-1, -1, -1);
  P::sRadius = 0.5f;
  ASSERT_TRUE(P::sTriList->AddPolygon(tri, 3));
  ASSERT_TRUE(P::sTriList->AddPolygon(tri, 3));

  P::LeaveClient();
  // The host's values and lists are as they were.
  EXPECT_EQ(P::sTriList, &P::sHostWorld.triList);
  EXPECT_EQ(P::sCollTriList, &P::sHostWorld.collTriList);
  EXPECT_EQ(P::sTriList->GetPolygonCount(), 1);
  EXPECT_EQ(P::sCollTriList->GetPolygonCount(), 2);
  EXPECT_EQ(std::memcmp(&P::sWorld2Collision, &hostMatrix, sizeof(VekMatrix)), 0);
  EXPECT_EQ(P::sLocalPos, VekVector3(7, 8, 9));
  EXPECT_EQ(P::sRadius, 2.5f);

  // And the client finds its own again.
  P::EnterClient();
  EXPECT_EQ(P::sTriList->GetPolygonCount(), 2);
  EXPECT_TRUE(P::sCollTriList->IsEmpty());
  EXPECT_EQ(std::memcmp(&P::sWorld2Collision, &clientMatrix, sizeof(VekMatrix)), 0);
  EXPECT_EQ(P::sLocalPos, VekVector3(-1, -1, -1));
  EXPECT_EQ(P::sRadius, 0.5f);
  P::LeaveClient();
}

}  // namespace
