/*
 * Checks the geometry that bitmap, masked bitmap and vector elements build, by reading back
 * rectangles, texture coordinates and points without drawing them. Bitmap corners are stored
 * top-left, bottom-left, top-right, bottom-right, and the index checks rely on that order. A
 * vector element collects its points between Begin and End, and a new Begin starts the list
 * afresh.
 */
#include "ui/elements/VuvBitmapElement.h"

#include <gtest/gtest.h>

#include <utility>

#include "support/LogCapture.h"
#include "ui/elements/VuvHotSpot.h"

namespace {

TEST(UiBitmap, RectangleAlignmentTable) {
  struct Case {
    float w, h;
    BitmapHAlignT ha;
    BitmapVAlignT va;
    float x0, y0, x1, y1;
  };
  // With a width of 100, horizontal 1 centres (-50 to 50) and 2 puts the right edge at 0; vertical
  // 1 and 2 do the same with the height. Unknown values such as 7 and 9 collapse the rectangle to
  // nothing.
  const Case cases[] = {
      {100, 50, 1, 2, -50, -50, 50, 0},  {100, 50, 0, 0, 0, 0, 100, 50},
      {100, 50, 2, 1, -100, -25, 0, 25}, {100, 50, 7, 9, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    VuvBitmapElement b;
    b.SetRect(c.w, c.h, c.ha, c.va);
    float x0, y0, x1, y1;
    b.GetRect(x0, y0, x1, y1);
    EXPECT_FLOAT_EQ(x0, c.x0);
    EXPECT_FLOAT_EQ(y0, c.y0);
    EXPECT_FLOAT_EQ(x1, c.x1);
    EXPECT_FLOAT_EQ(y1, c.y1);
    EXPECT_FLOAT_EQ(b.GetVertices()[1].y, c.y1) << "bottom-left";
    EXPECT_FLOAT_EQ(b.GetVertices()[2].x, c.x1) << "top-right";
  }
}

TEST(UiBitmap, MirroredTexCoordsReflectAcrossTheDiagonal) {
  VuvBitmapElement b;
  // Mirroring swaps the coordinates of corners 0 and 3 and leaves 1 and 2 as they would be without
  // it.
  b.SetTexCoords(0, 0, 1, 1, true);
  const auto* v = b.GetVertices();
  EXPECT_EQ(v[0].u, 1.0f);
  EXPECT_EQ(v[0].v, 1.0f);
  EXPECT_EQ(v[3].u, 0.0f);
  EXPECT_EQ(v[3].v, 0.0f);
  EXPECT_EQ(v[1].u, 0.0f);
  EXPECT_EQ(v[1].v, 1.0f);
  EXPECT_EQ(v[2].u, 1.0f);
  EXPECT_EQ(v[2].v, 0.0f);
  float u0, v0, u1, v1;
  b.GetTexCoords(u0, v0, u1, v1);
  EXPECT_EQ(u0 + v0 + u1 + v1, 2.0f);
  EXPECT_EQ(u0, 1.0f);
}

TEST(UiBitmap, MaskCoordinatesAndHotSpot) {
  VuvMaskedBitmapElement m;
  float a, b, c, d;
  m.GetMaskTexCoords(a, b, c, d);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(b, 1.0f);
  EXPECT_EQ(c, 0.0f);
  EXPECT_EQ(d, 1.0f);
  EXPECT_TRUE(m.IsBitmap());
  EXPECT_TRUE(m.IsMaskedBitmap());
  m.SetRect(10.0f, 20.0f, 30.0f, 40.0f);
  // The margin grows the rectangle outwards: left 10 - 5 = 5, bottom 40 + 5 = 45.
  m.CreateHotSpot(5.0f);
  ASSERT_NE(m.mHotSpot, nullptr);
  EXPECT_EQ(m.mHotSpot->mLeft, 5.0f);
  EXPECT_EQ(m.mHotSpot->mBottom, 45.0f);
  m.SetTexture(0x1234);
  EXPECT_EQ(m.GetTextureHash(), 0x1234u);
  EXPECT_EQ(m.GetTexture(), nullptr) << "no texture of that name";
}

TEST(UiVector, PenDrawingTable) {
  VuvVectorElement v;
  v.Begin();
  v.MovePen(0, -1);
  for (auto [x, y] : {std::pair{1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}}) v.DrawLine(x, y);
  v.DrawLine(0, -1);  // to the pen itself: nothing
  v.End();
  const auto& p = v.GetPoints();
  // The starting point plus one for each of the four lines.
  ASSERT_EQ(p.size(), 5u) << "a closed diamond";
  EXPECT_EQ(p.front().x, p.back().x);
  EXPECT_EQ(p.front().y, p.back().y);

  v.Begin();
  v.DrawLine(5, 0);
  v.DrawLine(5, 5);
  v.MovePen(9, 9);  // the jump is bridged by two transparent points
  v.mPenColour.a = 0;
  v.DrawLine(20, 20);  // a transparent pen draws nothing
  v.End();
  const auto& q = v.GetPoints();
  // Two points come from the lines and three from the jump: transparent at x 5 and at x 9, then an
  // opaque one to draw on from. The pen turns transparent only after the move, so that last point
  // keeps alpha 255.
  ASSERT_EQ(q.size(), 5u);
  EXPECT_EQ(q[2].colour.a, 0);
  EXPECT_EQ(q[2].x, 5.0f);
  EXPECT_EQ(q[3].colour.a, 0);
  EXPECT_EQ(q[3].x, 9.0f);
  EXPECT_EQ(q[4].colour.a, 255);
}

TEST(UiVector, DrawingStopsAt512PointsWithOneWarning) {
  VuvVectorElement v;
  LogCapture log;
  v.Begin();
  // Runs well past the limit, so a warning for each refused line would show in the count.
  for (int i = 1; i <= 600; ++i) v.DrawLine(float(i), 0.0f);
  v.End();
  EXPECT_EQ(v.GetPoints().size(), 512u);
  EXPECT_EQ(log.Count(), 1u);
}

}  // namespace
