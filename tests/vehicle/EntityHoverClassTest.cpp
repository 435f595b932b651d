// The hover definition: its key table, the shared weapon sections, derived types and the pool
// that Build takes hovers from.

#include "vehicle/EntityHoverClass.h"

#include <gtest/gtest.h>

#include <memory>

#include "collision/CollisionBodyPrimitive.h"
#include "tools/collision/CollisionPrimWriter.h"
#include "core/VekHash.h"
#include "entity/EntityDesc.h"
#include "tests/entity/GeometryTestKind.h"
#include "entity/MountedTurretClass.h"
#include "entity/PassengerSlotClass.h"
#include "tools/level/LevelWriter.h"
#include "support/ArenaHeap.h"
#include "support/ExactBuffer.h"
#include "support/LogCapture.h"
#include "vehicle/EntityHover.h"
#include "vehicle/VehiclePools.h"

namespace {

class VehicleHoverClass : public ::testing::Test {
 protected:
  void SetUp() override {
    EntityClass::UnlinkAll();
    EntityHoverClass::ResetReadingState();
    root = std::make_unique<EntityHoverClass>(VekHash("hover").Get());
  }
  void TearDown() override {
    type.reset();
    root.reset();
    EntityClass::UnlinkAll();
  }
  EntityHoverClass& Derive(const char* name) {
    type.reset(static_cast<EntityHoverClass*>(root->Derive(VekHash(name).Get())));
    return *type;
  }

  ArenaHeap heap{8 << 20};
  std::unique_ptr<EntityHoverClass> root;
  std::unique_ptr<EntityHoverClass> type;
};

}  // namespace

TEST_F(VehicleHoverClass, KeysSetTheirMembersWithTheirTransforms) {
  EntityHoverClass& c = *root;
  struct Case {
    uint32_t key;
    const char* value;
    const float* member;
    float expected;
  };
  const Case cases[] = {
      {0x4f358485, "1.5", &c.mHoverHeight, 1.5f},        // HoverHeight
      {0xd42834bd, "30", &c.mMaxSpeed, 30.0f},           // ForwardSpeed
      {0x0f77c4e8, "1.25", &c.mDrivingTurnRate, 1.25f},  // TurnRate
      {0xfe1ce511, "-2", &c.mMaxStrafe, -2.0f},          // MaxStrafe
      {0x3a3614a0, "0.25", &c.mContactSoundLevel, 0.75f},  // ContactSoundLevel: 1 - value
      {0xdf0d2c6f, "20", &c.mSpringForce, 20.0f},        // SpringForce
      {0x4fe8d3f1, "x", &c.mTraction, 10.0f},            // a failed scan keeps the member
  };
  for (const Case& k : cases) {
    c.SetProperty(k.key, k.value);
    EXPECT_FLOAT_EQ(*k.member, k.expected) << std::hex << k.key;
  }
  c.SetProperty(0x3403b139, "-30 45");  // AimPitchLimits, degrees
  EXPECT_FLOAT_EQ(c.mAimPitchMin, -0.5235988f);
  EXPECT_FLOAT_EQ(c.mAimPitchMax, 0.7853982f);
  // A value that stops early keeps, in radians, the limits it does not give.
  c.SetProperty(0x3403b139, "");
  EXPECT_FLOAT_EQ(c.mAimPitchMax, 0.7853982f);
  c.SetProperty(0x3403b139, "10");
  EXPECT_FLOAT_EQ(c.mAimPitchMin, 0.17453292f);
  EXPECT_FLOAT_EQ(c.mAimPitchMax, 0.7853982f);
  c.SetProperty(0x2cdb588a, "1 2 3");  // CollisionThreshold
  EXPECT_FLOAT_EQ(c.mCollisionThreshold.z, 3.0f);
  c.SetProperty(0x7a5de0fc, "");  // NoSpringJitter
  EXPECT_FALSE(c.mSpringJitter);
  c.SetProperty(0x5233b817, "bogus");  // VehicleType
  EXPECT_EQ(c.GetVehicleType(), 7);
  EXPECT_FLOAT_EQ(c.mCameraTrack.tension[0], 12.0f);
  EXPECT_FLOAT_EQ(c.mCameraTrack.tension[6], 30.0f);
}

