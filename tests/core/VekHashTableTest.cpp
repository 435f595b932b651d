#include "core/VekHashTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "support/LogCapture.h"

namespace {

void* Val(uintptr_t v) { return reinterpret_cast<void*>(v); }

template <int N>
std::vector<uint32_t> Keys(const VekHashTable<N>& t) {
  std::vector<uint32_t> keys;
  for (int i = 0; i < N; ++i) keys.push_back(t.KeyAt(i));
  return keys;
}

// Keys 8, 16 and 24 all have home slot 0 in a table of 8; probing steps downward with wrap.
class CoreHashTableCollide : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mTable.Add(8, Val(0x108)));
    ASSERT_TRUE(mTable.Add(16, Val(0x116)));
    ASSERT_TRUE(mTable.Add(24, Val(0x124)));
  }
  VekHashTable<8> mTable;
};

TEST_F(CoreHashTableCollide, CollidingKeysProbeDownwardWithWrap) {
  EXPECT_EQ(Keys(mTable), (std::vector<uint32_t>{8, 0, 0, 0, 0, 0, 24, 16}));
  EXPECT_EQ(mTable.Find(8), Val(0x108));
  EXPECT_EQ(mTable.Find(16), Val(0x116));
  EXPECT_EQ(mTable.Find(24), Val(0x124));
  EXPECT_EQ(mTable.Find(32), nullptr);  // home slot 0, probe ends at the empty slot 5
  EXPECT_EQ(mTable.Count(), 3u);
}

TEST_F(CoreHashTableCollide, RemovalShiftsTheClusterBackTowardItsHome) {
  EXPECT_TRUE(mTable.Remove(8));
  EXPECT_EQ(Keys(mTable), (std::vector<uint32_t>{16, 0, 0, 0, 0, 0, 0, 24}));
  EXPECT_EQ(mTable.ValueAt(0), Val(0x116));  // values move with their keys
  EXPECT_EQ(mTable.ValueAt(7), Val(0x124));
  EXPECT_EQ(mTable.Find(8), nullptr);
  EXPECT_EQ(mTable.Find(16), Val(0x116));
  EXPECT_EQ(mTable.Find(24), Val(0x124));
  EXPECT_EQ(mTable.Count(), 2u);
}

TEST_F(CoreHashTableCollide, RemovingAnAbsentKeyChangesNothing) {
  const std::vector<uint32_t> before = Keys(mTable);
  for (uint32_t absent : {32u, 7u, 0u}) {  // same home slot; another slot; the empty key
    EXPECT_FALSE(mTable.Remove(absent)) << absent;
    EXPECT_EQ(Keys(mTable), before);
    EXPECT_EQ(mTable.Count(), 3u);
  }
}

TEST_F(CoreHashTableCollide, RemovalKeepsKeysFromOtherHomesInTheCluster) {
  // 7 has home slot 7, already taken by 16: it lands in 5, behind 24. Removing 16 must
  // move 24 home-ward without cutting 7 off from slot 7.
  ASSERT_TRUE(mTable.Add(7, Val(0x107)));
  EXPECT_EQ(mTable.KeyAt(5), 7u);
  EXPECT_TRUE(mTable.Remove(16));
  EXPECT_EQ(mTable.Find(7), Val(0x107));
  EXPECT_EQ(mTable.Find(24), Val(0x124));
  EXPECT_EQ(mTable.Find(8), Val(0x108));
  EXPECT_EQ(mTable.Find(16), nullptr);
}

TEST(CoreHashTable, KeyZeroIsNeverStoredOrFound) {
  VekHashTable<16> t;
  EXPECT_FALSE(t.Add(0, Val(1)));
  EXPECT_EQ(t.Count(), 0u);
  EXPECT_EQ(t.Find(0), nullptr);
}

TEST(CoreHashTable, EqualKeyAddsASecondEntryFoundAfterTheFirstGoes) {
  VekHashTable<16> t;
  ASSERT_TRUE(t.Add(5, Val(1)));
  ASSERT_TRUE(t.Add(5, Val(2)));
  EXPECT_EQ(t.Find(5), Val(1));
  EXPECT_TRUE(t.Remove(5));
  EXPECT_EQ(t.Find(5), Val(2));
}

