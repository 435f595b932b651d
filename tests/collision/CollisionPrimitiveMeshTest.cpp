// Primitives against collision meshes: the candidate gathering and the contact steps.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CollisionTestSupport.h"
#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionMesh.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "collision/CollisionPrimitive.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"

namespace {

using collision_test::At;
using collision_test::LyingAlongX;
using collision_test::VectorNear;

// A large floor triangle at y = 0 facing up (covers x + z <= 10 around the origin).
const std::vector<VekVector3> kFloor = {{-10, 0, -10}, {-10, 0, 20}, {20, 0, -10}};
// A wall triangle in the plane x = 1 facing -X (covers y + z <= 10).
const std::vector<VekVector3> kWallAtOne = {{1, -10, -10}, {1, -10, 20}, {1, 20, -10}};

class CollisionPrimitiveMesh : public ::testing::Test {
 protected:
  void SetUp() override {
    CollisionMesh::ClearAll();
    CollisionMeshMover::sCollidingWithMesh = false;
    CollisionMeshMover::sCollideTrisWithAllPrimitives = false;
  }
  // The scratch is left as a fresh program has it, for tests that look at the start state.
  void TearDown() override {
    CollisionMesh::ClearAll();
    CollisionMeshMover::sCollidingWithMesh = false;
    CollisionMeshMover::sCollideTrisWithAllPrimitives = false;
    CollisionPrimitive::sTriList->Clear();
    CollisionPrimitive::sCollTriList->Clear();
    CollisionPrimitive::sWorld2Collision = VekMatrix();
    CollisionPrimitive::sPrimitiveInCollision = VekMatrix();
    CollisionPrimitive::sLocalPos = gVectorZero;
    CollisionPrimitive::sRadius = 0.0f;
  }

  // Loads a mesh of the given polygons through the chunk writer and reader.
  const CollisionMesh* Load(const std::vector<std::vector<VekVector3>>& polygons) {
    CollisionMeshSource s{"mesh" + std::to_string(mCount++), {}, {}};
    for (const std::vector<VekVector3>& p : polygons) {
      std::vector<uint16_t> indices;
      for (const VekVector3& v : p) {
        indices.push_back(static_cast<uint16_t>(s.vertices.size()));
        s.vertices.push_back(v);
      }
      s.polygons.push_back(indices);
    }
    ChunkWriter w;
    WriteCollisionMesh(w, BuildCollisionMesh(s));
    mBytes.push_back(w.Data());
    VekMemChunk chunk(mBytes.back().data(), mBytes.back().size());
    EXPECT_TRUE(CollisionMesh::Read(chunk));
    return CollisionMesh::Find(VekHash(s.name.c_str()).Get());
  }

  // The moving object: a world box of the given half size and a sphere around the
  // primitive's centre.
  static CollisionMeshMover Around(const VekMatrix& m, float radius, const VekVector3& half) {
    CollisionMeshMover o;
    o.boundsMin = m.GetTranslation() - half;
    o.boundsMax = m.GetTranslation() + half;
    o.centre = m.GetTranslation();
    o.radius = radius;
    return o;
  }

  // Runs the first mesh test of an object pair, as a mesh body does.
  // The object's box is a cube about the bound unless a half size is given.
  static bool Init(const CollisionPrimitive& p, const VekMatrix& m, const CollisionMesh& mesh,
                   const VekMatrix& meshMatrix = gMatrixIdentity, VekVector3 half = {}) {
    if (half == VekVector3(0.0f, 0.0f, 0.0f)) half.SetAll(p.GetBound());
    const bool any = p.InitMeshCollision(m, mesh, meshMatrix, Around(m, p.GetBound(), half));
    if (any) CollisionMeshMover::sCollidingWithMesh = true;
    return any;
  }

