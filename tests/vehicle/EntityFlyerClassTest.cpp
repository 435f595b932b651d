// The flyer and carrier definitions: the key table with its transforms, thrust-effect records,
// the geometry key's bodies and landed height, derived copies, and the carrier's cargo slots.

#include "vehicle/EntityFlyerClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tools/chunk/ChunkWriter.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionMesh.h"
#include "tools/collision/CollisionMeshWriter.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "tests/entity/GeometryTestKind.h"
#include "tools/level/LevelWriter.h"
#include "support/ArenaHeap.h"
#include "support/ExactBuffer.h"
#include "support/LogCapture.h"
#include "support/ModelBone.h"
#include "vehicle/EntityCarrierClass.h"

namespace {

class VehicleFlyerClass : public ::testing::Test {
 protected:
  void SetUp() override {
    EntityClass::UnlinkAll();
    EntityFlyerClass::ResetReadingState();
    root = std::make_unique<EntityFlyerClass>(VekHash("flyer").Get());
  }
  void TearDown() override {
    type.reset();
    root.reset();
    EntityClass::UnlinkAll();
    CollisionMesh::ClearAll();
    geometry_test::ClearFixtures();
  }
  EntityFlyerClass& Derive(EntityFlyerClass& base, const char* name) {
    type.reset(static_cast<EntityFlyerClass*>(base.Derive(VekHash(name).Get())));
    return *type;
  }

  ArenaHeap heap{8 << 20};
  std::unique_ptr<EntityFlyerClass> root;
  std::unique_ptr<EntityFlyerClass> type;
};

// Reads every chunk of a written file with the reader.
template <class Read>
void ReadAll(const std::vector<uint8_t>& data, Read read) {
  const ExactBuffer bytes(data);
  VekMemChunk file(bytes.data(), bytes.size());
  ASSERT_TRUE(file.IsValid());
  while (file.HasNextChild()) {
    VekMemChunk child = file.ReadNextChild();
    read(child);
  }
}

}  // namespace

TEST_F(VehicleFlyerClass, KeysSetTheirMembersWithTheirTransforms) {
  EntityFlyerClass& c = *root;
  struct Case {
    uint32_t key;
    const char* value;
    const float* member;
    float expected;
  };
  const Case cases[] = {
      {0x9f8a0040, "6", &c.mAcceleration, 6.0f},         // Acceleration
      {0xfbe2eb62, "12", &c.mMinSpeed, 12.0f},           // MinSpeed
      {0x838bda20, "25", &c.mMidSpeed, 25.0f},           // MidSpeed
      {0x86df0364, "40", &c.mMaxSpeed, 40.0f},           // MaxSpeed
      {0x0f77c4e8, "1.2", &c.mTurnRate, 1.5f},           // TurnRate: at least 1.5
      {0x0f77c4e8, "2.5", &c.mTurnRate, 2.5f},
      {0xf4f5f38f, "4", &c.mLevelRate, 4.0f},            // LevelRate
      {0x5107fafc, "6", &c.mTakeOffHeight, 6.0f},        // TakeOffHeight
      {0x7642977a, "2", &c.mLandedHeight, 2.0f},         // LandedHeight
      {0x58c16227, "0.5", &c.mEngineLoadRiseRate, 2.0f},  // EngineLoadRiseTime: a rate
      {0x0adfd097, "4", &c.mEngineLoadFallRate, 0.25f},   // EngineLoadFallTime
      {0x86df0364, "not a number", &c.mMaxSpeed, 40.0f},  // a failed scan keeps the member
  };
  for (const Case& k : cases) {
    c.SetProperty(k.key, k.value);
    EXPECT_FLOAT_EQ(*k.member, k.expected) << std::hex << k.key << " " << k.value;
  }
  c.SetProperty(0x2cdb588a, "5 1 2");  // CollisionThreshold
  EXPECT_FLOAT_EQ(c.mCollisionThreshold.z, 2.0f);
  // A time of 0 or less makes the load follow its target at once.
  c.SetProperty(0x58c16227, "0");
  EXPECT_TRUE(std::isinf(c.mEngineLoadRiseRate));
  c.SetProperty(0x64c511a4, "9");  // PassengerSlots
  EXPECT_EQ(c.mNumPassengerSlots, 4);
  c.SetProperty(0x64c511a4, "-2");
  EXPECT_EQ(c.mNumPassengerSlots, 0);
}

