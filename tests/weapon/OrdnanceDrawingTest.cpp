// Ordnance in flight drawn by the scene: every kind is a scene object that the scene manager
// draws (its own drawing call) wherever a view sees its render sphere, as a frame's passes do.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/VekHash.h"
#include "render/VuvModel.h"
#include "render/VuvParticleRenderer.h"
#include "tests/weapon/OrdnanceWorld.h"
#include "tests/weapon/ScenePass.h"
#include "tests/weapon/SubmittedParticles.h"
#include "weapon/OrdnanceBeam.h"
#include "weapon/OrdnanceGrenade.h"
#include "weapon/OrdnanceLaser.h"
#include "weapon/OrdnanceMissile.h"
#include "weapon/OrdnanceShell.h"
#include "weapon/OrdnanceSticky.h"
#include "weapon/StickInfo.h"

namespace {

using namespace collision_world_test;
using namespace ordnance_world_test;

constexpr uint32_t kGeometryName = 0x47C86B4A;
constexpr uint32_t kKeepUpright = 0xDB873344;  // also the charges' UprightInFlight
constexpr uint32_t kLaserLength = 0xBA858240;
constexpr uint32_t kLaserWidth = 0x6F179AB8;
constexpr uint32_t kLifeSpan = 0x7C7C544B;

// The models the frame drew: the matrix of each.
std::vector<VekMatrix> gModelsDrawn;

// The ordnance world with a frame's scene whose view is the world's (60 m out on +Z, looking
// down -Z), so that shots near the origin are seen; a test model the definitions may name.
class OrdnanceDrawing : public OrdnanceWorld {
 protected:
  void SetUp() override {
    OrdnanceWorld::SetUp();
    mScene = std::make_unique<ScenePass>(VekVector3(0.0f, 0.0f, 60.0f));
    VuvModel::_HashTable.Add(VekHash("test_round").Get(), &mModel);
    VuvModel::sRenderObserver = [](const VuvModel&, const VekMatrix& at, VuvColor, uint32_t) {
      gModelsDrawn.push_back(at);
    };
    StickInfo::sMemoryPool.SetCount(StickInfo::kPoolBlocks);
    ClearSubmittedParticles();
  }
  void TearDown() override {
    OrdnanceWorld::TearDown();  // every shot leaves the scene before the scene goes
    VuvModel::sRenderObserver = nullptr;
    VuvModel::_HashTable.Remove(VekHash("test_round").Get());
    mScene.reset();
    ClearSubmittedParticles();
  }
  // One near pass of the frame: what it drew of models and of particles.
  struct Drawn {
    std::vector<VekMatrix> models;
    std::vector<SubmittedParticle> particles;
  };
  Drawn Pass() {
    gModelsDrawn.clear();
    ClearSubmittedParticles();
    mScene->Draw();
    return {gModelsDrawn, SubmittedParticles()};
  }

