/*
 * Checks the limits and the removal behaviour of a fixed-capacity polygon list. The tests fill a
 * container sized for 100 polygons until it refuses, once by polygon count and once by vertex
 * total, then take a polygon out of the middle and read the others back by index. The sample
 * vertices carry a tag in x and their own index in y, so a vertex that ends up in the wrong place
 * shows.
 */
#include "collision/TriListContainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using List = TriListContainer<100>;

std::vector<VekVector3> Polygon(int count, float tag) {
  std::vector<VekVector3> v;
  for (int i = 0; i < count; ++i) v.emplace_back(tag, static_cast<float>(i), 0.0f);
  return v;
}

TEST(CollisionTriList, RefusesTheHundredAndFirstPolygon) {
  auto list = std::make_unique<List>();
  const std::vector<VekVector3> tri = Polygon(1, 0.0f);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(list->AddPolygon(tri.data(), 1)) << i;
  EXPECT_FALSE(list->AddPolygon(tri.data(), 1));
  EXPECT_EQ(list->GetPolygonCount(), 100);
  EXPECT_EQ(list->GetVertexCount(), 100);
}

TEST(CollisionTriList, VertexTotalStaysBelow300) {
  auto list = std::make_unique<List>();
  const std::vector<VekVector3> big = Polygon(100, 1.0f);
  ASSERT_TRUE(list->AddPolygon(big.data(), 100));
  ASSERT_TRUE(list->AddPolygon(big.data(), 100));
  EXPECT_FALSE(list->AddPolygon(big.data(), 100));  // would reach 300
  // The refused call added nothing: the total is still 200, so 99 more fit.
  EXPECT_TRUE(list->AddPolygon(big.data(), 99));    // 299
  EXPECT_EQ(list->GetVertexCount(), 299);
  EXPECT_FALSE(list->AddPolygon(big.data(), 0));
  EXPECT_FALSE(list->AddPolygon(big.data(), 256));
}

TEST(CollisionTriList, RemoveKeepsTheOrderOfTheRest) {
  auto list = std::make_unique<List>();
  for (int i = 0; i < 4; ++i) {
    const std::vector<VekVector3> p = Polygon(3 + i, static_cast<float>(i));
    ASSERT_TRUE(list->AddPolygon(p.data(), 3 + i));
  }
  list->RemovePolygon(1);
  ASSERT_EQ(list->GetPolygonCount(), 3);
  EXPECT_EQ(list->GetVertexCount(), 3 + 5 + 6);
  // The polygons went in with 3, 4, 5 and 6 vertices; dropping index 1 moves the last two down.
  const int wantCounts[3] = {3, 5, 6};
  const float wantTags[3] = {0.0f, 2.0f, 3.0f};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(list->GetPolygonVertexCount(i), wantCounts[i]);
    const VekVector3* v = list->GetPolygonVertices(i);
    for (int k = 0; k < wantCounts[i]; ++k) EXPECT_EQ(v[k], VekVector3(wantTags[i], k, 0.0f));
  }
  list->RemovePolygon(7);  // out of range: nothing happens
  EXPECT_EQ(list->GetPolygonCount(), 3);
  list->Clear();
  EXPECT_TRUE(list->IsEmpty());
  EXPECT_EQ(list->GetVertexCount(), 0);
}

}  // namespace