// Thrust-effect records open in order; their keys fill the open one; a fifth effect opens
// nothing and the keys after it are ignored.
TEST_F(VehicleFlyerClass, ThrustEffectRecords) {
  EntityFlyerClass& c = *root;
  c.SetProperty(0xf174a3f8, "3");  // ThrustEffectScaleMin with no record open: nothing
  for (int i = 0; i < 4; ++i) {
    c.SetProperty(EntityFlyerClass::kThrustEffect, "jet");
    c.SetProperty(0xf174a3f8, "0.5");  // ThrustEffectScaleMin
    c.SetProperty(0x34775769, "1 2 3");  // ThrustEffectOffset
  }
  EXPECT_EQ(c.GetThrustEffectCount(), 4);
  EXPECT_FLOAT_EQ(c.mThrustEffects[3].mOffset.z, 3.0f);
  c.SetProperty(EntityFlyerClass::kThrustEffect, "fifth");
  EXPECT_EQ(EntityFlyerClass::GetThrustRecord(), -1);
  c.SetProperty(0xc3fd784a, "9");  // ThrustEffectScaleMax
  for (const FlyerThrustEffect& e : c.mThrustEffects) {
    EXPECT_EQ(e.mEffect, VekHash("jet").Get());
    EXPECT_FLOAT_EQ(e.mScaleMin, 0.5f);
    EXPECT_FLOAT_EQ(e.mScaleMax, 1.0f);
  }
}

// A derived type starts with vehicle type 7 and cockpit -1 whatever its base set, takes every
// flight value of the base, and a thrust effect of its own fills the record after the base's.
TEST_F(VehicleFlyerClass, DerivedTypesCopyTheFlightValues) {
  root->SetProperty(0x5233b817, "fighter");  // VehicleType
  root->mFirstPersonGeometry = 3;
  root->SetProperty(0x86df0364, "45");
  root->SetProperty(0x61195c0a, "2");  // TakeOffTime
  root->SetProperty(EntityFlyerClass::kThrustEffect, "left_jet");
  root->SetProperty(EntityFlyerClass::kThrustEffect, "right_jet");
  EntityFlyerClass& d = Derive(*root, "bomber");
  EXPECT_EQ(d.GetVehicleType(), 7);
  EXPECT_EQ(d.mFirstPersonGeometry, -1);
  EXPECT_FLOAT_EQ(d.mSoundRadius, 1.0f);
  EXPECT_FLOAT_EQ(d.mMaxSpeed, 45.0f);
  EXPECT_FLOAT_EQ(d.mTakeOffTime, 2.0f);
  EXPECT_EQ(d.GetThrustEffectCount(), 2);
  d.SetProperty(EntityFlyerClass::kThrustEffect, "tail_jet");
  EXPECT_EQ(EntityFlyerClass::GetThrustRecord(), 2);
  EXPECT_EQ(d.mThrustEffects[2].mEffect, VekHash("tail_jet").Get());
  EXPECT_EQ(root->GetThrustEffectCount(), 2);
  EXPECT_TRUE(d.GetCollisionModel().mOwnerFlag0);  // no flyer lands on another
  EXPECT_EQ(d.mControllableClass.pilotType, ControllableClass::kPilotVehicle);
  // The chase camera follows with the camera settings' own tensions, unlike the ground kinds.
  for (int i = 0; i < CameraTrackSetting::kTensionCount; ++i) {
    EXPECT_FLOAT_EQ(d.mCameraTrack.tension[i], CameraTrackSetting::kDefaultTension) << i;
  }
}