  std::unique_ptr<ScenePass> mScene;
  VuvModel mModel;
};

// A row: a definition of the kind, set up as a level would write it, and what one pass draws
// of a shot of it fired from the origin along +X, one turn (0.05 s) into its flight.
struct Case {
  const char* kind;
  std::function<OrdnanceClass*()> define;
  size_t models;      // model draws
  bool alongFlight;   // the model's Z axis along the flight (else upright, unrotated)
  size_t particles;   // particle records (a core and a glow streak are two records each)
};

TEST_F(OrdnanceDrawing, EachKindInFlightIsDrawnByTheSceneWhereAViewSeesIt) {
  const auto named = [](OrdnanceClass* c) {
    c->SetProperty(kGeometryName, "test_round");
    return c;
  };
  const Case cases[] = {
      {"a bullet with a model", [&] { return named(new OrdnanceBulletClass(VekHash("bullet").Get())); }, 1, true, 0},
      {"a bullet without one", [] { return new OrdnanceBulletClass(VekHash("bullet").Get()); }, 0, false, 0},
      {"a shell", [&] { return named(new OrdnanceShellClass(VekHash("shell").Get())); }, 1, true, 0},
      {"a missile", [&] { return named(new OrdnanceMissileClass(VekHash("missile").Get())); }, 1, true, 0},
      {"an upright grenade", [&] { return named(new OrdnanceGrenadeClass(VekHash("grenade").Get())); }, 1, false, 0},
      {"a tumbling grenade",
       [&] {
         OrdnanceClass* c = named(new OrdnanceGrenadeClass(VekHash("grenade").Get()));
         c->SetProperty(kKeepUpright, "0");
         return c;
       },
       1, true, 0},
      {"a charge upright in flight", [&] { return named(new OrdnanceStickyClass(VekHash("sticky").Get())); }, 1,
       false, 0},
      {"a charge flying as a bullet",
       [&] {
         OrdnanceClass* c = named(new OrdnanceStickyClass(VekHash("sticky").Get()));
         c->SetProperty(kKeepUpright, "0");
         return c;
       },
       1, true, 0},
      {"a laser bolt",
       [] {
         OrdnanceClass* c = new OrdnanceLaserClass(VekHash("bolt").Get());
         c->SetProperty(kLaserLength, "12");
         c->SetProperty(kLaserWidth, "0.2");
         return c;
       },
       0, false, 4},
      {"a beam",
       [] {
         OrdnanceClass* c = new OrdnanceBeamClass(VekHash("beam").Get());
         c->SetProperty(kLaserWidth, "0.2");
         c->SetProperty(kLifeSpan, "1");
         return c;
       },
       0, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    OrdnanceClass* definition = c.define();
    Ordnance* shot = definition->Build(Shot(VekVector3(0, 0, 0), VekVector3(1, 0, 0)));
    ASSERT_NE(shot, nullptr);
    Turn(0.05f);
    ASSERT_EQ(Flying<Ordnance>().size(), 1u);
    const Drawn drawn = Pass();
    ASSERT_EQ(drawn.models.size(), c.models);
    EXPECT_EQ(drawn.particles.size(), c.particles);
    if (c.models == 1) {
      const VekMatrix& at = drawn.models[0];
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(at.GetTranslation()[a], shot->GetPosition()[a], 1e-5f) << a;
      const VekVector3 z = at.GetZAxis();
      if (c.alongFlight) {
        const VekVector3 d = Normalize(shot->GetVelocity());
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(z[a], d[a], 1e-5f) << a;
      } else {
        EXPECT_EQ(z, VekVector3(0, 0, 1));
        EXPECT_EQ(at.GetXAxis(), VekVector3(1, 0, 0));
      }
    }
    // Gone, it leaves the scene: the next pass draws nothing of it.
    delete shot;
    const Drawn after = Pass();
    EXPECT_TRUE(after.models.empty());
    EXPECT_TRUE(after.particles.empty());
  }
}

// A shot behind the view is not drawn, and it goes on counting the time since it was last seen
// (the leaf-shaking rule reads it); one in view is drawn and its count starts again at 0.
TEST_F(OrdnanceDrawing, OnlyAShotAViewSeesIsDrawn) {
  mBullet->SetProperty(kGeometryName, "test_round");
  auto* seen = static_cast<OrdnanceBullet*>(mBullet->Build(Shot(VekVector3(0, 0, 0), VekVector3(1, 0, 0))));
  auto* behind = static_cast<OrdnanceBullet*>(mBullet->Build(Shot(VekVector3(0, 0, 80), VekVector3(0, 0, 1))));
  ASSERT_NE(seen, nullptr);
  ASSERT_NE(behind, nullptr);
  for (int turn = 0; turn < 3; ++turn) Turn(0.05f);
  const Drawn drawn = Pass();
  ASSERT_EQ(drawn.models.size(), 1u);
  EXPECT_NEAR(drawn.models[0].GetTranslation().x, seen->GetPosition().x, 1e-5f);
  EXPECT_EQ(seen->GetTimeSinceDrawn(), 0.0f);
  EXPECT_NEAR(behind->GetTimeSinceDrawn(), 0.15f, 1e-5f);
}

}  // namespace