  int mCount = 0;
  std::vector<std::vector<uint8_t>> mBytes;
};

TEST_F(CollisionPrimitiveMesh, SphereTouchingTwoTrianglesGetsTwoContactsNearerFirst) {
  const CollisionMesh* mesh = Load({kFloor, kWallAtOne});
  CollisionPrimitive sphere;
  sphere.SetSphere(1.0f);
  const VekMatrix m = At(0.3f, 0.8f, 0.5f);
  ASSERT_TRUE(Init(sphere, m, *mesh));
  EXPECT_EQ(CollisionPrimitive::sTriList->GetPolygonCount(), 2);

  VekVector3 n;
  float depth = 0.0f;
  ASSERT_TRUE(sphere.CollideMesh(m, *mesh, gMatrixIdentity, n, depth));  // the wall, 0.7 away
  EXPECT_TRUE(VectorNear(n, {-1.0f, 0.0f, 0.0f}));
  EXPECT_NEAR(depth, 0.3f, 1e-5f);
  ASSERT_TRUE(sphere.CollideMesh(m, *mesh, gMatrixIdentity, n, depth));  // the floor, 0.8 away
  EXPECT_TRUE(VectorNear(n, {0.0f, 1.0f, 0.0f}));
  EXPECT_NEAR(depth, 0.2f, 1e-5f);
  EXPECT_FALSE(sphere.CollideMesh(m, *mesh, gMatrixIdentity, n, depth));
  EXPECT_TRUE(CollisionPrimitive::sTriList->IsEmpty());
}

TEST_F(CollisionPrimitiveMesh, TheTestPositionFollowsTheObject) {
  const CollisionMesh* mesh = Load({kFloor, kWallAtOne});
  CollisionPrimitive sphere;
  sphere.SetSphere(1.0f);
  const VekMatrix m = At(0.3f, 0.8f, 0.5f);
  ASSERT_TRUE(Init(sphere, m, *mesh));
  VekVector3 n;
  float depth = 0.0f;
  ASSERT_TRUE(sphere.CollideMesh(m, *mesh, gMatrixIdentity, n, depth));  // the wall
  // The response lifted the object by 0.5: the floor is now 1.3 below, out of reach.
  CollisionPrimitive::MoveMeshTestPos({0.0f, 0.5f, 0.0f});
  EXPECT_TRUE(VectorNear(CollisionPrimitive::sLocalPos, {0.3f, 1.3f, 0.5f}));
  EXPECT_FALSE(sphere.CollideMesh(m, *mesh, gMatrixIdentity, n, depth));
  EXPECT_EQ(CollisionPrimitive::sTriList->GetPolygonCount(), 1);
}

TEST_F(CollisionPrimitiveMesh, PlacedMeshWorksInMeshSpaceAndReportsWorldNormals) {
  const CollisionMesh* mesh = Load({kWallAtOne});
  VekMatrix meshMatrix;
  meshMatrix.SetRotateY(0.7f);
  meshMatrix.SetTranslation({50.0f, 2.0f, -30.0f});
  CollisionPrimitive sphere;
  sphere.SetSphere(1.0f);
  // 0.6 in front of the wall, in mesh space, placed in the world.
  VekMatrix m = At(0, 0, 0);
  m.SetTranslation(meshMatrix.ApplyTransform({0.4f, 0.0f, 0.0f}));
  ASSERT_TRUE(Init(sphere, m, *mesh, meshMatrix));
  EXPECT_TRUE(VectorNear(CollisionPrimitive::sLocalPos, {0.4f, 0.0f, 0.0f}, 1e-4f));
  VekVector3 n;
  float depth = 0.0f;
  ASSERT_TRUE(sphere.CollideMesh(m, *mesh, meshMatrix, n, depth));
  EXPECT_TRUE(VectorNear(n, meshMatrix.ApplyRotation({-1.0f, 0.0f, 0.0f})));
  EXPECT_NEAR(depth, 0.4f, 1e-4f);

  // A world displacement moves the test position by its mesh-space rotation.
  const VekVector3 before = CollisionPrimitive::sLocalPos;
  CollisionPrimitive::MoveMeshTestPos(meshMatrix.ApplyRotation({0.0f, 0.0f, 2.0f}));
  EXPECT_TRUE(VectorNear(CollisionPrimitive::sLocalPos - before, {0.0f, 0.0f, 2.0f}, 1e-5f));
}

TEST_F(CollisionPrimitiveMesh, BoxMeetsPolygonsInsideItsInscribedEllipsoidOnly) {
  CollisionPrimitive box;
  box.SetBox(1.0f, 1.0f, 1.0f, -1.0f);
  const VekMatrix m = At(0, 0, 0);
  VekVector3 n;
  float depth = 0.0f;

  // A triangle cutting the corner at x + y + z = 2.4, facing the centre: its nearest point
  // (0.8, 0.8, 0.8) lies inside the box but 1.39 unit radii out: no contact.
  const CollisionMesh* corner = Load({{{1.0f, 0.7f, 0.7f}, {0.7f, 0.7f, 1.0f}, {0.7f, 1.0f, 0.7f}}});
  ASSERT_TRUE(Init(box, m, *corner));
  EXPECT_FALSE(box.CollideMesh(m, *corner, gMatrixIdentity, n, depth));

  // The same triangle moved in to x + y + z = 1.5 (0.87 radii): a contact. The three axes
  // tie, so Z is chosen; the coordinate is negative, so the normal is -Z.
  CollisionMeshMover::sCollidingWithMesh = false;
  const CollisionMesh* inner = Load({{{0.7f, 0.4f, 0.4f}, {0.4f, 0.4f, 0.7f}, {0.4f, 0.7f, 0.4f}}});
  ASSERT_TRUE(Init(box, m, *inner));
  ASSERT_TRUE(box.CollideMesh(m, *inner, gMatrixIdentity, n, depth));
  EXPECT_TRUE(VectorNear(n, {0.0f, 0.0f, -1.0f}));
  EXPECT_NEAR(depth, 0.5f, 1e-5f);
}

TEST_F(CollisionPrimitiveMesh, BoxContactIsMeasuredInItsOwnExtents) {
  const CollisionMesh* mesh = Load({kFloor});
  CollisionPrimitive box;
  box.SetBox(2.0f, 1.0f, 1.5f, -1.0f);  // half extents X 2, Y 1, Z 1.5
  const VekMatrix m = At(0.5f, 0.8f, 0.5f);
  ASSERT_TRUE(Init(box, m, *mesh));
  VekVector3 n;
  float depth = 0.0f;
  ASSERT_TRUE(box.CollideMesh(m, *mesh, gMatrixIdentity, n, depth));
  EXPECT_TRUE(VectorNear(n, {0.0f, 1.0f, 0.0f}));
  EXPECT_NEAR(depth, 0.2f, 1e-5f);
}

TEST_F(CollisionPrimitiveMesh, UprightCylinderMeetsMeshesAsASphereOfHalfItsHeight) {
  const CollisionMesh* mesh = Load({kFloor, kWallAtOne});
  CollisionPrimitive cylinder;
  cylinder.SetAACylinder(5.0f, 2.0f);
  VekVector3 n;
  float depth = 0.0f;

  // Centre 0.5 above the floor and 0.6 from the wall: the floor first (depth 0.5), then the
  // wall (depth 0.4), both measured against a sphere of radius 1.
  const VekMatrix low = At(0.4f, 0.5f, 0.0f);
  ASSERT_TRUE(Init(cylinder, low, *mesh));
  ASSERT_TRUE(cylinder.CollideMesh(low, *mesh, gMatrixIdentity, n, depth));
  EXPECT_TRUE(VectorNear(n, {0.0f, 1.0f, 0.0f}));
  EXPECT_NEAR(depth, 0.5f, 1e-5f);
  ASSERT_TRUE(cylinder.CollideMesh(low, *mesh, gMatrixIdentity, n, depth));
  EXPECT_TRUE(VectorNear(n, {-1.0f, 0.0f, 0.0f}));
  EXPECT_NEAR(depth, 0.4f, 1e-5f);

  // Centre 1.5 above the floor and 3 from the wall: the object's box (the cylinder's own)
  // reaches the wall, but nothing touches, though the radius is 5.
  CollisionMeshMover::sCollidingWithMesh = false;
  const VekMatrix high = At(-2.0f, 1.5f, 0.0f);
  ASSERT_TRUE(Init(cylinder, high, *mesh, gMatrixIdentity, {5.0f, 1.0f, 5.0f}));
  EXPECT_FALSE(cylinder.CollideMesh(high, *mesh, gMatrixIdentity, n, depth));
}

TEST_F(CollisionPrimitiveMesh, CylinderOnItsSideAndStandingOnTheFloor) {
  const CollisionMesh* mesh = Load({kFloor});
  CollisionPrimitive cylinder;
  VekVector3 n;
  float depth = 0.0f;

  // Lying along X, radius 1, centre 0.8 up: the floor meets its side, 0.2 deep.
  cylinder.SetCylinder(1.0f, 4.0f);
  const VekMatrix lying = LyingAlongX(0.0f, 0.8f, 0.0f);
  ASSERT_TRUE(Init(cylinder, lying, *mesh));
  ASSERT_TRUE(cylinder.CollideMesh(lying, *mesh, gMatrixIdentity, n, depth));
  EXPECT_TRUE(VectorNear(n, {0.0f, 1.0f, 0.0f}));
  EXPECT_NEAR(depth, 0.2f, 1e-5f);

  // Standing, height 2, centre 0.9 up: the lower cap is 0.1 into the floor.
  CollisionMeshMover::sCollidingWithMesh = false;
  cylinder.SetCylinder(1.0f, 2.0f);
  const VekMatrix standing = At(0.0f, 0.9f, 0.0f);
  ASSERT_TRUE(Init(cylinder, standing, *mesh));
  ASSERT_TRUE(cylinder.CollideMesh(standing, *mesh, gMatrixIdentity, n, depth));
  EXPECT_TRUE(VectorNear(n, {0.0f, 1.0f, 0.0f}));
  EXPECT_NEAR(depth, 0.1f, 1e-5f);
}

TEST_F(CollisionPrimitiveMesh, TiltedCylinderMeetsTheFloorWithItsCapRim) {
  // Axis tilted 45 degrees in the X-Y plane, centre 1.2 up: the floor point below the centre
  // lies beyond the radius from the axis, so the lower cap's rim is tested. The rim segment
  // from the centre to the rim's lowest point crosses the floor at the mesh point.
  const CollisionMesh* mesh = Load({kFloor});
  CollisionPrimitive cylinder;
  const float r = 0.5f;
  const float hh = 2.0f;
  cylinder.SetCylinder(r, 2.0f * hh);
  const float s = std::sqrt(0.5f);
  const VekVector3 P(0.5f, 1.2f, 0.5f);
  const VekVector3 Y(s, s, 0.0f);
  const VekMatrix m(VekVector3(s, -s, 0.0f), Y, gVectorUnitZ, P);
  ASSERT_TRUE(Init(cylinder, m, *mesh));

  const VekVector3 k = P - Y * hh + VekVector3(s, -s, 0.0f) * r;  // lowest rim point
  const VekVector3 c1 = P + (k - P) * (P.y / (P.y - k.y));        // where it meets y = 0
  const VekVector3 axisPoint = P + Y * DotProduct(c1 - P, Y);
  VekVector3 meshPoint, primitivePoint;
  ASSERT_EQ(cylinder.GetClosestPoint(CollisionPrimitive::sLocalPos, CollisionPrimitive::sRadius,
                                     *CollisionPrimitive::sTriList, meshPoint, primitivePoint,
                                     m, gMatrixIdentity),
            0);
  EXPECT_TRUE(VectorNear(meshPoint, c1, 1e-4f));
  EXPECT_TRUE(VectorNear(primitivePoint, axisPoint, 1e-4f));

  // The line from the mesh point through the centre runs on far past the cap plane, so the
  // contact is measured from the axis: radius minus the distance, away from the mesh point.
  VekVector3 n;
  float depth = 0.0f;
  ASSERT_TRUE(cylinder.CollideMesh(m, *mesh, gMatrixIdentity, n, depth));
  EXPECT_NEAR(depth, r - Length(axisPoint - c1), 1e-4f);
  EXPECT_TRUE(VectorNear(n, Normalize(axisPoint - c1), 1e-4f));
}

TEST_F(CollisionPrimitiveMesh, UsedPolygonsAreOfferedToTheOtherBodiesOnlyWhenAsked) {
  const CollisionMesh* mesh = Load({kFloor});
  CollisionPrimitive sphere;
  sphere.SetSphere(1.0f);
  const VekMatrix m = At(0.0f, 0.5f, 0.0f);
  VekVector3 n;
  float depth = 0.0f;

  for (bool allPrimitives : {false, true}) {
    SCOPED_TRACE(allPrimitives);
    CollisionMeshMover::sCollidingWithMesh = false;
    CollisionMeshMover::sCollideTrisWithAllPrimitives = allPrimitives;
    ASSERT_TRUE(Init(sphere, m, *mesh));  // first body: gathers the floor
    ASSERT_TRUE(sphere.CollideMesh(m, *mesh, gMatrixIdentity, n, depth));
    EXPECT_EQ(CollisionPrimitive::sCollTriList->GetPolygonCount(), allPrimitives ? 1 : 0);
    // The second body of the same pair keeps the list: the floor only when it was used.
    EXPECT_EQ(Init(sphere, m, *mesh), allPrimitives);
    EXPECT_TRUE(CollisionPrimitive::sCollTriList->IsEmpty());
  }
}

TEST_F(CollisionPrimitiveMesh, BubbleTakesNoPartAndChangesNothing) {
  const CollisionMesh* mesh = Load({kFloor});
  CollisionPrimitive bubble;
  bubble.SetBubble(1.0f, 2.0f, 1.0f);
  CollisionPrimitive::sRadius = 123.0f;
  CollisionPrimitive::sTriList->Clear();
  EXPECT_FALSE(Init(bubble, At(0.0f, 0.5f, 0.0f), *mesh));
  EXPECT_EQ(CollisionPrimitive::sRadius, 123.0f);
  EXPECT_TRUE(CollisionPrimitive::sTriList->IsEmpty());
}

TEST_F(CollisionPrimitiveMesh, SphereCentredOnTheMeshEndsWithoutAContact) {
  const CollisionMesh* mesh = Load({kFloor});
  CollisionPrimitive sphere;
  sphere.SetSphere(1.0f);
  const VekMatrix m = At(0.0f, 0.0f, 0.0f);
  ASSERT_TRUE(Init(sphere, m, *mesh));
  VekVector3 n;
  float depth = 0.0f;
  EXPECT_FALSE(sphere.CollideMesh(m, *mesh, gMatrixIdentity, n, depth));
  EXPECT_EQ(CollisionPrimitive::sTriList->GetPolygonCount(), 1);  // the polygon stays
}

TEST_F(CollisionPrimitiveMesh, NoCandidatesFarFromTheMesh) {
  const CollisionMesh* mesh = Load({kFloor});
  CollisionPrimitive sphere;
  sphere.SetSphere(1.0f);
  EXPECT_FALSE(Init(sphere, At(0.0f, 30.0f, 0.0f), *mesh));
}

}  // namespace
