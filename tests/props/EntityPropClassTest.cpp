/*
 * Checks what an entity prop class holds after its keys have been read. Most tests pass an ordered
 * key list to ReadClass under a parent type, fetch the result with Class and compare its bodies,
 * masks, tints and attachments; the last two also construct classes directly. Key order matters,
 * because the geometry supplies the bodies and bones that later keys name, and a selected object
 * or effect serves the attach points after it. The running masks and the selection outlive a
 * single class and pass to the next one read, until EntityPropClass::ResetReadingState starts them
 * afresh.
 */
#include "props/EntityPropClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "PropWorld.h"
#include "collision/CollisionBody.h"
#include "collision/CollisionObjectType.h"
#include "effects/SKEffectClass.h"
#include "support/RecordingEffect.h"
#include "entity/GameModel.h"
#include "support/LogCapture.h"

using namespace prop_test;

namespace {

using C = EntityPropClass;

// Bit i of the result stands for the body that GetBody(i) returns, so 0b10 means body 1 alone.
uint32_t Mask(const EntityPropClass& c, CollisionObjectType type) {
  return c.GetCollisionModel().GetCollisionMask(type).Get();
}
// Joins the four bytes as decimal numbers, so one string comparison covers a whole tint and a
// failure prints all four. std::to_string takes each uint8_t as an integer, not as a character.
std::string Tint(const uint8_t* t) {
  return std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + " " +
         std::to_string(t[3]);
}

// The primitive keys and the one mask each lets its new body into.
constexpr CollisionObjectType kPrimitiveMasks[] = {kCollisionTerrain, kCollisionStatic,
                                                   kCollisionRigid, kCollisionSoft,
                                                   kCollisionOrdnance};

using PropClassKeys = PropWorld;

// One class per row, derived from "prop", read from its "entc" chunk.
TEST_F(PropClassKeys, KeysLeaveTheirStateInTheClass) {
  new AttachedKind(VekHash("lamp").Get());
  // The keys are an ordered list in which a key may repeat, because several rows depend on a later
  // value meeting the state an earlier one left.
  struct Case {
    const char* name;
    Keys keys;
    std::function<void(const EntityPropClass&)> check;
  };
  const std::string x = "x";
  const Case cases[] = {
      {"geometry: two table bodies and the mesh",
       {{C::kGeometry, x}},
       [](const EntityPropClass& c) {
         EXPECT_EQ(c.GetGameModel(), GameModel::Find(VekHash("x").Get()));
         const CollisionModel& m = c.GetCollisionModel();
         // Guards the GetBody calls below. Inside a lambda a failed ASSERT leaves only the lambda,
         // so the remaining rows still run.
         ASSERT_EQ(m.GetNumBodies(), 3);
         // The order p0, p1, mesh fixes the mask bits the other rows use: p0 is bit 0, p1 bit 1
         // and the mesh bit 2, so 0b111 covers the whole geometry.
         EXPECT_EQ(m.GetBody(0)->GetNameHash(), VekHash("p0").Get());
         EXPECT_EQ(m.GetBody(1)->GetNameHash(), VekHash("p1").Get());
         EXPECT_EQ(m.GetBody(2)->GetNameHash(), VekHash("CollisionMesh").Get());
         // Copies: the table keeps its own bodies.
         EXPECT_NE(m.GetBody(0), CollisionBodyPrimitive::Find(VekHash("x0").Get()));
       }},
      {"lighting \"D\" is dynamic", {{C::kLighting, "D"}},
       [](const EntityPropClass& c) { EXPECT_TRUE(c.IsDynamicLighting()); }},
      {"lighting \"stat\" after dynamic is static", {{C::kLighting, "dyn"}, {C::kLighting, "stat"}},
       [](const EntityPropClass& c) { EXPECT_FALSE(c.IsDynamicLighting()); }},
      {"lighting \"\" and \"other\" change nothing",
       {{C::kLighting, "DYNAMIC"}, {C::kLighting, ""}, {C::kLighting, "other"},
        {C::kLighting, "staticx"}},
       [](const EntityPropClass& c) { EXPECT_TRUE(c.IsDynamicLighting()); }},
      {"tint numbers keep their low byte; a short tint changes only what it reads",
       {{C::kMinTint, "0x1ff 258 -1 4"}, {C::kMaxTint, "7 8"}},
       [](const EntityPropClass& c) {
         // 0x1ff is 511, whose low byte is 255; 258 is 256 + 2 and leaves 2; -1 has all bits set
         // and leaves 255.
         EXPECT_EQ(Tint(c.GetMinTint()), "255 2 255 4");
         // Only two numbers were given, so the last two bytes keep their default of 255.
         EXPECT_EQ(Tint(c.GetMaxTint()), "7 8 255 255");
       }},
      {"HSV and reflection", {{C::kHSVTint, ""}, {C::kReflection, "2"}},
       [](const EntityPropClass& c) {
         // The key's presence is enough: its value here is empty.
         EXPECT_TRUE(c.IsHSVTint());
         EXPECT_TRUE(c.IsReflective());
       }},
      {"an unreadable reflection counts as 0", {{C::kReflection, "1"}, {C::kReflection, "yes"}},
       [](const EntityPropClass& c) { EXPECT_FALSE(c.IsReflective()); }},
      {"collision flags", {{C::kLandingSurface, "3"}, {C::kLandingHazard, "0"}, {C::kRigidPartner, ""}},
       [](const EntityPropClass& c) {
         // The value 3 shows that a number other than 1 also sets the flag, while 0 leaves its
         // flag off and the rigid partner key needs no value.
         EXPECT_TRUE(c.GetCollisionModel().mOwnerFlag0);
         EXPECT_FALSE(c.GetCollisionModel().mOwnerFlag1);
         EXPECT_TRUE(c.GetCollisionModel().mSeesStaticAsRigid);
       }},
      {"\"CLEAR\" empties the rigid mask; a later body starts it again",
       {{C::kGeometry, x}, {C::kRigidBody, "p0"}, {C::kRigidBody, "CLEAR"}},
       [](const EntityPropClass& c) { EXPECT_EQ(Mask(c, kCollisionRigid), 0u); }},
      {"after a clearing word the rigid mask holds the next body alone",
       {{C::kGeometry, x}, {C::kRigidBody, "p0"}, {C::kRigidBody, "none"}, {C::kRigidBody, "p1"}},
       [](const EntityPropClass& c) { EXPECT_EQ(Mask(c, kCollisionRigid), 0b10u); }},
      {"a rigid-only body leaves the default and ordnance masks",
       {{C::kGeometry, x}, {C::kRigidOnlyBody, "p1"}},
       [](const EntityPropClass& c) {
         EXPECT_EQ(Mask(c, kCollisionRigid), 0b10u);
         // Body 1 has been taken out: 0b111 without 0b10 is 0b101. The & 0b111 limits the
         // comparison to the three bodies of the geometry.
         EXPECT_EQ(Mask(c, kCollisionSoft) & 0b111u, 0b101u);
         EXPECT_EQ(Mask(c, kCollisionOrdnance) & 0b111u, 0b101u);
         EXPECT_EQ(Mask(c, kCollisionStatic) & 0b111u, 0b111u);
       }},
      {"mask keys write the running mask; unknown bodies change nothing",
       {{C::kGeometry, x}, {C::kStaticBody, "p1"}, {C::kStaticBody, "nobody"},
        {C::kTargetableBody, "CollisionMesh"}, {C::kSoftBody, "p0"}},
       [](const EntityPropClass& c) {
         // "p1" gives bit 1 and "nobody" adds nothing to it. Each key type keeps a mask of its
         // own, so the mesh (bit 2) and "p0" (bit 0) below do not mix with this one.
         EXPECT_EQ(Mask(c, kCollisionStatic), 0b10u);
         EXPECT_EQ(Mask(c, kCollisionTargetable), 0b100u);
         EXPECT_EQ(Mask(c, kCollisionSoft), 0b1u);
         EXPECT_EQ(Mask(c, kCollisionTerrain) & 0b111u, 0b111u);  // untouched since AddBody
       }},
      {"a 31st attachment, an unknown bone and effects without a class do not count",
       [] {
         // The first attach point comes before any object is selected, so it must add nothing. The
         // unknown bone follows the selection and must fail for its name alone.
         Keys keys = {{C::kGeometry, "x"}, {C::kAttachPoint, "hp_a"}, {C::kAttachedObject, "lamp"},
                      {C::kAttachPoint, "no_such_bone 1"}};
         // One point more than the class may hold; the last must be dropped without disturbing
         // those before it.
         for (int i = 0; i < 31; ++i) keys.push_back({C::kAttachPoint, "hp_a 2"});
         keys.push_back({C::kEffectAtBone, "no_such_effect hp_a"});
         return keys;
       }(),
       [](const EntityPropClass& c) {
         EXPECT_EQ(c.GetAttachedObjectCount(), C::kMaxAttached);
         // The 2 comes from the loop's "hp_a 2". Had the early "hp_a" without a number been
         // counted, entry 0 would hold -1 instead.
         EXPECT_EQ(c.GetAttachedObject(0).parameter, 2.0f);
         EXPECT_EQ(c.GetAttachedObject(0).offset.GetTranslation(), VekVector3(0.0f, 2.0f, 0.0f));
         EXPECT_EQ(c.GetAttachedEffectCount(), 0);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntityPropClass::ResetReadingState();  // each row from a fresh state
    // A name of its own for each row, so the lookup below cannot return the class of an earlier
    // row.
    const std::string type = "row" + std::to_string(n++);
    ReadClass("prop", type, c.keys);
    const EntityPropClass* propClass = Class(type.c_str());
    ASSERT_NE(propClass, nullptr);
    c.check(*propClass);
  }
}

TEST_F(PropClassKeys, EachPrimitiveKeyLetsItsBodyIntoOneMaskOnly) {
  // Must stay in the order of kPrimitiveMasks, since index k pairs a key here with its mask there.
  const uint32_t keys[] = {C::kTerrainPrimitive, C::kStaticPrimitive, C::kRigidPrimitive,
                           C::kSoftPrimitive, C::kOrdnancePrimitive};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const std::string type = "prim" + std::to_string(k);
    // The value lists name, shape, parent joint, position and box extents. The geometry already
    // fills bodies 0 to 2, so this one becomes body 3.
    ReadClass("prop", type, {{C::kGeometry, "x"}, {keys[k], "b box node 1 2 3 0.5 0.5 0.5"}});
    const EntityPropClass* c = Class(type.c_str());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->GetCollisionModel().GetNumBodies(), 4);
    const CollisionBody* body = c->GetCollisionModel().GetBody(3);
    EXPECT_EQ(body->GetMatrix().GetTranslation(), VekVector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(body->GetParentKey(), VekTEMPHash("node"));
    for (int m = 0; m < 5; ++m) {
      // Shifting by 3 brings the new body's bit to the bottom. With k = 1, for example, only the
      // static mask may have it set.
      const bool in = (Mask(*c, kPrimitiveMasks[m]) >> 3) & 1u;
      EXPECT_EQ(in, m == k) << "mask of type " << kPrimitiveMasks[m];
      // The bodies of the geometry keep every mask AddBody gave them.
      EXPECT_EQ(Mask(*c, kPrimitiveMasks[m]) & 0b111u, 0b111u);
    }
    // Targetable is not among the five masks of the loop, so it is checked separately: no
    // primitive key makes its body targetable.
    EXPECT_FALSE(c->GetCollisionModel().GetCollisionMask(kCollisionTargetable).Test(3));
  }
}

TEST_F(PropClassKeys, PrimitiveShapesAndRefusedLines) {
  LogCapture log;
  ReadClass("prop", "shapes",
            {{C::kStaticPrimitive, "a cylinder n 0 0 0 1 2"},
             {C::kStaticPrimitive, "b box n 0 0 0 1 2 3"},
             {C::kStaticPrimitive, "d whatever n 0 0 0 4"},
             {C::kStaticPrimitive, "e sphere n 0 0"},  // no radius: refused
             {C::kStaticPrimitive, ""}});
  const EntityPropClass* c = Class("shapes");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetCollisionModel().GetNumBodies(), 3);
  // The unchecked cast holds because this class has no geometry key, so its bodies all come from
  // primitive keys and none is a mesh.
  auto prim = [&](int i) {
    return static_cast<const CollisionBodyPrimitive*>(c->GetCollisionModel().GetBody(i))
        ->GetPrimitive();
  };
  EXPECT_EQ(prim(0).GetKind(), CollisionPrimitive::kCylinder);
  EXPECT_EQ(prim(1).GetKind(), CollisionPrimitive::kBox);
  // The extents 1, 2, 3 give 1 + 4 + 9 = 14 under the root.
  EXPECT_FLOAT_EQ(prim(1).GetRadius(), std::sqrt(14.0f));  // derived from the extents
  // The shape word "whatever" is read as a sphere, with the single number 4 as its radius, and
  // logs no warning.
  EXPECT_EQ(prim(2).GetKind(), CollisionPrimitive::kSphere);
  EXPECT_EQ(prim(2).GetRadius(), 4.0f);
  // One warning for the sphere without a radius and one for the empty line.
  EXPECT_EQ(log.Count(), 2u);
  EXPECT_TRUE(log.Contains("without its shape and position"));
}

TEST_F(PropClassKeys, MasksAndSelectionCarryToTheNextClass) {
  // Kept to compare with the class the third prop attaches.
  auto* lamp = new AttachedKind(VekHash("lamp").Get());
  ReadClass("prop", "first", {{C::kGeometry, "x"}, {C::kStaticBody, "p1"},
                              {C::kAttachedObject, "lamp"}});
  // No geometry key: the running static mask still holds the first class's body bit.
  ReadClass("prop", "second", {{C::kStaticPrimitive, "q sphere n 0 0 0 1"},
                               {C::kStaticBody, "q"}});
  const EntityPropClass* second = Class("second");
  ASSERT_NE(second, nullptr);
  // The first class left 0b10 for "p1", and "q" is body 0 of the second class, adding 0b01. The
  // mask therefore has a bit for body 1 although this class has only one body.
  EXPECT_EQ(Mask(*second, kCollisionStatic), 0b11u);
  // The selection of the first class serves the third.
  ReadClass("building", "third", {{C::kGeometry, "x"}, {C::kAttachPoint, "hp_b"}});
  const EntityPropClass* third = Class("third");
  ASSERT_NE(third, nullptr);
  ASSERT_EQ(third->GetAttachedObjectCount(), 1);
  EXPECT_EQ(third->GetAttachedObject(0).entityClass, lamp);
  // The attach point gave no number, which leaves the parameter at -1.
  EXPECT_EQ(third->GetAttachedObject(0).parameter, -1.0f);
  // The roots of the next state start without either.
  EntityPropClass::ResetReadingState();
  ReadClass("prop", "fourth", {{C::kGeometry, "x"}, {C::kAttachPoint, "hp_b"}});
  EXPECT_EQ(Class("fourth")->GetAttachedObjectCount(), 0);
}

TEST_F(PropClassKeys, EffectsAttachByPointOrAtBone) {
  RecordingEffectClass sparks;
  SKEffect::s_EffectClasses.Add(VekHash("sparks").Get(), &sparks);
  ReadClass("prop", "fx", {{C::kGeometry, "x"}, {C::kAttachedEffect, "sparks"},
                           {C::kAttachPoint, "hp_b"}, {C::kAttachPoint, "nobone"},
                           {C::kEffectAtBone, "sparks hp_a"}, {C::kEffectAtBone, "sparks"}});
  // The table holds the address of a local object, so it is emptied before the first ASSERT, which
  // could end the test early and leave that address behind.
  SKEffect::s_EffectClasses.Clear();
  const EntityPropClass* c = Class("fx");
  ASSERT_NE(c, nullptr);
  // "hp_b" uses the selected effect and "sparks hp_a" names effect and bone at once. The unknown
  // bone and the line without a bone add nothing.
  ASSERT_EQ(c->GetAttachedEffectCount(), 2);
  EXPECT_EQ(c->GetAttachedEffect(0).offset.GetTranslation(), VekVector3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(c->GetAttachedEffect(1).offset.GetTranslation(), VekVector3(0.0f, 2.0f, 0.0f));
  EXPECT_EQ(c->GetAttachedEffect(1).effectClass, &sparks);
}

TEST_F(PropClassKeys, KeysThatNeedTheModelBeforeTheGeometryAreIgnoredWithOneWarning) {
  new AttachedKind(VekHash("lamp").Get());
  LogCapture log;
  ReadClass("prop", "early", {{C::kAttachedObject, "lamp"}, {C::kAttachPoint, "hp_a"},
                              {C::kEffectAtBone, "sparks hp_a"}, {C::kLowResModel, "xmodel"},
                              {C::kGeometry, "x"}});
  const EntityPropClass* c = Class("early");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetAttachedObjectCount(), 0);
  // Has to be checked before "late" is read: both classes use the game model "x", and the second
  // sets its low model.
  EXPECT_EQ(c->GetGameModel()->GetLowModel(), nullptr);
  // Four keys came too early, yet they share a single warning.
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_TRUE(log.Contains("before its geometry"));
  // After the geometry the low-resolution model reaches the shared game model.
  ReadClass("prop", "late", {{C::kGeometry, "x"}, {C::kLowResModel, "bigmodel"}});
  EXPECT_EQ(GameModel::Find(VekHash("x").Get())->GetLowModel(),
            VuvModel::Find(VekHash("bigmodel").Get()));
}

// Deriving passes on none of the parent's key values, neither from "base" nor through a second
// step; only the copy constructor tested below carries them over.
TEST_F(PropClassKeys, DerivedClassesStartFromTheDefaults) {
  ReadClass("prop", "base", {{C::kGeometry, "x"}, {C::kLighting, "dynamic"}, {C::kMinTint, "1 2 3 4"},
                             {C::kReflection, "1"}});
  ReadClass("base", "derived", {});
  ReadClass("derived", "again", {});
  for (const char* type : {"derived", "again"}) {
    SCOPED_TRACE(type);
    const EntityPropClass* c = Class(type);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetGameModel(), nullptr);
    EXPECT_FALSE(c->IsDynamicLighting());
    EXPECT_FALSE(c->IsReflective());
    EXPECT_EQ(Tint(c->GetMinTint()), "255 255 255 255");
    EXPECT_EQ(c->GetCollisionModel().GetNumBodies(), 0);
    EXPECT_EQ(c->GetBase(), nullptr);
    EXPECT_STREQ(c->GetDerivedRttiName(), "EntityPropClass");
  }
}

