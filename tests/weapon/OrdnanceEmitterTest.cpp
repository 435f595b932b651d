#include "weapon/OrdnanceEmitter.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/VekHash.h"
#include "effects/LightningBoltEffect.h"
#include "effects/SKEffectClass.h"
#include "tests/effects/EffectChunkFile.h"
#include "tests/weapon/OrdnanceWorld.h"
#include "tests/weapon/WeaponTestSupport.h"

namespace {

using namespace collision_world_test;
using namespace ordnance_world_test;

constexpr uint32_t kEmitterDamage = 0x59E94C40;
constexpr uint32_t kMaxDamage = 0x47D0E794;
constexpr uint32_t kDamageThreshold = 0xCCA74473;
constexpr uint32_t kDamageLossPerHop = 0xFC0D5E74;
constexpr uint32_t kConeRange = 0x9342844E;
constexpr uint32_t kConeAngle = 0xA3F03B49;
constexpr uint32_t kMaxTargets = 0xA00A48CD;

class EmitterWorld : public OrdnanceWorld {
 protected:
  void SetUp() override {
    OrdnanceWorld::SetUp();
    MemoryPool& pool = LightningBoltEffectObject::sMemoryPool;
    if (!pool.IsBuilt() && pool.GetCount() == 0) pool.SetCount(16);
    LightningBoltEffect::Create();
    ReadEffectChunk("bolts", [](EffectWriter& fx) {
      fx.BeginClass(effect_keys::kLightningBolt, "emitterbolt");
      fx.EndScope();
    });
    mBolts = static_cast<LightningBoltEffectClass*>(SKEffect::FindEffectClass(VekHash("emitterbolt").Get()));
    ASSERT_NE(mBolts, nullptr);
    mEmitter = new OrdnanceEmitterClass(VekHash("emitterordnance").Get());
    mEmitter->lightningEffect = mBolts;
    mEmitter->SetProperty(kEmitterDamage, "100");
    mEmitter->SetProperty(kMaxDamage, "100");
  }
  // A soldier at distance along the +z axis from the origin, off to the side by x.
  TestGameObject* At(float along, float x = 0.0f) {
    return Target(kCollisionSoft, Sphere(0.4f), VekVector3(x, 0, along), 0.4f);
  }
  // One shot from the origin along +z at full charge, owned by the owner (may be null).
  void Shoot(GameObject* owner = nullptr) {
    OrdnanceDesc d = Shot(VekVector3(0, 0, 0), VekVector3(0, 0, 1));
    d.ownerObject = owner;
    EXPECT_EQ(mEmitter->Build(d), nullptr);
  }
  void TearDown() override {
    // The class takes its live bolts with it.
    SKEffect::s_EffectClasses.Remove(VekHash("emitterbolt").Get());
    delete mBolts;
    EXPECT_EQ(LightningBoltEffectObject::sMemoryPool.GetInUse(), 0u);
    LightningBoltEffect::Destroy();
    OrdnanceWorld::TearDown();
  }
  static float Lost(const TestGameObject* t) { return 100.0f - t->GetCurHealth(); }
  // The bolts the shots made, oldest first.
  std::vector<const LightningBoltEffectObject*> Bolts() const {
    std::vector<const LightningBoltEffectObject*> out;
    for (const LightningBoltEffectObject* b : mBolts->GetBolts()) out.push_back(b);
    return out;
  }
  OrdnanceEmitterClass* mEmitter = nullptr;
  LightningBoltEffectClass* mBolts = nullptr;
};

// Damage 100, loss 30 a hop, threshold 20: the hops deal 100, 70 and 40, then the chain stops.
TEST_F(EmitterWorld, EachHopIsWeaker) {
  mEmitter->SetProperty(kDamageLossPerHop, "30");
  mEmitter->SetProperty(kDamageThreshold, "20");
  for (TestGameObject* t : {At(2), At(4), At(6), At(8)}) t->SetMaxHealth(200.0f);
  Shoot();
  const float want[4] = {100.0f, 70.0f, 40.0f, 0.0f};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Lost(targets[i].get()), want[i]) << i;
  ASSERT_EQ(Bolts().size(), 3u);
  EXPECT_EQ(Bolts()[0]->GetEnd().z, 2.0f);
  EXPECT_EQ(Bolts()[0]->GetEnd().y, 1.0f);
  EXPECT_EQ(Bolts()[2]->GetEnd().z, 6.0f);
  EXPECT_EQ(Bolts()[0]->GetStart().z, 0.0f);
  EXPECT_EQ(Bolts()[1]->GetStart().z, 2.0f);  // the second hop starts where the first struck
  EXPECT_EQ(Bolts()[0]->GetStrength(), 1.0f);
}

