// The demo's scattered props, in process and headless: the mission reads its ground level as the
// program does (the mission script's ReadDataFile), whose prop chunk plants grass patches and a
// collidable rock on the plain west of the field. Every rock of the map has its static collision
// object where the generator will draw it, and a soldier-sized sphere held against one meets it;
// without rendering nothing is drawn and the collision objects stay.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "DemoMissionFixture.h"
#include "app/LoadUtil.h"
#include "app/detail/GameHooksSetup.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionPrimitive.h"
#include "collision/CollisionObjectType.h"
#include "core/VekHash.h"
#include "render/VuvModel.h"
#include "tests/collision/CollisionTestObject.h"
#include "world/PropCollisionObject.h"
#include "world/PropGenerator.h"
#include "world/PropModel.h"
#include "world/PropObject.h"

namespace {

int gRockDraws = 0;

class AppDemoProps : public DemoMissionTest {
 protected:
  void InstallProgramHooks() override {
    InstallGameHooks();
    gRockDraws = 0;
    VuvModel::sRenderObserver = [](const VuvModel& model, const VekMatrix&, VuvColor, uint32_t) {
      if (model.GetNameHash() == VekHash("demo_rock").Get()) ++gRockDraws;
    };
  }
  void ResetProgramHooks() override { VuvModel::sRenderObserver = nullptr; }
  void EnterWithGround() {
    ASSERT_NO_FATAL_FAILURE(EnterDemo());
    ASSERT_TRUE(LoadUtil::ReadDataFile("demo/ground.lvl"));
  }
};

TEST_F(AppDemoProps, RocksCollideWhereTheGeneratorPlacesThem) {
  ASSERT_NO_FATAL_FAILURE(EnterWithGround());
  ASSERT_TRUE(PropGenerator::mLoaded);
  const int rocks = PropGenerator::CollisionObjectCount();
  ASSERT_GT(rocks, 4);
  // Each collision object is the twin of a rock the clusters of the planted cells make.
  std::vector<const PropCollisionObject*> unmatched;
  for (int i = 0; i < rocks; ++i) unmatched.push_back(PropGenerator::GetCollisionObject(i));
  const int w = PropGenerator::mClusterMapWidth;
  for (int cz = 124; cz <= 131; ++cz) {
    for (int cx = 122; cx <= 128; ++cx) {
      VekList<PropObject> list;
      PropGenerator::AddObjectsFromClusterIndex(cx + cz * w, 0, list);
      while (PropObject* object = list.First()) {
        auto* mesh = static_cast<PropObjectMesh*>(object);
        if (mesh->mModel->mKind == kPropKindMesh) {
          mesh->Setup();
          // The rocks stand on the plain west of the field, clear of the posts.
          EXPECT_LT(mesh->GetPos().x, -40.0f);
          auto twin = std::find_if(unmatched.begin(), unmatched.end(), [&](const PropCollisionObject* c) {
            return std::memcmp(&c->GetMatrix(), &mesh->mMatrix, sizeof(VekMatrix)) == 0;
          });
          EXPECT_NE(twin, unmatched.end());
          if (twin != unmatched.end()) unmatched.erase(twin);
        }
        object->Release();
        list.Remove(&object->mNode);
      }
    }
  }
  EXPECT_TRUE(unmatched.empty());

  // A soldier-sized sphere (0.5 m) held against the first rock's side meets it; 3 m away it
  // does not.
  auto& rock = const_cast<PropCollisionObject&>(*PropGenerator::GetCollisionObject(0));
  const VekVector3 centre = rock.GetGridEntry().GetCollisionCenter();
  CollisionPrimitive sphere;
  sphere.SetSphere(0.5f);
  CollisionModel soldierModel;
  soldierModel.AddBody(new CollisionBodyPrimitive(sphere, "soldier", gMatrixIdentity, 0));
  for (const float gap : {0.6f, 3.0f}) {
    SCOPED_TRACE(gap);
    collision_test::TestObject soldier(kCollisionSoft, &soldierModel);
    const VekVector3 at = centre - VekVector3(gap, 0.0f, 0.0f);
    soldier.SetPosition(at);
    soldier.SetStepPosition(at);
    soldier.GetGridEntry().SetCollisionCenter(at);
    soldier.GetGridEntry().SetCollisionRadius(0.5f);
    soldier.RecalculateAABB();
    const bool touched = soldier.CheckForCollision(&rock, nullptr);
    EXPECT_EQ(touched, gap < 1.0f);
    EXPECT_EQ(!soldier.contacts.empty(), gap < 1.0f);
  }
  // The mesh tests leave their scratch behind; the tests that follow expect it as at start.
  CollisionPrimitive::sTriList->Clear();
  CollisionPrimitive::sCollTriList->Clear();
  CollisionObject::sCollidingWithMesh = false;
  CollisionObject::sCollideTrisWithAllPrimitives = false;
}

TEST_F(AppDemoProps, HeadlessFramesDrawNothingAndKeepTheCollision) {
  ASSERT_NO_FATAL_FAILURE(EnterWithGround());
  const int rocks = PropGenerator::CollisionObjectCount();
  ASSERT_GT(rocks, 0);
  for (int frame = 0; frame < 30; ++frame) {
    clock.Advance(33333);
    GameState::Update();
  }
  EXPECT_EQ(gRockDraws, 0);
  EXPECT_EQ(PropGenerator::CollisionObjectCount(), rocks);
}

}  // namespace
