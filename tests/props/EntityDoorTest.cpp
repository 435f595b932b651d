#include "props/EntityDoor.h"

#include <gtest/gtest.h>

#include <string>

#include "PosedPropWorld.h"
#include "collision/CollisionManager.h"
#include "core/VekHash.h"
#include "anim/ZephyrAnim.h"
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"

using namespace prop_test;

namespace {

using D = EntityDoorClass;
constexpr float kDoorTurn = 0.1f;

VekMatrix DoorAt(const VekVector3& p) { return VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, p); }

class DoorTest : public PosedPropWorld {
 protected:
  // A door class over the model "big" (bones "hp_a" at (0, 2, 0) and "hp_b" at (1, 0, 0); no
  // bodies of its own) with
  // the clip, triggers of radius 1 at the bones, both sounds and a leaf body: a box 1 x 1 x
  // 0.2 on the node "leaf", centred 1 m up, in the static list.
  EntityDoor* MakeDoor(const char* type, const char* clip, const Keys& triggers,
                       const VekVector3& at) {
    Keys keys = {{C::kGeometry, "big"},
                 {D::kAnimationBank, "rig"},
                 {D::kAnimation, clip},
                 {D::kOpenSound, "dooropen"},
                 {D::kCloseSound, "doorclose"},
                 {C::kStaticPrimitive, "leafbody box leaf 0 1 0 1 1 0.2"}};
    keys.insert(keys.end(), triggers.begin(), triggers.end());
    ReadClass("door", type, keys);
    Entity* e = Place(EntityClass::Find(VekHash(type).Get()), DoorAt(at));
    return e ? static_cast<EntityDoor*>(e) : nullptr;
  }
  using C = EntityPropClass;
  const Keys kFrontTrigger = {{D::kTrigger, "hp_a 1.0"}};
};

TEST_F(DoorTest, ClassKeysFillTheTablesAndIgnoreTheRest) {
  ReadClass("door", "gate", {{D::kAnimation, "open30"},  // before the bank: ignored
                             {D::kAnimationBank, "rig"},
                             {D::kAnimation, "nosuchclip"},  // unknown: a later key may try
                             {D::kAnimation, "open15"},
                             {D::kAnimation, "open60"},  // the clip is set: ignored
                             {D::kTrigger, "hp_a 1.5"},
                             {D::kTrigger, "hp_b"},  // the radius missing: what was read
                             {D::kTrigger, "hp_c 3"},
                             {D::kTrigger, "hp_d 4"},  // a fourth: ignored
                             {D::kOpenSound, "dooropen"},
                             {D::kCloseSound, "doorclose"}});
  auto* gate = static_cast<EntityDoorClass*>(EntityClass::Find(VekHash("gate").Get()));
  ASSERT_NE(gate, nullptr);
  EXPECT_TRUE(gate->IsRtti(VekHash("EntityDoorClass").Get()));
  EXPECT_TRUE(gate->IsRtti(EntityPropClass::rttiHashEntityPropClass));
  ASSERT_NE(gate->GetAnimation(), nullptr);
  EXPECT_EQ(gate->GetAnimation()->GetNameHash(), VekTEMPHash("open15"));
  const uint32_t bones[] = {VekTEMPHash("hp_a"), VekTEMPHash("hp_b"), VekTEMPHash("hp_c")};
  const float radii[] = {1.5f, 0.0f, 3.0f};
  for (int i = 0; i < D::kTriggerCount; ++i) {
    EXPECT_EQ(gate->GetTrigger(i).bone, bones[i]);
    EXPECT_EQ(gate->GetTrigger(i).radius, radii[i]);
  }
  EXPECT_EQ(gate->GetOpenSound().GetID(), VekHash("dooropen").Get());

  // A derived class keeps the clip and triggers, not the sounds.
  ReadClass("gate", "gate2", {});
  auto* gate2 = static_cast<EntityDoorClass*>(EntityClass::Find(VekHash("gate2").Get()));
  ASSERT_NE(gate2, nullptr);
  EXPECT_EQ(gate2->GetAnimation(), gate->GetAnimation());
  EXPECT_EQ(gate2->GetTrigger(2).bone, bones[2]);
  EXPECT_EQ(gate2->GetOpenSound().GetID(), 0u);
  EXPECT_EQ(gate2->GetCloseSound().GetID(), 0u);
  // Without a game model nothing is built.
  EXPECT_EQ(Place(gate2, DoorAt(VekVector3{0, 0, 0})), nullptr);
}

