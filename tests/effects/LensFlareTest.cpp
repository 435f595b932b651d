// Lens flares: definitions, the active list, copies that follow a matrix, the visibility test
// and the geometry one flare writes.

#include "effects/LensFlare.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "EffectChunkFile.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "effects/EffectKeys.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "support/LogCapture.h"

namespace lens_flare_test {

constexpr uint32_t kMaxVisibleDistance = 0x1612c34c;

class EffectLensFlares : public testing::Test {
 protected:
  void SetUp() override {
    LensFlareEffect::Create();
    camera.SetPerspective(1.0f, 1000.0f, 1.5f, 1.0f);
    camera.SetMatrix(gMatrixIdentity);
  }
  void TearDown() override {
    Thread::Reset();
    for (int slot = 0; slot < SKEffect::kClassSlots; ++slot) {
      if (SKEffect::s_EffectClasses.KeyAt(slot) != 0) {
        delete static_cast<SKEffectClass*>(SKEffect::s_EffectClasses.ValueAt(slot));
      }
    }
    SKEffect::s_EffectClasses.Clear();
    LensFlareEffect::Destroy();
  }
  static LensFlare* Define(const std::string& name, const std::function<void(EffectWriter&)>& items) {
    ReadEffectChunk("flares", [&](EffectWriter& fx) {
      fx.BeginClass(effect_keys::kLensFlare, name);
      items(fx);
      fx.EndScope();
    });
    return static_cast<LensFlare*>(SKEffect::FindEffectClass(VekHash(name.c_str()).Get()));
  }
  static int Listed() { return LensFlareEffect::s_pInstance->GetList().GetCount(); }
  VuvCamera camera;
};

// A bare definition is a white flare of size 1 at the origin, active at once; colours clamp;
// items with too few values are skipped with a warning.
TEST_F(EffectLensFlares, DefinitionsAreLiveFlares) {
  LensFlare* bare = Define("bare", [](EffectWriter&) {});
  ASSERT_NE(bare, nullptr);
  EXPECT_TRUE(bare->IsEffectActive());
  EXPECT_EQ(bare->GetColor(), VuvColor(255, 255, 255, 255));
  EXPECT_EQ(bare->GetSize(), 1.0f);
  EXPECT_EQ(bare->GetPosition(), VekVector3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(bare->GetMaxDistanceSq(), 0.0f);

  LogCapture log;
  LensFlare* lamp = Define("lamp", [](EffectWriter& fx) {
    fx.Item(effect_keys::kPosition, {1.0f, 2.0f, 3.0f});
    fx.Item(effect_keys::kSize, {0.5f});
    fx.Item(kMaxVisibleDistance, {100.0f});
    fx.Item(effect_keys::kColor, {100.0f, 200.0f, 300.0f});
    fx.Item(effect_keys::kColor, {1.0f, 2.0f});
  });
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->GetColor(), VuvColor(100, 200, 255, 255));
  EXPECT_EQ(lamp->GetPosition(), VekVector3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(lamp->GetSize(), 0.5f);
  EXPECT_EQ(lamp->GetMaxDistanceSq(), 10000.0f);
  EXPECT_TRUE(log.Contains("lens flare"));
  EXPECT_EQ(Listed(), 2);
}

// Items holding numbers that are not finite are skipped with a warning; the flare keeps what
// the definition had before them.
TEST_F(EffectLensFlares, DamagedNumbersAreSkipped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  LogCapture log;
  LensFlare* lamp = Define("lamp", [nan, inf](EffectWriter& fx) {
    fx.Item(effect_keys::kSize, {2.0f});
    fx.Item(effect_keys::kSize, {nan});
    fx.Item(effect_keys::kPosition, {1.0f, inf, 3.0f});
    fx.Item(kMaxVisibleDistance, {-inf});
  });
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->GetSize(), 2.0f);
  EXPECT_EQ(lamp->GetPosition(), VekVector3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(lamp->GetMaxDistanceSq(), 0.0f);
  EXPECT_TRUE(lamp->IsEffectActive());
  EXPECT_TRUE(log.Contains("not a number"));
}

// Activation is idempotent; Cleanup empties the list and leaves every flare inactive.
TEST_F(EffectLensFlares, ActivationAndCleanupKeepTheCount) {
  LensFlare a, b;
  a.ActivateEffect();
  a.ActivateEffect();
  b.ActivateEffect();
  EXPECT_EQ(Listed(), 2);
  b.DeactivateEffect();
  b.DeactivateEffect();
  EXPECT_EQ(Listed(), 1);
  EXPECT_FALSE(b.IsEffectActive());
  b.ActivateEffect();
  LensFlareEffect::s_pInstance->Cleanup();
  EXPECT_EQ(Listed(), 0);
  EXPECT_FALSE(a.IsEffectActive());
  EXPECT_FALSE(b.IsEffectActive());
}

// A copy attached to a moving matrix is drawn at matrix x its definition offset every frame.
TEST_F(EffectLensFlares, CopyFollowsItsMatrix) {
  LensFlare* def = Define("tail", [](EffectWriter& fx) { fx.Item(effect_keys::kPosition, {0.0f, 1.0f, 0.0f}); });
  ASSERT_NE(def, nullptr);
  auto* copy = static_cast<LensFlare*>(def->BuildEffect());
  EXPECT_TRUE(copy->IsEffectActive());
  EXPECT_EQ(Listed(), 2);
  VekMatrix m = gMatrixIdentity;
  copy->AttachEffectToMatrix(&m, true);
  for (int frame = 1; frame <= 3; ++frame) {
    m.SetTranslation(VekVector3(float(frame) * 10.0f, 0.0f, 0.0f));
    copy->Update(0.1f);
    EXPECT_EQ(copy->GetPosition(), VekVector3(float(frame) * 10.0f, 1.0f, 0.0f));
  }
  delete copy;
  EXPECT_EQ(Listed(), 1);
}

// A copy following a matrix whose place is not a number (or lies at infinity) is not drawn:
// its screen square would have no pixels to clamp to. The flares beside it still are.
TEST_F(EffectLensFlares, AFlareWithoutAPlaceIsNotDrawn) {
  LensFlare* def = Define("lamp", [](EffectWriter& fx) { fx.Item(effect_keys::kSize, {0.5f}); });
  ASSERT_NE(def, nullptr);
  def->DeactivateEffect();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const VekVector3 places[] = {{nan, 0.0f, -10.0f}, {0.0f, nan, -10.0f}, {0.0f, 0.0f, nan},
                               {inf, 0.0f, -10.0f}, {0.0f, -inf, -10.0f}, {1.0f, 0.0f, -10.0f}};
  std::vector<VekMatrix> matrices(std::size(places), gMatrixIdentity);
  std::vector<LensFlare*> copies;
  for (size_t i = 0; i < std::size(places); ++i) {
    matrices[i].SetTranslation(places[i]);
    copies.push_back(static_cast<LensFlare*>(def->BuildEffect()));
    copies.back()->AttachEffectToMatrix(&matrices[i], true);
    copies.back()->Update(0.1f);
  }
  static std::vector<LensFlareEffect::Batch> batches;
  batches.clear();
  LensFlareEffect::sBatchObserver = [](const LensFlareEffect::Batch& b) { batches.push_back(b); };
  VuvRenderer::SetCamera(&camera);
  LensFlareEffect::s_pInstance->Render(0);
  VuvRenderer::SetCamera(nullptr);
  LensFlareEffect::sBatchObserver = nullptr;
  ASSERT_EQ(batches.size(), 1u);
  ASSERT_EQ(batches[0].flares.size(), 1u);
  EXPECT_EQ(batches[0].flares[0].flare, copies.back());
  for (LensFlare* copy : copies) delete copy;
}

// The visibility test: alpha, hidden views, the depth range, the distance limit and the sides.
TEST_F(EffectLensFlares, VisibilityTest) {
  struct Case {
    const char* name;
    VekVector3 at;
    uint8_t alpha;
    uint32_t hidden;
    float maxDistance;
    bool visible;
  };
  const Case cases[] = {
      {"ahead", {0, 0, -10}, 255, 0, 0, true},
      {"alpha0", {0, 0, -10}, 0, 0, 0, false},
      {"hiddenHere", {0, 0, -10}, 255, 0x2, 0, false},
      {"hiddenElsewhere", {0, 0, -10}, 255, 0x1, 0, true},
      {"behind", {0, 0, 10}, 255, 0, 0, false},
      {"tooNear", {0, 0, -0.5f}, 255, 0, 0, false},
      {"tooFar", {0, 0, -1001}, 255, 0, 0, false},
      {"limit", {0, 0, -100}, 255, 0, 100, false},
      {"insideLimit", {0, 0, -99}, 255, 0, 100, true},
      {"offSide", {100, 0, -10}, 255, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LensFlare flare;
    flare.SetWorldPosition(c.at);
    flare.SetColor(VuvColor(255, 255, 255, c.alpha));
    flare.SetHiddenViews(c.hidden);
    flare.SetMaxDistanceSq(c.maxDistance * c.maxDistance);
    VekVector3 P;
    float d2 = -1.0f;
    EXPECT_EQ(LensFlareEffect::IsVisible(flare, camera, 1, P, d2), c.visible);
    if (c.visible) {
      EXPECT_EQ(d2, c.maxDistance > 0 ? SquaredLength(P) : 0.0f);
    }
  }
}

// One flare writes 69 vertices: the centre carries the colour with its alpha x the fade, the
// tips are clear, the ring's outer band fades to 0; every vertex carries the texel.
TEST_F(EffectLensFlares, EmitWritesTwoStarsAndARing) {
  LensFlare flare;
  flare.SetColor(VuvColor(10, 20, 30, 200));
  std::vector<FlareVertex> out(LensFlare::kVerticesPerFlare + 1);
  FlareVertex* at = out.data();
  flare.Emit(at, VekVector3(1.0f, 2.0f, -10.0f), 0.25f, 0.5f, 0.5f);
  ASSERT_EQ(at - out.data(), LensFlare::kVerticesPerFlare);
  EXPECT_EQ(out[3].x, 1.0f);
  EXPECT_EQ(std::vector<int>(out[3].color, out[3].color + 4), (std::vector<int>{30, 20, 10, 100}));
  EXPECT_EQ(out[0].color[3], 0);
  for (int i = 0; i < LensFlare::kVerticesPerFlare; ++i) {
    EXPECT_EQ(out[i].u, 0.25f);
    EXPECT_EQ(out[i].v, 0.5f);
  }
  // The ring: its inner band alternates the full colour and half alpha, the outer half and 0.
  EXPECT_EQ(out[15].color[3], 200);
  EXPECT_EQ(out[16].color[3], 100);
  EXPECT_EQ(out[14 + 1 + 26 + 1 + 1].color[3], 0);
  EXPECT_NEAR(out[15].x, 1.0f, 1e-6f);  // r0 = 0: the ring's inner band starts at the centre

  std::vector<FlareCompressedVertex> packed(LensFlare::kVerticesPerFlare);
  FlareCompressedVertex* p = packed.data();
  CompressedPos::SetBoundingBox(FlareCompressionBox());
  flare.Emit(p, VekVector3(1.0f, 2.0f, -10.0f), 0.25f, 0.5f, 1.0f);
  EXPECT_EQ(p - packed.data(), LensFlare::kVerticesPerFlare);
  EXPECT_EQ(packed[3].u, 512);
  EXPECT_EQ(packed[3].v, 1024);
  EXPECT_NEAR(packed[3].z, (-10.0f + 512.0f) * (65535.0f / 1024.0f) - 32767.5f, 1.0f);
}

}  // namespace lens_flare_test
