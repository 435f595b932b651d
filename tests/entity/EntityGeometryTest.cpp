/*
 * Builds geometry objects from a definition and checks the placement data they derive from it:
 * collision and render spheres, bounding box, volume, damage multipliers and target points. The
 * definition gets its keys first, since an object takes its model and sizes while it is
 * constructed. Afterwards the object still points to the definition's collision model, so later
 * mask keys reach objects that already exist. Moving an object carries its spheres along, and also
 * the entry of a pose table when one is set.
 */
#include "entity/EntityGeometry.h"

#include <gtest/gtest.h>

#include "tests/entity/GeometryTestKind.h"
#include "render/VuvPose.h"

namespace {

using C = EntityGeometryClass;

class GeometryEntities : public geometry_test::GeometryFixture {
 protected:
  // Sets the translation only; the rest of the description keeps its defaults.
  static EntityDesc At(float x, float y, float z) {
    EntityDesc desc;
    desc.matrix.SetTranslation(VekVector3{x, y, z});
    return desc;
  }
};

TEST_F(GeometryEntities, ConstructionFromTheModel) {
  // A model box from (-1, 0, -2) to (1, 4, 2): sphere centre (0, 2, 0), radius 3.
  const GameModel* model = geometry_test::FileGameModel(
      "tower", geometry_test::Box({-1, 0, -2}, {1, 4, 2}));
  TestGeometryClass definition;
  definition.SetProperty(C::kGeometryName, "tower");
  TestGeometry object(&definition, At(10, 0, 0));
  EXPECT_EQ(object.GetModel(), model);
  EXPECT_EQ(object.GetGridEntry().GetCollisionCenter(), (VekVector3{10, 2, 0}));
  EXPECT_FLOAT_EQ(object.GetGridEntry().GetCollisionRadius(), 3.0f);  // |(2, 4, 4)| / 2
  // The bounds enclose the sphere and not the model's box: centre (10, 2, 0) less and plus the
  // radius 3 on each axis.
  EXPECT_EQ(object.GetAABBMin(), (VekVector3{7, -1, -3}));
  EXPECT_EQ(object.GetAABBMax(), (VekVector3{13, 5, 3}));
  // The sides of the model's box are 2, 4 and 4; the small constant is part of the result.
  EXPECT_FLOAT_EQ(object.GetVolume(), 2.0f * 4.0f * 4.0f + 0.0001f);
  EXPECT_EQ(object.GetSmallestCollisionDim(), 2.0f);
  EXPECT_EQ(object.GetRenderPos(), (VekVector3{10, 2, 0}));
  EXPECT_FLOAT_EQ(object.GetRenderRadius(), 3.0f);
  EXPECT_TRUE(object.GetEffectGenerator().IsActive());
  // The same address and not a copy, so the definition has to outlive the object.
  EXPECT_EQ(object.GetCollisionModel(), &definition.GetCollisionModel());
  EXPECT_TRUE(object.IsRtti(EntityGeometry::rttiHashEntityGeometry));
  EXPECT_TRUE(object.IsRtti(GameObject::rttiHashGameObject));
  EXPECT_EQ(object.GetCollisionObject()->GetGameObject(), &object);
  EXPECT_EQ(object.GetLodData(), nullptr);  // the kind's
  // The object already has this model, but setting it explicitly switches the detail data from the
  // kind's to the model's own.
  object.SetModel(model);
  EXPECT_EQ(object.GetLodData(), &model->GetLodData());

  // A larger collision radius of the definition wins.
  definition.SetProperty(C::kSoftCollisionPrim, "far sphere none 0 2 9 1");
  TestGeometry wide(&definition, At(0, 0, 0));
  // The reach is measured from the model's sphere centre (0, 2, 0): 9 along z plus the radius 1
  // gives 10, more than the model's 3. From the origin it would be about 10.2.
  EXPECT_FLOAT_EQ(wide.GetGridEntry().GetCollisionRadius(), 10.0f);
}

TEST_F(GeometryEntities, WithoutARenderModelTheSphereSitsAtTheOrigin) {
  TestGeometryClass definition;
  TestGeometry bare(&definition, At(3, 4, 5));
  EXPECT_EQ(bare.GetGridEntry().GetCollisionCenter(), (VekVector3{3, 4, 5}));
  EXPECT_EQ(bare.GetGridEntry().GetCollisionRadius(), 0.0f);
  EXPECT_EQ(bare.GetSmallestCollisionDim(), 0.0f);
  // The key comes after the first object and before the second, whose constructor then finds a
  // reach of 1.5.
  definition.SetProperty(C::kSoftCollisionPrim, "b sphere none 0 0 0 1.5");
  TestGeometry sized(&definition, At(3, 4, 5));
  EXPECT_EQ(sized.GetGridEntry().GetCollisionRadius(), 1.5f);
  EXPECT_EQ(sized.GetSmallestCollisionDim(), 3.0f);  // twice the radius
}

TEST_F(GeometryEntities, PlacementWithAndWithoutAPoseTable) {
  geometry_test::FileGameModel("tower", geometry_test::Box({-1, 0, -1}, {1, 2, 1}));
  TestGeometryClass definition;
  definition.SetProperty(C::kGeometryName, "tower");
  TestGeometry object(&definition);
  VekMatrix m;
  // A quarter turn. The sphere centre (0, 1, 0) lies on the axis, so only the translation moves
  // it, to (5, 1, 0).
  m.SetRotateY(1.5707964f);
  m.SetTranslation(VekVector3{5, 0, 0});
  object.SetMatrix(m);
  EXPECT_EQ(object.GetMatrix().GetTranslation(), (VekVector3{5, 0, 0}));
  EXPECT_EQ(object.GetGridEntry().GetCollisionCenter(), m.ApplyTransform({0, 1, 0}));
  EXPECT_EQ(object.GetRenderPos(), object.GetGridEntry().GetCollisionCenter());
  // Taken from the object's own radius, which is the square root of 3, so that the exact
  // comparison holds.
  EXPECT_EQ(object.GetAABBMin().y, 1.0f - object.GetGridEntry().GetCollisionRadius());

  VekVector4 poses[2] = {{0, 0, 0, 1}, {0, 0, 0, 1}};
  // Selects entry 1 of the table, which the object then writes when it moves; entry 0 has to stay
  // untouched.
  object.SetPoseSpheres(poses, 1);
  object.SetPosition(VekVector3{0, 10, 0});
  EXPECT_EQ(object.GetPosition(), (VekVector3{0, 10, 0}));
  const VekVector3 centre = object.GetMatrix().ApplyTransform({0, 1, 0});
  EXPECT_EQ((VekVector3{poses[1].x, poses[1].y, poses[1].z}), centre);  // both spheres move
  EXPECT_EQ((VekVector3{poses[0].x, poses[0].y, poses[0].z}), gVectorZero);
  EXPECT_EQ(object.GetGridEntry().GetCollisionCenter(), centre);
  EXPECT_EQ(object.GetRenderPos(), centre);
}

TEST_F(GeometryEntities, DamageMultiplierAndTargets) {
  TestGeometryClass definition;
  definition.SetProperty(C::kSoftCollisionPrim, "head sphere none 0 2 0 0.5");
  definition.SetProperty(C::kSoftCollisionPrim, "body sphere none 0 1 0 0.8");
  definition.SetProperty(C::kBodyDamageMultiplier, "head 3");
  TestGeometry object(&definition, At(10, 0, 0));
  // The index is the body's number: head is 0 and has a record, body is 1 and has none.
  EXPECT_EQ(object.GetDamageMultiplier(0), 3.0f);
  EXPECT_EQ(object.GetDamageMultiplier(1), 1.0f);

  const VekVector3 eye{10, 1.9f, -20};
  const VekVector3 view{0, 0, 1};
  struct Case {
    const char* what;
    bool targetable;
    int body;
    VekVector3 point;
    int bodyId;
  };
  // Bodies lie at the object's position plus their own, so body 1 is at (10, 1, 0). In the last
  // row the view runs level at height 1.9, passing 0.1 from the head's centre and 0.9 from the
  // body's, so the head, body 0, is chosen.
  const Case cases[] = {
      {"a named body", false, 1, {10, 1, 0}, -1},
      {"no targetable mask: the sphere centre", false, -1, {10, 0, 0}, -1},
      {"the targetable body nearest the view", true, -1, {10, 2, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The object sees these keys through the shared collision model, and they stay set, so the
    // targetable row has to come last. The second key adds to the first; otherwise the head could
    // not be found.
    if (c.targetable) {
      definition.SetProperty(C::kTargetableCollision, "head");
      definition.SetProperty(C::kTargetableCollision, "body");
    }
    EXPECT_EQ(object.GetTargetPoint(eye, view, c.body), c.point);
    EXPECT_EQ(object.GetTargetBodyID(eye, view), c.bodyId);
  }
}

}  // namespace
