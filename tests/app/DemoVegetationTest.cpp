// The demo's tree crown as the program draws it. In process, on the test's own X server, the
// mission's own frames draw the crown, and only a drawn leaf patch keeps its falling leaves coming:
// its leaves are in flight round the crown's dome, each drawn in the frames since. The real
// program's screenshot shows the crown's leaf colour where the crown projects through the mission's
// camera, clear of the HUD, and not above it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "DemoMissionFixture.h"
#include "DemoProgramRun.h"
#include "app/CommandLineSettings.h"
#include "app/detail/GameHooksSetup.h"
#include "port/BXWindow.h"
#include "render/SkarnelSceneManager.h"
#include "render/VuvRenderer.h"
#include "support/XvfbServer.h"
#include "ui/MapDisplay.h"
#include "view/CameraHooks.h"
#include "view/FirstPersonHooks.h"
#include "world/LeafParticleManager.h"
#include "world/LeafSpawner.h"
#include "world/entities/LeafPatch.h"
#include "world/entities/LeafPatchClass.h"

namespace {

using demo_program::Hue;
using demo_program::HueDistance;
using demo_program::Image;
using demo_program::Project;

// The crown the demo places (demo/CMakeLists.txt): a leaf dome standing at (12, 2, -23).
const VekVector3 kCrown(12.0f, 2.0f, -23.0f);

class AppDemoVegetation : public DrawnDemo<DemoMissionTest> {
 protected:
  void Frame() {
    clock.Advance(kFrameMicroseconds);
    GameState::Update();
  }

  static constexpr uint64_t kFrameMicroseconds = 33333;
};

TEST_F(AppDemoVegetation, TheDrawnCrownKeepsItsLeavesFallingAroundIt) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
  ASSERT_EQ(LeafPatchClass::GetObjects().GetCount(), 1);
  LeafPatch* crown = LeafPatchClass::GetObjects().First();
  ASSERT_EQ(crown->GetPosition(), kCrown);
  const LeafPatchClass* type = crown->GetClass();
  ASSERT_EQ(type->mFallingLeaves, 10);
  LeafParticleManager* pool = LeafParticleManager::GetInstance();
  ASSERT_NE(pool, nullptr);

  // The mission's frames until the crown has all its leaves out, then a second of their fall.
  int frame = 0;
  while (frame < 120 && crown->GetActiveLeaves() < type->mFallingLeaves) {
    Frame();
    ++frame;
  }
  ASSERT_EQ(crown->GetActiveLeaves(), type->mFallingLeaves) << "after " << frame << " frames";
  const int firstFull = frame;
  for (int more = 0; more < 30; ++more) Frame();
  const float flight = float(frame + 30 - firstFull + 1) * float(kFrameMicroseconds) * 1e-6f;

  // Every leaf of the crown's is in flight within the dome's box, grown by the farthest a leaf
  // moves without wind (2 m/s: a spinning leaf's fastest sink), and was drawn in the last frame.
  const float reach = type->mDomeRadius + 2.0f * flight;
  const float up = type->mDomeHeight * type->mVerticalScale + 2.0f * flight;
  int leaves = 0;
  for (int i = 0; i < LeafParticleManager::kPoolSize; ++i) {
    const FallingLeafParticle& leaf = pool->GetLeaf(i);
    if (!leaf.IsActive() || leaf.GetSpawner() != static_cast<LeafSpawner*>(crown)) continue;
    ++leaves;
    const VekVector3 at = leaf.GetMatrix().GetTranslation();
    SCOPED_TRACE("leaf " + std::to_string(i));
    EXPECT_LE(std::fabs(at.x - kCrown.x), reach);
    EXPECT_LE(std::fabs(at.z - kCrown.z), reach);
    EXPECT_LE(std::fabs(at.y - kCrown.y), up);
    EXPECT_GT(at.y, leaf.GetGroundHeight() - 0.5f);
    EXPECT_NE(leaf.GetShader(), nullptr);
    EXPECT_LT(leaf.GetTimeSinceDrawn(), 0.05f);
  }
  EXPECT_EQ(leaves, type->mFallingLeaves);
}

}  // namespace

TEST(AppDemoVegetationScreenshot, TheCrownShowsItsLeafColourWhereItProjects) {
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
  const TempFolder& work = demo_program::FloorShotRun().work;
  const demo_program::ProgramRun& run = demo_program::FloorShotRun().run;
  ASSERT_EQ(run.status, 0) << run.err;
  Image image;
  ASSERT_TRUE(
      demo_program::ReadTga(work.File("data/Korvalen/ScreenShots/screenshot_0000.tga"), image))
      << run.err;
  ASSERT_EQ(image.width, 800);
  ASSERT_EQ(image.height, 600);
  // The HUD's radar keeps to the bottom left corner: a square of its offset and size.
  const MapDisplay::Layout& radar = MapDisplay::sStateData[0];
  const float scale = float(image.width) / 800.0f;
  const int radarRight = int(scale * (std::fabs(radar.offsetX) + radar.width));
  const int radarTop = image.height - int(scale * (std::fabs(radar.offsetY) + radar.height));

  // The leaves' texture (demo/CMakeLists.txt, "demo_crown_leaves" 2E7D32) keeps its hue under the
  // sun's white light and the patch's grey tint; the grass's green is 15 degrees away.
  const uint8_t leafColour[3] = {0x2E, 0x7D, 0x32};
  const float leafHue = Hue(leafColour);
  const auto leafPixels = [&](const VekVector3& p) {
    const auto [x, y] = Project(p, image.width, image.height, demo_program::FloorPicture());
    EXPECT_TRUE(x >= 3 && x < image.width - 3 && y >= 3 && y < image.height - 3)
        << "off screen at (" << x << ", " << y << ")";
    EXPECT_FALSE(x < radarRight && y >= radarTop)
        << "under the radar at (" << x << ", " << y << ")";
    int n = 0;
    for (int py = std::max(0, y - 3); py <= std::min(image.height - 1, y + 3); ++py) {
      for (int px = std::max(0, x - 3); px <= std::min(image.width - 1, x + 3); ++px) {
        const float hue = Hue(image.At(px, py));
        n += hue >= 0.0f && HueDistance(hue, leafHue) < 8.0f;
      }
    }
    return n;
  };
  // The dome (radius and height 2.5 m, standing at its base): its middle at three heights and both
  // sides low down show the leaves over most of a 7 x 7 pixel box. The match goes on in front of
  // it (a soldier passing, a blast's smoke), so one of the five may be hidden at the moment of the
  // picture.
  int shown = 0;
  std::string hidden;
  for (const VekVector3& p : {VekVector3{12.0f, 2.5f, -23.0f}, VekVector3{12.0f, 3.25f, -23.0f},
                              VekVector3{12.0f, 4.0f, -23.0f}, VekVector3{10.5f, 2.5f, -23.0f},
                              VekVector3{13.5f, 2.5f, -23.0f}}) {
    const int n = leafPixels(p);
    if (n > 25) {
      ++shown;
    } else {
      hidden += " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + "): " + std::to_string(n);
    }
  }
  EXPECT_GE(shown, 4) << "crown points with few leaf pixels:" << hidden;
  // Above the dome's top and beside it: none.
  for (const VekVector3& p : {VekVector3{12.0f, 5.5f, -23.0f}, VekVector3{16.0f, 2.5f, -23.0f}}) {
    EXPECT_EQ(leafPixels(p), 0) << "beside the crown at (" << p.x << ", " << p.y << ", " << p.z
                                << ")";
  }
}
