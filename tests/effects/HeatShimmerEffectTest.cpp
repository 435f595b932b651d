// The heat shimmer: its sheet from the level's settings, the scroll of its bump map, and its
// Enable item.

#include "effects/HeatShimmerEffect.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/VekHash.h"
#include "EffectChunkFile.h"
#include "effects/EffectKeys.h"
#include "port/d3d/BXGLExtensions.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "support/LogCapture.h"

namespace k = effect_keys;

namespace {

class EffectHeatShimmer : public testing::Test {
 protected:
  void SetUp() override {
    pcRegisterShaderKinds();
    VuvRenderer::Init();
    HeatShimmerEffect::Create();
    HeatShimmerEffect::s_pInstance->Init();
  }
  void TearDown() override {
    HeatShimmerEffect::s_pInstance->Cleanup();
    HeatShimmerEffect::Destroy();
    VuvRenderer::Cleanup();
    HeatShimmerEffect::s_scrollSpeed = 0.0f;
    HeatShimmerEffect::s_bumpMapHash = 0;
  }
  static void Configure(const std::function<void(EffectWriter&)>& items) {
    ReadEffectChunk("shimmer", [&](EffectWriter& fx) {
      fx.BeginManager("HeatShimmer");
      items(fx);
      fx.EndScope();
    });
  }
  static void Sheet(std::vector<HeatShimmerEffect::Vertex>& v, std::vector<uint16_t>& i) {
    HeatShimmerEffect::BuildSheet(100.0f, v, i);
  }
};

}  // namespace

// The defaults (5 x 2): 18 vertices and 26 indices; the middle row refracts fully, the top and
// bottom rows not at all; the sheet spans the half width and stands from 0 to 10.
TEST_F(EffectHeatShimmer, TheDefaultSheet) {
  Configure([](EffectWriter&) {});
  ASSERT_NE(HeatShimmerEffect::s_pInstance->GetPrimitive(), nullptr);
  EXPECT_EQ(HeatShimmerEffect::s_pInstance->GetPrimitive()->GetVertexCount(), 18u);
  EXPECT_EQ(HeatShimmerEffect::s_pInstance->GetPrimitive()->GetPrimitiveCount(), 24u);  // 26 indices
  std::vector<HeatShimmerEffect::Vertex> v;
  std::vector<uint16_t> i;
  Sheet(v, i);
  ASSERT_EQ(v.size(), 18u);
  ASSERT_EQ(i.size(), 26u);
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(v[c].colour >> 24, 0u);
    EXPECT_EQ(v[6 + c].colour >> 24, 255u);
    EXPECT_EQ(v[12 + c].colour >> 24, 0u);
    EXPECT_EQ(v[6 + c].colour & 0xFFFFFF, 0xFFFFFFu);
  }
  EXPECT_EQ(v[0].x, -100.0f);
  EXPECT_EQ(v[5].x, 100.0f);
  EXPECT_EQ(v[0].y, 10.0f);
  EXPECT_EQ(v[17].y, 0.0f);
  EXPECT_EQ(v[17].u, 1.0f);
  EXPECT_EQ(v[17].v, 1.0f);
  const std::vector<uint16_t> want = {0, 6, 1, 7, 2, 8, 3, 9, 4, 10, 5, 11, 11, 6,
                                      6, 12, 7, 13, 8, 14, 9, 15, 10, 16, 11, 17};
  EXPECT_EQ(i, want);
}

// The sheet's colours are written in the device's byte order: white with the row's alpha read
// as B, G, R, A, or A, R, G, B while the device reverses the bytes of a colour.
TEST_F(EffectHeatShimmer, SheetColoursFollowTheDevicesByteOrder) {
  BXGLExtensions::Record& ati = BXGLExtensions::sGLExtensionTable[BXGL_ATI_array_rev_comps_in_4_bytes];
  const uint8_t found = ati.found;
  for (const uint8_t reversed : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(reversed));
    ati.found = reversed;
    std::vector<HeatShimmerEffect::Vertex> v;
    std::vector<uint16_t> i;
    Sheet(v, i);
    ASSERT_EQ(v.size(), 18u);
    for (const size_t at : {size_t(0), size_t(6)}) {  // the top row (alpha 0) and the middle (255)
      uint8_t bytes[4];
      std::memcpy(bytes, &v[at].colour, 4);
      const uint8_t alpha = at == 0 ? 0 : 255;
      const std::array<uint8_t, 4> want =
          reversed ? std::array<uint8_t, 4>{alpha, 255, 255, 255} : std::array<uint8_t, 4>{255, 255, 255, alpha};
      EXPECT_EQ((std::array<uint8_t, 4>{bytes[0], bytes[1], bytes[2], bytes[3]}), want);
    }
  }
  ati.found = found;
}

