/*
 * Tests the static level prop: a class is read from key/value pairs, placed under a known matrix,
 * and the resulting entity is checked for bounds, collision filing, attachments, tint, draws and
 * removal. PropPlacing supplies the read-then-place path, and PropDrawing extends it with static
 * renderer hooks that record draws into globals. Expected values are worked out by hand from the
 * small test models, so changing a model or a placement matrix means reworking the numbers. The
 * tint test also depends on the global random generator, so the order in which it places props
 * matters.
 */
#include "props/EntityProp.h"

#include <gtest/gtest.h>

#include <vector>

#include "PropWorld.h"
#include "core/VekRandom.h"
#include "effects/SKEffectClass.h"
#include "entity/GameHooks.h"
#include "support/LogCapture.h"
#include "support/RecordingEffect.h"
#include "net/game/NetGame.h"
#include "render/SKRenderer.h"
#include "render/VuvShadowProxy.h"

using namespace prop_test;

namespace {

using C = EntityPropClass;

// A quarter turn about Y (model +X to world -Z, model +Z to world +X) at (10, 0, 5).
VekMatrix Turned() {
  return VekMatrix(VekVector3{0, 0, -1}, gVectorUnitY, VekVector3{1, 0, 0}, VekVector3{10, 0, 5});
}
// Exact comparison with no tolerance: the matrices tested here hold small whole numbers, so
// products of them come out without rounding.
bool Same(const VekMatrix& a, const VekMatrix& b) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (a(r, c) != b(r, c)) return false;
    }
  }
  return true;
}
// Unrotated placement: model axes stay world axes and only the origin moves to p.
VekMatrix At(const VekVector3& p) { return VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, p); }

class PropPlacing : public PropWorld {
 protected:
  // The downcast is unchecked, so type must name a class whose entities are EntityProp. A refused
  // placement comes back as null, which the no-model test relies on.
  EntityProp* PlaceProp(const char* type, const VekMatrix& matrix) {
    Entity* e = Place(Class(type), matrix);
    return e ? static_cast<EntityProp*>(e) : nullptr;
  }
};

// Under Turned() a model point (x, y, z) lands at (10 + z, y, 5 - x). The model box x -1..1, y
// 0..2, z -2..2 therefore becomes x 8..12, y 0..2, z 4..6, with its long side now along world X,
// and its centre (0, 1, 0) becomes (10, 1, 5).
TEST_F(PropPlacing, BoundsComeFromTheRenderModelUnderThePlacement) {
  struct Case {
    const char* geometry;
    float radius;
    bool fitByBox;  // scene flag 2
    float filing;
    bool shadow;
  };
  const Case cases[] = {
      {"x", 1.0f, false, 1.0f, false},
      {"big", 1.5f, true, 1.5f, false},
      // Filed by the horizontal distance to the box's minimum corner, sqrt(2^2 + 1^2).
      {"shadow", 3.0f, true, 2.2360680f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.geometry);
    ReadClass("prop", c.geometry, {{C::kGeometry, c.geometry}});
    EntityProp* prop = PlaceProp(c.geometry, Turned());
    ASSERT_NE(prop, nullptr);
    const CollisionObject& co = *prop;
    EXPECT_EQ(co.GetGridEntry().GetCollisionCenter(), VekVector3(10.0f, 1.0f, 5.0f));
    EXPECT_EQ(co.GetGridEntry().GetCollisionRadius(), c.radius);
    EXPECT_FLOAT_EQ(co.GetGridEntry().GetFilingRadius(), c.filing);
    EXPECT_EQ(co.GetAABBMin(), VekVector3(8.0f, 0.0f, 4.0f));
    EXPECT_EQ(co.GetAABBMax(), VekVector3(12.0f, 2.0f, 6.0f));
    EXPECT_EQ(prop->GetRenderPos(), VekVector3(10.0f, 1.0f, 5.0f));
    EXPECT_EQ(prop->GetRenderRadius(), c.radius);
    EXPECT_EQ((prop->GetRenderFlags() & VuvSceneObject::SCENEOBJECT_ORIENTEDBOX) != 0, c.fitByBox);
    EXPECT_TRUE(prop->IsSceneActive());
    EXPECT_EQ(prop->GetShadowProxy() != nullptr, c.shadow);
    EXPECT_TRUE(co.IsInCollisionList());
    EXPECT_EQ(co.GetCollisionType(), kCollisionStatic);
    EXPECT_EQ(co.GetCollisionModel(), &Class(c.geometry)->GetCollisionModel());
  }
}

