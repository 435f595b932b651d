// The Lua pool tables against what the shell and mission workloads allocate. Run with
// KORVALEN_LUA_CENSUS=1 to print the census (requests and peak live blocks per size) that the
// tables were set from.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "core/GameMemory.h"
#include "script/LuaHelper.h"
#include "script/LuaMemoryBacking.h"
#include "support/LogCapture.h"
#include "LuaAllocationCensus.h"
#include "LuaWorkload.h"

namespace {

using script_test::LuaAllocationCensus;

void PrintCensus(const char* title, const LuaAllocationCensus& census) {
  if (!std::getenv("KORVALEN_LUA_CENSUS")) return;
  std::printf("%s: %llu requests, peak %zu live bytes\n", title,
              static_cast<unsigned long long>(census.Requests()), census.PeakLiveBytes());
  std::vector<std::pair<uint32_t, LuaAllocationCensus::Figures>> rows(census.ByWords().begin(),
                                                                      census.ByWords().end());
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.second.requests > b.second.requests; });
  uint64_t running = 0;
  std::printf("  words  bytes  requests  share  cumul   peak\n");
  for (const auto& [words, f] : rows) {
    running += f.requests;
    std::printf("  %5u  %5u  %8llu  %5.1f  %5.1f  %5u\n", words, words * 4,
                static_cast<unsigned long long>(f.requests), 100.0 * f.requests / census.Requests(),
                100.0 * running / census.Requests(), f.peak);
  }
  std::printf("  by exact size (top 40):\n");
  std::vector<std::pair<size_t, LuaAllocationCensus::Figures>> sizes(census.BySize().begin(),
                                                                     census.BySize().end());
  std::sort(sizes.begin(), sizes.end(),
            [](const auto& a, const auto& b) { return a.second.requests > b.second.requests; });
  for (size_t i = 0; i < sizes.size() && i < 40; ++i) {
    std::printf("  %5zu bytes  %8llu requests  peak %u\n", sizes[i].first,
                static_cast<unsigned long long>(sizes[i].second.requests), sizes[i].second.peak);
  }
}

// The proposed tables: the 32 word sizes of at most 1 KiB asked for most by both workloads
// together, in order of requests (so the row scan meets common sizes first); each table gives
// a size its own workload's peak times the headroom, rounded up to 8 blocks (8 at least).
void PrintProposal(const LuaAllocationCensus::Tally& shell, const LuaAllocationCensus::Tally& mission) {
  if (!std::getenv("KORVALEN_LUA_CENSUS")) return;
  const char* headroomText = std::getenv("KORVALEN_LUA_CENSUS_HEADROOM");
  const double headroom = headroomText ? std::atof(headroomText) : 3.0;
  std::map<uint32_t, uint64_t> requests;
  for (const auto* tally : {&shell, &mission}) {
    for (const auto& [words, f] : tally->byWords) {
      if (words <= 256) requests[words] += f.requests;
    }
  }
  std::vector<std::pair<uint32_t, uint64_t>> order(requests.begin(), requests.end());
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  order.resize(std::min(order.size(), size_t(LuaHelper::kPoolCount)));
  for (const auto* tally : {&shell, &mission}) {
    uint64_t nominal = 0, reserved = 0;
    std::printf("%s rows {blocks, words} at headroom %.2f:\n", tally == &shell ? "shell" : "mission",
                headroom);
    for (const auto& [words, count] : order) {
      const auto it = tally->byWords.find(words);
      const uint32_t peak = it == tally->byWords.end() ? 0 : it->second.peak;
      const uint32_t blocks = std::max(8u, (uint32_t(peak * headroom + 0.999) + 7) & ~7u);
      nominal += uint64_t(blocks) * words * 4;
      reserved += uint64_t(blocks) * ((words * 4 + 7) & ~7u);
      std::printf(" {%u, %u},", blocks, words);
    }
    std::printf("\n  %llu bytes by words, %llu in 8-byte blocks\n",
                static_cast<unsigned long long>(nominal), static_cast<unsigned long long>(reserved));
  }
}

// The default backing, counting where each block came from: a pool, the heap because no row has
// the size, or the heap because the row's pool was full.
struct Served {
  uint64_t pool = 0;
  uint64_t noRow = 0;
  uint64_t fullPool = 0;
  uint64_t Total() const { return pool + noRow + fullPool; }
};
Served sServed;