// The next target must lie within the hop range along the axis (10): one 12 further on is not
// struck and the chain ends there; MaxTargets 1 strikes only the nearest.
TEST_F(EmitterWorld, HopRangeAndMaxTargets) {
  mEmitter->SetProperty(kConeRange, "30");
  TestGameObject* first = At(3);
  TestGameObject* far = At(15);
  TestGameObject* farther = At(16);
  Shoot();
  EXPECT_EQ(Lost(first), 100.0f);
  EXPECT_EQ(Lost(far), 0.0f);
  EXPECT_EQ(Lost(farther), 0.0f);

  mEmitter->SetProperty(kMaxTargets, "1");
  TestGameObject* second = At(5);
  first->SetCurHealth(100.0f, false, nullptr);
  Shoot();
  EXPECT_EQ(Lost(first), 100.0f);
  EXPECT_EQ(Lost(second), 0.0f);
}

// A first target 2 off the axis is passed over (first-hit radius 1.5) and the miss bolt goes
// out, placed at the muzzle since the shooter has no aimer to start it at; a later target 2 off
// the axis is struck. The shooter is never a candidate.
TEST_F(EmitterWorld, FirstHitRadiusAndTheShooter) {
  TestGameObject* aside = At(5, 2.0f);
  TestGameObject* owner = At(1);
  Shoot(owner);
  EXPECT_EQ(Lost(aside), 0.0f);
  EXPECT_EQ(Lost(owner), 0.0f);
  ASSERT_EQ(Bolts().size(), 1u);
  const LightningBoltEffectObject& miss = *Bolts()[0];
  EXPECT_EQ(miss.GetOwner(), nullptr);
  EXPECT_EQ(miss.GetStart().z, 0.0f);
  EXPECT_EQ(miss.GetEnd().z, 10.0f);

  TestGameObject* onAxis = At(3);
  Shoot(owner);
  EXPECT_EQ(Lost(onAxis), 100.0f);
  EXPECT_EQ(Lost(aside), 100.0f);
  EXPECT_EQ(Lost(owner), 0.0f);
}

// Nothing in the cone: the miss bolt ends at the first obstacle, placed at the muzzle when
// there is no owner to bind it to. A narrow cone leaves out what a wide one takes.
TEST_F(EmitterWorld, TheMissBoltStopsAtTheWall) {
  Target(kCollisionStatic, Box(5.0f, 5.0f, 0.5f), VekVector3(0, 0, 6.5f), 6.0f);
  Shoot();
  ASSERT_EQ(Bolts().size(), 1u);
  EXPECT_NEAR(Bolts()[0]->GetEnd().z, 6.0f, 1e-4f);
  EXPECT_EQ(Bolts()[0]->GetOwner(), nullptr);

  mEmitter->SetProperty(kConeAngle, "10");
  TestGameObject* aside = At(4, 1.0f);
  Shoot();
  EXPECT_EQ(Lost(aside), 0.0f);
  mEmitter->SetProperty(kConeAngle, "60");
  Shoot();
  EXPECT_EQ(Lost(aside), 100.0f);
}

}  // namespace