TEST(CoreHashTable, ATableAtCapacityMinusOneRefusesAndStillEndsLookups) {
  LogCapture log;
  VekHashTable<16> t;
  for (uint32_t k = 1; k <= 15; ++k) ASSERT_TRUE(t.Add(k * 16, Val(k)));  // one home slot
  EXPECT_TRUE(t.Full());
  EXPECT_EQ(log.Count(), 0u);

  EXPECT_FALSE(t.Add(1000, Val(99)));
  EXPECT_EQ(t.Count(), 15u);
  EXPECT_EQ(t.Find(1000), nullptr);
  ASSERT_EQ(log.Count(), 1u);
  EXPECT_TRUE(log.Contains("full"));

  // Every absent key walks to the one empty slot and stops; present keys are all found.
  for (uint32_t k = 1; k < 64; ++k) {
    if (k % 16 == 0) continue;
    EXPECT_EQ(t.Find(k), nullptr) << k;
  }
  for (uint32_t k = 1; k <= 15; ++k) EXPECT_EQ(t.Find(k * 16), Val(k));

  // After a removal, there is room again.
  EXPECT_TRUE(t.Remove(16));
  EXPECT_TRUE(t.Add(1000, Val(99)));
  EXPECT_EQ(t.Find(1000), Val(99));
}

TEST(CoreHashTable, RawRoutinesEndOnAnArrayWithoutAnEmptySlot) {
  // Every slot taken (as a table filled past its registry's bound would be): nothing may
  // probe forever.
  constexpr int kCap = 8;
  uint32_t keys[kCap];
  void* values[kCap];
  for (int i = 0; i < kCap; ++i) {
    keys[i] = uint32_t(i + 1);
    values[i] = Val(uintptr_t(100 + i));
  }
  EXPECT_EQ(VekHashTableCode::_Find(keys, values, kCap, 42), nullptr);
  EXPECT_FALSE(VekHashTableCode::_Store(keys, values, kCap, 42, Val(1)));
  EXPECT_FALSE(VekHashTableCode::_Remove(keys, values, kCap, 42));
  EXPECT_EQ(VekHashTableCode::_Find(keys, values, kCap, 3), Val(102));

  EXPECT_TRUE(VekHashTableCode::_Remove(keys, values, kCap, 3));
  for (uint32_t k = 1; k <= kCap; ++k) {
    EXPECT_EQ(VekHashTableCode::_Find(keys, values, kCap, k), k == 3 ? nullptr : Val(99 + k));
  }
}

TEST(CoreHashTable, ClearEmptiesTheKeysAndTheCount) {
  VekHashTable<16> t;
  for (uint32_t k = 1; k <= 10; ++k) t.Add(k, Val(k));
  t.Clear();
  EXPECT_EQ(t.Count(), 0u);
  for (uint32_t k = 1; k <= 10; ++k) EXPECT_EQ(t.Find(k), nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(t.KeyAt(i), 0u);
}

// Static registries fill their tables from static initialisers; a table defined as a global
// must be constant-initialised so that no constructor runs later and wipes those entries.
constinit VekHashTable<32> sStaticTable;

TEST(CoreHashTable, GlobalTablesAreConstantInitialised) {
  EXPECT_EQ(sStaticTable.Count(), 0u);
  EXPECT_TRUE(sStaticTable.Add(VekHash("shell"), Val(1)));
  EXPECT_EQ(sStaticTable.Find(VekHash("SHELL")), Val(1));
  sStaticTable.Clear();
}

TEST(CoreHashTable, MixedAddsAndRemovesAgreeWithAMap) {
  // Keys from a small range crowd a few home slots, so removals keep shifting long clusters.
  VekHashTable<32> t;
  std::map<uint32_t, uintptr_t> model;
  uint32_t rng = 12345;
  auto next = [&rng] { return rng = rng * 1664525u + 1013904223u; };
  for (int step = 0; step < 4000; ++step) {
    uint32_t key = 1 + (next() >> 16) % 60;
    if (next() & 0x10000) {
      if (model.count(key) == 0 && model.size() < 31) {
        ASSERT_TRUE(t.Add(key, Val(key * 3)));
        model[key] = key * 3;
      }
    } else {
      EXPECT_EQ(t.Remove(key), model.erase(key) == 1);
    }
    ASSERT_EQ(t.Count(), model.size());
    for (uint32_t k = 1; k <= 60; ++k) {
      auto it = model.find(k);
      ASSERT_EQ(t.Find(k), it == model.end() ? nullptr : Val(it->second)) << "step " << step;
    }
  }
}

}  // namespace
