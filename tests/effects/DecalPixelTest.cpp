// A decal drawn on the test's own X server through the manager and the real decal shader: a
// dark scorch darkens the grey ground below it and leaves the rest of the frame as it was.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "EffectChunkFile.h"
#include "effects/DecalManager.h"
#include "effects/EffectKeys.h"
#include "support/TerrainFile.h"
#include "tests/render/LitShaderFixture.h"

namespace {

using namespace lit_test;

class DecalPixels : public LitShaderDraws {
 protected:
  void TearDown() override {
    for (int slot = 0; slot < SKEffect::kClassSlots; ++slot) {
      if (SKEffect::s_EffectClasses.KeyAt(slot) != 0) {
        delete static_cast<SKEffectClass*>(SKEffect::s_EffectClasses.ValueAt(slot));
      }
    }
    SKEffect::s_EffectClasses.Clear();
    DecalManager::Destroy();
    MemoryPool::DestroyAll();
    LitShaderDraws::TearDown();
  }
};

}  // namespace

TEST_F(DecalPixels, DarkDecalDarkensTheGroundWhereItLies) {
  // Flat ground at height 0, 64 m square.
  TerrainSource flat;
  flat.pointsPerDimension = 64;
  LoadedTerrain ground(flat);
  // An 8 x 8 scorch texture: a dark opaque middle (64) in a neutral clear border two texels
  // wide, so the mesh beyond the decal's square (its texture coordinates clamped) stays neutral.
  std::vector<uint8_t> texels;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool middle = x >= 2 && x < 6 && y >= 2 && y < 6;
      const uint8_t v = middle ? 64 : 128, a = middle ? 255 : 0;
      texels.insert(texels.end(), {v, v, v, a});
    }
  }
  LoadTexels("demo_scorch", 8, 8, texels);
  DecalManager::Create();
  DecalManager::s_pInstance->Init();
  ReadEffectChunk("decals", [](EffectWriter& fx) {
    fx.BeginClass(effect_keys::kDecal, "scorch");
    fx.Item(effect_keys::kTexture, {"demo_scorch"});
    fx.EndScope();
  });
  DecalManager::AddPointDecal(VekHash("scorch").Get(), VekVector3(0.0f, 0.0f, 0.0f), 2.0f);
  ASSERT_EQ(DecalManager::s_pInstance->GetClasses().First()->GetDecals().GetCount(), 1);

  // Looking straight down from 5 m: world X to the right, world -Z up the frame; 86 degrees
  // across, so the frame spans about 4.7 m each way and the dark middle (2 m) lies round the
  // frame's centre.
  VekMatrix down = gMatrixIdentity;
  down.SetXAxis(VekVector3(1, 0, 0));
  down.SetYAxis(VekVector3(0, 0, -1));
  down.SetZAxis(VekVector3(0, 1, 0));
  down.SetTranslation(VekVector3(0, 5, 0));
  camera.SetMatrix(down);
  ClearFrame(VuvColor{100, 100, 100, 255});
  draws.clear();
  VuvRenderer::BeginScene();
  DecalManager::s_pInstance->Render(0);
  VuvRenderer::pcFlush(0x1F);
  ASSERT_EQ(draws.size(), 1u);
  // The middle: 2 x 64 / 255 of the ground; beyond the mesh, and on its neutral border, the
  // ground as it was.
  for (auto [x, y] : {std::pair{32, 32}, std::pair{29, 35}}) EXPECT_NEAR(Pixel(x, y)[0], 50, 3) << x << "," << y;
  for (auto [x, y] : {std::pair{1, 1}, std::pair{62, 62}, std::pair{1, 32}}) EXPECT_EQ(Pixel(x, y)[0], 100) << x << "," << y;
  EXPECT_NEAR(Pixel(32 + 20, 32)[0], 100, 2);  // 3 m to the side: the mesh's border
}
