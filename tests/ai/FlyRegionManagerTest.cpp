// The danger regions of AI flyers: box regions kept (reaching 1000 m up and down), other
// shapes ignored, a margin widening them in X and Z for points and segments, a sixth region
// refused with a warning, Reset deleting them.

#include "ai/FlyRegionManager.h"

#include <gtest/gtest.h>

#include "render/VuvRegion.h"
#include "support/LogCapture.h"

namespace {

// An axis-aligned region of the shape with half sizes hx, hy, hz centred at (x, y, z).
VuvRegionDesc Region(uint32_t shape, float x, float y, float z, float hx, float hy, float hz) {
  VuvRegionDesc d;
  d.matrix.SetTranslation({x, y, z});
  d.size = VekVector4(hx, hy, hz, std::sqrt(hx * hx + hy * hy + hz * hz));
  d.typeHash = shape;
  return d;
}

class AiFlyRegions : public ::testing::Test {
 protected:
  void TearDown() override { FlyRegionManager::Reset(); }
  FlyRegionManager& regions = FlyRegionManager::Instance();
};

}  // namespace

// A box is kept and reaches 1000 m further up; a sphere makes nothing.
TEST_F(AiFlyRegions, BoxesAreKeptAndReachUpSpheresAreIgnored) {
  EXPECT_EQ(regions.Create(Region(VuvRegion::kSphereHash, 0, 0, 0, 50, 50, 50), "danger"), 0);
  EXPECT_FALSE(FlyRegionManager::IsInside({0, 0, 0}, 0.0f));
  EXPECT_EQ(regions.Create(Region(VuvRegion::kBoxHash, 0, 0, 0, 20, 5, 20), "danger"), 1);
  EXPECT_EQ(FlyRegionManager::GetCount(), 1);
  EXPECT_TRUE(FlyRegionManager::IsInside({0, 0, 0}, 0.0f));
  EXPECT_TRUE(FlyRegionManager::IsInside({10, 900, -10}, 0.0f));
  EXPECT_FALSE(FlyRegionManager::IsInside({10, 1100, -10}, 0.0f));
}

// The margin widens each region in X and Z only, for points and for segments.
TEST_F(AiFlyRegions, TheMarginWidensInXAndZ) {
  regions.Create(Region(VuvRegion::kBoxHash, 100, 0, 0, 20, 5, 20), "danger");
  struct Case {
    VekVector3 point;
    float margin;
    bool inside;
  };
  const Case cases[] = {
      {{122, 0, 0}, 0.0f, false}, {{122, 0, 0}, 3.0f, true},   {{100, 0, 22}, 3.0f, true},
      {{100, 0, 25}, 3.0f, false}, {{100, 1010, 0}, 50.0f, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FlyRegionManager::IsInside(c.point, c.margin), c.inside)
        << c.point.x << " " << c.point.z << " margin " << c.margin;
  }
  // A segment across the box, one passing 2 m beside it.
  EXPECT_TRUE(FlyRegionManager::RayTest({50, 100, 0}, {150, 100, 0}, 0.0f));
  EXPECT_FALSE(FlyRegionManager::RayTest({50, 0, 22}, {150, 0, 22}, 0.0f));
  EXPECT_TRUE(FlyRegionManager::RayTest({50, 0, 22}, {150, 0, 22}, 3.0f));
}

// Five regions are kept; a sixth is refused with a warning. Reset forgets them all.
TEST_F(AiFlyRegions, ASixthRegionIsRefusedAndResetForgetsThem) {
  for (int i = 0; i < FlyRegionManager::kMaxRegions; ++i) {
    EXPECT_EQ(regions.Create(Region(VuvRegion::kBoxHash, 100.0f * i, 0, 0, 10, 5, 10), "danger"),
              1);
  }
  LogCapture log;
  EXPECT_EQ(regions.Create(Region(VuvRegion::kBoxHash, 1000, 0, 0, 10, 5, 10), "danger"), 0);
  EXPECT_EQ(log.Entries().size(), 1u);
  EXPECT_FALSE(FlyRegionManager::IsInside({1000, 0, 0}, 0.0f));
  EXPECT_TRUE(FlyRegionManager::IsInside({400, 0, 0}, 0.0f));
  FlyRegionManager::Reset();
  EXPECT_EQ(FlyRegionManager::GetCount(), 0);
  EXPECT_FALSE(FlyRegionManager::IsInside({400, 0, 0}, 0.0f));
}