// Flyer types read from written class chunks. A model without bodies gets only "main_body";
// with a collision mesh of the model's name the masks of soft bodies and ordnance select only
// "CollisionMesh". The landed height is the depth of the model's box below its origin, unless
// a LandedHeight key comes after the geometry.
TEST_F(VehicleFlyerClass, TypesFromClassChunksAndTheGeometryKey) {
  const VekVector3 min{-2.0f, -1.5f, -4.0f}, max{2.0f, 3.0f, 4.0f};
  geometry_test::FileGameModel("plane", geometry_test::Box(min, max));
  geometry_test::FileGameModel("meshed_plane", geometry_test::Box(min, max));
  ChunkWriter mesh;
  WriteCollisionMesh(mesh, BuildCollisionMesh(TwoLeafMeshSource("meshed_plane", 0.0f, 0.0f, 2.0f)));
  {
    const ExactBuffer bytes(mesh.Data());
    VekMemChunk chunk(bytes.data(), bytes.size());
    ASSERT_TRUE(CollisionMesh::Read(chunk));
  }
  LevelWriter w;
  w.ClassChunk("entc", "flyer", "plane_type", {{EntityGeometryClass::kGeometryName, "plane"}});
  w.ClassChunk("entc", "flyer", "meshed_type",
               {{EntityGeometryClass::kGeometryName, "meshed_plane"},
                {EntityFlyerClass::kLandedHeight, "2.5"}});
  ReadAll(w.Finish(), [](VekMemChunk& c) { EntityClass::Read(c); });

  auto* plane = static_cast<EntityFlyerClass*>(EntityClass::Find(VekHash("plane_type").Get()));
  ASSERT_NE(plane, nullptr);
  ASSERT_TRUE(plane->IsRtti(EntityFlyerClass::rttiHashEntityFlyerClass));
  EXPECT_FLOAT_EQ(plane->mLandedHeight, 1.5f);
  EXPECT_FLOAT_EQ(plane->mCameraTrack.extra.y, 2.7f);
  const CollisionModel& bare = plane->GetCollisionModel();
  ASSERT_EQ(bare.GetNumBodies(), 1);
  const int main = bare.GetMaskId(VekHash("main_body").Get());
  ASSERT_EQ(main, 0);
  const auto* cylinder = dynamic_cast<const CollisionBodyPrimitive*>(bare.GetBody(main));
  ASSERT_NE(cylinder, nullptr);
  EXPECT_FLOAT_EQ(cylinder->GetPrimitive().GetRadius(), 3.0f);  // (2 + 4) / 2
  EXPECT_FLOAT_EQ(cylinder->GetPrimitive().GetHeight(), 4.5f);
  EXPECT_TRUE(bare.mCountsAsStatic);

  auto* meshed = static_cast<EntityFlyerClass*>(EntityClass::Find(VekHash("meshed_type").Get()));
  ASSERT_NE(meshed, nullptr);
  EXPECT_FLOAT_EQ(meshed->mLandedHeight, 2.5f);  // the later key wins
  const CollisionModel& model = meshed->GetCollisionModel();
  EXPECT_EQ(model.GetNumBodies(), 2);
  const int meshBody = model.GetMaskId(VekHash("CollisionMesh").Get());
  ASSERT_GE(meshBody, 0);
  EXPECT_GE(model.GetMaskId(VekHash("main_body").Get()), 0);
  for (CollisionObjectType t : {kCollisionSoft, kCollisionOrdnance}) {
    EXPECT_EQ(model.GetCollisionMask(t).Get(), 1u << meshBody) << t;
  }
  EntityFlyerClass::ReleaseBodies();
}

