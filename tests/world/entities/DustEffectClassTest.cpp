// Dust effect types, their placed effects and cloud clusters: the count per view, the particles'
// life, fades and follow mode, the spawn sound's place, the draw alphas by distance, the quads
// the render data writes, and the copies a cluster scatters from its seed.

#include "world/entities/DustEffectClass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Thread.h"
#include "core/VekRandom.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvVertexFormat.h"
#include "sound/GameSound.h"
#include "support/LogCapture.h"
#include "view/CameraManager.h"
#include "world/ClientWorld.h"
#include "world/entities/CloudClusterClass.h"
#include "world/entities/CloudClusterObject.h"
#include "render/shaders/pcParticleShader.h"
#include "world/entities/DustEffect.h"
#include "world/entities/DustEffectRenderData.h"
#include "world/entities/PatchRenderable.h"

namespace {

struct DustDrawn {
  pcVuvPrimitive* prim;
  VekMatrix world;
  VuvColor color;
  uint32_t flags;
};
std::vector<DustDrawn> gDustDrawn;
std::vector<VekVector3> gSoundsAt;

using D = DustEffectClass;

class WorldDust : public ::testing::Test {
 protected:
  WorldDust() {
    CameraManager::Create(1);
    VekRandom::_Global.SetState(0x5eed);
    PatchRenderable::sDraw = [](pcVuvPrimitive* prim, pcVuvShader*, const VekMatrix& m,
                                const VuvColor& c, uint32_t flags) {
      gDustDrawn.push_back({prim, m, c, flags});
    };
    GameSound::sPlayObserver = [](const GameSound&, const VekVector3* at, const VekVector3*,
                                  const Snd::VoiceVirtual*) {
      gSoundsAt.push_back(at != nullptr ? *at : VekVector3(-1e9f, -1e9f, -1e9f));
    };
    gDustDrawn.clear();
    gSoundsAt.clear();
    ViewAt(VekVector3(0.0f, 0.0f, 0.0f));
  }
  ~WorldDust() override {
    DustEffectClass::Reset();
    PatchRenderable::sDraw = nullptr;
    GameSound::sPlayObserver = nullptr;
    VuvRenderer::SetCamera(nullptr);
    CameraManager::Instance().SetNumCameras(0);
    CameraManager::Create(0);
    Thread::Reset();  // the camera manager's own task too
  }
  // A type from property texts (in order).
  static std::unique_ptr<D> Type(const std::vector<std::pair<uint32_t, std::string>>& props,
                                 const char* name = "test_dust") {
    auto type = std::make_unique<D>(VekHash(name).Get());
    for (const auto& [key, text] : props) type->SetProperty(key, text.c_str());
    return type;
  }
  // The first view's camera and the drawing camera at eye, looking along -Z.
  void ViewAt(const VekVector3& eye) {
    VekMatrix m = gMatrixIdentity;
    m.SetTranslation(eye);
    SKRenderer::GetViewCamera(0)->SetMatrix(m);
    camera.SetMatrix(m);
    VuvRenderer::SetCamera(&camera);
  }
  static std::unique_ptr<DustEffect> Place(D* type, const VekVector3& at) {
    EntityDesc desc;
    desc.matrix.SetTranslation(at);
    return std::unique_ptr<DustEffect>(static_cast<DustEffect*>(type->Build(desc)));
  }
  static D::DustParticle Still(const VekVector3& at, float age, float life) {
    D::DustParticle p{};
    p.mPosition = at;
    p.mVelocity = VekVector3(0.0f, 0.0f, 0.0f);
    p.mSize = 1.0f;
    p.mAge = age;
    p.mLife = life;
    return p;
  }

  VuvCamera camera;
};

}  // namespace

