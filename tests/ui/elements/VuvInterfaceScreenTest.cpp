/*
 * Checks the way from a screen to its elements and back: the safe zone, the base matrix of a top
 * group, the order of groups on a screen, hot spot hits and the IFScreen collections of groups. A
 * group is put on a screen, Render or PlaceHotSpots then gives its hot spots their matrices, and
 * only after that can a pixel be mapped to local coordinates. Many tests share the static full
 * screen, so their fixture gives it a known size and empties it again.
 */
#include "ui/elements/VuvInterfaceScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ElementProbe.h"
#include "support/LogCapture.h"
#include "core/VekHash.h"
#include "ui/elements/IFScreen.h"
#include "ui/elements/VuvHotSpot.h"

namespace {

// The full screen at 640 x 480 for the test, restored after it.
class UiFullScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    VuvInterfaceElement::Reset();
    // The old size has to be read before SetDimensions replaces it, since TearDown puts it back.
    saved[0] = VuvInterfaceScreen::GetScreenWidth();
    saved[1] = VuvInterfaceScreen::GetScreenHeight();
    VuvInterfaceScreen::s_screenFull.SetDimensions(640, 480);
    VuvInterfaceScreen::s_screenFull.SetSafeZone(1.0f);
  }
  void TearDown() override {
    VuvInterfaceScreen::s_screenFull.RemoveAllElements();
    VuvInterfaceScreen::s_screenFull.SetDimensions(saved[0], saved[1]);
    VuvInterfaceElement::Reset();
  }
  uint32_t saved[2] = {};
};

