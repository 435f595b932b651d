#include "weapon/OrdnanceSticky.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/VekHash.h"
#include "props/EntityWater.h"
#include "render/VuvModel.h"
#include "tests/weapon/OrdnanceWorld.h"
#include "weapon/StickInfo.h"
#include "tests/weapon/WeaponTestSupport.h"
#include "support/WaterFile.h"
#include "world/VuvWater.h"

namespace {

using namespace collision_world_test;
using namespace ordnance_world_test;

constexpr uint32_t kStickAll = 0xD3913CC2;
constexpr uint32_t kStickTerrain = 0x95706D30;
constexpr uint32_t kStickPerson = 0x01E9CAEA;
constexpr uint32_t kStickyDamage = 0x59E94C40;

class StickyWorld : public OrdnanceWorld {
 protected:
  void SetUp() override {
    OrdnanceWorld::SetUp();
    new OrdnanceShellClass(VekHash("shell").Get());
    mSticky = new OrdnanceStickyClass(VekHash("sticky").Get());
    mSticky->SetProperty(kStickyDamage, "25");
    StickInfo::sMemoryPool.SetCount(StickInfo::kPoolBlocks);
    ground = Make(kCollisionTerrain, Box(50.0f, 0.5f, 50.0f), VekVector3(0, -0.5f, 0), 50.0f);
  }
  OrdnanceSticky* Throw(const VekVector3& from, const VekVector3& direction) {
    return static_cast<OrdnanceSticky*>(mSticky->Build(Shot(from, direction)));
  }
  OrdnanceStickyClass* mSticky = nullptr;
  WorldObject* ground = nullptr;
};

// StickAll 0 then StickTerrain 1: the charge sticks to the terrain only; a soldier it hits is
// damaged and bounces it off.
TEST_F(StickyWorld, TheMaskDecidesWhatItSticksTo) {
  mSticky->SetProperty(kStickAll, "0");
  mSticky->SetProperty(kStickTerrain, "1");
  EXPECT_EQ(mSticky->stickMask, 0x80000000u);
  TestGameObject* soldier = Target(kCollisionSoft, Sphere(0.5f), VekVector3(0, 0.5f, 5), 0.5f);

  OrdnanceSticky* onSoldier = Throw(VekVector3(0, 0.5f, 0), VekVector3(0, 0, 1));
  EXPECT_FALSE(onSoldier->IsFuseRunning());
  EXPECT_FALSE(onSoldier->Collide(soldier->collision, VekVector3(0, 0.5f, 4.5f), VekVector3(0, 0, -1), 0));
  EXPECT_EQ(onSoldier->GetStickInfo(), nullptr);
  EXPECT_EQ(soldier->GetCurHealth(), 75.0f);
  EXPECT_LT(onSoldier->GetVelocity().z, 0.0f);
  EXPECT_NE(onSoldier->mCollisionLink.GetOwner(), nullptr);

  OrdnanceSticky* onGround = Throw(VekVector3(0, 2, 0), VekVector3(0, -1, 0));
  EXPECT_FALSE(onGround->Collide(ground, VekVector3(3, 0, 3), VekVector3(0, 1, 0), 0));
  ASSERT_NE(onGround->GetStickInfo(), nullptr);
  EXPECT_EQ(onGround->GetStickInfo()->mObject.Get(), nullptr);
  EXPECT_TRUE(onGround->IsFuseRunning());
  EXPECT_EQ(onGround->mCollisionLink.GetOwner(), nullptr);
  EXPECT_EQ(SquaredLength(onGround->GetVelocity()), 0.0f);
  EXPECT_TRUE(onGround->Update(0.05f));
  EXPECT_NEAR(Length(onGround->GetPosition() - VekVector3(3, 0, 3)), 0.0f, 1e-5f);

  mSticky->SetProperty(kStickPerson, "1");
  EXPECT_EQ(mSticky->stickMask, 0x80000001u);
}

// A charge stuck to a moving body rides along with it, its velocity the body's; with no time
// it keeps its last velocity. When the object is deleted its record goes back and it falls.
TEST_F(StickyWorld, ItRidesItsBodyAndFallsWhenTheObjectGoes) {
  TestGameObject* soldier = Target(kCollisionSoft, Sphere(0.5f), VekVector3(0, 0.5f, 5), 0.5f);
  auto* body = static_cast<WorldObject*>(soldier->collision);
  OrdnanceSticky* charge = Throw(VekVector3(0, 0.5f, 0), VekVector3(0, 0, 1));
  charge->Collide(body, VekVector3(0, 0.5f, 4.5f), VekVector3(0, 0, -1), 0);
  ASSERT_NE(charge->GetStickInfo(), nullptr);
  EXPECT_EQ(StickInfo::sMemoryPool.GetInUse(), 1u);
  body->SetPosition(VekVector3(1, 0.5f, 5));
  EXPECT_TRUE(charge->Update(0.1f));
  EXPECT_NEAR(charge->GetPosition().x, 1.0f, 1e-5f);
  EXPECT_NEAR(charge->GetPosition().z, 4.5f, 1e-5f);
  EXPECT_NEAR(charge->GetVelocity().x, 10.0f, 1e-3f);
  EXPECT_TRUE(charge->Update(0.0f));
  EXPECT_NEAR(charge->GetVelocity().x, 10.0f, 1e-3f);

  // Drawn on the same body matrix: at the charge, its Z axis along the contact normal.
  static VekMatrix drawn;
  VuvModel model;
  mSticky->geometry = &model;
  VuvModel::sRenderObserver = [](const VuvModel&, const VekMatrix& m, VuvColor, uint32_t) { drawn = m; };
  charge->Render(0, 1.0f, 0);
  VuvModel::sRenderObserver = nullptr;
  mSticky->geometry = nullptr;
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(drawn.GetTranslation()[a], charge->GetPosition()[a], 1e-5f) << a;
  EXPECT_NEAR(drawn.GetZAxis().z, -1.0f, 1e-5f);

  CollisionManager::RemoveBody(body);
  targets.clear();  // the soldier is deleted
  const float y = charge->GetPosition().y;
  EXPECT_TRUE(charge->Update(0.1f));
  EXPECT_EQ(charge->GetStickInfo(), nullptr);
  EXPECT_EQ(StickInfo::sMemoryPool.GetInUse(), 0u);
  EXPECT_TRUE(charge->Update(0.1f));
  EXPECT_LT(charge->GetPosition().y, y);
  EXPECT_EQ(charge->mCollisionLink.GetOwner(), nullptr);
}

// With the 60 records in use the next charge bounces.
TEST_F(StickyWorld, TheSixtyFirstChargeBounces) {
  std::vector<OrdnanceSticky*> charges;
  for (uint32_t i = 0; i <= StickInfo::kPoolBlocks; ++i) {
    OrdnanceSticky* c = Throw(VekVector3(float(i), 2, 0), VekVector3(0, -1, 0));
    c->Collide(ground, VekVector3(float(i), 0, 0), VekVector3(0, 1, 0), 0);
    charges.push_back(c);
  }
  for (uint32_t i = 0; i < StickInfo::kPoolBlocks; ++i) EXPECT_NE(charges[i]->GetStickInfo(), nullptr) << i;
  EXPECT_EQ(charges.back()->GetStickInfo(), nullptr);
  EXPECT_GT(charges.back()->GetVelocity().y, 0.0f);  // rebounding at 0.37 of the impact speed
}

// Bounces: moving away from the surface rests at once; four slow bounces rest on a slope too.
TEST_F(StickyWorld, BouncesComeToRest) {
  mSticky->SetProperty(kStickAll, "0");
  OrdnanceSticky* away = Throw(VekVector3(0, 2, 0), VekVector3(0, 1, 0));
  away->Collide(ground, VekVector3(0, 0, 0), VekVector3(0, 1, 0), 0);
  EXPECT_EQ(away->GetBounceCount(), 4);
  EXPECT_EQ(away->mCollisionLink.GetOwner(), nullptr);
  EXPECT_EQ(away->GetGravity(), 0.0f);

  const VekVector3 slope = Normalize(VekVector3(0, 1, 1));
  mSticky->velocity = 2.0f;
  OrdnanceSticky* slow = Throw(VekVector3(0, 2, 0), VekVector3(0, -1, 0));
  for (int i = 0; i < 4; ++i) {
    slow->Collide(ground, VekVector3(0, 0, 0), slope, 0);
    EXPECT_EQ(slow->GetBounceCount(), i + 1);
    if (i < 3) {
      EXPECT_TRUE(slow->Update(0.1f));  // gravity brings it back against the slope
    }
  }
  EXPECT_EQ(SquaredLength(slow->GetVelocity()), 0.0f);
  EXPECT_TRUE(slow->IsFuseRunning());
}

// Water: the charge sinks at 0.2 m/s with its fuse running, still in the collision test.
TEST_F(StickyWorld, WaterSinksItAndKeepsItListed) {
  LoadWater(WaterPlane(0.5f));
  EntityWater water;
  OrdnanceSticky* charge = Throw(VekVector3(0, 2, 0), VekVector3(0, -1, 0));
  charge->Collide(&water, VekVector3(0, 0.5f, 0), VekVector3(0, 1, 0), 0);
  EXPECT_EQ(charge->GetVelocity().y, -0.2f);
  EXPECT_EQ(charge->GetVelocity().x, 0.0f);
  EXPECT_TRUE(charge->IsFuseRunning());
  EXPECT_NE(charge->mCollisionLink.GetOwner(), nullptr);
  EXPECT_EQ(charge->GetStickInfo(), nullptr);
}

}  // namespace
