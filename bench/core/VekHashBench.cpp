// Throughput of the name keys and of table lookups, as loading and per-frame lookups use
// them: hashing names of typical length, and finding keys in a 1,024-slot registry table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/VekHash.h"
#include "core/VekHashTable.h"

namespace {

// Names of the kinds the engine keys: states, classes, properties, assets, animation clips.
std::vector<std::string> TypicalNames() {
  // The literals mix upper and lower case, underscores, a dot and slashes. With the 50 names
  // generated below, the list holds 64, so one benchmark iteration hashes 64 keys.
  std::vector<std::string> names = {
      "shell", "mission", "GeometryName", "ClassLabel", "MaxHealth", "com_weap_inf_rifle",
      "human_rifle_stand_hitfront", "core.lvl", "Data/_LVL_PC/device.def", "FirstPerson",
      "AnimationName", "rep_inf_ep3trooper", "SoldierCollision", "texture_name_001",
  };
  char buffer[64];
  for (int i = 0; i < 50; ++i) {
    // Even numbers take "barrel" and odd ones "crate": i = 0 gives prop_barrel_000 and i = 1 gives
    // prop_crate_001.
    std::snprintf(buffer, sizeof buffer, "prop_%s_%03d", i % 2 ? "crate" : "barrel", i);
    names.emplace_back(buffer);
  }
  return names;
}

// Leaves out the terminating zeros, so the reported byte rate covers only the text of the names.
size_t TotalBytes(const std::vector<std::string>& names) {
  size_t bytes = 0;
  for (const std::string& n : names) bytes += n.size();
  return bytes;
}

void BM_VekHashNames(benchmark::State& state) {
  const std::vector<std::string> names = TypicalNames();
  for (auto _ : state) {
    // DoNotOptimize keeps each key in use; without it the compiler could drop hashing whose result
    // nobody reads.
    for (const std::string& n : names) benchmark::DoNotOptimize(VekHash(n.c_str()).Get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TotalBytes(names)));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_VekHashNames);

void BM_VekTEMPHashNames(benchmark::State& state) {
  const std::vector<std::string> names = TypicalNames();
  for (auto _ : state) {
    for (const std::string& n : names) benchmark::DoNotOptimize(VekTEMPHash(n.c_str()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TotalBytes(names)));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_VekTEMPHashNames);

void BM_CalcCRC(benchmark::State& state) {
  std::vector<uint8_t> data(size_t(state.range(0)));
  // Wraps modulo 256: the bytes start 7, 138, 13 (2 * 131 + 7 = 269, less 256). As 131 is odd, any
  // 256 bytes in a row hold every value once.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 131u + 7u);
  for (auto _ : state) {
    benchmark::DoNotOptimize(CalcCRC(data.data(), unsigned(data.size()), 0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CalcCRC)->Arg(1112)->Arg(64 << 10);

// A 1,024-slot registry (textures, models, collision meshes) filled with `fill` asset keys.
struct Registry {
  std::unique_ptr<VekHashTable<1024>> table = std::make_unique<VekHashTable<1024>>();
  std::vector<uint32_t> present;
  std::vector<uint32_t> absent;

  explicit Registry(int fill) {
    char name[32];
    for (int i = 0; i < fill; ++i) {
      std::snprintf(name, sizeof name, "texture_%04d", i);
      uint32_t key = VekHash(name);
      // Every key gets the same pointer, the address of `present`. The benchmarks hand Find's
      // result to DoNotOptimize and never follow it, so one address will do.
      table->Add(key, &present);
      present.push_back(key);
    }
    for (int i = 0; i < fill; ++i) {
      std::snprintf(name, sizeof name, "missing_%04d", i);
      absent.push_back(VekHash(name));
    }
  }
};

void BM_HashTableFindPresent(benchmark::State& state) {
  // Built before the timed loop, so hashing the names and adding the keys stay out of the result.
  Registry reg(int(state.range(0)));
  for (auto _ : state) {
    for (uint32_t key : reg.present) benchmark::DoNotOptimize(reg.table->Find(key));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(reg.present.size()));
}
// Of the 1,024 slots these fill 25, 50 and 75 percent, to show how load affects lookup time.
BENCHMARK(BM_HashTableFindPresent)->Arg(256)->Arg(512)->Arg(768);

void BM_HashTableFindAbsent(benchmark::State& state) {
  Registry reg(int(state.range(0)));
  for (auto _ : state) {
    for (uint32_t key : reg.absent) benchmark::DoNotOptimize(reg.table->Find(key));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(reg.absent.size()));
}
// The same three fills as for present keys, so hits and misses compare at equal load.
BENCHMARK(BM_HashTableFindAbsent)->Arg(256)->Arg(512)->Arg(768);

}  // namespace
