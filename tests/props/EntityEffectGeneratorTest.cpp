// Effect props and the effect generator of geometry entities: effects placed without an
// entity, lights built on listed bones in bone order, following their bones, posed owners and
// the lights' end with their owner.

#include <gtest/gtest.h>

#include <string>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "effects/SKEffectClass.h"
#include "support/RecordingEffect.h"
#include "entity/EntityGeometryClass.h"
#include "props/EntityBuilding.h"
#include "props/EntityEffect.h"
#include "props/EntityEffectGenerator.h"
#include "props/EntityLight.h"
#include "props/EntityLightClass.h"
#include "render/VuvPose.h"
#include "BuildingWorld.h"

namespace {

using prop_test::Keys;
using Geo = EntityGeometryClass;

class EffectGeneratorTest : public prop_test::BuildingWorld {
 protected:
  void SetUp() override {
    BuildingWorld::SetUp();
    Derive("light", "lamp", {{EntityLightClass::kColor, "255 0 0"}});
  }
  void TearDown() override {
    SKEffect::s_EffectClasses.Clear();
    BuildingWorld::TearDown();
  }
  // Light keys of a geometry class: the light class, then the bone it goes on.
  static Keys LightsOn(std::initializer_list<const char*> bones, const char* light = "lamp") {
    Keys keys = {{EntityBuildingClass::kGeometry, "rig"}};
    for (const char* bone : bones) {
      keys.push_back({Geo::kAttachedLight, light});
      keys.push_back({Geo::kAttachedLightJoint, bone});
    }
    return keys;
  }
  static VekVector3 At(const EntityLight* light) { return light->GetStoredMatrix().GetTranslation(); }
};

// A posed building kind: its pose moves bone "b1" of the rig 3 m up.
class PosedBuilding : public EntityBuilding {
 public:
  PosedBuilding(EntityBuildingClass* c, const EntityDesc& desc) : EntityBuilding(c, desc) {
    mJoint.Reset();
    mJoint.SetTranslation(VekVector3{1.0f, 4.0f, 0.0f});
    mPose.SetJointMatrix(VekTEMPHash("b1"), &mJoint);
  }
  const VuvPose* GetPose() const override { return &mPose; }

 private:
  VekMatrix mJoint;
  VuvPose mPose;
};

// An effect prop places its effect at the placement and builds no entity; derived classes do
// not inherit the effect; an unknown effect builds nothing.
TEST_F(EffectGeneratorTest, EffectPropsPlaceEffectsWithoutEntities) {
  new EntityEffectClass(VekHash("effectprop").Get());
  RecordingEffectClass sparks;
  SKEffect::s_EffectClasses.Add(VekHash("sparks").Get(), &sparks);
  auto* named = static_cast<EntityEffectClass*>(
      Derive("effectprop", "fountain", {{EntityEffectClass::kEffect, "sparks"}}));
  auto* child = static_cast<EntityEffectClass*>(Derive("fountain", "fountain2", {}));
  auto* unknown = static_cast<EntityEffectClass*>(
      Derive("effectprop", "nothing", {{EntityEffectClass::kEffect, "smoke"}}));
  ASSERT_TRUE(named && child && unknown);
  EXPECT_EQ(named->GetEffect(), &sparks);
  EXPECT_EQ(child->GetEffect(), nullptr);
  EXPECT_EQ(unknown->GetEffect(), nullptr);

  EntityDesc desc;
  desc.matrix.SetTranslation(VekVector3{3, 4, 5});
  EXPECT_EQ(named->Build(desc), nullptr);
  ASSERT_EQ(sparks.GetBuiltCount(), 1);
  EXPECT_EQ(sparks.GetBuilt(0)->GetMatrix().GetTranslation(), (VekVector3{3, 4, 5}));
  EXPECT_EQ(child->Build(desc), nullptr);
  EXPECT_EQ(unknown->Build(desc), nullptr);
  EXPECT_EQ(sparks.GetBuiltCount(), 1);
}

// Seven bones named by the class's keys: the list keeps six, which give six lights in the
// model's bone order (not the list's); unknown light classes take no slot; the lights shine at
// their bones and start lit.
TEST_F(EffectGeneratorTest, SixLightsInBoneOrder) {
  auto* c = static_cast<EntityBuildingClass*>(
      Derive("destructablebuilding", "tower", LightsOn({"b6", "b0", "b5", "b1", "b4", "b2", "b3"})));
  ASSERT_EQ(c->GetEffectOwner().count, 6u);  // the list itself holds six
  EntityBuilding* b = PlaceBuilding(c, VekVector3{0, 0, 10});
  ASSERT_NE(b, nullptr);
  const EntityEffectGenerator& g = b->GetEffectGenerator();
  EXPECT_TRUE(g.IsActive());
  const float boneX[6] = {0, 1, 2, 4, 5, 6};  // "b3", the seventh named, is not in the list
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(g.GetLight(i), nullptr);
    EXPECT_EQ(At(g.GetLight(i)), (VekVector3{boneX[i], 1.0f, 10.0f}));
    EXPECT_TRUE(g.GetLight(i)->IsOn());
    EXPECT_EQ(g.GetLight(i)->GetColor(), VuvColor(255, 0, 0, 255));
  }

