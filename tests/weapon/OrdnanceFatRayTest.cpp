#include "weapon/OrdnanceFatRay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/VekHash.h"
#include "tests/weapon/OrdnanceWorld.h"
#include "tests/weapon/WeaponTestSupport.h"

namespace {

using namespace collision_world_test;
using namespace ordnance_world_test;

// A soldier that records its pushes.
class Pushed : public TestGameObject {
 public:
  using TestGameObject::TestGameObject;
  void ApplyPush(const VekVector3& push, float) override { pushes.push_back(push); }
  std::vector<VekVector3> pushes;
};

class OrdnanceFatRayWorld : public OrdnanceWorld {
 protected:
  void SetUp() override {
    OrdnanceWorld::SetUp();
    mRay = new OrdnanceFatRayClass(VekHash("fatray").Get());
  }
  // A ray at full charge from the origin along +z; one turn of 1 s covers z 0 to 35.
  OrdnanceFatRay* Fire(float charge = 1.0f) {
    return static_cast<OrdnanceFatRay*>(mRay->Build(Shot(VekVector3(0, 0, 0), VekVector3(0, 0, 1), charge)));
  }
  Pushed* Soldier(float x, float z) { return Target<Pushed>(kCollisionSoft, Sphere(0.5f), VekVector3(x, 0, z), 0.5f); }
  OrdnanceFatRayClass* mRay = nullptr;
};

// On the axis each object takes what is left (20 at full charge), which then falls by 5 per
// object down to the floor of 10; the push goes all along the flight and falls by 3 to 5.
TEST_F(OrdnanceFatRayWorld, DamageAndPushFallWithEveryObject) {
  std::vector<Pushed*> line;
  for (float z : {5.0f, 10.0f, 15.0f, 20.0f}) line.push_back(Soldier(0.0f, z));
  OrdnanceFatRay* ray = Fire();
  ASSERT_NE(ray, nullptr);
  EXPECT_EQ(ray->GetDamageLeft(), 20.0f);
  EXPECT_EQ(ray->GetPushLeft(), 15.0f);
  Turn(1.0f);
  std::vector<float> lost, pushed;
  for (Pushed* p : line) {
    lost.push_back(100.0f - p->GetCurHealth());
    ASSERT_EQ(p->pushes.size(), 1u);
    EXPECT_EQ(p->pushes[0].x, 0.0f);
    pushed.push_back(p->pushes[0].z);
  }
  std::sort(lost.begin(), lost.end());
  std::sort(pushed.begin(), pushed.end());
  EXPECT_EQ(lost, (std::vector<float>{10.0f, 10.0f, 15.0f, 20.0f}));
  EXPECT_EQ(pushed, (std::vector<float>{6.0f, 9.0f, 12.0f, 15.0f}));
  EXPECT_EQ(ray->GetDamageLeft(), 10.0f);
  EXPECT_EQ(ray->GetPushLeft(), 5.0f);
  EXPECT_FALSE(Flying<OrdnanceFatRay>().empty());  // it never stops at them
}

// At the edge of the radius an object takes almost nothing and lowers the damage by almost
// nothing; half of its push is sideways. At no charge the ray starts at the minimum.
TEST_F(OrdnanceFatRayWorld, AtTheEdgeAlmostNothing) {
  Pushed* edge = Soldier(2.97f, 10.0f);
  OrdnanceFatRay* ray = Fire();
  Turn(1.0f);
  const float k = 1.0f - 2.97f / 3.0f;
  EXPECT_NEAR(100.0f - edge->GetCurHealth(), 20.0f * k, 1e-3f);
  EXPECT_NEAR(ray->GetDamageLeft(), 20.0f - 5.0f * k, 1e-4f);
  ASSERT_EQ(edge->pushes.size(), 1u);
  const float s = 0.5f * (1.0f - k);
  EXPECT_NEAR(edge->pushes[0].x, s * 15.0f, 1e-4f);
  EXPECT_NEAR(edge->pushes[0].z, (1.0f - s) * 15.0f, 1e-4f);
  EXPECT_EQ(Fire(0.0f)->GetDamageLeft(), 10.0f);
}

// At most 32 objects are touched in a turn.
TEST_F(OrdnanceFatRayWorld, ThirtyTwoObjectsAtMost) {
  std::vector<Pushed*> crowd;
  for (int i = 0; i < 40; ++i) crowd.push_back(Soldier(0.05f * float(i % 5), 1.0f + 0.8f * float(i)));
  Fire();
  Turn(1.0f);
  int touched = 0;
  for (Pushed* p : crowd) touched += p->GetCurHealth() < 100.0f ? 1 : 0;
  EXPECT_EQ(touched, OrdnanceFatRay::kMaxObjects);
}

}  // namespace
