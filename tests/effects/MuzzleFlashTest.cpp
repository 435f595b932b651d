#include "effects/MuzzleFlash.h"

#include <gtest/gtest.h>

#include "render/SKRenderer.h"
#include "tests/effects/ParticleDrawFixture.h"

namespace {

using particle_test::Caches;
using particle_test::Submitted;

class MuzzleFlashes : public particle_test::DrawFixture {
 protected:
  void TearDown() override {
    MuzzleFlash::Destroy();
    DrawFixture::TearDown();
  }
};

}  // namespace

// One renderer per game state: a second Init or Destroy is refused.
TEST_F(MuzzleFlashes, MuzzleFlashInitAndDestroyOnce) {
  EXPECT_TRUE(MuzzleFlash::Init());
  EXPECT_FALSE(MuzzleFlash::Init());
  ASSERT_NE(MuzzleFlash::GetRenderer(), nullptr);
  EXPECT_TRUE(MuzzleFlash::GetRenderer()->IsActive());
  EXPECT_TRUE(MuzzleFlash::Destroy());
  EXPECT_FALSE(MuzzleFlash::Destroy());
  EXPECT_EQ(MuzzleFlash::GetRenderer(), nullptr);
}

// Empty buffers submit nothing. A flash of this frame and one of the frame before each give a
// streak (start, middle, end along the direction) and a billboard; the older one at half
// strength. Flashes seen end-on lose 30 % of their streak alpha. After a draw the buffers swap.
TEST_F(MuzzleFlashes, MuzzleFlashRendererDrawsBothBuffers) {
  ASSERT_TRUE(MuzzleFlash::Init());
  MuzzleFlashRenderer& r = *MuzzleFlash::GetRenderer();
  r.Render(0);
  EXPECT_TRUE(Caches().empty());
  EXPECT_EQ(r.GetCurrentBuffer(), 0);

  const VekVector3 older{1.0f, 0.0f, -10.0f}, newer{-1.0f, 0.0f, -10.0f};
  // Across the view (fade 1), then along the view axis (fade 0.7).
  ASSERT_TRUE(r.AddFlash({&older, {1.0f, 0.0f, 0.0f}, 0.8f, 0.2f, 2.0f, VuvColor(255, 200, 100, 200)}));
  r.Render(0);
  VuvParticleRenderer::RenderAll();
  EXPECT_EQ(r.GetPreviousCount(), 1);
  EXPECT_EQ(r.GetCurrentBuffer(), 1);
  ASSERT_TRUE(r.AddFlash({&newer, {0.0f, 0.0f, -1.0f}, 0.5f, 0.1f, 4.0f, VuvColor(10, 20, 30, 240)}));
  r.Render(0);
  const std::vector<Submitted> got = Caches();
  ASSERT_EQ(got.size(), 8u);
  const uint32_t streak = VekHash("muzzleflashstreak").Get(), flash = VekHash("muzzleflash").Get();
  struct Want {
    uint32_t texture;
    ParticleInfoType kind;
    VekVector3 at;
    float size;
    uint8_t alpha;
  } want[] = {
      {streak, PARTICLE_STREAK_START, newer, 0.15f, 178},
      {streak, PARTICLE_STREAK_POINT, newer + VekVector3{0, 0, -2}, 0.1f, 178},
      {streak, PARTICLE_STREAK_END, newer + VekVector3{0, 0, -4}, 0.1f, 178},
      {streak, PARTICLE_STREAK_START, older, 0.15f, 128},
      {streak, PARTICLE_STREAK_POINT, older + VekVector3{1, 0, 0}, 0.2f, 128},
      {streak, PARTICLE_STREAK_END, older + VekVector3{2, 0, 0}, 0.2f, 128},
      {flash, PARTICLE_QUAD, newer, 0.5f, 240},
      {flash, PARTICLE_QUAD, older, 0.8f, 100},
  };
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].texture, want[i].texture);
    EXPECT_EQ(got[i].info.kind, want[i].kind);
    EXPECT_EQ(got[i].info.position, want[i].at);
    EXPECT_FLOAT_EQ(got[i].info.size, want[i].size);
    EXPECT_EQ(got[i].info.colour.a, want[i].alpha);
  }
  EXPECT_EQ(got[0].info.colour.r, 10);
  EXPECT_EQ(got[7].info.colour.g, 200);
  // The buffer limit: 30 flashes a frame.
  for (int i = 0; i < MuzzleFlashRenderer::kMaxFlashes; ++i) {
    EXPECT_TRUE(r.AddFlash({&older, {1.0f, 0.0f, 0.0f}, 0.8f, 0.2f, 2.0f, VuvColor(255, 255, 255, 255)}));
  }
  EXPECT_FALSE(r.AddFlash({&older, {1.0f, 0.0f, 0.0f}, 0.8f, 0.2f, 2.0f, VuvColor(255, 255, 255, 255)}));
}
