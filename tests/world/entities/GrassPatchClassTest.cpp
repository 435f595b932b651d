// Grass types and patches: the blade set a type's properties make, the sway, the placement,
// and how a patch draws (range, fade, grow-in, pass kind).

#include "world/entities/GrassPatchClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Thread.h"
#include "core/VekRandom.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "support/LogCapture.h"
#include "view/CameraManager.h"
#include "world/ClientWorld.h"
#include "world/FallingLeafParticle.h"
#include "world/LeafParticleManager.h"
#include "world/entities/GrassPatch.h"
#include "world/entities/GrassPatchRenderable.h"

namespace {

// One recorded call of the draw hook. The hook gets matrix and colour by reference, so copies are
// kept here and can still be read once RenderMaxDist has returned.
struct Drawn {
  pcVuvPrimitive* prim;
  pcVuvShader* shader;
  VekMatrix world;
  VuvColor color;
  uint32_t flags;
};
// The hook lambda captures nothing, so it can only write to static storage. A test that draws more
// than once clears this list between draws; otherwise a size of 1 would no longer stand for the
// latest call.
std::vector<Drawn> gDrawn;

// Holds the global state a grass type needs for drawing: one view, a fixed random state, the draw
// hook and a camera. These are process-wide, so the destructor has to undo them or the next test
// would inherit them.
class WorldGrassPatch : public ::testing::Test {
 protected:
  WorldGrassPatch() {
    CameraManager::Create(1);
    VekRandom::_Global.SetState(0x1234);
    PatchRenderable::sDraw = [](pcVuvPrimitive* prim, pcVuvShader* shader, const VekMatrix& m,
                                const VuvColor& c, uint32_t flags) {
      gDrawn.push_back({prim, shader, m, c, flags});
    };
    gDrawn.clear();
  }
  // Types made in a test body are locals and are gone before this runs. The renderer must let go
  // of the camera here, because the camera is a member and dies right after this body.
  ~WorldGrassPatch() override {
    GrassPatchClass::Reset();
    PatchRenderable::sDraw = nullptr;
    VuvRenderer::SetCamera(nullptr);
    CameraManager::Instance().SetNumCameras(0);
    CameraManager::Create(0);
    Thread::Reset();  // the camera manager's own task too
  }
  // A type from property texts (in order).
  std::unique_ptr<GrassPatchClass> Type(const std::vector<std::pair<uint32_t, std::string>>& props) {
    // Applies the texts only. Blades do not exist until the caller runs Init, so a test can also
    // look at a type's fields as the properties left them.
    auto type = std::make_unique<GrassPatchClass>(VekHash("test_grass").Get());
    for (const auto& [key, text] : props) type->SetProperty(key, text.c_str());
    return type;
  }
  // The drawing camera at eye, looking along -Z.
  void CameraAt(const VekVector3& eye) {
    // Starting from the identity leaves the view direction at -Z, so with the eye at the origin a
    // patch at z = -90 lies 90 m ahead.
    VekMatrix m = gMatrixIdentity;
    m.SetTranslation(eye);
    camera.SetMatrix(m);
    VuvRenderer::SetCamera(&camera);
  }

  VuvCamera camera;
};

using G = GrassPatchClass;

}  // namespace