// A type derived from a type whose weapon section aims a turned joint through a chain of two
// aimers keeps both: the joint's rest rotation and the chained aimer come with the copy (one
// of its own: the base keeps its chain).
TEST_F(VehicleFlyerClass, DerivedTypesKeepTheBasesAimerJointsAndChain) {
  constexpr uint32_t kAimerNodeName = 0xc182abc2, kNextAimer = 0x665d96ea;
  VuvModel::Info info = geometry_test::Box({-2.0f, -1.0f, -3.0f}, {2.0f, 2.0f, 3.0f});
  VuvModel::Info::Bone gun = ModelBone("gun", {0.0f, 1.5f, 0.5f}, "root");
  // The gun's joint rests a quarter turn about Y: its Z axis is the model's X axis.
  gun.matrix = VekMatrix(VekVector3{0.0f, 0.0f, -1.0f}, VekVector3{0.0f, 1.0f, 0.0f},
                         VekVector3{1.0f, 0.0f, 0.0f}, VekVector3{0.0f, 1.5f, 0.5f});
  info.bones = {ModelBone("root", {0.0f, 0.0f, 0.0f}, ""), gun,
                ModelBone("barrel", {1.0f, 1.5f, 0.5f}, "gun")};
  geometry_test::FileGameModel("gunship", info);
  LevelWriter w;
  w.ClassChunk("entc", "flyer", "gunship_base",
               {{EntityGeometryClass::kGeometryName, "gunship"},
                {VehicleWeaponSections::kWeaponSection, "1"},
                {kAimerNodeName, "gun"},
                {kNextAimer, ""},
                {kAimerNodeName, "barrel"}});
  w.ClassChunk("entc", "gunship_base", "gunship", {{0x5233b817, "Fighter"}});  // VehicleType
  ReadAll(w.Finish(), [](VekMemChunk& c) { EntityClass::Read(c); });

  auto* base = static_cast<EntityFlyerClass*>(EntityClass::Find(VekHash("gunship_base").Get()));
  auto* derived = static_cast<EntityFlyerClass*>(EntityClass::Find(VekHash("gunship").Get()));
  ASSERT_NE(base, nullptr);
  ASSERT_NE(derived, nullptr);
  const AimerClass& from = base->mWeapons.aimers[0];
  const AimerClass& copy = derived->mWeapons.aimers[0];
  ASSERT_NEAR(std::fabs(from.restRot.y), std::sqrt(0.5f), 1e-5f);  // the turned joint
  EXPECT_EQ(copy.nodeHash, VekTEMPHash("gun"));
  EXPECT_NEAR(copy.restRot.x, from.restRot.x, 1e-6f);
  EXPECT_NEAR(copy.restRot.y, from.restRot.y, 1e-6f);
  EXPECT_NEAR(copy.restRot.z, from.restRot.z, 1e-6f);
  EXPECT_NEAR(copy.restRot.w, from.restRot.w, 1e-6f);
  ASSERT_NE(from.next, nullptr);
  ASSERT_NE(copy.next, nullptr);
  EXPECT_NE(copy.next, from.next);
  EXPECT_EQ(copy.next->nodeHash, VekTEMPHash("barrel"));
  EXPECT_EQ(copy.next->parentHash, VekTEMPHash("gun"));
  EntityFlyerClass::ReleaseBodies();
}

// The carrier definition: a kind of flyer definition; an offset then a missing bone give one
// slot (the bone's hash waits in the second record); a fifth slot is refused with a warning.
TEST_F(VehicleFlyerClass, CarrierSlots) {
  EntityCarrierClass carrierRoot(VekHash("carrier").Get());
  EXPECT_TRUE(carrierRoot.IsRtti(EntityFlyerClass::rttiHashEntityFlyerClass));
  EXPECT_TRUE(carrierRoot.IsRtti(EntityCarrierClass::rttiHashEntityCarrierClass));
  EXPECT_FALSE(root->IsRtti(EntityCarrierClass::rttiHashEntityCarrierClass));
  EXPECT_EQ(carrierRoot.mControllableClass.pilotType, ControllableClass::kPilotNone);
  std::unique_ptr<EntityCarrierClass> c(
      static_cast<EntityCarrierClass*>(carrierRoot.Derive(VekHash("lifter").Get())));
  c->SetProperty(EntityCarrierClass::kCargoOffset, "0 -3 0");
  c->SetProperty(EntityCarrierClass::kCargoNode, "no_such_bone");
  EXPECT_EQ(c->mNumCargoSlots, 1);
  EXPECT_FLOAT_EQ(c->mCargoSlotDefs[0].mOffset.y, -3.0f);
  EXPECT_EQ(c->mCargoSlotDefs[1].mNode, VekTEMPHash("no_such_bone"));
  c->SetProperty(0x86df0364, "33");  // a flyer key
  EXPECT_FLOAT_EQ(c->mMaxSpeed, 33.0f);

  LogCapture log;
  for (int i = 0; i < 4; ++i) c->SetProperty(EntityCarrierClass::kCargoOffset, "1 -1 1");
  EXPECT_EQ(c->mNumCargoSlots, 4);
  EXPECT_EQ(log.Count(), 1u);
  c->SetProperty(EntityCarrierClass::kCargoNode, "anything");
  EXPECT_EQ(log.Count(), 2u);
  EXPECT_EQ(c->mNumCargoSlots, 4);

  std::unique_ptr<EntityCarrierClass> derived(
      static_cast<EntityCarrierClass*>(c->Derive(VekHash("heavy_lifter").Get())));
  EXPECT_EQ(derived->mNumCargoSlots, 4);
  EXPECT_FLOAT_EQ(derived->mCargoSlotDefs[0].mOffset.y, -3.0f);
}