// Tessellation: one value keeps 2 rows, 0 (or less) is raised to 1; a later scope rebuilds
// with the settings then current; the bump map's name alone tiles 1 x 1.
TEST_F(EffectHeatShimmer, ScopesSetTheSheetAndRebuildIt) {
  struct Case {
    std::vector<float> tessellation;
    uint32_t x, y;
  };
  const Case cases[] = {{{8.0f}, 8, 2}, {{0.0f}, 1, 2}, {{-4.0f, 0.0f}, 1, 1}, {{3.0f, 4.0f}, 3, 4}};
  for (const Case& c : cases) {
    Configure([&](EffectWriter& fx) {
      if (c.tessellation.size() == 1) fx.Item(HeatShimmerEffect::kTessellation, {c.tessellation[0]});
      if (c.tessellation.size() == 2) fx.Item(HeatShimmerEffect::kTessellation, {c.tessellation[0], c.tessellation[1]});
    });
    EXPECT_EQ(HeatShimmerEffect::s_tessellationX, c.x);
    EXPECT_EQ(HeatShimmerEffect::s_tessellationY, c.y);
    EXPECT_EQ(HeatShimmerEffect::s_pInstance->GetPrimitive()->GetVertexCount(), (c.x + 1) * (c.y + 1));
  }
  Configure([](EffectWriter& fx) {
    fx.Item(HeatShimmerEffect::kShimmerHeight, {20.0f});
    fx.Item(HeatShimmerEffect::kBumpMap, {"ripples", 2.0f, 3.0f});
  });
  Configure([](EffectWriter& fx) { fx.Item(HeatShimmerEffect::kBaseHeight, {5.0f}); });
  EXPECT_EQ(HeatShimmerEffect::s_height, 20.0f);  // kept from the earlier scope
  EXPECT_EQ(HeatShimmerEffect::s_tileV, 3.0f);
  std::vector<HeatShimmerEffect::Vertex> v;
  std::vector<uint16_t> i;
  Sheet(v, i);
  EXPECT_EQ(v.front().y, 25.0f);
  EXPECT_EQ(v.back().y, 5.0f);
  Configure([](EffectWriter& fx) { fx.Item(HeatShimmerEffect::kBumpMap, {"ripples"}); });
  EXPECT_EQ(HeatShimmerEffect::s_bumpMapHash, VekHash("ripples").Get());
  EXPECT_EQ(HeatShimmerEffect::s_tileU, 1.0f);
  EXPECT_EQ(HeatShimmerEffect::s_tileV, 1.0f);
}

// An item holding a value that is no number is passed over with a warning: the sheet keeps
// the height, place, tiling and strength it had.
TEST_F(EffectHeatShimmer, DamagedItemsKeepTheSheet) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  LogCapture log;
  Configure([&](EffectWriter& fx) {
    fx.Item(HeatShimmerEffect::kShimmerHeight, {nan});
    fx.Item(HeatShimmerEffect::kBaseHeight, {-inf});
    fx.Item(HeatShimmerEffect::kDistortionScale, {inf});
    fx.Item(HeatShimmerEffect::kScrollSpeed, {nan});
    fx.Item(HeatShimmerEffect::kBumpMap, {"ripples", nan, 2.0f});
  });
  EXPECT_EQ(HeatShimmerEffect::s_height, 10.0f);
  EXPECT_EQ(HeatShimmerEffect::s_posY, 0.0f);
  EXPECT_EQ(HeatShimmerEffect::s_distortionScale, 0.003f);
  EXPECT_EQ(HeatShimmerEffect::s_tileV, 1.0f);
  EXPECT_TRUE(std::isfinite(HeatShimmerEffect::ScrollOffset(5.0f)));
  EXPECT_TRUE(log.Contains("not a number"));
  std::vector<HeatShimmerEffect::Vertex> v;
  std::vector<uint16_t> i;
  Sheet(v, i);
  EXPECT_EQ(v.front().y, 10.0f);
  EXPECT_EQ(v.back().y, 0.0f);
}

// A scroll of 0.25 a second offsets the bump map by the fraction of 1.25 after 5 s.
TEST_F(EffectHeatShimmer, TheBumpMapScrolls) {
  Configure([](EffectWriter& fx) {
    fx.Item(HeatShimmerEffect::kScrollSpeed, {0.25f});
    fx.Item(HeatShimmerEffect::kBumpMap, {"ripples", 1.0f, 2.0f});
  });
  EXPECT_FLOAT_EQ(HeatShimmerEffect::ScrollOffset(5.0f), 0.25f * 2.0f);
  EXPECT_FLOAT_EQ(HeatShimmerEffect::ScrollOffset(0.0f), 0.0f);
}

// Created off and drawn after its phase's other renderables; its Enable item switches it on.
TEST_F(EffectHeatShimmer, EnableSwitchesItOn) {
  EXPECT_FALSE(HeatShimmerEffect::s_pInstance->IsEnabled());
  EXPECT_EQ(HeatShimmerEffect::s_pInstance->GetRenderOrder(), 10000);
  Configure([](EffectWriter& fx) { fx.Item(k::kEnable, {1.0f}); });
  EXPECT_TRUE(HeatShimmerEffect::s_pInstance->IsEnabled());
}