TEST(UiInterfaceScreen, SafeZoneIsClampedToTheScreen) {
  struct Case {
    float w, h, x, y;
    float ew, eh, ex, ey;
  };
  // Inputs are width, height, x and y as fractions of the screen, and both edges are clamped
  // before the size is taken. In the first row x runs from 0.5 to 1.3, cut to 1, so 0.5 is left.
  // In the second it runs from -0.2 to 0.3 and starts at 0, leaving 0.3. In the third both edges
  // end at 1 and the size is 0.
  const Case cases[] = {
      {0.8f, 0.8f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},  // far edge clamped to 1
      {0.5f, 0.25f, -0.2f, 0.1f, 0.3f, 0.25f, 0.0f, 0.1f},
      {0.2f, 0.2f, 1.5f, 1.5f, 0.0f, 0.0f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    VuvInterfaceScreen s;
    s.SetSafeZone(c.w, c.h, c.x, c.y);
    float w, h, x, y;
    s.GetSafeZone(w, h, x, y);
    EXPECT_FLOAT_EQ(w, c.ew);
    EXPECT_FLOAT_EQ(h, c.eh);
    EXPECT_FLOAT_EQ(x, c.ex);
    EXPECT_FLOAT_EQ(y, c.ey);
  }
  VuvInterfaceScreen s;
  // A single value is a centred zone with equal fractions both ways: (1 - 0.9) / 2 = 0.05 on each
  // side.
  s.SetSafeZone(0.9f);
  float w, h, x, y;
  s.GetSafeZone(w, h, x, y);
  EXPECT_FLOAT_EQ(x, 0.05f);
  EXPECT_FLOAT_EQ(y, 0.05f);
  EXPECT_FLOAT_EQ(w, 0.9f);
  EXPECT_FLOAT_EQ(h, 0.9f);
  // Centred, a size of 3 would run from -1 to 2; clamping leaves the whole screen, 0 to 1.
  s.SetSafeZone(3.0f);
  s.GetSafeZone(w, h, x, y);
  EXPECT_FLOAT_EQ(w, 1.0f);
  EXPECT_FLOAT_EQ(x, 0.0f);
}

TEST(UiInterfaceScreen, BaseMatrixPutsOnePixelPerUnit) {
  VuvInterfaceScreen s;
  s.SetDimensions(640, 480);
  VuvScreenGroupElement g("g");
  g.mScreenX = g.mScreenY = 0.5f;
  // 0.75 is the height over the width, 480 / 640. A group at the fractions (0.5, 0.5) lands on the
  // view axis with a scale of 1, and y is negated because interface y grows downwards.
  const VekMatrix m = s.BaseMatrix(g, 0.75f);
  EXPECT_NEAR(m(0, 0), 1.0f, 1e-5f);
  EXPECT_NEAR(m(1, 1), -1.0f, 1e-5f);
  EXPECT_NEAR(m(3, 0), 0.0f, 1e-4f);
  EXPECT_NEAR(m(3, 1), 0.0f, 1e-4f);
  EXPECT_LT(m(3, 2), 0.0f) << "in front of the camera";

  // In the safe zone (0.1 wide at 0.45) the same fractions land at its centre.
  s.SetSafeZone(0.1f, 0.1f, 0.45f, 0.45f);
  g.mUseSafeZone = true;
  // A fraction of 1 is the far edge of the zone, 0.45 + 0.1 = 0.55 of the screen. That is 0.05 of
  // 640, or 32 units, right of the centre.
  g.mScreenX = g.mScreenY = 1.0f;
  const VekMatrix z = s.BaseMatrix(g, 0.75f);
  EXPECT_NEAR(z(3, 0), 640.0f * 0.05f, 1e-3f);
}

TEST_F(UiFullScreen, ScreenGroupsOrderAndRefusals) {
  VuvScreenGroupElement back("back"), front("front"), other("other");
  back.mZOrder = 200;
  front.mZOrder = 10;
  front.AddToVuvScreen();
  back.AddToVuvScreen();
  // A reference to the live list, so the count at the end sees the removals made in between. The
  // group with 200 comes first although it was added second.
  const auto& groups = VuvInterfaceScreen::s_screenFull.GetGroups();
  EXPECT_EQ(groups.First(), &back);
  EXPECT_EQ(groups.Last(), &front);

  VuvInterfaceScreen elsewhere;
  // Both calls are refused because the group belongs to the full screen: another screen can
  // neither remove it nor take it over.
  EXPECT_FALSE(elsewhere.RemoveElement(&front)) << "not on that screen";
  EXPECT_FALSE(elsewhere.AddElement(&front)) << "already on a screen";
  EXPECT_TRUE(VuvInterfaceScreen::s_screenFull.RemoveElement(&front));
  other.AddToVuvScreen();
  other.RemoveFromVuvScreen();
  EXPECT_EQ(groups.GetCount(), 1);
}

// A hot spot of (-10, -10, 10, 10) on a group at the centre of a 640 x 480 screen.
TEST_F(UiFullScreen, HotSpotHitsThroughTheScreen) {
  VuvScreenGroupElement group("g");
  ElementProbe leaf("leaf");
  leaf.CreateHotSpot(10.0f);
  group.AddElement(&leaf);
  ASSERT_TRUE(VuvInterfaceScreen::AddInterfaceElement(-1, &group, 0.5f, 0.5f, false));
  // The hot spot takes its matrix from this drawing, so the hit tests have to come after it.
  VuvInterfaceScreen::s_screenFull.Render();
  ASSERT_EQ(leaf.matrices.size(), 1u);

  struct Case {
    float x, y;
    bool inside;
    float lx, ly;
  };
  // With one pixel per unit the local point is the pixel minus the centre (320, 240): (312, 246)
  // gives (-8, 6). A miss still returns its coordinates, as (335, 240) gives 15, outside the half
  // width of 10.
  const Case cases[] = {
      {320, 240, true, 0, 0}, {335, 240, false, 15, 0}, {320, 235, true, 0, -5}, {312, 246, true, -8, 6},
      {320, 260, false, 0, 20},
  };
  for (const Case& c : cases) {
    float lx, ly;
    EXPECT_EQ(leaf.mHotSpot->GetLocalCoordinates(c.x, c.y, lx, ly), c.inside) << c.x << "," << c.y;
    EXPECT_NEAR(lx, c.lx, 1e-3f);
    EXPECT_NEAR(ly, c.ly, 1e-3f);
  }
  // Scaled coordinates run from 0 to 1 across the box, so the centre is (0 + 10) / 20 = 0.5.
  float u, v;
  EXPECT_TRUE(leaf.mHotSpot->GetLocalScaledCoordinates(320, 240, u, v));
  EXPECT_NEAR(u, 0.5f, 1e-5f);
  EXPECT_NEAR(v, 0.5f, 1e-5f);
}

// Where rendering is off the screen only lays its hot spots out: they land as a drawing would
// put them, nothing is drawn, and a hidden group's hot spots stay where they were.
TEST_F(UiFullScreen, PlacingHotSpotsWithoutDrawing) {
  VuvScreenGroupElement group("g");
  ElementProbe leaf("leaf");
  leaf.CreateHotSpot(10.0f);
  group.AddElement(&leaf);
  ASSERT_TRUE(VuvInterfaceScreen::AddInterfaceElement(-1, &group, 0.5f, 0.5f, false));
  VuvInterfaceScreen::s_screenFull.PlaceHotSpots();
  EXPECT_TRUE(leaf.matrices.empty());
  float lx, ly;
  EXPECT_TRUE(leaf.mHotSpot->GetLocalCoordinates(312, 246, lx, ly));
  EXPECT_NEAR(lx, -8.0f, 1e-3f);
  EXPECT_NEAR(ly, 6.0f, 1e-3f);
  EXPECT_FALSE(leaf.mHotSpot->GetLocalCoordinates(335, 240, lx, ly));

  // The new centre would be 0.25 x 640 = 160, but while the group is hidden the hot spot still
  // answers at 320. It moves with the first placing after the group is shown again.
  group.mScreenX = 0.25f;
  group.mVisible = false;
  VuvInterfaceScreen::s_screenFull.PlaceHotSpots();
  EXPECT_TRUE(leaf.mHotSpot->IsPointInside(320, 240));
  group.mVisible = true;
  VuvInterfaceScreen::s_screenFull.PlaceHotSpots();
  EXPECT_FALSE(leaf.mHotSpot->IsPointInside(320, 240));
  EXPECT_TRUE(leaf.mHotSpot->IsPointInside(160, 240));
}

TEST_F(UiFullScreen, HotSpotOnAnEdgeOnPlaneMapsNothing) {
  VuvScreenGroupElement group("g");
  ElementProbe leaf("leaf");
  leaf.CreateHotSpot(10.0f);
  VekMatrix edgeOn = VuvInterfaceElement::kIdentity;  // the element's x axis turned into the depth
  edgeOn.SetXAxis(0.0f, 0.0f, 1.0f, 0.0f);
  edgeOn.SetZAxis(-1.0f, 0.0f, 0.0f, 0.0f);
  leaf.SetMatrix(edgeOn);
  group.AddElement(&leaf);
  VuvInterfaceScreen::AddInterfaceElement(-1, &group, 0.5f, 0.5f, false);
  VuvInterfaceScreen::s_screenFull.Render();
  // The plane holds the view axis: every point on the screen's vertical centre line lies on it.
  for (float y : {240.0f, 0.0f, 479.0f}) {
    // The line of sight through such a pixel runs within the plane and has no single crossing
    // point, so the calls return false and fill their outputs with kNoPoint.
    float lx, ly, u, v;
    const float x = 320.0f;
    EXPECT_FALSE(leaf.mHotSpot->GetLocalCoordinates(x, y, lx, ly));
    EXPECT_EQ(lx, VuvHotSpot::kNoPoint);
    EXPECT_EQ(ly, VuvHotSpot::kNoPoint);
    EXPECT_FALSE(leaf.mHotSpot->GetLocalScaledCoordinates(x, y, u, v));
    EXPECT_EQ(u, VuvHotSpot::kNoPoint);
  }
}

TEST_F(UiFullScreen, HiddenTopGroupIsSkipped) {
  VuvScreenGroupElement group("g");
  ElementProbe leaf("leaf");
  group.AddElement(&leaf);
  group.AddToVuvScreen();
  group.mVisible = false;
  VuvInterfaceScreen::s_screenFull.Render();
  EXPECT_TRUE(leaf.matrices.empty());
}

TEST_F(UiFullScreen, IFScreenHoldsAtMost256Groups) {
  IFScreen screen("ifs_test_full");
  EXPECT_EQ(IFScreen::Find(VekHash("ifs_test_full").Get()), &screen);
  // The vector owns the groups; the screen is handed plain pointers.
  std::vector<std::unique_ptr<VuvScreenGroupElement>> groups;
  for (int i = 0; i < IFScreen::kMaxGroups; ++i) {
    groups.push_back(std::make_unique<VuvScreenGroupElement>());
    ASSERT_TRUE(screen.AddToScreen(groups.back().get()));
  }
  LogCapture log;
  VuvScreenGroupElement extra;
  EXPECT_FALSE(screen.AddToScreen(&extra));
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_EQ(screen.GetGroupCount(), 256);

  // Puts all the collected groups on the full screen at once. The refused one is not among them
  // and stays without a parent.
  screen.AddToVuvScreen();
  EXPECT_EQ(VuvInterfaceScreen::s_screenFull.GetGroups().GetCount(), 256);
  EXPECT_FALSE(extra.HasParent());
  screen.RemoveFromVuvScreen();
  EXPECT_EQ(VuvInterfaceScreen::s_screenFull.GetGroups().GetCount(), 0);
  screen.AddToVuvScreen();  // showing and hiding alternate freely
  EXPECT_EQ(VuvInterfaceScreen::s_screenFull.GetGroups().GetCount(), 256);
}

TEST(UiIFScreen, FindFirstInCreationOrderAndForgetOnDestruction) {
  // Held by pointer so that it can be destroyed before the second screen of the same name, which
  // Find then returns.
  auto first = std::make_unique<IFScreen>("ifs_twice");
  IFScreen second("ifs_twice");
  const uint32_t hash = VekHash("ifs_twice").Get();
  EXPECT_EQ(IFScreen::Find(hash), first.get());
  first.reset();
  EXPECT_EQ(IFScreen::Find(hash), &second);
  EXPECT_EQ(IFScreen::Find(VekHash("ifs_none").Get()), nullptr);
  // The name has 68 characters, so the last five are dropped.
  IFScreen longName("a_name_longer_than_sixty_three_characters_is_cut_to_fit_its_buffer_x");
  EXPECT_EQ(std::string(longName.GetName()).size(), 63u);
}

}  // namespace