TEST_F(DoorTest, OpensWhileSomeoneIsNearAndClosesWhenNobodyIs) {
  EntityDoor* door = MakeDoor("gate", "open30", kFrontTrigger, VekVector3{10, 0, 10});
  ASSERT_NE(door, nullptr);
  EXPECT_TRUE(door->IsThreadActive());
  EXPECT_EQ(door->GetThreadList(), &Thread::HostTurnList());
  Visitor* visitor = MakeVisitor(VekVector3{10, 2, 10}, false);
  const float length = 1.0f;  // 30 frames

  // Each step: is the visitor in, how many opening and closing sounds so far, the time.
  struct Step {
    bool in;
    int opens, closes;
    float time;
  };
  const std::vector<Step> steps = {
      {false, 0, 0, 0.0f},  // nobody: stays closed and silent
      {true, 1, 0, 0.1f},   // arrives: the open sound once
      {true, 1, 0, 0.2f},   // stays: nothing more
      {false, 1, 1, 0.1f},  // leaves: the close sound once
      {true, 2, 1, 0.2f},   // alternating: the sounds alternate, the time moves by dt
      {false, 2, 2, 0.1f},
      {true, 3, 2, 0.2f},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    steps[i].in ? visitor->Enter() : visitor->Leave();
    door->Update(kDoorTurn);
    EXPECT_EQ(door->IsOpen(), steps[i].in);
    EXPECT_EQ(CountHeard("dooropen"), steps[i].opens);
    EXPECT_EQ(CountHeard("doorclose"), steps[i].closes);
    EXPECT_NEAR(door->GetTime(), steps[i].time, 1e-5f);
  }
  // Staying reaches the clip's length and holds there without a sound.
  for (int i = 0; i < 20; ++i) door->Update(kDoorTurn);
  EXPECT_EQ(door->GetTime(), length);
  EXPECT_EQ(CountHeard("dooropen"), 3);
  // Leaving closes it after the clip's length.
  visitor->Leave();
  for (int i = 0; i < 9; ++i) door->Update(kDoorTurn);
  EXPECT_GT(door->GetTime(), 0.0f);
  door->Update(kDoorTurn);
  EXPECT_NEAR(door->GetTime(), 0.0f, 1e-5f);
  EXPECT_EQ(CountHeard("doorclose"), 3);
  // The sounds play at the door.
  EXPECT_EQ(HeardSounds().back().at, VekVector3(10, 0, 10));
}

TEST_F(DoorTest, ClipsOpenOverTheirOwnLength) {
  const struct {
    const char* clip;
    int turns;  // of 0.1 s to the open pose
  } cases[] = {{"open15", 5}, {"open30", 10}, {"open60", 20}};
  float x = 0.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clip);
    x += 20.0f;
    EntityDoor* door = MakeDoor(c.clip, c.clip, kFrontTrigger, VekVector3{x, 0, 0});
    ASSERT_NE(door, nullptr);
    const VekMatrix* leaf = door->GetPose()->FindJointMatrix(VekTEMPHash("leaf"));
    ASSERT_NE(leaf, nullptr);
    EXPECT_NEAR(leaf->GetTranslation().y, 0.0f, 0.01f);  // closed at the start
    MakeVisitor(VekVector3{x, 2, 0}, true);
    for (int i = 0; i < c.turns / 2; ++i) door->Update(kDoorTurn);
    // Part-way through its own clip, as far up.
    EXPECT_NEAR(leaf->GetTranslation().y, 3.0f * float(c.turns / 2) / float(c.turns), 0.02f);
    for (int i = c.turns / 2; i < c.turns; ++i) door->Update(kDoorTurn);
    EXPECT_NEAR(leaf->GetTranslation().y, 3.0f, 0.01f);
  }
}

TEST_F(DoorTest, TwoVisitorsAtTwoTriggersCountAsOne) {
  EntityDoor* door = MakeDoor("gate", "open30", {{D::kTrigger, "hp_a 1"}, {D::kTrigger, "hp_b 1"}},
                              VekVector3{0, 0, 0});
  ASSERT_NE(door, nullptr);
  Visitor* a = MakeVisitor(VekVector3{0, 2, 0}, true);
  Visitor* b = MakeVisitor(VekVector3{1, 0, 0}, true);
  door->Update(kDoorTurn);
  door->Update(kDoorTurn);
  EXPECT_EQ(CountHeard("dooropen"), 1);
  a->Leave();  // the second trigger still has someone
  door->Update(kDoorTurn);
  EXPECT_TRUE(door->IsOpen());
  EXPECT_EQ(CountHeard("doorclose"), 0);
  b->Leave();
  door->Update(kDoorTurn);
  EXPECT_FALSE(door->IsOpen());
  EXPECT_EQ(CountHeard("doorclose"), 1);
}