// With no render model the bounds come from the class's collision bodies. The sphere of radius 1
// at (2, 0, 0), placed at z 10, gives the box (1, -1, 9)..(3, 1, 11). The collision radius is that
// box's half diagonal, sqrt(1 + 1 + 1), not the sphere's own radius of 1.
TEST_F(PropPlacing, WithoutRenderModelsTheBodiesGiveTheBounds) {
  ReadClass("prop", "bodies", {{C::kGeometry, "bare"},
                               {C::kStaticPrimitive, "s sphere n 2 0 0 1"}});
  ReadClass("prop", "empty", {{C::kGeometry, "bare"}});
  // Precondition: "bare" must exist as a game model yet have no render model, or the fallback
  // under test would not be reached.
  ASSERT_EQ(GameModel::Find(VekHash("bare").Get())->GetVuvModel(), nullptr);

  const EntityProp* prop = PlaceProp("bodies", At({0, 0, 10}));
  ASSERT_NE(prop, nullptr);
  const CollisionObject& co = *prop;
  EXPECT_EQ(co.GetAABBMin(), VekVector3(1.0f, -1.0f, 9.0f));
  EXPECT_EQ(co.GetAABBMax(), VekVector3(3.0f, 1.0f, 11.0f));
  EXPECT_EQ(co.GetGridEntry().GetCollisionCenter(), VekVector3(2.0f, 0.0f, 10.0f));
  EXPECT_FLOAT_EQ(co.GetGridEntry().GetCollisionRadius(), std::sqrt(3.0f));

  // Neither model nor bodies: the prop is still placed, with radius 0 and its centre at the
  // placement's origin.
  const EntityProp* bare = PlaceProp("empty", At({0, 0, 10}));
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(static_cast<const CollisionObject&>(*bare).GetGridEntry().GetCollisionRadius(), 0.0f);
  EXPECT_EQ(static_cast<const CollisionObject&>(*bare).GetGridEntry().GetCollisionCenter(),
            VekVector3(0.0f, 0.0f, 10.0f));
}

TEST_F(PropPlacing, AClassWithoutGameModelPlacesNothing) {
  ReadClass("prop", "nomodel", {{C::kGeometry, "unknown"}, {C::kLighting, "static"}});
  EXPECT_EQ(PlaceProp("nomodel", Turned()), nullptr);
  EXPECT_EQ(PlaceProp("prop", Turned()), nullptr);
}

TEST_F(PropPlacing, AttachmentsAndEffectsArePlacedAtTheirBones) {
  auto* lamp = new AttachedKind(VekHash("lamp").Get());
  RecordingEffectClass sparks;
  SKEffect::s_EffectClasses.Add(VekHash("sparks").Get(), &sparks);
  ReadClass("prop", "lit", {{C::kGeometry, "x"}, {C::kAttachedObject, "lamp"},
                            {C::kAttachPoint, "hp_b 5"}, {C::kAttachPoint, "hp_a"},
                            {C::kEffectAtBone, "sparks hp_a"}});
  // Cleared before anything is placed, so the registry keeps no pointer to the local sparks. The
  // effect still gets built below, which shows the prop class resolved it by name while its keys
  // were read.
  SKEffect::s_EffectClasses.Clear();

  ASSERT_NE(PlaceProp("lit", Turned()), nullptr);
  ASSERT_EQ(lamp->built.size(), 2u);
  // Offset x placement: hp_b (1, 0, 0) turned to -Z, hp_a (0, 2, 0) straight up.
  EXPECT_EQ(lamp->built[0]->matrix.GetTranslation(), VekVector3(10.0f, 0.0f, 4.0f));
  EXPECT_EQ(lamp->built[0]->matrix.GetXAxis(), VekVector3(0.0f, 0.0f, -1.0f));
  // The number after the bone name is handed on as text in six-decimal form, so "5" arrives as
  // "5.000000".
  EXPECT_EQ(lamp->built[0]->properties,
            (Keys{{EntityPropClass::kAttachedParameterKey, "5.000000"}}));
  EXPECT_TRUE(lamp->built[1]->properties.empty());  // -1: no parameter
  // The attachments are built and given a matrix, but placing the prop does not initialise them.
  EXPECT_EQ(lamp->built[0]->inits + lamp->built[1]->inits, 0);
  ASSERT_EQ(sparks.GetBuiltCount(), 1);
  EXPECT_EQ(sparks.GetBuilt(0)->GetAttachCount(), 1);
  EXPECT_EQ(sparks.GetBuilt(0)->GetMatrix().GetTranslation(), VekVector3(10.0f, 2.0f, 5.0f));

  // In a network game plain attachments and effects are the client world's.
  NetGame::InstallGameHooks();
  netEnabled = true;
  ASSERT_NE(PlaceProp("lit", Turned()), nullptr);
  netEnabled = false;
  GameHooks::Reset();
  // Both counts are unchanged from the first placement: the second prop was placed, but built
  // neither lamps nor sparks.
  EXPECT_EQ(lamp->built.size(), 2u);
  EXPECT_EQ(sparks.GetBuiltCount(), 1);
}

