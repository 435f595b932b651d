/*
 * Exercises single collision objects: registering with the manager, answering a contact, and being
 * hit by rays. Objects come from the fixture's Make and stay outside the manager until one of the
 * Add calls files them in a type list and the grid. Pair checks and callbacks are called directly
 * on the objects, so those tests need no registration. The manager is shared state: ray queries
 * through it see an object only while it is filed, and a test may destroy it to check the failure
 * path.
 */
#include <gtest/gtest.h>

#include "CollisionTestSupport.h"
#include "CollisionWorldFixture.h"
#include "collision/Restrictor.h"
#include "collision/TreeGrid.h"
#include "support/LogCapture.h"

using collision_test::VectorNear;
using namespace collision_world_test;

namespace {

using CollisionObjects = CollisionWorld;

TEST_F(CollisionObjects, StartUnregisteredWithTheirOwnType) {
  WorldObject* soldier = Make(kCollisionSoft, Sphere(1.0f), VekVector3(3.0f, 4.0f, 5.0f), 1.0f);
  EXPECT_EQ(soldier->GetCollisionType(), kCollisionSoft);
  // The grid entry carries the type as its object data from construction on, before it is filed
  // anywhere.
  EXPECT_EQ(soldier->GetGridEntry().GetObjectData(), uint32_t(kCollisionSoft));
  EXPECT_FALSE(soldier->IsInCollisionList());
  EXPECT_FALSE(soldier->GetGridEntry().IsFiled());
  EXPECT_EQ(soldier->GetMass(), 1.0f);
  EXPECT_TRUE(soldier->GetCollidedLastStep());
  EXPECT_EQ(soldier->GetIgnoredCollider(), nullptr);
  // Both positions are still zero although the object stands at (3, 4, 5): registration is what
  // copies the current position into them.
  EXPECT_EQ(soldier->GetStepPosition(), gVectorZero);
  EXPECT_EQ(soldier->GetRegistrationPosition(), gVectorZero);
  // The sphere's diameter: twice the radius of 1.
  EXPECT_FLOAT_EQ(soldier->GetSmallestCollisionDim(), 2.0f);
  // The base box is the bounding sphere's cube.
  EXPECT_EQ(soldier->GetAABBMin(), VekVector3(2.0f, 3.0f, 4.0f));
  EXPECT_EQ(soldier->GetAABBMax(), VekVector3(4.0f, 5.0f, 6.0f));
}

TEST_F(CollisionObjects, RegisterIntoTheListOfTheirKind) {
  struct Case {
    // A member function pointer lets one loop body drive all six registration methods.
    bool (CollisionObject::*add)();
    CollisionObjectType type;
  };
  const Case cases[] = {
      {&CollisionObject::AddItemToCollisionManager, kCollisionItem},
      {&CollisionObject::AddSoftToCollisionManager, kCollisionSoft},
      {&CollisionObject::AddRigidToCollisionManager, kCollisionRigid},
      {&CollisionObject::AddStaticToCollisionManager, kCollisionStatic},
      {&CollisionObject::AddAttachedToCollisionManager, kCollisionAttached},
      {&CollisionObject::AddShieldToCollisionManager, kCollisionShield},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Constructed as something else: the list decides the type.
    WorldObject* object = Make(kCollisionNone, Sphere(1.0f), VekVector3(10.0f, 0.0f, 7.0f), 1.0f);
    ASSERT_TRUE((object->*c.add)());
    EXPECT_EQ(object->GetCollisionType(), c.type);
    EXPECT_TRUE(object->IsInCollisionList());
    EXPECT_TRUE(object->GetGridEntry().IsFiled());
    // Each round removes its object again, so the new one is both last and alone in its list.
    EXPECT_EQ(Manager().GetList(c.type)->Last(), object);
    EXPECT_EQ(object->GetStepPosition(), VekVector3(10.0f, 0.0f, 7.0f));
    EXPECT_EQ(object->GetRegistrationPosition(), VekVector3(10.0f, 0.0f, 7.0f));

    // A second registration, of any kind, is refused and changes nothing.
    object->SetPosition(VekVector3(20.0f, 0.0f, 0.0f));
    EXPECT_FALSE(object->AddSoftToCollisionManager());
    EXPECT_FALSE(object->AddStaticToCollisionManager());
    EXPECT_EQ(object->GetCollisionType(), c.type);
    // The object now stands at x = 20, so a step position still at 10 shows that the refused calls
    // did not refresh it.
    EXPECT_EQ(object->GetStepPosition(), VekVector3(10.0f, 0.0f, 7.0f));
    EXPECT_EQ(Manager().GetList(c.type)->Last(), object);

    EXPECT_TRUE(object->RemoveFromCollisionManager());
    EXPECT_FALSE(object->IsInCollisionList());
    EXPECT_FALSE(object->GetGridEntry().IsFiled());
    EXPECT_EQ(Manager().GetList(c.type)->GetCount(), 0);
  }
}

TEST_F(CollisionObjects, RegistrationWithoutAManagerFails) {
  WorldObject* object = Make(kCollisionSoft, Sphere(1.0f), gVectorZero, 1.0f);
  // The object outlives the manager here; adding and removing must then both report failure and
  // leave it unlisted.
  CollisionManager::Destroy();
  EXPECT_FALSE(object->AddSoftToCollisionManager());
  EXPECT_FALSE(object->RemoveFromCollisionManager());
  EXPECT_FALSE(object->IsInCollisionList());
}

TEST_F(CollisionObjects, DestructionLeavesTheManager) {
  WorldObject* object = Make(kCollisionSoft, Sphere(1.0f), gVectorZero, 1.0f);
  ASSERT_TRUE(object->AddSoftToCollisionManager());
  const VekVector3 from(-5.0f, 0.0f, 0.0f);
  const VekVector3 to(5.0f, 0.0f, 0.0f);
  CollisionObject* hit = nullptr;
  // The result is below 1 for a hit and exactly 1 for a miss. This path enters the unit sphere at
  // x = -4, well before its end.
  EXPECT_LT(CollisionManager::RayHit(from, to, hit, nullptr, nullptr, 0, 0, false), 1.0f);
  EXPECT_EQ(hit, object);
  // Clearing the fixture's container destroys the object without an explicit removal, so its
  // destruction has to take it out of the list and the grid.
  objects.clear();
  EXPECT_EQ(Manager().GetList(kCollisionSoft)->GetCount(), 0);
  // The grid no longer holds it.
  EXPECT_EQ(CollisionManager::RayHit(from, to, hit, nullptr, nullptr, 0, 0, false), 1.0f);
  // The pointer still held the destroyed object from the first query; a miss must overwrite it
  // with null.
  EXPECT_EQ(hit, nullptr);
}

// Two soft bodies share the push by their masses; the restrictor is not fed.
TEST_F(CollisionObjects, SoftBodiesSharePushByMass) {
  WorldObject* light = Make(kCollisionSoft, Sphere(1.0f), VekVector3(0.0f, 0.0f, 0.0f), 1.0f);
  WorldObject* heavy = Make(kCollisionSoft, Sphere(1.0f), VekVector3(1.6f, 0.0f, 0.0f), 1.0f);
  heavy->SetMass(3.0f);
  Restrictor restrictor;
  ASSERT_TRUE(light->CheckForCollision(heavy, &restrictor));
  // Radii of 1 + 1 at a distance of 1.6 overlap by 0.4. Each body moves by the other's share of
  // the total mass: the light one 0.4 * 3/4 = 0.3, the heavy one 0.4 * 1/4 = 0.1.
  EXPECT_TRUE(VectorNear(light->GetPosition(), VekVector3(-0.3f, 0.0f, 0.0f)));
  EXPECT_TRUE(VectorNear(heavy->GetPosition(), VekVector3(1.7f, 0.0f, 0.0f)));
  EXPECT_EQ(restrictor.GetCount(), 0);
  // One check from one side runs the callback of both objects.
  EXPECT_EQ(light->callbacks, 1);
  EXPECT_EQ(heavy->callbacks, 1);
}

TEST_F(CollisionObjects, MasslessPairIsRefusedWithAWarning) {
  WorldObject* a = Make(kCollisionSoft, Sphere(1.0f), gVectorZero, 1.0f);
  WorldObject* b = Make(kCollisionSoft, Sphere(1.0f), VekVector3(1.5f, 0.0f, 0.0f), 1.0f);
  a->SetMass(0.0f);
  b->SetMass(0.0f);
  LogCapture log;
  // The contact is still reported as true, but with a mass sum of zero there is no ratio to split
  // the 0.5 overlap by, so both bodies stay where they are.
  EXPECT_TRUE(a->CheckForCollision(b, nullptr));
  EXPECT_EQ(a->GetPosition(), gVectorZero);
  EXPECT_EQ(b->GetPosition(), VekVector3(1.5f, 0.0f, 0.0f));
  EXPECT_EQ(log.Count(), 2u);
}

// The base response by the receiving and the other object's types.
TEST_F(CollisionObjects, BaseResponseByTypes) {
  struct Case {
    CollisionObjectType self;
    CollisionObjectType other;
    bool reacts;
    float move;  // along the normal, depth 0.4, equal masses
  };
  // Rows are directional, as the callback moves only its receiver: soft against rigid takes the
  // full 0.4, while rigid against soft does not react. Two soft or two rigid bodies of equal mass
  // take half each, 0.2.
  const Case cases[] = {
      {kCollisionItem, kCollisionStatic, true, 0.4f},
      {kCollisionItem, kCollisionTerrain, true, 0.4f},
      {kCollisionItem, kCollisionSoft, false, 0.0f},
      {kCollisionSoft, kCollisionSoft, true, 0.2f},
      {kCollisionSoft, kCollisionRigid, true, 0.4f},
      {kCollisionSoft, kCollisionStatic, true, 0.4f},
      {kCollisionSoft, kCollisionTerrain, true, 0.4f},
      {kCollisionSoft, kCollisionItem, false, 0.0f},
      {kCollisionRigid, kCollisionRigid, true, 0.2f},
      {kCollisionRigid, kCollisionStatic, true, 0.4f},
      {kCollisionRigid, kCollisionSoft, false, 0.0f},
      {kCollisionStatic, kCollisionSoft, false, 0.0f},
      {kCollisionAttached, kCollisionStatic, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.self << " against " << c.other);
    WorldObject* self = Make(c.self, Sphere(1.0f), gVectorZero, 1.0f);
    // At a distance of 5 the spheres do not touch; the response depends on the result passed in,
    // not on the actual geometry.
    WorldObject* other = Make(c.other, Sphere(1.0f), VekVector3(5.0f, 0.0f, 0.0f), 1.0f);
    CollisionResult result;
    result.normal = gVectorUnitY;
    result.depth = 0.4f;
    EXPECT_EQ(self->CollisionCallback(result, other, nullptr), c.reacts);
    EXPECT_TRUE(VectorNear(self->GetPosition(), VekVector3(0.0f, c.move, 0.0f)));
  }
}

TEST_F(CollisionObjects, FullPushRecordsNormalsUpToTheRestrictorsLimit) {
  WorldObject* self = Make(kCollisionSoft, Sphere(1.0f), gVectorZero, 1.0f);
  WorldObject* wall = Make(kCollisionStatic, Sphere(1.0f), VekVector3(5.0f, 0.0f, 0.0f), 1.0f);
  // Room for one normal only, so the second push meets a full restrictor.
  Restrictor restrictor(1);
  CollisionResult result;
  result.normal = gVectorUnitX;
  result.depth = 0.5f;
  // A soft body against a static one takes the whole depth, and it is this full push that records
  // its normal.
  EXPECT_TRUE(self->CollisionCallback(result, wall, &restrictor));
  EXPECT_EQ(restrictor.GetCount(), 1);
  result.normal = gVectorUnitZ;
  EXPECT_TRUE(self->CollisionCallback(result, wall, &restrictor));
  EXPECT_EQ(restrictor.GetCount(), 1);                                         // full: not recorded
  EXPECT_TRUE(VectorNear(self->GetPosition(), VekVector3(0.5f, 0.0f, 0.5f)));  // still pushed
  EXPECT_EQ(restrictor.GetNormal(0), gVectorUnitX);
}

TEST_F(CollisionObjects, IgnoredColliderInOneDirectionPreventsBoth) {
  WorldObject* a = Make(kCollisionSoft, Sphere(1.0f), gVectorZero, 1.0f);
  WorldObject* b = Make(kCollisionSoft, Sphere(1.0f), VekVector3(1.0f, 0.0f, 0.0f), 1.0f);
  // Only a names b, yet the check must fail whichever of the two starts it.
  a->SetIgnoredCollider(b);
  EXPECT_FALSE(a->CheckForCollision(b, nullptr));
  EXPECT_FALSE(b->CheckForCollision(a, nullptr));
  EXPECT_EQ(a->GetPosition(), gVectorZero);
  a->SetIgnoredCollider(nullptr);
  // The spheres overlap by 1 throughout, so this contact shows that the ignore setting alone
  // blocked the earlier checks.
  EXPECT_TRUE(b->CheckForCollision(a, nullptr));
}

TEST_F(CollisionObjects, WithoutAModelNothingCollidesOrIsHit) {
  WorldObject* bare = Make(kCollisionSoft, Sphere(1.0f), gVectorZero, 1.0f);
  bare->SetCollisionModel(nullptr);
  WorldObject* other = Make(kCollisionSoft, Sphere(1.0f), VekVector3(0.5f, 0.0f, 0.0f), 1.0f);
  // Both orders are tried because the missing model may be on either side; at a distance of 0.5
  // the spheres would otherwise overlap.
  EXPECT_FALSE(bare->CheckForCollision(other, nullptr));
  EXPECT_FALSE(other->CheckForCollision(bare, nullptr));

  // Arbitrary start values that a miss must leave untouched, unlike the manager's ray query, which
  // resets its hit pointer.
  VekVector3 normal(7.0f, 7.0f, 7.0f);
  int body = 9;
  // The object's own ray takes a start, a unit direction and a length rather than two end points;
  // 1 again means no hit.
  EXPECT_EQ(bare->RayHit(VekVector3(-5.0f, 0.0f, 0.0f), gVectorUnitX, 10.0f, &normal, &body, false),
            1.0f);
  EXPECT_EQ(normal, VekVector3(7.0f, 7.0f, 7.0f));
  EXPECT_EQ(body, 9);
  EXPECT_FALSE(bare->RayTest(VekVector3(-5.0f, 0.0f, 0.0f), gVectorUnitX, 10.0f));
  // The same ray hits the object with a model.
  EXPECT_LT(
      other->RayHit(VekVector3(-5.0f, 0.0f, 0.0f), gVectorUnitX, 10.0f, &normal, &body, false),
      1.0f);
}

}  // namespace