  auto* gaps = static_cast<EntityBuildingClass*>(Derive(
      "destructablebuilding", "gaps",
      {{EntityBuildingClass::kGeometry, "rig"}, {Geo::kAttachedLight, "nolamp"},
       {Geo::kAttachedLightJoint, "b0"}, {Geo::kAttachedLight, "lamp"},
       {Geo::kAttachedLightJoint, "b2"}, {Geo::kAttachedLightJoint, "b9"}}));
  EntityBuilding* g2 = PlaceBuilding(gaps, VekVector3{0, 0, 0});
  ASSERT_NE(g2->GetEffectGenerator().GetLight(0), nullptr);
  EXPECT_EQ(At(g2->GetEffectGenerator().GetLight(0)), (VekVector3{2, 1, 0}));
  EXPECT_EQ(g2->GetEffectGenerator().GetLight(1), nullptr);
}

// Lights on the four light-bone names follow their bones each frame, in slot order; lights on
// other bones stay where they were made; a posed owner's lights sit at their joints.
TEST_F(EffectGeneratorTest, LightsFollowLightBonesAndPoses) {
  EntityBuilding* owner = PlaceBuilding(
      Derive("destructablebuilding", "host", {{EntityBuildingClass::kGeometry, "x"}}),
      VekVector3{0, 0, 0});
  ASSERT_NE(owner, nullptr);
  // A model whose bones are: a light bone, a plain bone, another light bone.
  VuvModel::Info info = prop_test::ModelInfo(1.0f, false);
  info.bones = {prop_test::BoneAt("plain", VekVector3{0, 0, 1}),
                prop_test::BoneAt("other", VekVector3{0, 0, 2}),
                prop_test::BoneAt("third", VekVector3{0, 0, 3})};
  info.bones[0].key = EntityEffectGenerator::kLightBones[2];
  info.bones[2].key = EntityEffectGenerator::kLightBones[0];
  const VuvModel model(info);
  EffectOwner list;
  list.count = 3;
  for (uint32_t i = 0; i < 3; ++i) {
    list.bones[i] = info.bones[i].key;
    list.lights[i] = VekHash("lamp").Get();
  }
  VekMatrix world = owner->GetMatrix();
  EntityEffectGenerator g;
  g.Init(owner, &model, &world);
  g.InitLights(list);
  ASSERT_TRUE(g.GetLight(0) && g.GetLight(1) && g.GetLight(2));

  VekMatrix moved;
  moved.Reset();
  moved.SetTranslation(VekVector3{10, 0, 0});
  owner->SetMatrix(moved);
  g.Update(0.1f);
  // Slot 0 goes to the first light bone (bone 0), slot 1 to the second (bone 2); slot 2 stays.
  EXPECT_EQ(At(g.GetLight(0)), (VekVector3{10, 0, 1}));
  EXPECT_EQ(At(g.GetLight(1)), (VekVector3{10, 0, 3}));
  EXPECT_EQ(At(g.GetLight(2)), (VekVector3{0, 0, 3}));
  // The countdown runs down while positive.
  g.SetCountdown(0.5f);
  g.Update(0.2f);
  EXPECT_FLOAT_EQ(g.GetCountdown(), 0.3f);
}

