#pragma once
// LuaAllocationCensus: the measuring tool behind the Lua pool tables. While it is installed it
// is the script machine's memory backing with no pools, so every request of every Lua state
// reaches its "Lua" heap with the exact size the machine asked for; it counts, per request
// size in bytes and per size in 4-byte words (the key of a pool row), the requests, the blocks
// live now and the most blocks live at once. The blocks come from the C library, each behind a
// 16-byte header that keeps its size (and keeps the machine's 8-byte alignment).
//
// Test support, header-only; one census at a time. Main thread only.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>

#include "script/LuaHelper.h"
#include "script/LuaMemoryBacking.h"

namespace script_test {

class LuaAllocationCensus {
 public:
  struct Figures {
    uint64_t requests = 0;
    uint32_t live = 0;
    uint32_t peak = 0;
  };
  // Everything counted: by request size in bytes, by size in words ((bytes + 3) / 4), and in
  // total.
  struct Tally {
    std::map<size_t, Figures> bySize;
    std::map<uint32_t, Figures> byWords;
    uint64_t requests = 0;
    size_t liveBytes = 0;
    size_t peakBytes = 0;
  };

  // Installs the census (the pools are destroyed, so every size goes to the heap) and clears
  // the figures. The previous backing comes back with the destructor.
  LuaAllocationCensus() : mPrevious(&LuaHelper::GetMemoryBacking()) {
    State() = {};
    LuaHelper::DestroyPools();
    LuaHelper::SetMemoryBacking(&Backing());
  }
  ~LuaAllocationCensus() { LuaHelper::SetMemoryBacking(mPrevious); }
  LuaAllocationCensus(const LuaAllocationCensus&) = delete;
  LuaAllocationCensus& operator=(const LuaAllocationCensus&) = delete;

  // A copy of the figures so far.
  Tally Snapshot() const { return State(); }
  const std::map<size_t, Figures>& BySize() const { return State().bySize; }
  const std::map<uint32_t, Figures>& ByWords() const { return State().byWords; }
  uint64_t Requests() const { return State().requests; }
  size_t PeakLiveBytes() const { return State().peakBytes; }

 private:
  static constexpr size_t kHeader = 16;

  static Tally& State() {
    static Tally tally;
    return tally;
  }
  static void Count(Figures& f) {
    ++f.requests;
    if (++f.live > f.peak) f.peak = f.live;
  }

  static void* Allocate(size_t bytes) {
    auto* raw = static_cast<unsigned char*>(std::malloc(bytes + kHeader));
    if (!raw) return nullptr;
    *reinterpret_cast<size_t*>(raw) = bytes;
    Tally& t = State();
    Count(t.bySize[bytes]);
    Count(t.byWords[uint32_t((bytes + 3) / 4)]);
    ++t.requests;
    t.liveBytes += bytes;
    if (t.liveBytes > t.peakBytes) t.peakBytes = t.liveBytes;
    return raw + kHeader;
  }
  static void Free(void* block) {
    if (!block) return;
    unsigned char* raw = static_cast<unsigned char*>(block) - kHeader;
    const size_t bytes = *reinterpret_cast<size_t*>(raw);
    Tally& t = State();
    --t.bySize[bytes].live;
    --t.byWords[uint32_t((bytes + 3) / 4)].live;
    t.liveBytes -= bytes;
    std::free(raw);
  }
  static size_t FreeBytes() { return std::numeric_limits<size_t>::max(); }

  static const LuaMemoryBacking& Backing() {
    static const LuaMemoryBacking backing = [] {
      LuaMemoryBacking b = LuaDefaultMemoryBacking();
      b.heapAllocate = Allocate;
      b.heapFree = Free;
      b.heapFreeBytes = FreeBytes;
      return b;
    }();
    return backing;
  }

  const LuaMemoryBacking* mPrevious;
};

}  // namespace script_test