// A class named as an attachment of its own bones is not carried by its instances (each would
// build another of itself without end): placing it makes the one prop, and its other
// attachments still count.
TEST_F(PropPlacing, AClassThatCarriesItselfIsPlacedOnce) {
  auto* lamp = new AttachedKind(VekHash("lamp").Get());
  // The capture has to start before ReadClass, because the self-reference is found and logged
  // while the keys are read.
  LogCapture log;
  ReadClass("prop", "nest", {{C::kGeometry, "x"}, {C::kAttachedObject, "nest"},
                             {C::kAttachPoint, "hp_a"}, {C::kAttachedObject, "lamp"},
                             {C::kAttachPoint, "hp_b"}});
  ASSERT_NE(Class("nest"), nullptr);
  EXPECT_EQ(Class("nest")->GetAttachedObjectCount(), 1);
  EXPECT_TRUE(log.Contains("attached to itself"));
  ASSERT_NE(PlaceProp("nest", Turned()), nullptr);
  // One lamp, at hp_b: the point hp_a followed the dropped self-attachment and was not passed on
  // to the lamp.
  EXPECT_EQ(lamp->built.size(), 1u);
}

TEST_F(PropPlacing, TintDrawsFourNumbersAlphaFirst) {
  ReadClass("prop", "wide", {{C::kGeometry, "x"}, {C::kMinTint, "0 0 0 0"},
                             {C::kMaxTint, "255 255 255 255"}});
  ReadClass("prop", "down", {{C::kGeometry, "x"}, {C::kMinTint, "200 200 200 200"},
                             {C::kMaxTint, "100 100 100 100"}});
  ReadClass("prop", "fixed", {{C::kGeometry, "x"}, {C::kMinTint, "1 2 3 4"},
                              {C::kMaxTint, "1 2 3 4"}});
  ReadClass("prop", "hsv", {{C::kGeometry, "x"}, {C::kHSVTint, ""},
                            {C::kMinTint, "0 255 255 128"}, {C::kMaxTint, "0 255 255 128"}});

  VekRandom::_Global.SetState(1234);
  // A second generator with the same seed runs in step with the global one. Each placement that
  // draws must be matched by the same draws on copy, in the same order, or all later expectations
  // shift.
  VekRandom copy(1234);
  float d[4];
  for (float& v : d) v = copy.GetFloat();
  const EntityProp* wide = PlaceProp("wide", Turned());
  const VuvColor w = wide->GetTint();
  // The cast drops the fraction: a draw of 0.5 gives 127.5 and is stored as 127.
  EXPECT_EQ(w.a, static_cast<uint8_t>(255.0f * d[0]));
  EXPECT_EQ(w.b, static_cast<uint8_t>(255.0f * d[1]));
  EXPECT_EQ(w.g, static_cast<uint8_t>(255.0f * d[2]));
  EXPECT_EQ(w.r, static_cast<uint8_t>(255.0f * d[3]));

  // A maximum below the minimum counts down from the minimum.
  for (float& v : d) v = copy.GetFloat();
  const VuvColor down = PlaceProp("down", Turned())->GetTint();
  // With bounds 200 and 100, a draw of 0.25 gives 200 - 25 = 175.
  EXPECT_EQ(down.a, static_cast<uint8_t>(200.0f - 100.0f * d[0]));
  EXPECT_EQ(down.r, static_cast<uint8_t>(200.0f - 100.0f * d[3]));

  // Equal bounds give the colour and still take eight generator steps.
  const VuvColor fixed = PlaceProp("fixed", Turned())->GetTint();
  EXPECT_EQ(fixed, (VuvColor{1, 2, 3, 4}));
  for (int i = 0; i < 8; ++i) copy.Step();
  // The states agree only if the three placements together used exactly as many steps as copy did;
  // skipping the draw for equal bounds would break this.
  EXPECT_EQ(VekRandom::_Global.GetState(), copy.GetState());

  // HSV channels of 0..255 work on the unit range: hue 0, full saturation and value is red.
  EXPECT_EQ(PlaceProp("hsv", Turned())->GetTint(), (VuvColor{255, 0, 0, 128}));
}

