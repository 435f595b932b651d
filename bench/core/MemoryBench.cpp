// Cost of the engine's heaps and pools next to the C library's malloc and free on the same
// sizes and patterns:
//  - Batch: 64 blocks of one size allocated, then freed in allocation order (FIFO) or in reverse
//    (LIFO), as a level's objects are made and a group of them dropped.
//  - Churn: 256 slots, each step frees a pseudo-randomly chosen slot and refills it with a block
//    of a size drawn from a typical mix, so the heap's free list holds many holes.
//  - Holes: 2048 small holes below a block of 1 KiB that only the untouched rest of the heap
//    can serve, allocated and freed again: the case where a walk of the free list from its
//    head would visit every hole, twice.
//  - Pool: 64 blocks from a pool large enough for them, freed in allocation order.
// Items are allocate/free pairs. The program ends with each heap benchmark's time as a ratio to
// malloc's on the same work. Run from a Release build.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/MemoryPool.h"
#include "core/VuvMemory.h"
#include "BenchRatios.h"

namespace {

const bench::Ratio kHeapToMalloc("BM_Heap", "BM_Malloc");

constexpr int kBatch = 64;
constexpr int kSlots = 256;
constexpr size_t kSizes[] = {16, 24, 48, 64, 100, 160, 256, 640};

// A heap of 16 MiB with its own table, for the length of one benchmark.
class BenchHeap {
 public:
  BenchHeap() {
    mArena = static_cast<char*>(::operator new(kBytes, std::align_val_t{64}));
    VuvInitHeap(mArena, mArena + kBytes, 8);
    mHeap = VuvCreateHeap(mArena + 0x1000, mArena + kBytes, 16, "Bench");
    VuvSetCurrentHeap(mHeap);
  }
  ~BenchHeap() {
    VuvForgetHeapTable();
    ::operator delete(mArena, std::align_val_t{64});
  }
  uint32_t Index() const { return mHeap; }

 private:
  static constexpr size_t kBytes = 16u << 20;
  char* mArena = nullptr;
  uint32_t mHeap = kVuvNoHeap;
};

struct HeapAlloc {
  uint32_t heap;
  void* Alloc(size_t n) const { return VuvAllocFromHeap(heap, n); }
  void Free(void* p) const { VuvFreeToHeap(heap, p); }
};

struct MallocAlloc {
  void* Alloc(size_t n) const { return std::malloc(n); }
  void Free(void* p) const { std::free(p); }
};

template <class A>
void RunBatch(benchmark::State& state, const A& a, bool lifo) {
  const size_t size = size_t(state.range(0));
  void* blocks[kBatch];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      blocks[i] = a.Alloc(size);
      benchmark::DoNotOptimize(blocks[i]);
    }
    benchmark::ClobberMemory();
    if (lifo) {
      for (int i = kBatch - 1; i >= 0; --i) a.Free(blocks[i]);
    } else {
      for (int i = 0; i < kBatch; ++i) a.Free(blocks[i]);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}

template <class A>
void RunChurn(benchmark::State& state, const A& a) {
  void* slots[kSlots] = {};
  uint32_t seed = 1;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (void*& s : slots) s = a.Alloc(kSizes[next() % std::size(kSizes)]);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      void*& slot = slots[next() % kSlots];
      a.Free(slot);
      slot = a.Alloc(kSizes[next() % std::size(kSizes)]);
      benchmark::DoNotOptimize(slot);
    }
  }
  for (void* s : slots) a.Free(s);
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}

void BM_HeapBatchFifo(benchmark::State& state) {
  BenchHeap heap;
  RunBatch(state, HeapAlloc{heap.Index()}, false);
}
void BM_MallocBatchFifo(benchmark::State& state) { RunBatch(state, MallocAlloc{}, false); }
void BM_HeapBatchLifo(benchmark::State& state) {
  BenchHeap heap;
  RunBatch(state, HeapAlloc{heap.Index()}, true);
}
void BM_MallocBatchLifo(benchmark::State& state) { RunBatch(state, MallocAlloc{}, true); }
BENCHMARK(BM_HeapBatchFifo)->Arg(16)->Arg(128)->Arg(1024);
BENCHMARK(BM_MallocBatchFifo)->Arg(16)->Arg(128)->Arg(1024);
BENCHMARK(BM_HeapBatchLifo)->Arg(16)->Arg(128)->Arg(1024);
BENCHMARK(BM_MallocBatchLifo)->Arg(16)->Arg(128)->Arg(1024);

template <class A>
void RunHoles(benchmark::State& state, const A& a) {
  constexpr int kBlocks = 4096;
  std::vector<void*> blocks(kBlocks);
  for (void*& b : blocks) b = a.Alloc(48);
  for (int i = 0; i < kBlocks; i += 2) a.Free(blocks[i]);
  for (auto _ : state) {
    void* p = a.Alloc(1024);
    benchmark::DoNotOptimize(p);
    a.Free(p);
  }
  for (int i = 1; i < kBlocks; i += 2) a.Free(blocks[i]);
  state.SetItemsProcessed(int64_t(state.iterations()));
}

// A heap benchmark and its malloc reference over the same work.
#define KORVALEN_HEAP_AND_MALLOC(name, run)                                          \
  void BM_Heap##name(benchmark::State& state) {                                     \
    BenchHeap heap;                                                                 \
    run(state, HeapAlloc{heap.Index()});                                            \
  }                                                                                 \
  void BM_Malloc##name(benchmark::State& state) { run(state, MallocAlloc{}); }      \
  BENCHMARK(BM_Heap##name);                                                         \
  BENCHMARK(BM_Malloc##name)

KORVALEN_HEAP_AND_MALLOC(Churn, RunChurn);
KORVALEN_HEAP_AND_MALLOC(Holes, RunHoles);

void BM_PoolBatch(benchmark::State& state) {
  BenchHeap heap;
  const uint32_t size = uint32_t(state.range(0));
  {
    MemoryPool pool("Bench");
    pool.Create(kBatch, size);
    void* blocks[kBatch];
    for (auto _ : state) {
      for (int i = 0; i < kBatch; ++i) {
        blocks[i] = pool.Allocate(size);
        benchmark::DoNotOptimize(blocks[i]);
      }
      benchmark::ClobberMemory();
      for (int i = 0; i < kBatch; ++i) pool.Free(blocks[i]);
    }
    MemoryPool::DestroyAll();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}
BENCHMARK(BM_PoolBatch)->Arg(16)->Arg(128)->Arg(1024);

}  // namespace
