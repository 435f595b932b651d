#include "collision/TreeGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "collision/CollisionUtil.h"
#include "collision/TreeGridCache.h"
#include "core/MemoryPool.h"
#include "core/VuvMemory.h"
#include "support/LogCapture.h"

namespace {

// A filed thing with a name the callback log can show.
struct Thing : TreeGridObject {
  explicit Thing(std::string n, int data = 1) : TreeGridObject(data), name(std::move(n)) {}
  std::string name;
};

// The caller's record: the mask, then what the callback logs and how it behaves.
struct Log : TreeGridCallbackData {
  std::vector<std::string> names;
  std::vector<float> distances;
  size_t stopAfter = std::numeric_limits<size_t>::max();
  float setDistance = -1.0f;  // written into the distance float on the first call when >= 0
};

bool Record(const TreeGridObject* object, TreeGridCallbackData* data, float& distance) {
  auto* log = static_cast<Log*>(data);
  log->names.push_back(static_cast<const Thing*>(object)->name);
  log->distances.push_back(distance);
  if (log->setDistance >= 0.0f && log->names.size() == 1) distance = log->setDistance;
  return log->names.size() < log->stopAfter;
}

using Names = std::vector<std::string>;

// Blocks come from the pool, sized as the mission start sizes it, over one heap of the test.
class CollisionGrid : public ::testing::Test {
 protected:
  static constexpr size_t kArenaBytes = 1u << 20;

  void SetUp() override {
    mArena = static_cast<char*>(::operator new(kArenaBytes, std::align_val_t{64}));
    VuvInitHeap(mArena, mArena + kArenaBytes, 8);
    mHeap = VuvCreateHeap(mArena + 0x1000, mArena + kArenaBytes, 16, "Runtime");
    VuvSetCurrentHeap(mHeap);
    TreeGridStack::SizePool();
  }
  void TearDown() override {
    VuvSetCurrentHeap(mHeap);
    MemoryPool::DestroyAll();
    VuvForgetHeapTable();
    ::operator delete(mArena, std::align_val_t{64});
  }

  Thing& Make(const std::string& name, int data = 1) {
    mThings.push_back(std::make_unique<Thing>(name, data));
    return *mThings.back();
  }
  // A thing filed with its sphere's diameter as its size.
  Thing& File(TreeGrid& grid, const std::string& name, VekVector3 centre, float size,
              int data = 1) {
    Thing& t = Make(name, data);
    EXPECT_TRUE(grid.Add(&t, centre, size));
    return t;
  }
  static uint32_t BlocksInUse() { return TreeGridStack::sMemoryPool.GetInUse(); }