TEST_F(WorldGrassPatch, PropertiesAndBladeRules) {
  // One type description and the check run on it after Init. The number of views is part of the
  // case because the same text "200" gives 200 blades for one view and 100 for two.
  struct Case {
    const char* what;
    int views;
    std::vector<std::pair<uint32_t, std::string>> props;
    std::function<void(const GrassPatchClass&)> check;
  };
  const std::vector<Case> cases = {
      {"a count of 200 with two views", 2, {{G::kParticleCount, "200"}, {G::kOuterRadius, "2"}},
       [](const G& t) { EXPECT_EQ(t.mNumParticles, 100); }},
      {"a count of 200 with one view", 1, {{G::kParticleCount, "200"}, {G::kOuterRadius, "2"}},
       [](const G& t) { EXPECT_EQ(t.mNumParticles, 200); }},
      {"a negative count", 1, {{G::kParticleCount, "-5"}, {G::kOuterRadius, "2"}},
       [](const G& t) { EXPECT_EQ(t.mNumParticles, 0); }},
      {"area x 4, z -1 is a rectangle", 1,
       {{G::kParticleCount, "300"}, {G::kArea, "4 -1"}, {G::kPatchType, "1"}},
       [](const G& t) {
         // The negative width swaps which end is open. A fraction in [0, 1) less a half, times 4,
         // gives -2 up to but not including 2; times -1 it gives 0.5 down to but not including
         // -0.5.
         for (int i = 0; i < t.mNumParticles; ++i) {
           const VekVector3& p = t.mParticles[i].mPosition;
           EXPECT_TRUE(p.x >= -2.0f && p.x < 2.0f) << p.x;
           EXPECT_TRUE(p.z > -0.5f && p.z <= 0.5f) << p.z;
         }
       }},
      {"inner radius beyond the outer: full height", 1,
       {{G::kParticleCount, "300"}, {G::kOuterRadius, "2"}, {G::kInnerRadius, "2"},
        {G::kGroundOffset, "0.25"}},
       [](const G& t) {
         // Shows that the outer ring is really filled. In an evenly filled disc of radius 2 the
         // part beyond 1.9 is 1 - 0.95 * 0.95, nearly 10 %, so about 29 of 300 blades should lie
         // there.
         bool corner = false;
         for (int i = 0; i < t.mNumParticles; ++i) {
           const VekVector3& p = t.mParticles[i].mPosition;
           EXPECT_EQ(p.y, 0.25f);  // no blade sinks toward the rim
           EXPECT_LT(std::hypot(p.x, p.z), 2.0f);
           corner |= std::hypot(p.x, p.z) > 1.9f;
         }
         EXPECT_TRUE(corner);
       }},
      {"inner radius at sqrt 2 x outer: the full square", 1,
       {{G::kParticleCount, "400"}, {G::kOuterRadius, "2"}, {G::kInnerRadius, "2.8285"}},
       [](const G& t) {
         // The corners of the square lie at 2 * sqrt 2 = 2.8284, just inside the 2.8285 given.
         // They make up 1 - pi/4 of the square, about 21 %, so some 86 of 400 evenly spread blades
         // should fall beyond the disc.
         bool corner = false;
         for (int i = 0; i < t.mNumParticles; ++i) {
           const VekVector3& p = t.mParticles[i].mPosition;
           EXPECT_EQ(p.y, 0.0f);
           corner |= std::hypot(p.x, p.z) > 2.0f;  // beyond the disc, in the square's corners
         }
         EXPECT_TRUE(corner);
       }},
      {"type 3 with BentCount 0 bends none", 1,
       {{G::kParticleCount, "20"}, {G::kOuterRadius, "2"}, {G::kPatchType, "3"}, {G::kBentCount, "0"}},
       [](const G& t) {
         for (int i = 0; i < t.mNumParticles; ++i) EXPECT_FALSE(t.mParticles[i].mBent) << i;
       }},
      {"type 3 with BentCount -2 bends none", 1,
       {{G::kParticleCount, "20"}, {G::kOuterRadius, "2"}, {G::kPatchType, "3"}, {G::kBentCount, "-2"}},
       [](const G& t) {
         for (int i = 0; i < t.mNumParticles; ++i) EXPECT_FALSE(t.mParticles[i].mBent) << i;
       }},
      {"type 6 cycles 0-3 standing, 4 and 5 bent", 1,
       {{G::kParticleCount, "20"}, {G::kOuterRadius, "2"}, {G::kPatchType, "6"}},
       [](const G& t) {
         // One cycle is ten blades, four standing and six bent. The type has 20 blades, so the
         // step from variant 5 back to 0 at blade 10 is checked as well.
         const int variants[10] = {0, 1, 2, 3, 4, 5, 4, 5, 4, 5};
         for (int i = 0; i < t.mNumParticles; ++i) {
           EXPECT_EQ(t.mParticles[i].mVariant, variants[i % 10]) << i;
           EXPECT_EQ(t.mParticles[i].mBent, variants[i % 10] > 3) << i;
           // Only bent blades must have a bend direction of unit length; nothing is asked of the
           // direction of a standing one.
           if (t.mParticles[i].mBent) {
             EXPECT_NEAR(Length(t.mParticles[i].mBendDir), 1.0f, 1e-5f);
           }
         }
       }},
      {"type 3 with the largest BentCount bends every blade past the first two", 1,
       {{G::kParticleCount, "20"}, {G::kOuterRadius, "2"}, {G::kPatchType, "3"},
        {G::kBentCount, "2147483647"}},
       [](const G& t) {
         // Two standing blades plus 2147483647 bent ones make a cycle longer than an int can hold.
         // The expected result is a cycle that does not come round again within the 20 blades.
         for (int i = 0; i < t.mNumParticles; ++i) EXPECT_EQ(t.mParticles[i].mBent, i > 1) << i;
       }},
      {"type 6 with the largest BentCount: 0-3 standing, then 4 and 5 bent in turn", 1,
       {{G::kParticleCount, "20"}, {G::kOuterRadius, "2"}, {G::kPatchType, "6"},
        {G::kBentCount, "2147483647"}},
       [](const G& t) {
         // Blades 4, 5, 6 and 7 get variants 4, 5, 4 and 5, which is 4 + i % 2. As with type 3,
         // standing and bent counts together exceed the int range.
         for (int i = 0; i < t.mNumParticles; ++i) {
           EXPECT_EQ(t.mParticles[i].mVariant, i < 4 ? i : 4 + i % 2) << i;
           EXPECT_EQ(t.mParticles[i].mBent, i > 3) << i;
         }
       }},
      {"an outer radius whose squares overflow still fills its disc", 1,
       {{G::kParticleCount, "40"}, {G::kOuterRadius, "1e20"}},
       [](const G& t) {
         // The radius squared is 1e40, while a float ends near 3.4e38. The count is asserted first
         // because a type left with no blades would pass the loop without a check; the assertion
         // leaves only this lambda, not the test.
         ASSERT_EQ(t.mNumParticles, 40);
         for (int i = 0; i < t.mNumParticles; ++i) {
           const VekVector3& p = t.mParticles[i].mPosition;
           EXPECT_LT(std::hypot(double(p.x), double(p.z)), 1e20) << i;
         }
       }},
      {"zero blades", 1, {{G::kParticleCount, "0"}, {G::kOuterRadius, "2"}},
       [](const G& t) {
         // With no blade to bound, the box is inverted: a minimum of 100 and a maximum of -100
         // give centre 0 and half-size -100. The radius is 0 all the same and is not taken from
         // those extents.
         EXPECT_EQ(t.mCenter, VekVector3(0, 0, 0));
         EXPECT_EQ(t.mExtents, VekVector3(-100, -100, -100));
         EXPECT_EQ(t.mRadius, 0.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Must come before the type is made, since the count of views affects how many blades the
    // properties give.
    CameraManager::Instance().SetNumCameras(c.views);
    auto type = Type(c.props);
    type->Init();
    // Holds for the cases with no blades too: a count of 0 still leaves an array after Init.
    ASSERT_NE(type->mParticles, nullptr);
    c.check(*type);
    type->DestroyRenderData();
  }
}

TEST_F(WorldGrassPatch, DerivedTypeStartsFromTheDefaults) {
  // Each value differs from its default, so anything copied from the base would show: 7 against 50
  // blades, 0.9 against 0.5 alpha, and wind bend on against off. The empty text is enough to
  // switch wind bend on.
  auto base = Type({{G::kParticleCount, "7"}, {G::kAlpha, "0.9"}, {G::kWindBend, ""}});
  std::unique_ptr<EntityClass> derived(base->Derive(VekHash("test_grass_2").Get()));
  auto* grass = static_cast<GrassPatchClass*>(derived.get());
  EXPECT_EQ(grass->mNumParticles, 50);
  EXPECT_EQ(grass->mAlpha, 0.5f);
  EXPECT_FALSE(grass->mWindBend);
  EXPECT_EQ(grass->mTextureHash, VekHash("grass").Get());
  EXPECT_EQ(grass->GetTypeId(), VekHash("test_grass_2").Get());
  // Unparsed texts leave the fields; a two-number text keeps a first number that parses.
  grass->SetProperty(G::kMinSize, "wide");
  grass->SetProperty(G::kArea, "3 x");
  EXPECT_EQ(grass->mMinSize, 10.0f);
  EXPECT_EQ(grass->mAreaX, 3.0f);
  EXPECT_EQ(grass->mAreaZ, -1.0f);
}

TEST_F(WorldGrassPatch, BadCountsAndShapesAreRefusedWithAWarning) {
  // Has to exist before the first type, because the oversized count is already cut while the
  // property is set, without Init.
  LogCapture log;
  auto huge = Type({{G::kParticleCount, "20000"}, {G::kOuterRadius, "1"}});
  EXPECT_EQ(huge->mNumParticles, G::kMaxParticles);
  auto shapeless = Type({{G::kParticleCount, "10"}});  // the default type: neither area nor radius
  shapeless->Init();
  EXPECT_EQ(shapeless->mNumParticles, 0);
  EXPECT_NE(shapeless->mParticles, nullptr);
  EXPECT_EQ(log.Count(), 2u);
  // The camera stands 5 m from the patch, well within the 100 m range, so an empty list can only
  // come from the missing blades and not from distance.
  CameraAt(VekVector3(0, 0, 5));
  shapeless->mRenderData->Render(0);
  shapeless->RenderMaxDist(gMatrixIdentity, 100.0f, VuvColorValue{1, 1, 1, 1}, 0);
  EXPECT_TRUE(gDrawn.empty());
}

TEST_F(WorldGrassPatch, SwayRunsAtFiveSpeeds) {
  auto type = Type({{G::kParticleCount, "6"}, {G::kOuterRadius, "2"}});
  type->Init();
  // The phases after Init are kept as a base, so the check measures the advance alone and does not
  // depend on where a blade starts.
  std::vector<float> before;
  for (int i = 0; i < 6; ++i) before.push_back(type->mParticles[i].mSwingPhase);
  type->Update(0.5f);
  for (int i = 0; i < 6; ++i) {
    // The speeds run from 1.0 to 1.8 in steps of 0.2. Blade 3 advances by 1.6 * 0.5 * 0.8 = 0.64;
    // blade 5 is back at speed 1.0 and advances by 0.4, which is why six blades are used.
    EXPECT_NEAR(type->mParticles[i].mSwingPhase - before[size_t(i)],
                (1.0f + 0.2f * float(i % 5)) * 0.5f * 0.8f, 1e-5f);
    EXPECT_NEAR(type->mParticles[i].mSwing, std::sin(type->mParticles[i].mSwingPhase), 2e-3f);
  }
}

TEST_F(WorldGrassPatch, UprightPlacementHasTheIdentityOrientation) {
  auto type = Type({{G::kParticleCount, "4"}, {G::kOuterRadius, "2"}});
  VekMatrix placement;
  placement.SetRotateY(1.1f);
  placement.SetTranslation(VekVector3(4.0f, 1.0f, -3.0f));
  EntityDesc desc;
  desc.matrix = placement;
  Entity* entity = type->Build(desc);
  ASSERT_NE(entity, nullptr);
  auto* patch = static_cast<GrassPatch*>(entity);
  const VekMatrix& m = patch->GetMatrix();
  // The turn of 1.1 about the up axis is dropped from the patch's matrix, while the position is
  // kept exactly.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      EXPECT_NEAR(m(row, col), row == col ? 1.0f : 0.0f, 1e-6f) << row << "," << col;
    }
  }
  EXPECT_EQ(m.GetTranslation(), VekVector3(4.0f, 1.0f, -3.0f));
  EXPECT_EQ(patch->GetRenderRadius(), type->mRadius);
  EXPECT_EQ(GrassPatchClass::GetObjects().GetCount(), 1);
  EXPECT_TRUE(type->IsThreadActive());
  // Build hands the entity to the caller. It is deleted here while its type is still alive.
  delete patch;
}

TEST_F(WorldGrassPatch, GrowInFadeAndPassKind) {
  auto type = Type({{G::kParticleCount, "8"}, {G::kOuterRadius, "1"}, {G::kRenderDistance, "100"}});
  type->Init();
  CameraAt(VekVector3(0.0f, 0.0f, 0.0f));
  type->mRenderData->Render(0);  // a normal pass
  ASSERT_NE(type->mRenderData->GetFrontToBack(), nullptr);
  const VuvColorValue white{1, 1, 1, 1};
  // Each depth is drawn with the same buffer. The expected height at 90 m is 1 - (128/255)^2,
  // about 0.748, because 1 - 127/255 is 128/255.
  struct Case {
    float depth;       // metres ahead of the camera
    float yScale;      // of the drawn matrix's Y axis
  };
  // At 90 m: f = 0.5, a = 127: 1 - (1 - 127/255)^2. At 100 m: a = 0, flat. Near: full height.
  const Case cases[] = {{10.0f, 1.0f}, {90.0f, 1.0f - (128.0f / 255.0f) * (128.0f / 255.0f)},
                        {100.0f, 0.0f}};
  for (const Case& c : cases) {
    gDrawn.clear();
    VekMatrix at = gMatrixIdentity;
    at.SetTranslation(VekVector3(0.0f, 0.0f, -c.depth));
    type->RenderMaxDist(at, 100.0f, white, 0);
    ASSERT_EQ(gDrawn.size(), 1u) << c.depth;
    EXPECT_EQ(gDrawn[0].prim, type->mRenderData->GetFrontToBack());
    EXPECT_EQ(gDrawn[0].shader, type->mRenderData->GetShaderOpaque());
    // An opaque draw keeps full alpha at every depth; the fade shows only in the blade height. The
    // range end counts as inside: at 100 m a flat patch is still drawn, at 101 m none is.
    EXPECT_EQ(gDrawn[0].color.a, 255);
    EXPECT_NEAR(gDrawn[0].world.GetYAxis().y, c.yScale, 1e-6f) << c.depth;
  }
  gDrawn.clear();
  VekMatrix far = gMatrixIdentity;
  far.SetTranslation(VekVector3(0.0f, 0.0f, -101.0f));
  type->RenderMaxDist(far, 100.0f, white, 0);
  EXPECT_TRUE(gDrawn.empty()) << "beyond the range";
  // A reflection pass draws nothing from a buffer filled for a normal pass, and back.
  type->RenderMaxDist(gMatrixIdentity, 100.0f, white, 0x200000);
  EXPECT_TRUE(gDrawn.empty());
  // Refilling the buffer for the reflection pass makes the normal pass the one that no longer
  // matches, so the next call draws nothing and the one after it draws once.
  type->mRenderData->Render(0x200000);
  type->RenderMaxDist(gMatrixIdentity, 100.0f, white, 0);
  EXPECT_TRUE(gDrawn.empty());
  type->RenderMaxDist(gMatrixIdentity, 100.0f, white, 0x200000);
  ASSERT_EQ(gDrawn.size(), 1u);
  EXPECT_EQ(gDrawn[0].shader, type->mRenderData->GetShaderOpaque());
}

TEST_F(WorldGrassPatch, TransparentTypeDrawsBlendedWithTheParticleShader) {
  auto type = Type({{G::kParticleCount, "8"}, {G::kOuterRadius, "1"}, {G::kTransparent, ""}});
  type->Init();
  CameraAt(VekVector3(0.0f, 0.0f, 0.0f));
  type->mRenderData->Render(0);
  VekMatrix at = gMatrixIdentity;
  at.SetTranslation(VekVector3(0.0f, 0.0f, -90.0f));
  type->RenderMaxDist(at, 100.0f, VuvColorValue{1, 1, 1, 1}, 0x4);
  ASSERT_EQ(gDrawn.size(), 1u);
  EXPECT_EQ(gDrawn[0].prim, type->mRenderData->GetBackToFront());
  EXPECT_EQ(gDrawn[0].shader, type->mRenderData->GetShaderTransparent());
  // The caller's 0x4 is passed on and the blended draw adds 0x8 to it.
  EXPECT_EQ(gDrawn[0].flags, 0x4u | 0x8u);
  // The same 90 m that shortens an opaque patch goes into alpha here, 0.5 * 255 cut to 127, and
  // the height stays whole.
  EXPECT_EQ(gDrawn[0].color.a, 127);
  EXPECT_EQ(gDrawn[0].world.GetYAxis().y, 1.0f);
}

TEST_F(WorldGrassPatch, ResetReturnsTheDefaultTypeWithNoBlades) {
  auto type = Type({{G::kParticleCount, "8"}, {G::kOuterRadius, "1"}});
  type->Init();
  EXPECT_EQ(GrassPatchClass::GetClasses().GetCount(), 1);
  GrassPatchClass::Reset();
  EXPECT_EQ(type->mRenderData, nullptr);
  // The test still owns the type after Reset; Reset takes it off the class list and frees its
  // render data.
  EXPECT_EQ(GrassPatchClass::GetClasses().GetCount(), 0);
  auto fresh = Type({});
  EXPECT_EQ(fresh->mParticles, nullptr);
  EXPECT_EQ(fresh->mNumParticles, 50);
  EXPECT_EQ(fresh->mRadius, 64.0f);
}

// The network client's world: patches, the types' sway tasks and the falling leaves' task move
// into it when it is built, and the host's frame list keeps none of them.
TEST_F(WorldGrassPatch, CreateClientMovesTasksIntoTheClientWorld) {
  // These hooks are static and the fixture does not restore them, so the end of the test sets them
  // back to null.
  ClientWorld::sEnter = Thread::EnterClient;
  ClientWorld::sLeave = Thread::LeaveClient;
  auto type = Type({{G::kParticleCount, "4"}, {G::kOuterRadius, "2"}});
  auto unused = Type({{G::kParticleCount, "4"}, {G::kOuterRadius, "2"}});  // never built
  std::unique_ptr<Entity> patch(type->Build(EntityDesc{}));
  ASSERT_TRUE(LeafParticleManager::Create());
  // Leaf 0 is made live first, so that the later check has a running leaf to find in the client's
  // scene.
  LeafParticleManager::GetInstance()->GetLeaf(0).RespawnLeaf(VekVector3(0, 5, 0), nullptr,
                                                     FallingLeafParticle::kFlutter);
  // Without this start in the host's list, finding the task in the client's list later would not
  // show a move.
  ASSERT_EQ(type->GetThreadList(), &Thread::HostFrameList());
  GrassPatchClass::CreateClient();
  LeafParticleManager::CreateClient();
  EXPECT_EQ(type->GetThreadList(), &Thread::ClientFrameList());
  EXPECT_FALSE(unused->IsThreadActive());
  EXPECT_EQ(LeafParticleManager::GetInstance()->GetThreadList(), &Thread::ClientFrameList());
  EXPECT_TRUE(static_cast<GrassPatch*>(patch.get())->IsSceneActive());
  EXPECT_TRUE(LeafParticleManager::GetInstance()->GetLeaf(0).IsSceneActive());
  // Both CreateClient calls must have left the client world again, or tasks started afterwards
  // would land in it.
  EXPECT_FALSE(Thread::IsInClientWorld());
  LeafParticleManager::Destroy();
  ClientWorld::sEnter = nullptr;
  ClientWorld::sLeave = nullptr;
}