// The first six cases sit in the middle of each sixth of the hue circle, where f = 0.5. With full
// saturation and value, one channel is 1, one is 0 and the moving one is 0.5. Hue 1.0 gives (1, 0,
// 1), since the last sector is evaluated at f = 0.
TEST(PropColour, HSVSectors) {
  struct Case {
    float h, s, v;
    float r, g, b;
  };
  const Case cases[] = {
      {0.5f / 6, 1, 1, 1, 0.5f, 0},    {1.5f / 6, 1, 1, 0.5f, 1, 0},
      {2.5f / 6, 1, 1, 0, 1, 0.5f},    {3.5f / 6, 1, 1, 0, 0.5f, 1},
      {4.5f / 6, 1, 1, 0.5f, 0, 1},    {5.5f / 6, 1, 1, 1, 0, 0.5f},
      {1.0f, 1, 1, 1, 0, 1},           // i = 6 falls to the last sector (f = 0)
      {0.3f, 0, 0.25f, 0.25f, 0.25f, 0.25f},  // no saturation: grey
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    // Starts outside the valid range, so a channel the conversion fails to write cannot pass by
    // chance.
    float r = -1, g = -1, b = -1;
    EntityProp::ConvertHSVtoRGB(&r, &g, &b, c.h, c.s, c.v);
    EXPECT_FLOAT_EQ(r, c.r);
    EXPECT_FLOAT_EQ(g, c.g);
    EXPECT_FLOAT_EQ(b, c.b);
  }
}

struct Draw {
  VekMatrix matrix;
  VuvColor colour;
  uint32_t flags;
};
// At namespace scope because the hooks are lambdas without captures and can reach only static
// storage. The contents outlive a test, hence the clear in SetUp.
std::vector<Draw> gDraws;
VekMatrix gReflection;
// The answer the reflection hook gives; when false, the hook leaves the output matrix untouched.
bool gRegionSees = false;

class PropDrawing : public PropPlacing {
 protected:
  void SetUp() override {
    PropPlacing::SetUp();
    gDraws.clear();
    VuvModel::sRenderObserver = [](const VuvModel&, const VekMatrix& m, VuvColor c, uint32_t f) {
      gDraws.push_back({m, c, f});
    };
    SKRenderer::sReflectionStandIn = [](const VekVector3&, float, VekMatrix* out, bool all) {
      EXPECT_FALSE(all);
      if (gRegionSees) *out = gReflection;
      return gRegionSees;
    };
    // Mirrors in the plane y = 2: a height y becomes 4 - y, so 1 goes to 3 while x and z stay.
    gReflection = VekMatrix(gVectorUnitX, VekVector3{0, -1, 0}, gVectorUnitZ, VekVector3{0, 4, 0});
  }
  // The hooks are static, so they are removed before the base teardown; otherwise draws in later
  // tests would still reach them.
  void TearDown() override {
    VuvModel::sRenderObserver = nullptr;
    SKRenderer::sReflectionStandIn = nullptr;
    PropPlacing::TearDown();
  }
};