// The copy constructor of the definitions that extend props: everything but the collision
// model.
TEST_F(PropClassKeys, CopiesTakeAllButTheCollisionModel) {
  new AttachedKind(VekHash("lamp").Get());
  ReadClass("prop", "orig", {{C::kGeometry, "x"}, {C::kHSVTint, ""}, {C::kMaxTint, "9 9 9 9"},
                             {C::kAttachedObject, "lamp"}, {C::kAttachPoint, "hp_a 3"}});
  EntityPropClass* orig = Class("orig");
  ASSERT_NE(orig, nullptr);
  EntityPropClass copy(orig, VekHash("copy").Get());
  EXPECT_EQ(copy.GetGameModel(), orig->GetGameModel());
  EXPECT_TRUE(copy.IsHSVTint());
  EXPECT_EQ(Tint(copy.GetMaxTint()), "9 9 9 9");
  ASSERT_EQ(copy.GetAttachedObjectCount(), 1);
  EXPECT_EQ(copy.GetAttachedObject(0).parameter, 3.0f);
  // The copy has attachment records of its own and does not point into the original's.
  EXPECT_NE(&copy.GetAttachedObject(0), &orig->GetAttachedObject(0));
  // The original has the three bodies of "x"; the copy starts with none.
  EXPECT_EQ(copy.GetCollisionModel().GetNumBodies(), 0);
}

// Several classes copy the same table bodies; each frees its own copies once.
TEST_F(PropClassKeys, ClassesSharingTableBodiesEndClean) {
  {
    // Built as locals so that both are destroyed at the closing brace, before ClearAll frees the
    // table's bodies.
    EntityPropClass a(VekHash("a").Get()), b(VekHash("b").Get());
    a.SetProperty(C::kGeometry, "x");
    b.SetProperty(C::kGeometry, "x");
    b.SetProperty(C::kStaticPrimitive, "own sphere n 0 0 0 1");
    EXPECT_EQ(a.GetCollisionModel().GetNumBodies(), 3);
    EXPECT_EQ(b.GetCollisionModel().GetNumBodies(), 4);
  }
  CollisionBodyPrimitive::ClearAll();  // the table's own bodies, after the classes' copies
  EXPECT_EQ(CollisionBodyPrimitive::Find(VekHash("x0").Get()), nullptr);
}

}  // namespace
