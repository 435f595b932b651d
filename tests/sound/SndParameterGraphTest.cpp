// Parameter graphs: constant outside their points, linear between them, the later of equal x.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "sound/snd/SndParameterGraph.h"

namespace {

struct Case {
  const char* what;
  std::vector<std::pair<float, float>> points;  // in reading order
  std::vector<std::pair<float, float>> io;      // input, output
};

TEST(SndParameterGraph, OutputsFollowTheCurveOfThePoints) {
  const Case cases[] = {
      {"two points", {{0, 1}, {10, 2}}, {{-5, 1}, {0, 1}, {5, 1.5f}, {10, 2}, {20, 2}}},
      {"one point", {{3, 0.5f}}, {{-100, 0.5f}, {3, 0.5f}, {100, 0.5f}}},
      {"unsorted", {{10, 2}, {0, 1}, {5, 4}}, {{-1, 1}, {2.5f, 2.5f}, {5, 4}, {7.5f, 3}, {11, 2}}},
      {"equal x", {{5, 1}, {5, 3}}, {{5, 3}, {4, 1}, {6, 3}}},
      {"no points", {}, {{-1, 1}, {0, 1}, {7, 1}}},
  };
  for (const Case& c : cases) {
    Snd::ParameterGraph graph;
    for (auto [x, y] : c.points) ASSERT_TRUE(graph.AddPoint(x, y));
    for (auto [in, out] : c.io) EXPECT_FLOAT_EQ(graph.CalculateOutputValue(in), out) << c.what << " at " << in;
  }
}

}  // namespace