TEST_F(WorldDust, ParticleCountsAndDefaults) {
  struct Case {
    const char* what;
    int views;
    const char* count;
    int32_t expected;
    bool warns;
  };
  const Case cases[] = {
      {"100 with two views", 2, "100", 50, false},
      {"100 with one view", 1, "100", 100, false},
      {"below 0 counts 0", 1, "-4", 0, false},
      {"above 16383 is cut", 1, "20000", 16383, true},
      {"no number keeps the default", 1, "many", 50, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraManager::Instance().SetNumCameras(c.views);
    LogCapture log;
    auto type = Type({{D::kParticleCount, c.count}});
    EXPECT_EQ(type->mNumParticles, c.expected);
    EXPECT_EQ(log.Contains("cut to 16383"), c.warns);
  }
  CameraManager::Instance().SetNumCameras(1);
  // Data that never names a far limit draws to 1000 m; vectors read x, y, z.
  auto type = Type({{D::kSpawnMin, "-1 -2 -3"}, {D::kVelocityMax, "4 5"}});
  EXPECT_EQ(type->mMaxDistance, 1000.0f);
  EXPECT_EQ(type->mSpawnMin, VekVector3(-1.0f, -2.0f, -3.0f));
  EXPECT_EQ(type->mVelocityMax, VekVector3(4.0f, 5.0f, 3.0f));
  EXPECT_EQ(type->mTexture, VekHash("whitesmoke").Get());
  // A derived type starts from the defaults.
  auto bigger = Type({{D::kMinSize, "99"}});
  std::unique_ptr<EntityClass> derived(bigger->Derive(VekHash("derived_dust").Get()));
  EXPECT_EQ(static_cast<D*>(derived.get())->mSizeMin, 10.0f);
}

TEST_F(WorldDust, BuildWithoutParticlesGivesNothing) {
  auto none = Type({{D::kParticleCount, "0"}});
  EntityDesc desc;
  EXPECT_EQ(none->Build(desc), nullptr);
  EXPECT_EQ(none->mParticles, nullptr);
  EXPECT_FALSE(none->IsThreadActive());
  EXPECT_EQ(none->mRenderData, nullptr);
}

TEST_F(WorldDust, InitSpreadsTheFirstGenerationAndSizesTheRadius) {
  auto type = Type({{D::kParticleCount, "40"}});
  auto effect = Place(type.get(), VekVector3(5.0f, 0.0f, 5.0f));
  ASSERT_NE(effect, nullptr);
  ASSERT_NE(type->mParticles, nullptr);
  EXPECT_TRUE(type->IsThreadActive());
  for (int i = 0; i < type->mNumParticles; ++i) {
    const D::DustParticle& p = type->mParticles[i];
    EXPECT_EQ(p.mAlpha, 0.5f);
    EXPECT_GE(p.mLife, 0.0f);
    EXPECT_LT(p.mLife, 3.0f);
    EXPECT_GE(p.mSize, 10.0f);
    EXPECT_LT(p.mSize, 15.0f);
    EXPECT_LE(std::fabs(p.mPosition.x), 20.0f);
    EXPECT_LE(std::fabs(p.mPosition.y), 1.0f);
  }
  // 7.5 + |(20, 1, 20)| + 3 x |(3, 1, 3)|.
  EXPECT_NEAR(type->mRadius, 7.5f + std::sqrt(801.0f) + 3.0f * std::sqrt(19.0f), 1e-4f);
  // The effect's up axis is scaled by the vertical scale, its frame square to it.
  EXPECT_NEAR(effect->GetMatrix().GetYAxis().y, 0.2f, 1e-6f);
  EXPECT_NEAR(effect->GetMatrix().GetXAxis().x, 1.0f, 1e-6f);
  EXPECT_NEAR(effect->GetMatrix().GetZAxis().z, 1.0f, 1e-6f);
  // A second Build makes no second generation.
  const D::DustParticle first = type->mParticles[0];
  auto second = Place(type.get(), VekVector3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(type->mParticles[0].mPosition, first.mPosition);
}

TEST_F(WorldDust, ParticleLifeAndFades) {
  auto type = Type({{D::kInnerRadius, "10"}, {D::kOuterRadius, "20"}, {D::kAlpha, "0.5"}});
  const VekVector3 still(0.0f, 0.0f, 0.0f);
  // Half way through the fade band: half alpha (age past the alpha, so alpha 0.5 x 0.5).
  D::DustParticle mid = Still(VekVector3(9.0f, 3.0f, 12.0f), 5.0f, 2.0f);  // 15 m across
  EXPECT_TRUE(type->UpdateParticle(mid, 0.0f, still));
  EXPECT_NEAR(mid.mAlpha, 0.25f, 1e-6f);
  // Beyond the outer radius: respawn.
  D::DustParticle out = Still(VekVector3(0.0f, 0.0f, 21.0f), 5.0f, 2.0f);
  EXPECT_FALSE(type->UpdateParticle(out, 0.0f, still));
  // Its last second: 0.5 x 0.5 s left x 0.5.
  D::DustParticle last = Still(VekVector3(1.0f, 0.0f, 1.0f), 1.5f, 1.0f);
  EXPECT_TRUE(type->UpdateParticle(last, 0.5f, still));
  EXPECT_EQ(last.mAge, 2.0f);
  EXPECT_NEAR(last.mAlpha, 0.125f, 1e-6f);
  // Young particles fade in with their age; spent ones respawn.
  D::DustParticle young = Still(VekVector3(1.0f, 0.0f, 1.0f), 0.0f, 2.0f);
  EXPECT_TRUE(type->UpdateParticle(young, 0.25f, still));
  EXPECT_NEAR(young.mAlpha, 0.25f, 1e-6f);
  D::DustParticle spent = Still(VekVector3(1.0f, 0.0f, 1.0f), 0.0f, 0.1f);
  EXPECT_FALSE(type->UpdateParticle(spent, 0.2f, still));
}

TEST_F(WorldDust, FollowModeKeepsParticlesInTheWorldUnlessTheCameraJumps) {
  auto type = Type({{D::kFollowCameraDistance, "30"},
                    {D::kParticleCount, "3"},
                    {D::kVelocityMin, "0 0 0"},
                    {D::kVelocityMax, "0 0 0"},
                    {D::kLifeMin, "100"},
                    {D::kLifeMax, "100"}});
  // Spawned ahead of the camera (its -Z) at the follow distance.
  ASSERT_TRUE(type->Init());
  for (int i = 0; i < 3; ++i) {
    EXPECT_LE(type->mParticles[i].mPosition.z, -30.0f + 20.0f);
    EXPECT_GE(type->mParticles[i].mPosition.z, -30.0f - 20.0f);
  }
  type->mPrevCameraPos = VekVector3(0.0f, 0.0f, 0.0f);
  const VekVector3 before = type->mParticles[0].mPosition;
  // A 3 m step: the particles stay where they are in the world, so 3 m back in the camera's.
  ViewAt(VekVector3(3.0f, 0.0f, 0.0f));
  type->Update(0.01f);
  EXPECT_NEAR(type->mParticles[0].mPosition.x, before.x - 3.0f, 1e-4f);
  EXPECT_NEAR(type->mParticles[0].mPosition.z, before.z, 1e-4f);
  // An 11 m jump: they come along unchanged relative to the camera.
  const VekVector3 carried = type->mParticles[0].mPosition;
  ViewAt(VekVector3(3.0f, 0.0f, -11.0f));
  type->Update(0.01f);
  EXPECT_EQ(type->mParticles[0].mPosition, carried);
  EXPECT_EQ(type->mPrevCameraPos, VekVector3(3.0f, 0.0f, -11.0f));
}

TEST_F(WorldDust, SpawnSoundPlaysWhereTheParticleIsInTheWorld) {
  auto type = Type({{D::kParticleCount, "1"}, {D::kSpawnSound, "dust_whirl"}});
  // Nothing of the type placed: nowhere to play.
  D::DustParticle p{};
  type->SpawnParticle(p);
  EXPECT_TRUE(gSoundsAt.empty());
  auto effect = Place(type.get(), VekVector3(100.0f, 5.0f, -40.0f));
  ASSERT_NE(effect, nullptr);
  gSoundsAt.clear();
  type->SpawnParticle(p);
  ASSERT_EQ(gSoundsAt.size(), 1u);
  const VekVector3 expected = effect->GetMatrix().ApplyTransform(p.mPosition);
  EXPECT_NEAR(gSoundsAt[0].x, expected.x, 1e-4f);
  EXPECT_NEAR(gSoundsAt[0].y, expected.y, 1e-4f);
  EXPECT_NEAR(gSoundsAt[0].z, expected.z, 1e-4f);
  EXPECT_GT(gSoundsAt[0].x, 60.0f);  // not near the origin
  // In follow mode round the camera's ground position.
  type->mFollowCameraDistance = 10.0f;
  ViewAt(VekVector3(-50.0f, 2.0f, 70.0f));
  gSoundsAt.clear();
  type->SpawnParticle(p);
  ASSERT_EQ(gSoundsAt.size(), 1u);
  EXPECT_NEAR(gSoundsAt[0].x, -50.0f + p.mPosition.x, 1e-3f);
  EXPECT_NEAR(gSoundsAt[0].z, 70.0f + p.mPosition.z, 1e-3f);
  EXPECT_NEAR(gSoundsAt[0].y, 5.0f + 0.2f * p.mPosition.y, 1e-3f);
}

TEST_F(WorldDust, EffectAlphaByDistance) {
  struct Case {
    float d, min, max, alpha;
  };
  const Case cases[] = {
      {150.0f, 100.0f, 1000.0f, 0.5f},    // MinDistance + 50
      {500.0f, 0.0f, 1000.0f, 1.0f},      // clear of both limits
      {900.0f, 0.0f, 1000.0f, 0.5f},      // 100 m before the far limit
      {1001.0f, 0.0f, 1000.0f, 0.0f},     // beyond it
      {99.0f, 100.0f, 1000.0f, 0.0f},     // before the near limit
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(DustEffect::FadeAlpha(c.d, c.min, c.max), c.alpha, 1e-5f) << c.d;
  }
}

TEST_F(WorldDust, PlacedEffectDrawsItsTypeWithItsAlphaAndNothingInAReflection) {
  auto type = Type({{D::kParticleCount, "2"}, {D::kMinDistance, "100"}});
  auto effect = Place(type.get(), VekVector3(0.0f, 0.0f, 0.0f));
  ASSERT_NE(effect, nullptr);
  DustEffectRenderData* data = type->mRenderData;
  ASSERT_NE(data, nullptr);
  // d = depth + radius = MinDistance + 50.
  ViewAt(VekVector3(0.0f, 0.0f, 150.0f - type->mRadius));
  data->Render(0);
  ASSERT_NE(data->GetPrimitive(), nullptr);
  effect->Render(0, 1.0f, 0x4);
  ASSERT_EQ(gDustDrawn.size(), 1u);
  EXPECT_EQ(gDustDrawn[0].prim, data->GetPrimitive());
  EXPECT_EQ(gDustDrawn[0].color.a, 127);
  EXPECT_EQ(gDustDrawn[0].color.r, 255);
  EXPECT_EQ(gDustDrawn[0].flags, 0u);  // the instance's flags are not passed on
  EXPECT_EQ(gDustDrawn[0].world.GetTranslation(), effect->GetMatrix().GetTranslation());
  // A reflection pass builds and draws nothing.
  gDustDrawn.clear();
  effect->Render(0, 1.0f, 0x200000);
  data->Render(0x200000);
  EXPECT_EQ(data->GetPrimitive(), nullptr);
  effect->Render(0, 1.0f, 0);
  EXPECT_TRUE(gDustDrawn.empty());
}

// A placed dust effect draws with the particle shader's near-camera fade on: dust the camera
// passes through thins out instead of filling the view.
TEST_F(WorldDust, PlacedDustDrawsWithTheNearCameraFade) {
  pcRegisterShaderKinds();  // as the program does before any level is read
  auto type = Type({{D::kParticleCount, "2"}, {D::kTexture, "dust_puff"}});
  const std::unique_ptr<DustEffect> effect = Place(type.get(), VekVector3(0.0f, 0.0f, -10.0f));
  ASSERT_NE(effect, nullptr);
  ASSERT_NE(type->mRenderData, nullptr);
  pcVuvShader* shader = type->mRenderData->GetShader();
  ASSERT_NE(shader, nullptr);
  ASSERT_EQ(shader->GetRenderTypeHash(), pcParticleShader::s_uiRenderTypeHash);
  EXPECT_TRUE(static_cast<pcParticleShader*>(shader)->m_bNearFade);
}

TEST_F(WorldDust, RenderDataWritesCameraFacingQuadsFarFirst) {
  auto type = Type({{D::kParticleCount, "2"}});
  ASSERT_TRUE(type->Init());
  type->mParticles[0] = Still(VekVector3(0.0f, 0.0f, -5.0f), 1.0f, 1.0f);
  type->mParticles[1] = Still(VekVector3(1.0f, 2.0f, -50.0f), 1.0f, 1.0f);
  type->mParticles[0].mRed = type->mParticles[0].mGreen = type->mParticles[0].mBlue = 1.0f;
  type->mParticles[1].mRed = type->mParticles[1].mGreen = type->mParticles[1].mBlue = 1.0f;
  type->mParticles[0].mAlpha = 0.5f;
  type->mParticles[1].mAlpha = 1.0f;
  type->mParticles[1].mSize = 2.0f;
  uint8_t vertices[8 * 24] = {};
  uint16_t indices[12] = {};
  type->mRenderData->WriteQuads(gMatrixIdentity, false, vertices, indices);
  auto position = [&](int v) {
    float p[3];
    std::memcpy(p, vertices + 24 * v, 12);
    return VekVector3(p[0], p[1], p[2]);
  };
  auto uv = [&](int v) {
    float t[2];
    std::memcpy(t, vertices + 24 * v + 16, 8);
    return std::pair{t[0], t[1]};
  };
  // The far particle first: corner (1, 2, -50) - (1, 1, 0), then right, up-right, up.
  EXPECT_EQ(position(0), VekVector3(0.0f, 1.0f, -50.0f));
  EXPECT_EQ(position(1), VekVector3(2.0f, 1.0f, -50.0f));
  EXPECT_EQ(position(2), VekVector3(2.0f, 3.0f, -50.0f));
  EXPECT_EQ(position(3), VekVector3(0.0f, 3.0f, -50.0f));
  EXPECT_EQ(uv(0), std::pair(1.0f, 0.0f));
  EXPECT_EQ(uv(1), std::pair(1.0f, 1.0f));
  EXPECT_EQ(uv(2), std::pair(0.0f, 1.0f));
  EXPECT_EQ(uv(3), std::pair(0.0f, 0.0f));
  EXPECT_EQ(position(4), VekVector3(-0.5f, -0.5f, -5.0f));
  // Colours B, G, R, A.
  EXPECT_EQ(vertices[12 + 3], 255);
  EXPECT_EQ(vertices[4 * 24 + 12 + 3], 127);
  EXPECT_EQ(vertices[4 * 24 + 12 + 0], 255);
  const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(indices[i], expected[i]) << i;

  // Compressed: in the box -400 .. 400, a particle beyond it held to its face.
  type->mParticles[1].mPosition = VekVector3(0.0f, 0.0f, -900.0f);
  uint8_t packed[8 * 16] = {};
  type->mRenderData->WriteQuads(gMatrixIdentity, true, packed, indices);
  int16_t far[3];
  std::memcpy(far, packed, 6);
  EXPECT_EQ(far[2], -32767);
  int16_t near[3];
  std::memcpy(near, packed + 4 * 16, 6);
  EXPECT_EQ(near[2], int16_t((-5.0f + 400.0f) * (65535.0f / 800.0f) - 32767.5f));
}

// An Alpha of 1e30 gives the first generation, which starts at full alpha, alphas that no int
// holds: their bytes are written as 0, without an undefined conversion.
TEST_F(WorldDust, AlphaBeyondAnIntWritesZero) {
  auto type = Type({{D::kParticleCount, "2"}, {D::kAlpha, "1e30"}});
  ASSERT_TRUE(type->Init());
  for (int i = 0; i < 2; ++i) ASSERT_EQ(type->mParticles[i].mAlpha, 1e30f);
  uint8_t vertices[8 * 24];
  std::memset(vertices, 0xEE, sizeof vertices);
  uint16_t indices[12] = {};
  type->mRenderData->WriteQuads(gMatrixIdentity, false, vertices, indices);
  for (int v = 0; v < 8; ++v) EXPECT_EQ(vertices[24 * v + 12 + 3], 0) << v;
}

TEST_F(WorldDust, CloudClusterTypesAndCopiesAreBounded) {
  auto dust = Type({{D::kParticleCount, "1"}}, "cloud_puff");
  auto other = std::make_unique<CloudClusterClass>(VekHash("not_dust").Get());
  CloudClusterClass cluster(VekHash("test_cluster").Get());
  LogCapture log;
  cluster.SetProperty(CloudClusterClass::kDustEffectCount, "3");  // no type yet: nothing
  cluster.SetProperty(CloudClusterClass::kClassName, "not_dust");
  EXPECT_EQ(cluster.mNumTypes, 0);
  EXPECT_TRUE(log.Contains("no dust effect type"));
  cluster.SetProperty(CloudClusterClass::kClassName, "cloud_puff");
  cluster.SetProperty(CloudClusterClass::kDustEffectCount, "25");
  EXPECT_EQ(cluster.mTypes[0], dust.get());
  EXPECT_EQ(cluster.mCounts[0], 20);
  EXPECT_TRUE(log.Contains("cut to 20"));
  cluster.SetProperty(CloudClusterClass::kClassName, "nobody");  // unknown: kept, skipped later
  EXPECT_EQ(cluster.mTypes[1], nullptr);
  for (int i = 0; i < 4; ++i) cluster.SetProperty(CloudClusterClass::kClassName, "cloud_puff");
  EXPECT_EQ(cluster.mNumTypes, 5);
  EXPECT_TRUE(log.Contains("more than 5 dust types"));
}

TEST_F(WorldDust, CloudCopiesFollowTheirSeedFarFirstWithinTheSpread) {
  auto dust = Type({{D::kParticleCount, "1"}, {D::kVerticalScale, "0.5"}}, "cloud_puff");
  CloudClusterClass cluster(VekHash("test_cluster").Get());
  cluster.SetProperty(CloudClusterClass::kClassName, "cloud_puff");
  cluster.SetProperty(CloudClusterClass::kDustEffectCount, "6");
  cluster.SetProperty(CloudClusterClass::kSpreadXZ, "40");
  cluster.SetProperty(CloudClusterClass::kSpreadY, "10");
  const VekVector3 centre(0.0f, 100.0f, -300.0f);
  // The type's first use by the cluster makes its particles; the frame builds its quads.
  auto draw = [&](uint32_t seed) {
    gDustDrawn.clear();
    cluster.RenderDustEffects(centre, seed, 0);
    if (gDustDrawn.empty() && dust->mRenderData != nullptr) {
      dust->mRenderData->Render(0);
      cluster.RenderDustEffects(centre, seed, 0);
    }
    return gDustDrawn;
  };
  const std::vector<DustDrawn> first = draw(77);
  ASSERT_EQ(first.size(), 6u);
  const std::vector<DustDrawn> again = draw(77);
  const std::vector<DustDrawn> other = draw(78);
  ASSERT_EQ(again.size(), 6u);
  ASSERT_EQ(other.size(), 6u);
  bool differs = false;
  for (size_t i = 0; i < first.size(); ++i) {
    const VekVector3 at = first[i].world.GetTranslation();
    EXPECT_EQ(at, again[i].world.GetTranslation()) << i;
    differs |= !(at == other[i].world.GetTranslation());
    EXPECT_LE(std::fabs(at.x - centre.x), 40.0f);
    EXPECT_LE(std::fabs(at.y - centre.y), 10.0f);
    EXPECT_LE(std::fabs(at.z - centre.z), 40.0f);
    EXPECT_EQ(first[i].world.GetYAxis(), VekVector3(0.0f, 0.5f, 0.0f));
    // Far first; alpha 0.9 x min(1, (1000 - d) x 0.002).
    const float d = -at.z;
    if (i > 0) {
      EXPECT_GE(-first[i - 1].world.GetTranslation().z, d);
    }
    EXPECT_EQ(first[i].color.a, uint8_t(int32_t(0.9f * std::min(1.0f, (1000.0f - d) * 0.002f) * 255.0f)));
  }
  EXPECT_TRUE(differs);
  // The object draws from the transparent pass only, and nothing in a reflection.
  EntityDesc desc;
  desc.matrix.SetTranslation(centre);
  std::unique_ptr<Entity> built(cluster.Build(desc));
  auto* object = static_cast<CloudClusterObject*>(built.get());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetCentre(), centre);
  gDustDrawn.clear();
  object->Render(0, 1.0f, 0x200000);
  EXPECT_TRUE(gDustDrawn.empty());
  object->Render(0, 1.0f, 0);
  EXPECT_EQ(gDustDrawn.size(), 6u);
}

// The network client's world: placed effects and the used types' tasks and hooks move into it
// when it is built; a type never used stays inert.
TEST_F(WorldDust, CreateClientMovesTasksIntoTheClientWorld) {
  ClientWorld::sEnter = Thread::EnterClient;
  ClientWorld::sLeave = Thread::LeaveClient;
  auto type = Type({{D::kParticleCount, "4"}});
  auto unused = Type({{D::kParticleCount, "4"}}, "unused_dust");
  auto effect = Place(type.get(), VekVector3(0.0f, 0.0f, -10.0f));
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(type->GetThreadList(), &Thread::HostFrameList());
  DustEffectClass::CreateClient();
  EXPECT_EQ(type->GetThreadList(), &Thread::ClientFrameList());
  EXPECT_TRUE(type->Renderable::IsActive());
  EXPECT_FALSE(unused->IsThreadActive());
  EXPECT_TRUE(effect->IsSceneActive());
  EXPECT_FALSE(Thread::IsInClientWorld());
  ClientWorld::sEnter = nullptr;
  ClientWorld::sLeave = nullptr;
}
