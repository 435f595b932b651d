// The level loader's "Hint" chunks through the real hint classes and the hint manager.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/BaseHint.h"
#include "ai/HintManager.h"
#include "ai/UnitController.h"
#include "app/LoadUtil.h"
#include "collision/TreeGridStack.h"
#include "core/MemoryPool.h"
#include "core/VekFile.h"
#include "core/VekFileChunk.h"
#include "tools/level/LevelWriter.h"
#include "support/ArenaHeap.h"
#include "support/TempFile.h"

namespace {

using Transform = LevelWriter::Transform;

class AppHints : public ::testing::Test {
 protected:
  void SetUp() override {
    arena = std::make_unique<ArenaHeap>(4u << 20);
    TreeGridStack::SizePool();
    HintManager::Initialize();
  }
  void TearDown() override {
    HintManager::Reset();
    arena.reset();
  }
  void Read(LevelWriter& w) {
    TempFile file;
    ASSERT_TRUE(w.Save(file.Path()));
    VekFile f;
    ASSERT_TRUE(f.Open(file.c_str()));
    VekFileChunk root(&f);
    ASSERT_TRUE(root.HasNextChild());
    VekFileChunk world = root.ReadNextChild();
    LoadUtil::ProcessWorld(world);
  }
  std::unique_ptr<ArenaHeap> arena;
};

// TYPE words build their kinds ("3" and two-digit words none); a cover meta hint of radius 10 is
// a ring of four facing the origin, reserved as one; a minefield meta hint stays one hint of grid
// radius 10.
TEST_F(AppHints, TypeWordsMetaRingsAndMinefields) {
  LevelWriter w;
  w.BeginWorld("w");
  for (const char* type : {"0", "1", "2", "3", "4", "5", "6", "12"}) {
    w.Hint(type, "h", Transform::At(50, 0, 50));
  }
  w.Hint("2", "ring", Transform::At(0, 0, 0), {{BaseHint::kKeyRegionRadius, "10"}});
  w.Hint("5", "field", Transform::At(-40, 0, 0), {{BaseHint::kKeyRegionRadius, "10"}});
  w.EndWorld();
  Read(w);
  EXPECT_EQ(HintManager::GetHintCount(), 6 + 4 + 1);

  const BaseHint* out[16];
  const int n = HintManager::RequestCoverHints(nullptr, VekVector3{}, 15, 16, out);
  ASSERT_EQ(n, 4);
  const float expected[4][3] = {{0, 0, 10}, {10, 0, 0}, {0, 0, -10}, {-10, 0, 0}};
  for (const auto& e : expected) {
    const BaseHint* match = nullptr;
    for (int i = 0; i < n; ++i) {
      const VekVector3 p = out[i]->GetPosition();
      if (std::abs(p.x - e[0]) < 1e-4f && std::abs(p.z - e[2]) < 1e-4f) match = out[i];
    }
    ASSERT_NE(match, nullptr) << e[0] << " " << e[2];
    const VekVector3 f = match->GetForward();
    EXPECT_NEAR(f.x, -e[0] / 10, 1e-5f);
    EXPECT_NEAR(f.z, -e[2] / 10, 1e-5f);
  }
  out[2]->Reserve(nullptr);
  for (int i = 0; i < n; ++i) EXPECT_TRUE(out[i]->IsReserved(0)) << i;

  // The field: one hint filed with its radius: a box 9.5 m from its centre meets it.
  UnitController ctrl(nullptr);
  ASSERT_EQ(HintManager::RequestMinefieldHints(&ctrl, VekVector3{-40, 0, -10.5f}, 1, 16, out), 1);
  EXPECT_TRUE(out[0]->IsMetaHint());
  EXPECT_FLOAT_EQ(out[0]->GetCollisionRadius(), 10.0f);
  EXPECT_EQ(HintManager::RequestJetJumpHints(nullptr, VekVector3{50, 0, 50}, 5, 16, out), 1);
  EXPECT_EQ(HintManager::RequestPatrolHints(nullptr, nullptr, 16, out), 0);
}

// A mission script may size the hint pool with any 32-bit count. One too large for a pool (its
// blocks do not fit one array) leaves the hints to the heap, as a pool run dry does: the level's
// hints and rings are all made, none is dropped for want of room.
TEST_F(AppHints, AHugeScriptCountForTheHintPoolDropsNoHint) {
  HintManager::Reset();
  MemoryPool* pool = MemoryPool::Find("BaseHint");
  ASSERT_NE(pool, nullptr);
  for (const uint32_t count : {2147483648u, 3000000000u}) {
    SCOPED_TRACE(count);
    ASSERT_TRUE(pool->SetCount(count));
    HintManager::Initialize();
    LevelWriter w;
    w.BeginWorld("w");
    w.Hint("0", "snipe", Transform::At(50, 0, 50));
    w.Hint("2", "ring", Transform::At(0, 0, 0), {{BaseHint::kKeyRegionRadius, "10"}});
    w.EndWorld();
    Read(w);
    EXPECT_EQ(HintManager::GetHintCount(), 1 + 4);
    HintManager::Reset();
  }
  HintManager::Initialize();
}

}  // namespace