  char* mArena = nullptr;
  uint32_t mHeap = kVuvNoHeap;
  std::vector<std::unique_ptr<Thing>> mThings;
};

// The centre of cell (x, z) of a level whose cells are `cell` wide, in a grid starting at 0.
VekVector3 CellCentre(int x, int z, float cell) {
  return {(float(x) + 0.5f) * cell, 0.0f, (float(z) + 0.5f) * cell};
}

TEST_F(CollisionGrid, LevelsCellsAndNumbering) {
  TreeGrid grid({-1000.0f, -50.0f, -1000.0f}, {1000.0f, 50.0f, 1000.0f}, 8.0f);
  EXPECT_EQ(grid.GetSize(), 2000.0f);
  EXPECT_EQ(grid.GetOrigin(), -1000.0f);
  EXPECT_EQ(grid.GetLevelCount(), 8);
  EXPECT_EQ(grid.GetDeepestSide(), 128);
  EXPECT_EQ(grid.GetCellCount(), 21845);
  EXPECT_EQ(grid.GetLevel(7).cellSize, 15.625f);
  const int firsts[] = {0, 1, 5, 21, 85, 341, 1365, 5461};
  for (int l = 0; l < 8; ++l) {
    EXPECT_EQ(grid.GetLevel(l).firstCell, firsts[l]) << l;
    EXPECT_EQ(grid.GetLevel(l).side, 1 << l) << l;
    EXPECT_EQ(grid.GetLevel(l).invCellSize, 1.0f / grid.GetLevel(l).cellSize) << l;
  }
  for (int c = 0; c < grid.GetCellCount(); c += 997) EXPECT_EQ(grid.GetCellTop(c), nullptr);

  // The square spans the larger extent from the smaller of min.x and min.z.
  TreeGrid wide({-10.0f, 0.0f, -50.0f}, {90.0f, 0.0f, 10.0f}, 30.0f);
  EXPECT_EQ(wide.GetSize(), 100.0f);
  EXPECT_EQ(wide.GetOrigin(), -50.0f);
  EXPECT_EQ(wide.GetLevelCount(), 2);  // 50 > 30, 25 is not
  EXPECT_EQ(wide.GetCellCount(), 5);
}

TEST_F(CollisionGrid, BoundsWithoutAreaGiveOneCellThatStillFilesAndAnswers) {
  LogCapture capture;
  TreeGrid flat({5.0f, 0.0f, 5.0f}, {5.0f, 10.0f, 5.0f}, 8.0f);
  EXPECT_TRUE(capture.Contains("no area"));
  EXPECT_EQ(flat.GetCellCount(), 1);
  File(flat, "a", {5.0f, 0.0f, 5.0f}, 2.0f);
  Log log;
  flat.CallbackOnSphere({5.0f, 0.0f, 5.0f}, 1.0f, Record, &log);
  flat.CallbackOnFatRay({0.0f, 0.0f, 0.0f}, {9.0f, 0.0f, 9.0f}, 1.0f, Record, &log);
  EXPECT_EQ(log.names, (Names{"a", "a"}));

  TreeGrid tiny({0.0f, 0.0f, 0.0f}, {64.0f, 0.0f, 64.0f}, 0.0f);
  EXPECT_TRUE(capture.Contains("not positive"));
  EXPECT_EQ(tiny.GetCellCount(), 1);

  // Far more levels than any world needs: capped, and filing stays within the levels built.
  TreeGrid deep({0.0f, 0.0f, 0.0f}, {65536.0f, 0.0f, 65536.0f}, 1.0f);
  EXPECT_TRUE(capture.Contains("capped"));
  EXPECT_EQ(deep.GetLevelCount(), TreeGrid::kMaxLevels);
  EXPECT_EQ(deep.GetDeepestSide(), 1 << (TreeGrid::kMaxLevels - 1));
  EXPECT_EQ(deep.CellFor({100.5f, 0.0f, 100.5f}, 1.0f),
            deep.GetLevel(TreeGrid::kMaxLevels - 1).firstCell + 3 * 2048 + 3);
}

TEST_F(CollisionGrid, FilingChoosesTheSmallestCellLargerThanTheExtent) {
  TreeGrid grid({-1000.0f, 0.0f, -1000.0f}, {1000.0f, 0.0f, 1000.0f}, 8.0f);
  struct Case {
    const char* what;
    VekVector3 centre;
    float size;
    int cell;
  };
  const Case cases[] = {
      // Low corner (-5, -5): u = v = 0.4975, column and row 63 of 128 at the deepest level.
      {"below the deepest cell size", {0.0f, 0.0f, 0.0f}, 10.0f, 5461 + 63 * 128 + 63},
      // Level 6 cells are 31.25 wide: the first level whose half size is not above 20.
      {"between two levels", {0.0f, 0.0f, 0.0f}, 20.0f, 1365 + 31 * 64 + 31},
      // Low corner (-650, -49): u = 0.175, v = 0.4755 on level 2 (side 4).
      {"level 2", {-500.0f, 0.0f, 101.0f}, 300.0f, 5 + 1 * 4 + 0},
      {"just under half the grid", {0.0f, 0.0f, 0.0f}, 999.0f, 1},
      {"half the grid", {0.0f, 0.0f, 0.0f}, 1000.0f, 0},
      {"low corner on the low edge", {-995.0f, 0.0f, 0.0f}, 10.0f, 0},
      {"low corner below the square", {0.0f, 0.0f, -996.0f}, 10.0f, 0},
      {"outside the square", {1500.0f, 0.0f, 0.0f}, 10.0f, 0},
      {"not a number", {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}, 10.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(grid.CellFor(c.centre, c.size), c.cell);
    Thing& t = Make(c.what);
    ASSERT_TRUE(grid.Add(&t, c.centre, 2.0f, c.size));
    EXPECT_EQ(t.GetCell(), c.cell);
    EXPECT_EQ(grid.GetCellTop(c.cell)->GetObject(t.GetIndex()), &t);
    EXPECT_EQ(t.GetCollisionRadius(), 1.0f);  // half the diameter, whatever the size
  }
}

TEST_F(CollisionGrid, SixteenthObjectPushesASecondBlockAndRemovalKeepsTheStackDense) {
  for (int removed = 0; removed < 16; ++removed) {
    SCOPED_TRACE(removed);
    // Each round's grid keeps its blocks: they belong to the pool, which the state empties.
    const uint32_t before = BlocksInUse();
    TreeGrid grid({0.0f, 0.0f, 0.0f}, {64.0f, 0.0f, 64.0f}, 4.0f);
    std::vector<Thing*> things;
    for (int i = 0; i < 16; ++i) {
      things.push_back(&File(grid, std::to_string(i), {12.0f, float(i), 12.0f}, 1.0f, 1 << i));
    }
    const int cell = things[0]->GetCell();
    const TreeGridStack* top = grid.GetCellTop(cell);
    ASSERT_EQ(top->GetCount(), 1);
    EXPECT_EQ(top->GetObject(0), things[15]);
    ASSERT_NE(top->GetNext(), nullptr);
    EXPECT_EQ(top->GetNext()->GetCount(), 15);
    EXPECT_EQ(top->GetNext()->GetNext(), nullptr);
    EXPECT_EQ(BlocksInUse() - before, 2u);

    const TreeGridStack* lower = top->GetNext();
    grid.Remove(things[size_t(removed)]);
    EXPECT_FALSE(things[size_t(removed)]->IsFiled());
    EXPECT_EQ(things[size_t(removed)]->GetCell(), -1);
    // The emptied top went back to the pool; one full block is left.
    ASSERT_EQ(grid.GetCellTop(cell), lower);
    EXPECT_EQ(lower->GetCount(), 15);
    EXPECT_EQ(lower->GetNext(), nullptr);
    EXPECT_EQ(BlocksInUse() - before, 1u);
    // The last entry of the old top filled the hole, sphere and data word with it.
    if (removed < 15) {
      EXPECT_EQ(lower->GetObject(removed), things[15]);
      EXPECT_EQ(things[15]->GetIndex(), removed);
    }
    for (int i = 0; i < 16; ++i) {
      if (i == removed) continue;
      const Thing* t = things[size_t(i)];
      ASSERT_EQ(t->GetBlock(), lower);
      EXPECT_EQ(lower->GetObject(t->GetIndex()), t);
      EXPECT_EQ(lower->GetSphere(t->GetIndex()).y, float(i));
      EXPECT_EQ(lower->GetData(t->GetIndex()), 1u << i);
    }
  }
}

TEST_F(CollisionGrid, RemovingTheLastObjectEmptiesTheCellAndRefreshesTheObject) {
  TreeGrid grid({0.0f, 0.0f, 0.0f}, {64.0f, 0.0f, 64.0f}, 4.0f);
  Thing& t = File(grid, "t", {12.0f, 0.0f, 12.0f}, 1.0f);
  const int cell = t.GetCell();
  ASSERT_GT(cell, 0);
  EXPECT_EQ(BlocksInUse(), 1u);
  // While filed, writes reach the block entry and reads come from it.
  t.SetCollisionCenter({13.0f, 2.0f, 13.0f});
  t.SetCollisionRadius(0.75f);
  t.SetObjectData(0, 0x48);
  const TreeGridStack* block = grid.GetCellTop(cell);
  EXPECT_EQ(block->GetSphere(0), VekVector4(13.0f, 2.0f, 13.0f, 0.75f));
  EXPECT_EQ(block->GetData(0), 0x48u);
  EXPECT_EQ(t.GetFilingRadius(), 0.75f);

  grid.Remove(&t);
  EXPECT_EQ(grid.GetCellTop(cell), nullptr);
  EXPECT_EQ(BlocksInUse(), 0u);
  EXPECT_FALSE(t.IsFiled());
  EXPECT_EQ(t.GetIndex(), -1);
  EXPECT_EQ(t.GetCell(), -1);
  EXPECT_EQ(t.GetSphere(), VekVector4(13.0f, 2.0f, 13.0f, 0.75f));
  EXPECT_EQ(t.GetObjectData(), 0x48u);
  grid.Remove(&t);  // not filed: left alone
  EXPECT_EQ(BlocksInUse(), 0u);
}

TEST_F(CollisionGrid, ObjectEntryReadsAndWrites) {
  Thing t("t", 8);
  EXPECT_FALSE(t.IsFiled());
  EXPECT_EQ(t.GetCell(), -1);
  EXPECT_EQ(t.GetIndex(), -1);
  EXPECT_EQ(t.GetSphere(), VekVector4(0.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(t.GetObjectData(), 8u);
  t.SetCollisionCenter({1.0f, 2.0f, 3.0f});
  t.SetCollisionRadius(4.0f);
  EXPECT_EQ(t.GetCollisionCenter(), VekVector3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(t.GetCollisionRadius(), 4.0f);
  EXPECT_EQ(t.GetFilingRadius(), 4.0f);
  t.SetFilingRadius(2.5f);  // owners may narrow it; the sphere keeps its radius
  EXPECT_EQ(t.GetCollisionRadius(), 4.0f);

  LogCapture capture;
  t.SetObjectData(1, 5);
  EXPECT_TRUE(capture.Contains("data word 1"));
  EXPECT_EQ(t.GetObjectData(), 8u);
}

TEST_F(CollisionGrid, UpdateAlwaysRefilesTheObject) {
  TreeGrid grid({0.0f, 0.0f, 0.0f}, {64.0f, 0.0f, 64.0f}, 4.0f);
  Thing& a = File(grid, "a", {12.0f, 0.0f, 12.0f}, 1.0f);
  Thing& b = File(grid, "b", {12.0f, 0.0f, 12.0f}, 1.0f);
  Thing& c = File(grid, "c", {12.0f, 0.0f, 12.0f}, 1.0f);
  const int cell = a.GetCell();

  // Same place, same cell: still taken out (c fills the hole) and filed again on top.
  EXPECT_TRUE(grid.Update(&a, a.GetCollisionCenter(), 1.0f));
  EXPECT_EQ(a.GetCell(), cell);
  EXPECT_EQ(c.GetIndex(), 0);
  EXPECT_EQ(b.GetIndex(), 1);
  EXPECT_EQ(a.GetIndex(), 2);

  // A move to another cell; the size chooses the level, the diameter the radius.
  EXPECT_TRUE(grid.Update(&b, {50.0f, 1.0f, 50.0f}, 6.0f, 20.0f));
  EXPECT_EQ(b.GetCell(), grid.CellFor({50.0f, 1.0f, 50.0f}, 20.0f));
  EXPECT_EQ(b.GetCell(), 4);
  EXPECT_EQ(b.GetSphere(), VekVector4(50.0f, 1.0f, 50.0f, 3.0f));
  EXPECT_EQ(grid.GetCellTop(cell)->GetCount(), 2);
}

// An update that keeps the object in its cell leaves every entry of the cell where taking it
// out and filing it again leaves them, over one block and two (the object in the full block
// under a top block of one entry, or alone on top), with the new sphere and the data word.
TEST_F(CollisionGrid, AnUpdateInItsCellLeavesTheEntriesAsRemovingAndFilingDoes) {
  struct Case {
    int count;   // things filed in the cell, in order
    int moved;   // the one updated
  };
  const Case cases[] = {{3, 0}, {3, 1}, {3, 2}, {16, 4}, {16, 15}, {17, 14}, {30, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " things, number " << c.moved << " moved");
    TreeGrid updated({0.0f, 0.0f, 0.0f}, {64.0f, 0.0f, 64.0f}, 4.0f);
    TreeGrid refiled({0.0f, 0.0f, 0.0f}, {64.0f, 0.0f, 64.0f}, 4.0f);
    std::vector<Thing*> a;
    std::vector<Thing*> b;
    for (int i = 0; i < c.count; ++i) {
      const std::string name = std::to_string(i);
      a.push_back(&File(updated, name, {12.0f, 0.0f, 12.0f}, 1.0f, 1 + i % 3));
      b.push_back(&File(refiled, name, {12.0f, 0.0f, 12.0f}, 1.0f, 1 + i % 3));
    }
    const VekVector3 to(12.5f, 2.0f, 12.25f);  // the same cell
    ASSERT_TRUE(updated.Update(a[size_t(c.moved)], to, 1.5f));
    refiled.Remove(b[size_t(c.moved)]);
    ASSERT_TRUE(refiled.Add(b[size_t(c.moved)], to, 1.5f));
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(a[size_t(i)]->GetCell(), b[size_t(i)]->GetCell()) << i;
      EXPECT_EQ(a[size_t(i)]->GetIndex(), b[size_t(i)]->GetIndex()) << i;
      EXPECT_EQ(a[size_t(i)]->GetSphere(), b[size_t(i)]->GetSphere()) << i;
      EXPECT_EQ(a[size_t(i)]->GetObjectData(), b[size_t(i)]->GetObjectData()) << i;
    }
    EXPECT_EQ(a[size_t(c.moved)]->GetSphere(), VekVector4(12.5f, 2.0f, 12.25f, 0.75f));
    for (uint32_t mask : {1u, 2u, 7u}) {
      Log fromUpdated;
      Log fromRefiled;
      fromUpdated.mFilterMask = mask;
      fromRefiled.mFilterMask = mask;
      updated.CallbackOnSphere({12.0f, 0.0f, 12.0f}, 4.0f, Record, &fromUpdated);
      refiled.CallbackOnSphere({12.0f, 0.0f, 12.0f}, 4.0f, Record, &fromRefiled);
      EXPECT_EQ(fromUpdated.names, fromRefiled.names) << mask;
    }
    // Block for block: each stack holds the same count on top and as many blocks.
    const TreeGridStack* x = updated.GetCellTop(a[0]->GetCell());
    const TreeGridStack* y = refiled.GetCellTop(b[0]->GetCell());
    for (; x != nullptr && y != nullptr; x = x->GetNext(), y = y->GetNext()) {
      EXPECT_EQ(x->GetCount(), y->GetCount());
    }
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(y, nullptr);
    updated.RemoveAll();
    refiled.RemoveAll();
  }
}

// Cells of the [0, 64] grid with minimum cell 4: levels of 1, 2, 4 and 8 cells per side
// (cells 64, 32, 16 and 8 wide), first cells 0, 1, 5 and 21.
class CollisionGridQuery : public CollisionGrid {
 protected:
  void SetUp() override {
    CollisionGrid::SetUp();
    mGrid = std::make_unique<TreeGrid>(VekVector3(0.0f, 0.0f, 0.0f), VekVector3(64.0f, 0.0f, 64.0f),
                                       4.0f);
  }
  void TearDown() override {
    mGrid.reset();
    CollisionGrid::TearDown();
  }
  TreeGrid& Grid() { return *mGrid; }

  // Objects around (22, 22) on every level, filed in an order unlike the visiting order.
  void FileAroundTheQuery() {
    TreeGrid& g = Grid();
    File(g, "D", {22.0f, 0.0f, 22.0f}, 10.0f);  // level 2 cell (1, 1) = 10
    File(g, "C", {21.0f, 0.0f, 21.0f}, 2.0f);   // deepest (2, 2) = 39, slot 0
    File(g, "F", {20.0f, 0.0f, 22.0f}, 2.0f, 2);  // 39, slot 1, data word 2
    File(g, "G", {17.0f, 0.0f, 17.0f}, 0.5f);   // 39, slot 2, too far from the query
    File(g, "E", {15.5f, 0.0f, 21.0f}, 6.0f);   // deepest (1, 2) = 38: below the range, reaching in
    Thing& i = Make("I");                        // level 1 (0, 1) = 3, radius 20
    ASSERT_TRUE(g.Add(&i, {10.0f, 0.0f, 40.0f}, 40.0f, 16.0f));
    File(g, "B", {20.0f, 0.0f, 20.0f}, 20.0f);  // level 1 (0, 0) = 1
    File(g, "A", {32.0f, 0.0f, 32.0f}, 40.0f);  // root
    File(g, "K", {44.0f, 0.0f, 44.0f}, 20.0f);  // level 1 (1, 1) = 4, too far
    const std::pair<const char*, int> cells[] = {{"D", 10}, {"C", 39}, {"G", 39}, {"E", 38},
                                                 {"I", 3},  {"B", 1},  {"A", 0},  {"K", 4}};
    for (const auto& [name, cell] : cells) {
      for (const auto& t : mThings) {
        if (t->name == name) {
          EXPECT_EQ(t->GetCell(), cell) << name;
        }
      }
    }
  }

  std::unique_ptr<TreeGrid> mGrid;
};

TEST_F(CollisionGridQuery, SphereBoxAndLazyRayVisitLevelsZeroAndOneThenDeepestFirst) {
  FileAroundTheQuery();
  // Root and level 1 in index order, then the deepest level's rows (from one below the range)
  // and level 2; within a cell, slot order.
  const Names expected = {"A", "B", "I", "E", "C", "D"};

  Log sphere;
  sphere.mFilterMask = 1;
  Grid().CallbackOnSphere({22.0f, 0.0f, 22.0f}, 4.0f, Record, &sphere);
  EXPECT_EQ(sphere.names, expected);
  for (float d : sphere.distances) EXPECT_EQ(d, 99999997952.0f);

  Log box;
  box.mFilterMask = 1;
  Grid().CallbackOnRect({18.0f, -4.0f, 18.0f}, {26.0f, 4.0f, 26.0f}, Record, &box);
  EXPECT_EQ(box.names, expected);

  Log ray;
  ray.mFilterMask = 1;
  Grid().CallbackOnLazyRay({18.0f, 0.0f, 22.0f}, {26.0f, 0.0f, 22.0f}, Record, &ray);
  EXPECT_EQ(ray.names, expected);

  // The front the collision manager uses passes every query straight through.
  Log cached;
  cached.mFilterMask = 1;
  TreeGridCache::Prime(&Grid(), {0.0f, 0.0f, 0.0f}, {64.0f, 0.0f, 64.0f});
  TreeGridCache::CallbackOnSphere(&Grid(), {22.0f, 0.0f, 22.0f}, 4.0f, Record, &cached);
  TreeGridCache::CallbackOnRect(&Grid(), {18.0f, -4.0f, 18.0f}, {26.0f, 4.0f, 26.0f}, Record,
                                &cached);
  TreeGridCache::CallbackOnLazyRay(&Grid(), {18.0f, 0.0f, 22.0f}, {26.0f, 0.0f, 22.0f}, Record,
                                   &cached);
  TreeGridCache::Flush();
  Names three = expected;
  three.insert(three.end(), expected.begin(), expected.end());
  three.insert(three.end(), expected.begin(), expected.end());
  EXPECT_EQ(cached.names, three);
}

TEST_F(CollisionGridQuery, RemovalReordersACellsSlots) {
  FileAroundTheQuery();
  // Taking C out moves G, the cell's last entry, into C's slot.
  Thing* c = nullptr;
  for (const auto& t : mThings) {
    if (t->name == "C") c = t.get();
  }
  Grid().Remove(c);
  Log log;
  log.mFilterMask = 0xFFFFFFFFu;
  Grid().CallbackOnRect({16.0f, -1.0f, 16.0f}, {23.0f, 1.0f, 23.0f}, Record, &log);
  EXPECT_EQ(log.names, (Names{"A", "B", "I", "E", "G", "F", "D"}));
}

TEST_F(CollisionGridQuery, QueryOutsideTheSquareSeesOnlyLevelsZeroAndOne) {
  Thing& root = Make("root");
  ASSERT_TRUE(Grid().Add(&root, {32.0f, 0.0f, 32.0f}, 20000.0f, 40.0f));
  Thing& one = Make("one");
  ASSERT_TRUE(Grid().Add(&one, {20.0f, 0.0f, 20.0f}, 2000.0f, 20.0f));
  Thing& deep = Make("deep");  // as large, but filed on the deepest level
  ASSERT_TRUE(Grid().Add(&deep, {4.0f, 0.0f, 4.0f}, 2000.0f, 1.0f));
  ASSERT_EQ(deep.GetCell(), 21);

  Log sphere;
  Grid().CallbackOnSphere({500.0f, 0.0f, 500.0f}, 1.0f, Record, &sphere);
  EXPECT_EQ(sphere.names, (Names{"root", "one"}));
  Log inside;
  Grid().CallbackOnSphere({5.0f, 0.0f, 5.0f}, 1.0f, Record, &inside);
  EXPECT_EQ(inside.names, (Names{"root", "one", "deep"}));
}

// Queries pass over the levels that hold no entry: the tally behind that follows every filing,
// move, removal and clearing, so that an entry alone on its level is still met.
TEST_F(CollisionGridQuery, AnEntryAloneOnItsLevelIsMetAfterEveryMoveAndRemoval) {
  TreeGrid& g = Grid();
  const auto meets = [&g](const VekVector3& at) {
    Log sphere, box, ray;
    g.CallbackOnSphere(at, 1.0f, Record, &sphere);
    g.CallbackOnRect(at - VekVector3(1.0f, 1.0f, 1.0f), at + VekVector3(1.0f, 1.0f, 1.0f),
                     Record, &box);
    g.CallbackOnLazyRay(at - VekVector3(1.0f, 0.0f, 0.5f), at + VekVector3(1.0f, 0.0f, 0.5f),
                        Record, &ray);
    EXPECT_EQ(sphere.names, box.names);
    EXPECT_EQ(sphere.names, ray.names);
    return sphere.names;
  };
  const auto levelEntries = [&g] {
    std::vector<int> counts;
    for (int l = 0; l < g.GetLevelCount(); ++l) counts.push_back(g.GetLevelEntries(l));
    return counts;
  };
  // Sizes filing at levels 0 to 3, at places inside the square.
  const struct {
    float size;
    VekVector3 at;
    std::vector<int> counts;
  } moves[] = {{40.0f, {32.0f, 0.0f, 32.0f}, {1, 0, 0, 0}},
               {2.0f, {21.0f, 0.0f, 21.0f}, {0, 0, 0, 1}},
               {20.0f, {20.0f, 0.0f, 44.0f}, {0, 1, 0, 0}},
               {10.0f, {50.0f, 0.0f, 22.0f}, {0, 0, 1, 0}},
               {2.0f, {60.0f, 0.0f, 60.0f}, {0, 0, 0, 1}}};
  Thing& t = Make("t");
  VekVector3 last{0.0f, 0.0f, 0.0f};
  for (const auto& move : moves) {
    ASSERT_TRUE(g.Update(&t, move.at, move.size));
    EXPECT_EQ(g.LevelOf(t.GetCell()), int(std::find(move.counts.begin(), move.counts.end(), 1) -
                                          move.counts.begin()));
    EXPECT_EQ(levelEntries(), move.counts) << move.size;
    EXPECT_EQ(meets(move.at), Names{"t"}) << move.size;
    last = move.at;
  }
  // Two on one level, one taken out: the other is still met; both out: none.
  Thing& u = File(g, "u", {60.5f, 0.0f, 60.5f}, 2.0f);
  g.Remove(&t);
  EXPECT_EQ(meets(last), Names{"u"});
  g.Remove(&u);
  EXPECT_EQ(levelEntries(), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_TRUE(meets(last).empty());
  // Cleared wholesale and filed again.
  File(g, "v", {20.0f, 0.0f, 20.0f}, 20.0f);
  File(g, "w", {21.0f, 0.0f, 21.0f}, 2.0f);
  g.RemoveAll();
  EXPECT_EQ(levelEntries(), (std::vector<int>{0, 0, 0, 0}));
  ASSERT_TRUE(g.Add(&t, {21.0f, 0.0f, 21.0f}, 2.0f));
  EXPECT_EQ(meets({21.0f, 0.0f, 21.0f}), Names{"t"});
}

// The lazy ray visits only the cells its segment can reach objects in. What it reports, and in
// which order, is what the box query over the segment's box reports that the segment touches.
TEST_F(CollisionGridQuery, LazyRayReportsTheBoxsEntriesTheSegmentTouchesInTheBoxsOrder) {
  TreeGrid& g = Grid();
  uint32_t seed = 12345u;
  const auto next = [&seed](float range) {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24) * range;
  };
  struct Filed {
    std::string name;
    VekVector3 centre;
    float radius;
  };
  std::vector<Filed> filed;
  const float sizes[] = {0.5f, 1.5f, 3.0f, 6.0f, 12.0f};
  for (int i = 0; i < 200; ++i) {
    const float size = sizes[i % 5];
    const VekVector3 centre{next(70.0f) - 3.0f, next(4.0f) - 2.0f, next(70.0f) - 3.0f};
    filed.push_back({std::to_string(i), centre, size / 2.0f});
    File(g, filed.back().name, centre, size);
  }
  struct Case {
    const char* what;
    VekVector3 from, to;
  };
  const Case cases[] = {
      {"diagonal across the square", {1.0f, 0.0f, 2.0f}, {63.0f, 1.0f, 61.0f}},
      {"the other diagonal, backwards", {62.0f, -1.0f, 3.0f}, {2.5f, 0.5f, 60.0f}},
      {"shallow, through a few rows", {0.5f, 0.0f, 20.0f}, {63.5f, 0.0f, 27.0f}},
      {"along a row", {5.0f, 0.0f, 33.0f}, {58.0f, 0.0f, 33.0f}},
      {"along a column, backwards", {41.0f, 0.0f, 60.0f}, {41.0f, 0.0f, 4.0f}},
      {"on a cell edge", {16.0f, 0.0f, 4.0f}, {16.0f, 0.0f, 44.0f}},
      {"inside one cell", {9.2f, 0.0f, 9.1f}, {10.8f, 0.0f, 11.7f}},
      {"straight down", {30.0f, 5.0f, 30.0f}, {30.0f, -5.0f, 30.0f}},
      {"from outside the square", {-20.0f, 0.0f, -10.0f}, {40.0f, 0.0f, 50.0f}},
      {"through and beyond it", {70.0f, 0.0f, 10.0f}, {-6.0f, 0.0f, 50.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VekVector3 d = c.to - c.from;
    const float length = Length(d);
    const VekVector3 dir = d / length;
    std::vector<std::string> touched;
    for (const Filed& f : filed) {
      if (CollisionUtil::CollideSphereRay(f.centre, f.radius, c.from, dir, length)) {
        touched.push_back(f.name);
      }
    }
    Log box;
    box.mFilterMask = 1;
    const VekVector3 lo(std::min(c.from.x, c.to.x), std::min(c.from.y, c.to.y),
                        std::min(c.from.z, c.to.z));
    const VekVector3 hi(std::max(c.from.x, c.to.x), std::max(c.from.y, c.to.y),
                        std::max(c.from.z, c.to.z));
    g.CallbackOnRect(lo, hi, Record, &box);
    Names expected;
    for (const std::string& name : box.names) {
      if (std::find(touched.begin(), touched.end(), name) != touched.end()) {
        expected.push_back(name);
      }
    }
    Log ray;
    ray.mFilterMask = 1;
    g.CallbackOnLazyRay(c.from, c.to, Record, &ray);
    EXPECT_EQ(ray.names, expected);
    // Nothing the segment touches is missed.
    Names sorted = ray.names;
    std::sort(sorted.begin(), sorted.end());
    std::sort(touched.begin(), touched.end());
    EXPECT_EQ(sorted, touched);
  }
}

// A callback that found a hit lowers the distance float to it: spheres the segment meets only
// beyond that distance are no longer reported.
TEST_F(CollisionGridQuery, LazyRayStopsAtTheDistanceACallbackLowered) {
  TreeGrid& g = Grid();
  for (const float x : {10.0f, 16.0f, 24.0f, 40.0f, 55.0f}) {
    File(g, std::to_string(int(x)), {x, 0.0f, 30.0f}, 2.0f);  // radius 1, deepest level
  }
  struct Case {
    float distance;  // set by the first call (the thing at x = 10)
    Names reported;
  };
  const Case cases[] = {
      {100.0f, {"10", "16", "24", "40", "55"}},
      {37.0f, {"10", "16", "24", "40"}},  // the sphere at 40 starts 37 from the origin
      {13.0f, {"10", "16"}},
      {12.9f, {"10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    Log log;
    log.mFilterMask = 1;
    log.setDistance = c.distance;
    g.CallbackOnLazyRay({2.0f, 0.0f, 30.0f}, {62.0f, 0.0f, 30.0f}, Record, &log);
    EXPECT_EQ(log.names, c.reported);
  }
}

TEST_F(CollisionGridQuery, TouchingShapes) {
  File(Grid(), "t", {10.0f, 0.0f, 10.0f}, 2.0f);  // radius 1
  struct Case {
    const char* what;
    void (*query)(TreeGrid&, Log*);
    bool reported;
  };
  const Case cases[] = {
      {"sphere at exactly the sum of the radii",
       [](TreeGrid& g, Log* l) { g.CallbackOnSphere({13.0f, 0.0f, 10.0f}, 2.0f, Record, l); },
       false},
      {"sphere just inside",
       [](TreeGrid& g, Log* l) { g.CallbackOnSphere({13.0f, 0.0f, 10.0f}, 2.01f, Record, l); },
       true},
      {"box touching the sphere",
       [](TreeGrid& g, Log* l) {
         g.CallbackOnRect({11.0f, -1.0f, 9.0f}, {12.0f, 1.0f, 11.0f}, Record, l);
       },
       true},
      {"box just apart",
       [](TreeGrid& g, Log* l) {
         g.CallbackOnRect({11.01f, -1.0f, 9.0f}, {12.0f, 1.0f, 11.0f}, Record, l);
       },
       false},
      {"ray tangent to the sphere",
       [](TreeGrid& g, Log* l) {
         g.CallbackOnLazyRay({8.0f, 0.0f, 11.0f}, {12.0f, 0.0f, 11.0f}, Record, l);
       },
       true},
      {"ray ending short of the sphere",
       [](TreeGrid& g, Log* l) {
         g.CallbackOnLazyRay({5.0f, 0.0f, 10.0f}, {8.5f, 0.0f, 10.0f}, Record, l);
       },
       false},
      {"ray starting inside",
       [](TreeGrid& g, Log* l) {
         g.CallbackOnLazyRay({10.5f, 0.0f, 10.0f}, {20.0f, 0.0f, 30.0f}, Record, l);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Log log;
    c.query(Grid(), &log);
    EXPECT_EQ(log.names.size(), c.reported ? 1u : 0u);
  }
}

TEST_F(CollisionGridQuery, FilterMask) {
  File(Grid(), "soft", {10.0f, 0.0f, 10.0f}, 2.0f, 2);
  File(Grid(), "static", {11.0f, 0.0f, 10.0f}, 2.0f, 8);
  File(Grid(), "none", {10.0f, 0.0f, 11.0f}, 2.0f, 0);
  struct Case {
    uint32_t mask;
    Names sphere;
  };
  const Case cases[] = {
      {0u, {}},
      {2u, {"soft"}},
      {14u, {"soft", "static"}},
      {0xFFFFFFFFu, {"soft", "static"}},  // a data word of 0 never passes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    Log sphere, box, ray, fat;
    sphere.mFilterMask = box.mFilterMask = ray.mFilterMask = fat.mFilterMask = c.mask;
    Grid().CallbackOnSphere({10.0f, 0.0f, 10.0f}, 3.0f, Record, &sphere);
    Grid().CallbackOnRect({8.0f, -1.0f, 8.0f}, {12.0f, 1.0f, 12.0f}, Record, &box);
    Grid().CallbackOnLazyRay({6.0f, 0.0f, 10.5f}, {14.0f, 0.0f, 10.5f}, Record, &ray);
    EXPECT_EQ(sphere.names, c.sphere);
    EXPECT_EQ(box.names, c.sphere);
    EXPECT_EQ(ray.names, c.sphere);
    // The fat ray ignores the mask: its callbacks test.
    Grid().CallbackOnFatRay({6.0f, 0.0f, 10.5f}, {14.0f, 0.0f, 10.5f}, 2.0f, Record, &fat);
    EXPECT_EQ(fat.names, (Names{"soft", "static", "none"}));
  }
}

TEST_F(CollisionGridQuery, CallbackReturningFalseEndsEveryKindOfQuery) {
  FileAroundTheQuery();
  struct Case {
    const char* what;
    void (*query)(TreeGrid&, Log*);
  };
  const Case cases[] = {
      {"sphere", [](TreeGrid& g, Log* l) { g.CallbackOnSphere({22, 0, 22}, 4.0f, Record, l); }},
      {"box", [](TreeGrid& g, Log* l) { g.CallbackOnRect({18, -4, 18}, {26, 4, 26}, Record, l); }},
      {"lazy ray",
       [](TreeGrid& g, Log* l) { g.CallbackOnLazyRay({18, 0, 22}, {26, 0, 22}, Record, l); }},
      {"fat ray",
       [](TreeGrid& g, Log* l) { g.CallbackOnFatRay({0, 0, 0}, {64, 0, 64}, 8.0f, Record, l); }},
  };
  for (const Case& c : cases) {
    for (size_t stop : {size_t(1), size_t(4)}) {
      SCOPED_TRACE(std::string(c.what) + " stopping after " + std::to_string(stop));
      Log log;
      log.stopAfter = stop;
      c.query(Grid(), &log);
      EXPECT_EQ(log.names.size(), stop);
    }
  }
}

// Thick segment along X: the walked band is shifted to one side and widened back by the
// margins, so each step at the deepest level adds a column of three cells.
TEST_F(CollisionGridQuery, FatRayWalksAlongARowWithItsMargins) {
  TreeGrid& g = Grid();
  File(g, "P5", CellCentre(0, 0, 32.0f), 20.0f);  // level 1 (0, 0)
  File(g, "P4", CellCentre(2, 0, 16.0f), 10.0f);  // level 2 (2, 0)
  File(g, "P1", CellCentre(3, 1, 8.0f), 1.0f);    // deepest (3, 1)
  File(g, "P2", CellCentre(1, 2, 8.0f), 1.0f);    // deepest (1, 2)
  File(g, "P3", CellCentre(1, 0, 8.0f), 1.0f);    // deepest (1, 0)
  File(g, "P7", CellCentre(2, 5, 8.0f), 1.0f);    // deepest (2, 5): outside the band
  File(g, "P8", CellCentre(0, 1, 32.0f), 20.0f);  // level 1 (0, 1): outside the band
  File(g, "P6", {32.0f, 0.0f, 32.0f}, 40.0f);     // root

  Log log;
  log.mFilterMask = 0;  // not used by fat rays
  g.CallbackOnFatRay({4.0f, 0.0f, 12.0f}, {60.0f, 0.0f, 12.0f}, 16.0f, Record, &log);
  // Root first; then column by column at the deepest level, then level 2, then level 1.
  EXPECT_EQ(log.names, (Names{"P6", "P3", "P2", "P1", "P4", "P5"}));
  // The root sees the far distance; the walk the length of the walked segment (9 cells of 8).
  ASSERT_EQ(log.distances.size(), 6u);
  EXPECT_EQ(log.distances[0], 99999997952.0f);
  EXPECT_NEAR(log.distances[1], 72.0f, 1e-3f);
}

class CollisionGridDiagonal : public CollisionGridQuery {
 protected:
  void FileAlongTheDiagonal() {
    TreeGrid& g = Grid();
    File(g, "R", {32.0f, 0.0f, 32.0f}, 40.0f);
    // Filed in reverse of the visiting order.
    File(g, "f11", CellCentre(1, 1, 32.0f), 20.0f);
    File(g, "f10", CellCentre(1, 0, 32.0f), 20.0f);
    File(g, "e03", CellCentre(0, 3, 16.0f), 10.0f);
    File(g, "e30", CellCentre(3, 0, 16.0f), 10.0f);
    File(g, "e01", CellCentre(0, 1, 16.0f), 10.0f);
    File(g, "d04", CellCentre(0, 4, 8.0f), 1.0f);
    File(g, "d74", CellCentre(7, 4, 8.0f), 1.0f);
    File(g, "d41", CellCentre(4, 1, 8.0f), 1.0f);
    File(g, "d22", CellCentre(2, 2, 8.0f), 1.0f);
    File(g, "d20", CellCentre(2, 0, 8.0f), 1.0f);
    File(g, "d01", CellCentre(0, 1, 8.0f), 1.0f);
  }
};

// From deepest cell (0, 0) to (7, 4): the walk crosses X at 1/14, 3/14, ... and Z at 1/8,
// 3/8, ... of the segment, and each step adds the new row or column of the cell's
// neighbourhood (the cell and the one below it on each axis).
TEST_F(CollisionGridDiagonal, FatRayWalksTheCellsTheSegmentCrossesOnEachLevel) {
  FileAlongTheDiagonal();
  Log log;
  Grid().CallbackOnFatRay({4.0f, 0.0f, 4.0f}, {60.0f, 0.0f, 36.0f}, 0.0f, Record, &log);
  EXPECT_EQ(log.names,
            (Names{"R", "d01", "d20", "d22", "d41", "d74", "e01", "e30", "f10", "f11"}));
}

TEST_F(CollisionGridDiagonal, FatRayStopsOnceBothBordersLiePastTheDistance) {
  FileAlongTheDiagonal();
  Log log;
  log.setDistance = 10.0f;  // the root's callback cuts the walk to 10 units
  Grid().CallbackOnFatRay({4.0f, 0.0f, 4.0f}, {60.0f, 0.0f, 36.0f}, 0.0f, Record, &log);
  EXPECT_EQ(log.names, (Names{"R", "d01", "d20", "d22", "e01", "f10", "f11"}));
  for (size_t i = 1; i < log.distances.size(); ++i) EXPECT_EQ(log.distances[i], 10.0f);
}

// The walk keeps its last cell per walk, so a callback may run a fat-ray query of its own.
TEST_F(CollisionGridDiagonal, FatRayWalksMayNest) {
  FileAlongTheDiagonal();
  struct Nesting : Log {
    TreeGrid* grid = nullptr;
    size_t inner = 0;
  };
  Nesting log;
  log.grid = &Grid();
  const TreeGridCallback outer = [](const TreeGridObject* o, TreeGridCallbackData* d,
                                    float& distance) {
    auto* n = static_cast<Nesting*>(d);
    Log inner;
    n->grid->CallbackOnFatRay({60.0f, 0.0f, 4.0f}, {4.0f, 0.0f, 60.0f}, 8.0f, Record, &inner);
    n->inner += inner.names.size();
    return Record(o, d, distance);
  };
  Grid().CallbackOnFatRay({4.0f, 0.0f, 4.0f}, {60.0f, 0.0f, 36.0f}, 0.0f, outer, &log);
  EXPECT_EQ(log.names,
            (Names{"R", "d01", "d20", "d22", "d41", "d74", "e01", "e30", "f10", "f11"}));
  EXPECT_GT(log.inner, 0u);
}

TEST_F(CollisionGridQuery, FatRayFarOutsideTheWorldWalksOnlyTheRoot) {
  File(Grid(), "root", {32.0f, 0.0f, 32.0f}, 40.0f);
  File(Grid(), "deep", {4.0f, 0.0f, 4.0f}, 1.0f);
  LogCapture capture;
  Log log;
  Grid().CallbackOnFatRay({0.0f, 0.0f, 0.0f}, {1e30f, 0.0f, 0.0f}, 1.0f, Record, &log);
  EXPECT_EQ(log.names, (Names{"root"}));
  EXPECT_TRUE(capture.Contains("too far outside"));
}

// When neither the pool nor the heap can give a block, the filing is refused: the object stays
// unfiled with the sphere it was given, and no query sees it.
TEST_F(CollisionGrid, FilingWithoutABlockIsRefused) {
  // A pool whose blocks are too small for the stack type refuses every block.
  TreeGridStack::sMemoryPool.Reset();
  TreeGridStack::sMemoryPool.SetBlockSize(368);
  TreeGrid grid({0.0f, 0.0f, 0.0f}, {64.0f, 0.0f, 64.0f}, 4.0f);
  LogCapture capture;
  Thing& t = Make("t");
  EXPECT_FALSE(grid.Add(&t, {12.0f, 1.0f, 12.0f}, 3.0f));
  EXPECT_TRUE(capture.Contains("not filed"));
  EXPECT_FALSE(t.IsFiled());
  EXPECT_EQ(t.GetCell(), -1);
  EXPECT_EQ(t.GetSphere(), VekVector4(12.0f, 1.0f, 12.0f, 1.5f));
  EXPECT_EQ(grid.GetCellTop(grid.CellFor({12.0f, 1.0f, 12.0f}, 3.0f)), nullptr);
  EXPECT_EQ(BlocksInUse(), 0u);
  Log log;
  grid.CallbackOnSphere({12.0f, 1.0f, 12.0f}, 5.0f, Record, &log);
  grid.CallbackOnFatRay({0.0f, 0.0f, 12.0f}, {64.0f, 0.0f, 12.0f}, 8.0f, Record, &log);
  EXPECT_TRUE(log.names.empty());
  // Its owner may go on as for a filed object.
  EXPECT_FALSE(grid.Update(&t, {13.0f, 1.0f, 12.0f}, 3.0f));
  grid.Remove(&t);
  EXPECT_FALSE(t.IsFiled());
}

TEST_F(CollisionGrid, SixteenthObjectIsRefusedWhenTheHeapIsExhausted) {
  if constexpr (MemoryPool::kPassThrough) GTEST_SKIP() << "blocks do not come from the heap";
  // One pool block from the test heap; further blocks would come from a heap too small for one.
  TreeGridStack::sMemoryPool.Reset();
  TreeGridStack::sMemoryPool.Create(1, sizeof(TreeGridStack));
  const uint32_t tiny = VuvCreateHeap(mArena + 0x800, mArena + 0x900, 16, "Tiny");
  ASSERT_NE(tiny, kVuvNoHeap);
  VuvSetCurrentHeap(tiny);

  TreeGrid grid({0.0f, 0.0f, 0.0f}, {64.0f, 0.0f, 64.0f}, 4.0f);
  std::vector<Thing*> things;
  for (int i = 0; i < 15; ++i) things.push_back(&File(grid, std::to_string(i), {12, 0, 12}, 1));
  const int cell = things[0]->GetCell();
  LogCapture capture;
  Thing& late = Make("late");
  EXPECT_FALSE(grid.Add(&late, {12.0f, 0.0f, 12.0f}, 1.0f));
  EXPECT_TRUE(capture.Contains("not filed"));
  EXPECT_FALSE(late.IsFiled());
  // The stack is as it was: one full block.
  const TreeGridStack* top = grid.GetCellTop(cell);
  EXPECT_EQ(top->GetCount(), 15);
  EXPECT_EQ(top->GetNext(), nullptr);
  Log log;
  grid.CallbackOnSphere({12.0f, 0.0f, 12.0f}, 1.0f, Record, &log);
  EXPECT_EQ(log.names.size(), 15u);
  EXPECT_EQ(std::count(log.names.begin(), log.names.end(), "late"), 0);

  // An empty cell cannot get its first block either.
  Thing& elsewhere = Make("elsewhere");
  EXPECT_FALSE(grid.Add(&elsewhere, {50.0f, 0.0f, 50.0f}, 1.0f));
  EXPECT_EQ(grid.GetCellTop(grid.CellFor({50.0f, 0.0f, 50.0f}, 1.0f)), nullptr);

  // Once there is room, re-filing the refused object works.
  grid.Remove(things[3]);
  EXPECT_TRUE(grid.Update(&late, {12.0f, 0.0f, 12.0f}, 1.0f));
  EXPECT_EQ(late.GetCell(), cell);
  EXPECT_EQ(grid.GetCellTop(cell)->GetCount(), 15);
}

}  // namespace