bool HasRow(size_t bytes) {
  for (int row = 0; row < LuaHelper::kPoolCount; ++row) {
    if (LuaHelper::GetPoolInfo(row).words == (bytes + 3) / 4) return true;
  }
  return false;
}
const LuaMemoryBacking& CountingBacking() {
  static const LuaMemoryBacking backing = [] {
    LuaMemoryBacking b = LuaDefaultMemoryBacking();
    b.heapAllocate = [](size_t bytes) {
      ++(HasRow(bytes) ? sServed.fullPool : sServed.noRow);
      return LuaDefaultMemoryBacking().heapAllocate(bytes);
    };
    b.poolAllocate = [](void* pool) {
      ++sServed.pool;
      return LuaDefaultMemoryBacking().poolAllocate(pool);
    };
    return b;
  }();
  return backing;
}

const LuaHelper::PoolInfo* RowOf(const LuaHelper::PoolInfo (&table)[LuaHelper::kPoolCount],
                                 uint32_t words) {
  for (const auto& row : table) {
    if (row.words == words) return &row;
  }
  return nullptr;
}

class ScriptLuaPoolTable : public ::testing::Test {
 protected:
  void SetUp() override { sServed = {}; }
  void TearDown() override {
    LuaHelper::DestroyPools();
    LuaHelper::SetMemoryBacking(nullptr);
  }
  LogCapture log;
};

TEST_F(ScriptLuaPoolTable, Census) {
  LuaAllocationCensus::Tally shell, mission;
  {
    LuaAllocationCensus census;
    EXPECT_TRUE(script_test::RunShellWorkload());
    PrintCensus("shell", census);
    shell = census.Snapshot();
  }
  {
    LuaAllocationCensus census;
    EXPECT_TRUE(script_test::RunMissionWorkload());
    PrintCensus("mission", census);
    mission = census.Snapshot();
  }
  PrintProposal(shell, mission);

  // Each table holds at once every block of its sizes that its workload holds at its peak,
  // so neither workload ever finds a pool full.
  for (const auto& [tally, table] : {std::pair{&shell, &LuaHelper::kShellPoolInfo},
                                     std::pair{&mission, &LuaHelper::kGamePoolInfo}}) {
    for (const auto& [words, f] : tally->byWords) {
      const LuaHelper::PoolInfo* row = RowOf(*table, words);
      if (row) {
        EXPECT_GE(row->count, f.peak) << words << " words";
      }
    }
  }
  for (const auto& e : log.Entries()) ADD_FAILURE() << e.line;
}

}  // namespace

TEST_F(ScriptLuaPoolTable, TablesHaveOneRowPerSizeAndFitTheLuaHeap) {
  for (const auto* table : {&LuaHelper::kShellPoolInfo, &LuaHelper::kGamePoolInfo}) {
    uint64_t reserved = 0;
    for (int row = 0; row < LuaHelper::kPoolCount; ++row) {
      const LuaHelper::PoolInfo& info = (*table)[row];
      EXPECT_GT(info.count, 0u) << row;
      EXPECT_GT(info.words, 0u) << row;
      EXPECT_EQ(RowOf(*table, info.words), &info) << "words " << info.words << " twice";
      reserved += uint64_t(info.count) * ((info.words * 4 + 7) & ~7u);  // 8-byte blocks
    }
    // The pools take at most a quarter of the "Lua" heap: the rest holds the larger blocks,
    // a full pool's overflow and the script bodies.
    EXPECT_LE(reserved, GameMemory::kGameLayout.luaBytes / 4);
  }
}

// The workloads run over the real tables: at least 90% of their requests come from pools, and
// no pool runs full (every heap block is of a size without a row).
TEST_F(ScriptLuaPoolTable, WorkloadsAreServedMostlyFromPools) {
  struct Case {
    const char* name;
    bool shell;
    bool (*run)();
  };
  const Case cases[] = {
      {"shell", true, [] { return script_test::RunShellWorkload(); }},
      {"mission", false, [] { return script_test::RunMissionWorkload(); }},
  };
  LuaHelper::SetMemoryBacking(&CountingBacking());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sServed = {};
    LuaHelper::CreatePools(c.shell);
    ASSERT_TRUE(c.run());
    ASSERT_GT(sServed.Total(), 1000u);
    EXPECT_GE(double(sServed.pool) / double(sServed.Total()), 0.90)
        << sServed.pool << " of " << sServed.Total();
    EXPECT_EQ(sServed.fullPool, 0u);
    EXPECT_EQ(LuaHelper::GetNumBlocks(), 0);
    if (std::getenv("KORVALEN_LUA_CENSUS")) {
      std::printf("%s: %llu requests, %.1f%% from pools, %llu to the heap (no row)\n", c.name,
                  static_cast<unsigned long long>(sServed.Total()),
                  100.0 * double(sServed.pool) / double(sServed.Total()),
                  static_cast<unsigned long long>(sServed.noRow));
    }
  }
  for (const auto& e : log.Entries()) ADD_FAILURE() << e.line;
}
