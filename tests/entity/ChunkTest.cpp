#include "entity/Chunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "collision/CollisionResult.h"
#include "tests/collision/CollisionTestObject.h"
#include "entity/ChunkCluster.h"
#include "entity/GameHooks.h"
#include "tests/entity/GeometryTestKind.h"
#include "support/RecordingEffect.h"
#include "support/TerrainFile.h"
#include "core/VekHash.h"
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvStencilShadow.h"
#include "effects/SKEffect.h"

namespace {

bool Finite(const VekVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Pieces of a cluster, around a sphere primitive of radius 1. With no terrain loaded the ground
// lies far below; a test may load its own.
class DebrisPieces : public ::testing::Test {
 protected:
  void SetUp() override {
    EntityClass::UnlinkAll();
    GameHooks::Reset();
    TerrainSource deep;  // level ground a thousand kilometres down
    deep.heightScale = 100.0f;
    deep.height = [](float, float) { return -1.0e6f; };
    LoadTerrain(deep);
    mTerrainWas = VuvTerrain::_bEnable;
    VuvTerrain::_bEnable = true;
    CollisionPrimitive sphere;
    sphere.SetSphere(1.0f);
    mPrimitive.Init(sphere, "", gMatrixIdentity, 0);
  }
  void TearDown() override {
    mCluster.ClearChunks();
    VuvTerrain::_bEnable = mTerrainWas;
    VuvTerrain::Cleanup();
    GameHooks::Reset();
    EntityClass::UnlinkAll();
  }
  // A piece of the kind at a position with a velocity, restitution 0.5.
  ChunkDescriptor Describe(int kind, const VekVector3& at, const VekVector3& velocity,
                           uint8_t allowance = 0) {
    ChunkDescriptor d;
    d.Reset();
    d.kind = kind;
    d.primitive = &mPrimitive;
    d.matrix.SetTranslation(at);
    d.velocity = velocity;
    d.bounceAllowance = allowance;
    d.restitution = 0.5f;
    return d;
  }
  Chunk& Start(const ChunkDescriptor& d) {
    mCluster.AddChunk(d);
    return mCluster.GetChunk(0);
  }
  Chunk& Start(int kind, const VekVector3& at, const VekVector3& velocity,
               uint8_t allowance = 0) {
    return Start(Describe(kind, at, velocity, allowance));
  }
  static CollisionResult Contact(const VekVector3& point, const VekVector3& normal) {
    CollisionResult r;
    r.point = point;
    r.normal = normal;
    return r;
  }

  CollisionBodyPrimitive mPrimitive;
  ChunkCluster mCluster;
  bool mTerrainWas = true;
};

TEST_F(DebrisPieces, PlacementWithAnIdentityPivotAndAnOffsetOne) {
  Chunk& piece = Start(ChunkDescriptor::kSimpleRigid, {1, 2, 3}, {});
  EXPECT_EQ(piece.GetBodyMatrix().GetTranslation(), (VekVector3{1, 2, 3}));
  piece.SetPosition({4, 5, 6});
  EXPECT_EQ(piece.GetMatrix().GetTranslation(), (VekVector3{4, 5, 6}));
  EXPECT_EQ(piece.GetBodyMatrix().GetTranslation(), (VekVector3{4, 5, 6}));
  EXPECT_EQ(piece.GetGridEntry().GetCollisionCenter(), (VekVector3{4, 5, 6}));
  EXPECT_EQ(piece.GetRadius(), 1.0f);
  EXPECT_TRUE(piece.IsAChunk());
  mCluster.ClearChunks();

  VekMatrix pivot;
  pivot.Reset();
  pivot.SetTranslation(VekVector3{0, 1, 0});
  mPrimitive.Init(mPrimitive.GetPrimitive(), "", pivot, 0);
  Chunk& offset = Start(ChunkDescriptor::kSimpleRigid, {0, 0, 0}, {});
  offset.SetPosition({4, 5, 6});
  EXPECT_EQ(offset.GetGridEntry().GetCollisionCenter(), (VekVector3{4, 6, 6}));
  offset.Update(0.0f);  // the body moves; the piece matrix follows through the pivot
  EXPECT_EQ(offset.GetMatrix().GetTranslation(), (VekVector3{4, 5, 6}));
}

TEST_F(DebrisPieces, EndlessAllowanceLivesThirtySecondsEvenWhileMoving) {
  Chunk& piece = Start(ChunkDescriptor::kSimpleRigid, {0, 0, 0}, {1, 0, 0},
                       Chunk::kEndlessAllowance);
  for (int i = 0; i < 119; ++i) piece.Update(0.25f);
  EXPECT_TRUE(piece.IsLive());
  EXPECT_TRUE(piece.IsMoving());
  piece.Update(0.25f);  // 30 s
  EXPECT_FALSE(piece.IsLive());
}

// In the last two seconds of its life a piece fades out, also one still moving on the endless
// allowance.
TEST_F(DebrisPieces, APieceFadesOverItsLastTwoSeconds) {
  static int alpha = -1;
  VuvModel::sRenderObserver = [](const VuvModel&, const VekMatrix&, VuvColor colour, uint32_t) {
    alpha = colour.a;
  };
  ChunkDescriptor d = Describe(ChunkDescriptor::kSimpleRigid, {0, 0, 0}, {1, 0, 0},
                               Chunk::kEndlessAllowance);
  d.model = geometry_test::FileGameModel("fading_piece", geometry_test::Box({-1, -1, -1}, {1, 1, 1}));
  ASSERT_NE(d.model, nullptr);
  Chunk& piece = Start(d);
  struct Step {
    int quarters;  // quarter seconds lived so far
    int alpha;
  };
  const Step steps[] = {{0, 255}, {112, 255}, {116, 127}, {118, 63}};  // 0 s, 28 s, 29 s, 29.5 s
  int lived = 0;
  for (const Step& s : steps) {
    for (; lived < s.quarters; ++lived) piece.Update(0.25f);
    ASSERT_TRUE(piece.IsMoving());
    alpha = -1;
    mCluster.Render(0, 1.0f, 0);
    EXPECT_EQ(alpha, s.alpha) << s.quarters;
  }
  VuvModel::sRenderObserver = nullptr;
  geometry_test::ClearFixtures();
}

// A piece's trail is built as it starts, burns while the piece falls and after it lands, and is
// told to finish when the piece is cleared: one instance of its class for the piece's life.
TEST_F(DebrisPieces, ATrailBurnsFromTheStartUntilThePieceIsCleared) {
  RecordingEffectClass trail;
  const uint32_t name = VekHash("debris_trail").Get();
  SKEffect::s_EffectClasses.Add(name, &trail);
  ChunkDescriptor d = Describe(ChunkDescriptor::kSimpleRigid, {0, 3, 0}, {0, -2, 0},
                               Chunk::kEndlessAllowance);
  d.trails[0] = name;
  Chunk& piece = Start(d);
  ASSERT_EQ(trail.GetBuiltCount(), 1);
  const RecordingEffectObject* flame = trail.GetBuilt(0);
  collision_test::TestObject floor(kCollisionStatic, nullptr);
  for (int i = 0; i < 119; ++i) {
    piece.Update(0.25f);
    if (i == 4) piece.CollisionCallback(Contact({0, 0, 0}, {0, 1, 0}), &floor, nullptr);
    ASSERT_TRUE(piece.IsLive()) << i;
    EXPECT_TRUE(flame->IsActive()) << i;
    EXPECT_EQ(flame->GetFlags() & SKEffectObject::kFinishing, 0u) << i;
  }
  EXPECT_GE(piece.GetBounceCount(), 1);
  piece.Update(0.25f);  // 30 s: cleared
  EXPECT_FALSE(piece.IsLive());
  EXPECT_NE(flame->GetFlags() & SKEffectObject::kFinishing, 0u);
  EXPECT_EQ(trail.GetBuiltCount(), 1);
  SKEffect::s_EffectClasses.Remove(name);
}

TEST_F(DebrisPieces, ASimplePieceKeepsItsStartSpin) {
  struct Case {
    int kind;
    bool keeps;
  };
  for (const Case c : {Case{ChunkDescriptor::kSimpleRigid, true},
                       Case{ChunkDescriptor::kFullRigid, false}}) {
    SCOPED_TRACE(c.kind);
    ChunkDescriptor d = Describe(c.kind, {0, 0, 0}, {});
    d.spin = {1, 2, 3};
    d.angularDrag = 0.5f;
    Chunk& piece = Start(d);
    EXPECT_NEAR(piece.GetOmega().y, 2.0f, 1e-5f);
    for (int i = 0; i < 10; ++i) piece.Update(0.1f);
    if (c.keeps) {
      EXPECT_NEAR(piece.GetOmega().x, 1.0f, 1e-5f);
      EXPECT_NEAR(piece.GetOmega().z, 3.0f, 1e-5f);
    } else {
      EXPECT_LT(piece.GetOmega().z, 2.9f);
    }
    mCluster.ClearChunks();
  }
}

TEST_F(DebrisPieces, BouncesBeyondTheAllowanceSettleInMidAir) {
  collision_test::TestObject ledge(kCollisionStatic, nullptr);
  Chunk& piece = Start(ChunkDescriptor::kSimpleRigid, {0, 100, 0}, {}, 2);
  for (int i = 0; i < 7; ++i) {
    piece.Update(0.01f);
    EXPECT_TRUE(piece.IsMoving()) << i;
    piece.CollisionCallback(Contact({0, 99, 0}, {0, 1, 0}), &ledge, nullptr);
  }
  EXPECT_EQ(piece.GetBounceCount(), 7);  // the allowance + 5: not yet
  piece.Update(0.01f);
  EXPECT_TRUE(piece.IsMoving());
  piece.CollisionCallback(Contact({0, 99, 0}, {0, 1, 0}), &ledge, nullptr);
  piece.Update(0.01f);
  EXPECT_FALSE(piece.IsMoving());
  EXPECT_TRUE(piece.IsLive());
  EXPECT_GT(piece.GetPosition().y, 90.0f);
  EXPECT_EQ(piece.GetRestTimer(), -2.0f);  // a cluster without a definition fades early
}

TEST_F(DebrisPieces, APieceOverATerrainHoleFallsOutAndIsCleared) {
  TerrainSource ground;  // level at 0, a hole over 0 <= x <= 30
  ground.holes.push_back(TerrainHoleSource::Box(0.0f, -30.0f, 30.0f, 30.0f));
  LoadedTerrain terrain(ground);
  Chunk& piece = Start(ChunkDescriptor::kSimpleRigid, {10, -299.0f, 0}, {0, -20, 0});
  piece.Update(0.01f);  // the sphere's top is still above the hole's height
  EXPECT_TRUE(piece.IsLive());
  piece.Update(0.1f);  // now below it, and nothing lies below
  EXPECT_FALSE(piece.IsLive());
}

// A piece whose data feeds its speed without end (a drag that pushes, a spin beyond any
// number) is flung to no number within a few turns: it is cleared, as one that falls out.
TEST_F(DebrisPieces, APieceFlungToNoNumberIsCleared) {
  ChunkDescriptor pushed = Describe(ChunkDescriptor::kSimpleRigid, {0, 50, 0}, {1, 1, 0});  // up
  pushed.linearDrag = -1.0e30f;
  ChunkDescriptor spun = Describe(ChunkDescriptor::kFullRigid, {0, 50, 0}, {1, 0, 0});
  spun.spin = VekVector3{3.0e38f, 3.0e38f, 0.0f};
  spun.angularDrag = -1.0e30f;
  for (const ChunkDescriptor& d : {pushed, spun}) {
    Chunk& piece = Start(d);
    ASSERT_TRUE(piece.IsLive());
    for (int i = 0; i < 10 && piece.IsLive(); ++i) piece.Update(0.05f);
    EXPECT_FALSE(piece.IsLive());
    mCluster.ClearChunks();
  }
  // A fast piece that stays a number flies on.
  Chunk& fast = Start(ChunkDescriptor::kSimpleRigid, {0, 50, 0}, {1.0e6f, 0, 0});
  for (int i = 0; i < 10; ++i) fast.Update(0.05f);
  EXPECT_TRUE(fast.IsLive());
}

// One full-rigid bounce on a floor: restitution 0.5, friction 0.7, a unit sphere of mass 40
// (inertia 16) sliding at (3, -4, 0). The normal impulse 240 turns the fall into (3, 2, 0);
// the friction impulse 24 spins it at -1.5 about Z without changing its velocity.
TEST_F(DebrisPieces, AFullRigidBounceOnAFloor) {
  collision_test::TestObject floor(kCollisionStatic, nullptr);
  Chunk& piece = Start(ChunkDescriptor::kFullRigid, {0, 1, 0}, {3, -4, 0});
  EXPECT_TRUE(piece.CollisionCallback(Contact({0, 0, 0}, {0, 1, 0}), &floor, nullptr));
  EXPECT_NEAR(piece.GetVelocity().x, 3.0f, 1e-5f);
  EXPECT_NEAR(piece.GetVelocity().y, 2.0f, 1e-5f);
  EXPECT_NEAR(piece.GetVelocity().z, 0.0f, 1e-5f);
  EXPECT_NEAR(piece.GetOmega().x, 0.0f, 1e-5f);
  EXPECT_NEAR(piece.GetOmega().z, -1.5f, 1e-5f);
  EXPECT_EQ(piece.GetBounceCount(), 1);
  // A second contact in the same update gets no response but still counts.
  piece.CollisionCallback(Contact({0, 0, 0}, {0, 1, 0}), &floor, nullptr);
  EXPECT_NEAR(piece.GetVelocity().y, 2.0f, 1e-5f);
  EXPECT_EQ(piece.GetBounceCount(), 2);
}

TEST_F(DebrisPieces, DegenerateContactsGiveNoNaN) {
  collision_test::TestObject floor(kCollisionStatic, nullptr);
  // Straight down onto the floor: no sliding, so no friction direction.
  Chunk& full = Start(ChunkDescriptor::kFullRigid, {0, 1, 0}, {0, -4, 0});
  full.CollisionCallback(Contact({0, 0, 0}, {0, 1, 0}), &floor, nullptr);
  EXPECT_TRUE(Finite(full.GetOmega()));
  EXPECT_EQ(full.GetOmega(), gVectorZero);
  mCluster.ClearChunks();

  // Rolling with the contact on the body's axis: no roll.
  ChunkDescriptor d = Describe(ChunkDescriptor::kSimpleRigid, {0, 1, 0}, {0, -3, 0});
  d.rollingFriction = 1.0f;
  Chunk& roller = Start(d);
  roller.CollisionCallback(Contact({0, 0, 0}, {0, 1, 0}), &floor, nullptr);
  EXPECT_TRUE(Finite(roller.GetVelocity()));
  EXPECT_EQ(roller.GetOmega(), gVectorZero);
  mCluster.ClearChunks();

  // A flyer at rest keeps its orientation.
  Chunk& flyer = Start(ChunkDescriptor::kFlyer, {0, 1, 0}, {});
  flyer.Update(0.0f);
  EXPECT_TRUE(Finite(flyer.GetBodyMatrix().GetXAxis()));
  EXPECT_EQ(flyer.GetBodyMatrix().GetXAxis(), gVectorUnitX);
}

// The rolling voice of a bouncing piece is as loud as its speed after the bounce, full from
// 5 units per second.
TEST_F(DebrisPieces, TheRollingSoundFollowsThePiecesSpeed) {
  collision_test::TestObject floor(kCollisionStatic, nullptr);
  struct Case {
    VekVector3 velocity;  // before the bounce; restitution 0.5 turns y over at half speed
    float gain;
  };
  const Case cases[] = {{{0, -2, 0}, 0.2f}, {{3, -4, 0}, std::sqrt(13.0f) / 5.0f}, {{8, -1, 0}, 1.0f}};
  for (const Case& c : cases) {
    ChunkDescriptor d = Describe(ChunkDescriptor::kSimpleRigid, {0, 1, 0}, c.velocity);
    d.rollingSound.SetID("debris_roll");
    Chunk& piece = Start(d);
    piece.CollisionCallback(Contact({0, 0, 0}, {0, 1, 0}), &floor, nullptr);
    EXPECT_FLOAT_EQ(piece.GetRollingVoice().GetGain(), c.gain) << c.velocity.x << " " << c.velocity.y;
    mCluster.ClearChunks();
  }
}

// Debris within reach of the camera's near plane casts a stencil shadow along the sun: the
// cluster sets the renderer's shadow for its sphere, which the near plane lies within (z-fail).
TEST_F(DebrisPieces, DebrisNearTheCameraCastsAStencilShadow) {
  const RenderOptionsT optionsWere = VuvRenderer::pcGetRenderOptions();
  const VekVector3 sunWas = VuvLight::_vSunlightDir;
  RenderOptionsT options = optionsWere;
  options.values[5] = 2;  // stencil shadows
  VuvRenderer::pcSetRenderOptions(options);
  VuvLight::_vSunlightDir = VekVector3{0.0f, -1.0f, 0.0f};
  VuvCamera camera;
  VuvRenderer::SetCamera(&camera);
  Start(ChunkDescriptor::kSimpleRigid, {0, 0, 0}, {});
  struct Case {
    float cameraZ;  // the camera on the Z axis, its near plane 2 units nearer the debris
    bool enabled;
    bool shadow;
  };
  const Case cases[] = {{20.0f, true, true}, {40.0f, true, false}, {20.0f, false, false}};
  for (const Case& c : cases) {
    VekMatrix at = gMatrixIdentity;
    at.SetTranslation(VekVector3{0.0f, 0.0f, c.cameraZ});
    camera.SetMatrix(at);
    VuvStencilShadow::s_bShadowsEnabled = c.enabled;
    VuvRenderer::SetStencilShadowZFail(false);
    mCluster.Render(0, 1.0f, 0);
    EXPECT_EQ(VuvRenderer::GetStencilShadowZFail(), c.shadow) << c.cameraZ << " " << c.enabled;
  }
  VuvStencilShadow::s_bShadowsEnabled = true;
  VuvRenderer::SetStencilShadowZFail(false);
  VuvRenderer::SetCamera(nullptr);
  VuvLight::_vSunlightDir = sunWas;
  VuvRenderer::pcSetRenderOptions(optionsWere);
}

TEST_F(DebrisPieces, AboveItsCrushSpeedAPieceKillsASoftObject) {
  geometry_test::ClearFixtures();
  TestGeometryClass definition;
  definition.SetProperty(GameObjectClass::kMaxHealth, "100");
  TestGeometry victim(&definition, EntityDesc(), kCollisionSoft);
  collision_test::TestObject rock(kCollisionSoft, nullptr);  // no game object
  ChunkDescriptor d = Describe(ChunkDescriptor::kSimpleRigid, {0, 0, 0}, {0, -10, 0});
  d.crushSpeed = 5.0f;
  Chunk& piece = Start(d);
  EXPECT_TRUE(piece.CollisionCallback(Contact({0, -1, 0}, {0, 1, 0}), &rock, nullptr));
  EXPECT_GT(piece.GetVelocity().y, 0.0f);  // left alone: it bounced
  EXPECT_TRUE(victim.IsAlive());
  mCluster.ClearChunks();
  Start(d).CollisionCallback(Contact({0, -1, 0}, {0, 1, 0}), &victim, nullptr);
  EXPECT_FALSE(victim.IsAlive());
  EXPECT_EQ(victim.GetCurHealth(), 0.0f);
}

TEST_F(DebrisPieces, AStaticPieceRestsFromTheStart) {
  Chunk& piece = Start(ChunkDescriptor::kStatic, {0, 0, 0}, {5, 0, 0});
  EXPECT_FALSE(piece.IsMoving());
  EXPECT_EQ(piece.GetBounceCount(), 1);
  EXPECT_EQ(piece.GetLifetime(), 53.0f);
  piece.Update(1.0f);
  EXPECT_EQ(piece.GetPosition(), gVectorZero);
  EXPECT_FALSE(piece.CollisionCallback(Contact({}, {0, 1, 0}), &piece, nullptr));
}

}  // namespace