TEST_F(DoorTest, WithoutItsBoneOrItsClipTheDoorStaysClosed) {
  EntityDoor* unknown = MakeDoor("nobone", "open30", {{D::kTrigger, "hp_missing 5"}},
                                 VekVector3{0, 0, 0});
  EntityDoor* noclip = MakeDoor("noclip", "nosuchclip", kFrontTrigger, VekVector3{0, 0, 0});
  ASSERT_NE(unknown, nullptr);
  ASSERT_NE(noclip, nullptr);
  MakeVisitor(VekVector3{0, 2, 0}, true);
  unknown->Update(kDoorTurn);
  EXPECT_FALSE(unknown->IsOpen());
  EXPECT_EQ(unknown->GetTime(), 0.0f);
  // Without a clip the door senses its visitor but has no length to open over.
  noclip->Update(kDoorTurn);
  EXPECT_EQ(noclip->GetTime(), 0.0f);
  EXPECT_EQ(noclip->GetPose()->GetCount(), 2u);
}

TEST_F(DoorTest, ALeafBodyBlocksTheDoorwayWhileClosed) {
  EntityDoor* door = MakeDoor("gate", "open30", kFrontTrigger, VekVector3{0, 0, 0});
  ASSERT_NE(door, nullptr);
  // A ray through the doorway, 1 m up, across the leaf.
  auto blocked = [&] {
    CollisionObject* hit = nullptr;
    const float f = CollisionManager::RayHit(VekVector3{0, 1, -3}, VekVector3{0, 1, 3}, hit,
                                             nullptr, nullptr, 0, 0, false);
    return f < 1.0f && hit == door;
  };
  EXPECT_TRUE(blocked());
  Visitor* visitor = MakeVisitor(VekVector3{0, 2, 0}, true);
  for (int i = 0; i < 10; ++i) door->Update(kDoorTurn);
  visitor->Leave();  // the visitor is not in the ray's way
  EXPECT_FALSE(blocked());
  for (int i = 0; i < 10; ++i) door->Update(kDoorTurn);
  EXPECT_TRUE(blocked());
}

// A door or animated prop whose model has a shadow volume sets the renderer's stencil shadow
// for its own draw: drawn z-fail while the camera's near plane may lie inside the volume cast
// along the sunlight, z-pass from afar, whatever the object drawn before it left.
TEST_F(DoorTest, APosedPropsShadowVolumeFollowsTheCamera) {
  const RenderOptionsT options = VuvRenderer::pcGetRenderOptions();
  RenderOptionsT set = options;
  set.values[5] = 2;  // stencil shadows on
  VuvRenderer::pcSetRenderOptions(set);
  const VekVector3 sun = VuvLight::_vSunlightDir;
  VuvLight::_vSunlightDir = VekVector3{0.0f, -1.0f, 0.0f};
  VuvCamera camera;
  camera.SetFrustum(0.5f, 1000.0f, 1.0f, 0.75f);
  VuvRenderer::SetCamera(&camera);

  ReadClass("door", "shadowgate", {{C::kGeometry, "shadow"}});
  ReadClass("animatedprop", "shadowbeast", {{C::kGeometry, "shadow"}});
  struct Case {
    const char* type;
    VekVector3 camera;
    bool zfail;
  };
  for (const Case& c : {Case{"shadowgate", {0, 1, 5}, true}, Case{"shadowgate", {0, 1, 500}, false},
                        Case{"shadowbeast", {0, 1, 5}, true},
                        Case{"shadowbeast", {0, 1, 500}, false}}) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.camera.z);
    Entity* e = Place(EntityClass::Find(VekHash(c.type).Get()), DoorAt(VekVector3{0, 0, 0}));
    ASSERT_NE(e, nullptr);
    auto* prop = static_cast<EntityProp*>(e);
    camera.SetMatrix(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, c.camera));
    VuvRenderer::SetStencilShadowZFail(!c.zfail);
    prop->Render(0, 1.0f, 0);
    EXPECT_EQ(VuvRenderer::GetStencilShadowZFail(), c.zfail);
  }
  VuvRenderer::SetCamera(nullptr);
  VuvLight::_vSunlightDir = sun;
  VuvRenderer::pcSetRenderOptions(options);
}

}  // namespace