// A model with eight bones carrying light-bone names: the six lights go to the first six of
// them and the last two are left alone (no slot past the sixth is touched).
TEST_F(EffectGeneratorTest, MoreLightBonesThanSlotsStopAtSix) {
  EntityBuilding* owner = PlaceBuilding(
      Derive("destructablebuilding", "host", {{EntityBuildingClass::kGeometry, "x"}}),
      VekVector3{0, 0, 0});
  VuvModel::Info info = prop_test::ModelInfo(1.0f, false);
  info.bones.clear();
  for (int i = 0; i < 8; ++i) {
    info.bones.push_back(prop_test::BoneAt("b", VekVector3{float(i), 0, 0}));
    info.bones.back().key = EntityEffectGenerator::kLightBones[i % 4];
  }
  const VuvModel model(info);
  EffectOwner list;
  list.count = 4;
  for (uint32_t k = 0; k < 4; ++k) {
    list.bones[k] = EntityEffectGenerator::kLightBones[k];
    list.lights[k] = VekHash("lamp").Get();
  }
  EntityEffectGenerator g;
  g.Init(owner, &model, &owner->GetMatrix());
  g.InitLights(list);
  for (int i = 0; i < 6; ++i) ASSERT_NE(g.GetLight(i), nullptr) << i;
  VekMatrix moved;
  moved.Reset();
  moved.SetTranslation(VekVector3{0, 5, 0});
  owner->SetMatrix(moved);
  g.Update(0.1f);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(At(g.GetLight(i)), (VekVector3{float(i), 5, 0})) << i;
}

TEST_F(EffectGeneratorTest, PosedOwnersLightsSitAtTheirJoints) {
  auto* c = static_cast<EntityBuildingClass*>(
      Derive("destructablebuilding", "posed", LightsOn({"b1"})));
  EntityDesc desc;
  desc.matrix.SetTranslation(VekVector3{0, 0, 5});
  PosedBuilding b(c, desc);
  EntityLight* light = b.GetEffectGenerator().GetLight(0);
  ASSERT_NE(light, nullptr);
  // Built before the pose exists: the bone's place. A frame later: the joint's.
  EXPECT_EQ(At(light), (VekVector3{1, 1, 5}));
  EntityEffectGenerator g;
  VekMatrix world = b.GetMatrix();
  const VuvModel* rig = GameModel::Find(VekHash("rig").Get())->GetVuvModel();
  g.Init(&b, rig, &world);
  EffectOwner list;
  list.count = 1;
  list.bones[0] = VekTEMPHash("b1");
  list.lights[0] = VekHash("lamp").Get();
  g.InitLights(list);
  ASSERT_NE(g.GetLight(0), nullptr);
  EXPECT_EQ(At(g.GetLight(0)), (VekVector3{1, 4, 5}));
}

// Deleting the owner switches its lights off and returns them to the pool "EntityLight".
TEST_F(EffectGeneratorTest, DeletingTheOwnerFreesItsLights) {
  MemoryPool& pool = EntityLightClass::GetPool();
  const uint32_t before = pool.GetInUse();
  const int frameTasks = Thread::CurrentFrameList().GetCount();
  auto* c = static_cast<EntityBuildingClass*>(
      Derive("destructablebuilding", "lit", LightsOn({"b0", "b1", "b2"})));
  EntityDesc desc;
  auto* b = static_cast<EntityBuilding*>(c->Build(desc));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pool.GetInUse(), before + 3);
  // Three animated lights and the generator run every frame.
  EXPECT_EQ(Thread::CurrentFrameList().GetCount(), frameTasks + 4);
  b->RemoveFromCollisionManager();
  delete b;
  EXPECT_EQ(pool.GetInUse(), before);
  EXPECT_EQ(Thread::CurrentFrameList().GetCount(), frameTasks);
  Frame(0.1f);
}

}  // namespace