// Ammunition of 0 or less is unlimited; keys for sections 2 and 4 only make four sections, the
// other two empty; a section outside 1..4 swallows its keys with one warning.
TEST_F(VehicleHoverClass, WeaponSectionsAndTheirGuard) {
  EntityHoverClass& c = *root;
  using W = VehicleWeaponSections;
  c.SetProperty(W::kWeaponSection, "2");
  c.SetProperty(W::kWeapon, "nothing_registered");
  c.SetProperty(W::kWeaponAmmo, "0");
  c.SetProperty(W::kWeaponSection, "4");
  c.SetProperty(W::kWeaponName, "nothing_registered");
  c.SetProperty(W::kWeaponAmmo, "-5");
  c.SetProperty(W::kWeaponChannel, "1");
  EXPECT_EQ(c.GetWeaponCount(), 4);
  EXPECT_EQ(c.mWeapons.weaponAmmo[1], W::kUnlimitedAmmo);
  EXPECT_EQ(c.mWeapons.weaponAmmo[3], W::kUnlimitedAmmo);
  EXPECT_EQ(c.mWeapons.weaponChannel[3], 1);
  EXPECT_EQ(c.mWeapons.weaponChannel[0], 0);
  EXPECT_EQ(c.GetWeaponClass(0), nullptr);
  c.SetProperty(W::kWeaponSection, "1");
  c.SetProperty(W::kWeaponAmmo, "12");
  EXPECT_EQ(c.mWeapons.weaponAmmo[0], 12);
  {
    // Numbers beyond an int leave what the section had, not their low bits (7 and 1).
    LogCapture refused;
    c.SetProperty(W::kWeaponAmmo, "4294967303");
    c.SetProperty(W::kWeaponChannel, "4294967297");
    EXPECT_EQ(c.mWeapons.weaponAmmo[0], 12);
    EXPECT_EQ(c.mWeapons.weaponChannel[0], 0);
  }

  LogCapture log;
  for (const char* bad : {"5", "0"}) {
    c.SetProperty(W::kWeaponSection, bad);
    c.SetProperty(W::kWeapon, "nothing_registered");
    c.SetProperty(W::kWeaponAmmo, "7");
    c.SetProperty(W::kWeaponChannel, "3");
  }
  EXPECT_EQ(log.Count(), 2u);  // one per bad section
  EXPECT_EQ(c.GetWeaponCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_NE(c.mWeapons.weaponAmmo[i], 7);
  c.SetProperty(W::kWeaponSection, "3");
  c.SetProperty(W::kWeaponChannel, "1");
  EXPECT_EQ(c.mWeapons.weaponChannel[2], 1);
  EXPECT_EQ(log.Count(), 2u);
}

TEST_F(VehicleHoverClass, SectionsAndPassengerSeats) {
  EntityHoverClass& c = *root;
  c.SetProperty(EntityHoverClass::kVehicleSection, "not_a_section");
  EXPECT_EQ(EntityHoverClass::GetCurrentSection(), -1);
  for (const MountedTurretClass* t : c.mTurretClass) EXPECT_EQ(t, nullptr);
  c.SetProperty(EntityHoverClass::kVehicleSection, "");  // any hash outside the table
  EXPECT_EQ(EntityHoverClass::GetCurrentSection(), -1);

  struct Case {
    const char* value;
    int seats;
  };
  for (const Case& k : {Case{"7", 4}, Case{"-1", 0}, Case{"3", 3}}) {
    c.SetProperty(EntityHoverClass::kPassengerSlots, k.value);
    EXPECT_NE(c.mPassengerSlotClass, nullptr);
    EXPECT_EQ(c.mNumPassengerSlots, k.seats) << k.value;
  }
}

// SpringSphere 0 0 2 1: the point "SpringBody1", spring 0.5 with the default scale, pitch
// sign -1 (in front), roll 0; the keys of the last point need a point.
TEST_F(VehicleHoverClass, HoverPointsFromSpheres) {
  EntityHoverClass& c = *root;
  c.SetProperty(0xeafe81d0, "9");  // SpringLength without a point: nothing
  c.SetProperty(EntityHoverClass::kSpringSphere, "0 0 2 1");
  ASSERT_EQ(c.mNumSpringBodies, 1);
  const HoverSpringBody& p = c.mSpringBodies[0];
  EXPECT_EQ(p.mBodyIndex, c.GetCollisionModel().GetMaskId(VekHash("SpringBody1").Get()));
  EXPECT_FLOAT_EQ(p.mSpringLength, 0.5f);
  EXPECT_FLOAT_EQ(p.mPitchSign, -1.0f);
  EXPECT_FLOAT_EQ(p.mRollSign, 0.0f);
  c.SetProperty(0x77d6d149, "1.0");  // SpringLengthScale for later points
  c.SetProperty(EntityHoverClass::kSpringSphere, "-1 0 -2 2");
  ASSERT_EQ(c.mNumSpringBodies, 2);
  EXPECT_FLOAT_EQ(c.mSpringBodies[1].mSpringLength, 2.0f);
  EXPECT_FLOAT_EQ(c.mSpringBodies[1].mPitchSign, 1.0f);
  EXPECT_FLOAT_EQ(c.mSpringBodies[1].mRollSign, -1.0f);
  c.SetProperty(0xeafe81d0, "0.75");  // the last point's spring length
  EXPECT_FLOAT_EQ(c.mSpringBodies[1].mSpringLength, 0.75f);
  for (int i = 0; i < 6; ++i) c.SetProperty(EntityHoverClass::kSpringSphere, "0 0 0 1");
  EXPECT_EQ(c.mNumSpringBodies, EntityHoverClass::kMaxSpringBodies);
}

// A derived type has no vehicle type of its own, no hover points and fresh spring constants,
// and shares the seat and turret definitions of its base; a new definition starts with the
// passenger routing closed, so its keys do not reach the base's seats.
TEST_F(VehicleHoverClass, DerivedTypesCopyResetAndShare) {
  EntityHoverClass& base = *root;
  base.SetProperty(0x5233b817, "light");  // VehicleType
  base.SetProperty(0xdf0d2c6f, "40");     // SpringForce
  base.SetProperty(0x4f358485, "2.5");    // HoverHeight
  base.SetProperty(EntityHoverClass::kSpringSphere, "0 0 2 1");
  base.SetProperty(EntityHoverClass::kVehicleSection, "");
  base.SetProperty(EntityHoverClass::kPassengerSlots, "2");
  EXPECT_EQ(base.GetVehicleType(), 1);

  EntityHoverClass& derived = Derive("speeder");
  EXPECT_EQ(derived.GetVehicleType(), 7);
  EXPECT_EQ(derived.mNumSpringBodies, 0);
  EXPECT_FLOAT_EQ(derived.mSpringForce, 15.0f);
  EXPECT_FLOAT_EQ(derived.mHoverHeight, 2.5f);
  EXPECT_EQ(derived.mPassengerSlotClass, base.mPassengerSlotClass);
  EXPECT_EQ(derived.mNumPassengerSlots, 2);
  EXPECT_TRUE(derived.IsRtti(EntityHoverClass::rttiHashEntityHoverClass));
  EXPECT_FALSE(derived.IsRtti(VekHash("EntityFlyerClass").Get()));
}

// The pool: null at the default count 0, and exactly when in-use reaches the count.
TEST_F(VehicleHoverClass, BuildIsLimitedByThePool) {
  MemoryPool& pool = VehiclePools::Hover();
  EntityDesc desc;
  EXPECT_EQ(root->Build(desc), nullptr);
  ASSERT_TRUE(pool.SetCount(2));
  Entity* first = root->Build(desc);
  Entity* second = root->Build(desc);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(root->Build(desc), nullptr);
  EXPECT_EQ(pool.GetInUse(), 2u);
  delete first;
  Entity* again = root->Build(desc);
  EXPECT_NE(again, nullptr);
  delete again;
  delete second;
  EXPECT_EQ(pool.GetInUse(), 0u);
}

namespace {

// Reads every chunk of a written file with the reader.
template <class Read>
void HoverClassReadAll(const std::vector<uint8_t>& data, Read read) {
  const ExactBuffer bytes(data);
  VekMemChunk file(bytes.data(), bytes.size());
  ASSERT_TRUE(file.IsValid());
  while (file.HasNextChild()) {
    VekMemChunk child = file.ReadNextChild();
    read(child);
  }
}

}  // namespace

// Hover types read from written class chunks. A model without collision bodies gets one
// upright cylinder "main_body" around its box (radius the mean of the half widths, the full
// height, at the box centre); one whose primitives come with it gets none. Both take the attach
// offset and the camera's look-at point from the box top.
TEST_F(VehicleHoverClass, TypesFromClassChunksAndTheirBodies) {
  const VekVector3 min{-1.0f, 0.0f, -3.0f}, max{1.0f, 2.0f, 3.0f};
  geometry_test::FileGameModel("bare_hull", geometry_test::Box(min, max));
  geometry_test::FileGameModel("armed_hull", geometry_test::Box(min, max));
  ChunkWriter prim;
  const VekVector3 at{0.0f, 1.0f, 0.0f};
  WriteCollisionPrim(prim, {"armed_hull", 1, {{"armed_hull0", "", &at, 4, 1.0f, 1.0f, 3.0f}}});
  {
    const ExactBuffer bytes(prim.Data());
    VekMemChunk chunk(bytes.data(), bytes.size());
    ASSERT_TRUE(CollisionBodyPrimitive::Read(chunk));
  }

  LevelWriter w;
  for (const char* model : {"bare_hull", "armed_hull"}) {
    w.ClassChunk("entc", "hover", std::string(model) + "_type",
                 {{EntityGeometryClass::kGeometryName, model},
                  {0x4f358485, "2.0"},  // HoverHeight
                  {0xd42834bd, "35"}});  // ForwardSpeed
  }
  HoverClassReadAll(w.Finish(), [](VekMemChunk& c) { EntityClass::Read(c); });

  struct Case {
    const char* type;
    int bodies;
    bool cylinder;
  };
  for (const Case& k : {Case{"bare_hull_type", 1, true}, Case{"armed_hull_type", 1, false}}) {
    SCOPED_TRACE(k.type);
    auto* c = static_cast<EntityHoverClass*>(EntityClass::Find(VekHash(k.type).Get()));
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->IsRtti(EntityHoverClass::rttiHashEntityHoverClass));
    EXPECT_FLOAT_EQ(c->mHoverHeight, 2.0f);
    EXPECT_FLOAT_EQ(c->mMaxSpeed, 35.0f);
    EXPECT_EQ(c->GetVehicleType(), 7);
    EXPECT_FLOAT_EQ(c->mAttachOffset.y, 2.0f);
    EXPECT_FLOAT_EQ(c->mCameraTrack.extra.y, 1.8f);
    const CollisionModel& model = c->GetCollisionModel();
    EXPECT_EQ(model.GetNumBodies(), k.bodies);
    const int main = model.GetMaskId(VekHash("main_body").Get());
    EXPECT_EQ(main >= 0, k.cylinder);
    if (main < 0) continue;
    const auto* body = dynamic_cast<const CollisionBodyPrimitive*>(model.GetBody(main));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetPrimitive().GetKind(), CollisionPrimitive::kAACylinder);
    EXPECT_FLOAT_EQ(body->GetPrimitive().GetRadius(), 2.0f);  // (1 + 3) / 2
    EXPECT_FLOAT_EQ(body->GetPrimitive().GetHeight(), 2.0f);
    EXPECT_NEAR(Length(model.GetLocalMatrix(main, nullptr).GetTranslation() -
                       VekVector3{0.0f, 1.0f, 0.0f}),
                0.0f, 1e-6f);
  }
  EntityHoverClass::ReleaseBodies();  // as the game state's end does
  geometry_test::ClearFixtures();
}