// Compares the flags passed in with those that reach the model. Static lighting adds 0x80 (0x4
// becomes 0x01000084), while dynamic lighting clears it even if the caller set it (0x10084 becomes
// 0x01010004). The reflected draw follows the normal one, with 0x10000 cleared and 0x10000100
// added.
TEST_F(PropDrawing, RenderFlagsTintAndTheReflectedDraw) {
  ReadClass("prop", "lit", {{C::kGeometry, "x"}, {C::kMinTint, "9 8 7 6"}, {C::kMaxTint, "9 8 7 6"}});
  ReadClass("prop", "shiny", {{C::kGeometry, "x"}, {C::kLighting, "dynamic"}, {C::kReflection, "1"}});
  EntityProp* lit = PlaceProp("lit", Turned());
  EntityProp* shiny = PlaceProp("shiny", Turned());

  struct Case {
    EntityProp* prop;
    uint32_t flags;
    bool regionSees;
    std::vector<uint32_t> drawn;  // flags of each draw
  };
  const Case cases[] = {
      {lit, 0x4, true, {0x01000084}},  // static lighting; never reflected
      {shiny, 0x10084, false, {0x01010004}},
      {shiny, 0x10084, true, {0x01010004, 0x11000104}},
      {shiny, 0x200004, true, {0x01200004}},  // the caller asks for no reflection
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    gDraws.clear();
    gRegionSees = c.regionSees;
    c.prop->Render(0, 1.0f, c.flags);
    ASSERT_EQ(gDraws.size(), c.drawn.size());
    for (size_t i = 0; i < gDraws.size(); ++i) {
      EXPECT_EQ(gDraws[i].flags, c.drawn[i]);
      EXPECT_EQ(gDraws[i].colour, c.prop->GetTint());
    }
    // Index 0 is valid here: every case expects at least one draw and the size was asserted above.
    EXPECT_TRUE(Same(gDraws[0].matrix, Turned()));
    if (gDraws.size() > 1) {
      // The placement comes first in the product and the mirror second, so the reflection acts in
      // world space on the already placed model.
      EXPECT_TRUE(Same(gDraws[1].matrix, Turned() * gReflection));
    }
  }
  EXPECT_EQ(lit->GetTint(), (VuvColor{9, 8, 7, 6}));
}

TEST_F(PropPlacing, SetMatrixMovesTheBoundsAndKillLeavesCollisionAndScene) {
  ReadClass("prop", "mover", {{C::kGeometry, "x"}});
  EntityProp* prop = PlaceProp("mover", Turned());
  const CollisionObject& co = *prop;
  // Makes the check after Kill meaningful: the prop must have been filed in the grid to begin
  // with.
  ASSERT_TRUE(co.GetGridEntry().IsFiled());

  prop->SetMatrix(At({20, 0, 0}));
  EXPECT_EQ(co.GetGridEntry().GetCollisionCenter(), VekVector3(20.0f, 1.0f, 0.0f));
  EXPECT_EQ(co.GetGridEntry().GetSphere().x, 20.0f);  // the grid's copy too
  EXPECT_EQ(co.GetAABBMin(), VekVector3(19.0f, 0.0f, -2.0f));
  EXPECT_EQ(co.GetAABBMax(), VekVector3(21.0f, 2.0f, 2.0f));
  // After SetMatrix the render position is the matrix's own origin, whereas directly after
  // placement it is the bounding centre, one unit higher for this model.
  EXPECT_EQ(prop->GetRenderPos(), VekVector3(20.0f, 0.0f, 0.0f));
  prop->SetPosition(VekVector3{30, 1, 0});
  EXPECT_EQ(co.GetPosition(), VekVector3(30.0f, 1.0f, 0.0f));
  // The model's centre lies 1 above its origin, so an origin at height 1 puts the collision centre
  // at 2.
  EXPECT_EQ(co.GetGridEntry().GetCollisionCenter(), VekVector3(30.0f, 2.0f, 0.0f));

  // Kill takes the prop out of the collision list, the grid and the scene at once, but the object
  // can still be queried afterwards.
  prop->Kill();
  EXPECT_FALSE(co.IsInCollisionList());
  EXPECT_FALSE(co.GetGridEntry().IsFiled());
  EXPECT_FALSE(prop->IsSceneActive());
}

TEST_F(PropPlacing, APropIsAnEntityWithoutGameObject) {
  ReadClass("prop", "plain", {{C::kGeometry, "x"}});
  EntityProp* prop = PlaceProp("plain", Turned());
  Entity* entity = prop;
  EXPECT_TRUE(entity->IsRtti(VekHash("EntityProp").Get()));
  EXPECT_TRUE(entity->IsRtti(VekHash("Entity").Get()));
  EXPECT_STREQ(entity->GetDerivedRttiName(), "EntityProp");
  EXPECT_EQ(entity->GetEntity(), entity);
  EXPECT_EQ(entity->GetGameObject(), nullptr);
  EXPECT_EQ(entity->GetEntityClass(), nullptr);
  // Reached through its collision base, the prop must still report the same Entity pointer, so
  // collision code can get from a hit object back to the entity.
  EXPECT_EQ(static_cast<CollisionObject*>(prop)->GetEntity(), entity);
  EXPECT_TRUE(prop->IsReflected());
  EXPECT_EQ(prop->GetModel(), GameModel::Find(VekHash("x").Get()));
  EXPECT_TRUE(Same(prop->GetBBoxMatrix(), Turned()));
}

}  // namespace
