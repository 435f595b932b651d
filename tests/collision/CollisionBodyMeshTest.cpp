#include "collision/CollisionBodyMesh.h"

#include <gtest/gtest.h>

#include "CollisionTestObject.h"
#include "CollisionTestSupport.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionMesh.h"
#include "collision/CollisionModel.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "core/VekMemChunk.h"
#include "support/TerrainFile.h"

namespace {

using collision_test::At;
using collision_test::TestObject;
using collision_test::VectorNear;

// A floor: one square polygon at y = 0 over x, z in [-5, 5], facing up.
class CollisionBodyMeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CollisionModel::sCollisionMask = CollisionModel::sHostWorld.pairs;
    CollisionModel::sCollisionResult = {};
    CollisionMesh::ClearAll();
    const CollisionMeshImage image = BuildCollisionMesh(
        {"floor",
         {VekVector3(-5, 0, -5), VekVector3(-5, 0, 5), VekVector3(5, 0, 5), VekVector3(5, 0, -5)},
         {{0, 1, 2, 3}}});
    ChunkWriter w;
    WriteCollisionMesh(w, image);
    mBytes = w.Data();
    VekMemChunk chunk(mBytes.data(), mBytes.size());
    ASSERT_TRUE(CollisionMesh::Read(chunk));
    mMesh = CollisionMesh::Find(VekHash("floor"));
    ASSERT_NE(mMesh, nullptr);
  }
  void TearDown() override {
    CollisionMesh::ClearAll();
    // The mesh tests leave their scratch behind; other tests expect it as at start.
    CollisionPrimitive::sTriList->Clear();
    CollisionPrimitive::sCollTriList->Clear();
    CollisionPrimitive::sWorld2Collision = VekMatrix();
    CollisionPrimitive::sPrimitiveInCollision = VekMatrix();
    CollisionPrimitive::sLocalPos = gVectorZero;
    CollisionPrimitive::sRadius = 0.0f;
    CollisionObject::sCollidingWithMesh = false;
    CollisionObject::sCollideTrisWithAllPrimitives = false;
  }

  // A ball object: one sphere body of radius 1 at its origin, filed with a grid sphere of the
  // same size.
  static void PlaceBall(TestObject& ball, const VekVector3& at) {
    ball.SetPosition(at);
    ball.SetStepPosition(at);
    ball.GetGridEntry().SetCollisionCenter(at);
    ball.GetGridEntry().SetCollisionRadius(1.0f);
    ball.RecalculateAABB();
  }

  std::vector<uint8_t> mBytes;
  const CollisionMesh* mMesh = nullptr;
};

CollisionPrimitive BodyMeshSphere(float r) {
  CollisionPrimitive p;
  p.SetSphere(r);
  return p;
}

TEST_F(CollisionBodyMeshTest, APrimitiveTestsAgainstTheMeshButTheMeshNeverStarts) {
  CollisionModel ballModel;
  CollisionModel floorModel;
  ballModel.AddBody(new CollisionBodyPrimitive(BodyMeshSphere(1.0f), "ball", gMatrixIdentity, 0));
  floorModel.AddBody(new CollisionBodyMesh(mMesh, "floor", gMatrixIdentity, 0));
  TestObject ball(kCollisionSoft, &ballModel);
  TestObject floor(kCollisionStatic, &floorModel);
  PlaceBall(ball, VekVector3(0, 0.5f, 0));

  EXPECT_FALSE(floor.CheckForCollision(&ball, nullptr));
  EXPECT_TRUE(ball.contacts.empty());
  EXPECT_TRUE(floor.contacts.empty());

  EXPECT_TRUE(ball.CheckForCollision(&floor, nullptr));
  // The mesh path called the ball's callback; the step added only the floor's.
  ASSERT_EQ(ball.contacts.size(), 1u);
  ASSERT_EQ(floor.contacts.size(), 1u);
  EXPECT_TRUE(VectorNear(ball.contacts[0].normal, gVectorUnitY, 1e-4f));
  EXPECT_NEAR(ball.contacts[0].depth, 0.5f, 1e-4f);
  EXPECT_TRUE(VectorNear(floor.contacts[0].normal, -gVectorUnitY, 1e-4f));
  EXPECT_EQ(floor.partners[0], &ball);

  // A callback that declines the contact makes the pair report none.
  ball.contacts.clear();
  floor.contacts.clear();
  ball.reacts = false;
  EXPECT_FALSE(ball.CheckForCollision(&floor, nullptr));
  EXPECT_EQ(ball.contacts.size(), 1u);  // offered, declined
  EXPECT_TRUE(floor.contacts.empty());

  // Clear of the floor: nothing.
  ball.contacts.clear();
  ball.reacts = true;
  PlaceBall(ball, VekVector3(0, 3.0f, 0));
  EXPECT_FALSE(ball.CheckForCollision(&floor, nullptr));
  EXPECT_TRUE(ball.contacts.empty());
}

TEST_F(CollisionBodyMeshTest, RaysReachTheMeshInTheOwnersFrame) {
  CollisionModel model;
  // The body's own matrix is ignored for rays.
  model.AddBody(new CollisionBodyMesh(mMesh, "floor", At(100, 100, 100), 0));
  model.AddBody(new CollisionBodyMesh(nullptr, "none", gMatrixIdentity, 0));
  TestObject floor(kCollisionStatic, &model, At(0, 2, 0));
  VekVector3 normal;
  int body = -1;
  EXPECT_NEAR(floor.RayHit(VekVector3(1, 10, 1), -gVectorUnitY, 16.0f, &normal, &body, false),
              0.5f, 1e-5f);
  EXPECT_EQ(body, 0);
  EXPECT_TRUE(VectorNear(normal, gVectorUnitY, 1e-5f));
  EXPECT_TRUE(floor.RayTest(VekVector3(1, 10, 1), -gVectorUnitY, 16.0f));
  // A ray that meets only the mesh's box: RayTest true, RayHit none (the polygon faces up).
  EXPECT_TRUE(floor.RayTest(VekVector3(1, -10, 1), gVectorUnitY, 16.0f));
  EXPECT_EQ(floor.RayHit(VekVector3(1, -10, 1), gVectorUnitY, 16.0f, nullptr, nullptr, false),
            1.0f);
}

TEST_F(CollisionBodyMeshTest, TerrainMeetsPrimitiveBodiesOnly) {
  LoadedTerrain flat{TerrainSource{}};  // level ground at 0
  CollisionModel model;
  model.AddBody(new CollisionBodyMesh(mMesh, "floor", gMatrixIdentity, 0));
  model.AddBody(new CollisionBodyPrimitive(BodyMeshSphere(1.0f), "wheel", At(2, 0, 0), 0));
  TestObject car(kCollisionRigid, &model, At(0, 0.75f, 0));
  model.PrepareCollision(&car, nullptr, nullptr, CollisionMask(), CollisionMask());
  const CollisionResult* r = model.CollideTerrain(&car, car.GetMatrix(), nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->body, 1);
  EXPECT_NEAR(r->depth, 0.25f, 1e-5f);
  EXPECT_TRUE(VectorNear(r->normal, gVectorUnitY));
  ASSERT_EQ(car.terrainHeights.size(), 2u);
  EXPECT_EQ(car.terrainHeights[0].body, 0);  // the mesh body is asked and reports none
  EXPECT_EQ(car.terrainHeights[1].body, 1);
  EXPECT_NEAR(car.terrainHeights[1].height, -0.25f, 1e-5f);
}

}  // namespace
