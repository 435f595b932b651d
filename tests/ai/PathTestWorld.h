#pragma once
// A test world for path planning: the AI's pools over one heap of the test, the path finder and
// path manager set up, and a helper that files axis-aligned boxes as barriers.

#include <gtest/gtest.h>

#include <memory>

#include "ai/path/PathFinder.h"
#include "ai/path/PathManager.h"
#include "collision/TreeGridStack.h"
#include "core/VekMatrix.h"
#include "core/VekVector4.h"
#include "support/ArenaHeap.h"

class PathTestWorld : public ::testing::Test {
 public:
  void SetUp() override {
    mArena = std::make_unique<ArenaHeap>(8u << 20);
    TreeGridStack::SizePool();
    PathFinder::Initialize();
    PathManager::Initialize();
  }
  void TearDown() override {
    PathManager::Reset();
    PathFinder::Reset();
    mArena.reset();
  }

  // An axis-aligned barrier of half sizes hx, hz (1 m high) centred at (x, 0, z).
  static void Box(float x, float z, float hx, float hz, uint32_t mask = 1) {
    VekMatrix m(VekVector3{1, 0, 0}, VekVector3{0, 1, 0}, VekVector3{0, 0, 1},
                VekVector3{x, 0, z});
    VekVector3 half{hx, 1.0f, hz};
    PathFinder::AddObstacle(m, VekVector4(half, Length(half)), mask);
  }

  std::unique_ptr<ArenaHeap> mArena;
};
