#include "net/game/ZAlloc.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/GameMemory.h"
#include "core/VekError.h"
#include "core/VuvMemory.h"

namespace netgame {
namespace {

constexpr int kClassCount = 5;

// Where a block came from, in its header.
enum BlockSource : uint32_t {
  kFromArena = 0,
  kFromHeap = 1,    // the runtime heap, outside the arena
  kFromGlobal = 2,  // the global allocator (no runtime heap)
};

// The header: the block's size (its class size, or the exact size above the largest class),
// its source, and for a block outside the arena the heap it came from.
struct Header {
  uint32_t size;
  uint32_t source;
  uint32_t heap;
  uint32_t unused;
};
static_assert(sizeof(Header) == kZHeaderBytes);

struct Arena {
  char* base = nullptr;
  char* top = nullptr;
  char* end = nullptr;
  uint32_t heap = kVuvNoHeap;  // the heap the arena came from; kVuvNoHeap: the global allocator
  void* freeLists[kClassCount + 1] = {};
};

int gLiveBlockCount = 0;
Arena gArena;

int ClassOf(size_t need) {
  for (int c = 0; c < kClassCount; ++c) {
    if (need <= kZClassSizes[c]) return c;
  }
  return -1;
}

void* TakeFrom(uint32_t heap, size_t bytes) {
  return heap != kVuvNoHeap ? VuvAllocFromHeap(heap, bytes) : std::malloc(bytes);
}

void GiveBack(uint32_t heap, void* p) {
  if (heap != kVuvNoHeap) {
    VuvFreeToHeap(heap, p);
  } else {
    std::free(p);
  }
}

void OpenArena() {
  gArena = Arena{};
  gArena.heap = GameMemory::RunTimeHeap();
  gArena.base = static_cast<char*>(TakeFrom(gArena.heap, kZArenaBytes));
  if (gArena.base == nullptr && gArena.heap != kVuvNoHeap) {
    // A runtime heap too full for the arena: the global allocator holds it instead.
    gArena.heap = kVuvNoHeap;
    gArena.base = static_cast<char*>(TakeFrom(gArena.heap, kZArenaBytes));
  }
  gArena.top = gArena.base;
  gArena.end = gArena.base ? gArena.base + kZArenaBytes : nullptr;
}

void CloseArena() {
  if (gArena.base) GiveBack(gArena.heap, gArena.base);
  gArena = Arena{};
}

}  // namespace

void* ZAlloc(int32_t size) {
  if (size < 0) return nullptr;
  if (gLiveBlockCount++ == 0) OpenArena();
  const size_t need = size_t(size) + kZSizeWordBytes;
  const int cls = ClassOf(need);
  const size_t blockSize = cls >= 0 ? kZClassSizes[cls] : need;
  // The bytes the block takes: its size and the rest of the wider header.
  const size_t bytes = blockSize + (kZHeaderBytes - kZSizeWordBytes);
  if (cls >= 0 && gArena.freeLists[cls] != nullptr) {
    char* user = static_cast<char*>(gArena.freeLists[cls]);
    std::memcpy(&gArena.freeLists[cls], user, sizeof(void*));
    return user;
  }
  Header header{uint32_t(blockSize), kFromArena, kVuvNoHeap, 0};
  // Blocks are carved at 16-byte steps, so that every block keeps the header's alignment.
  const size_t carve = (bytes + kZHeaderBytes - 1) & ~(kZHeaderBytes - 1);
  char* block = nullptr;
  if (gArena.base && size_t(gArena.end - gArena.top) >= carve) {
    block = gArena.top;
    gArena.top += carve;
  } else {
    // Past the arena's end: the block comes from the runtime heap (or the global allocator).
    header.heap = GameMemory::RunTimeHeap();
    header.source = header.heap != kVuvNoHeap ? kFromHeap : kFromGlobal;
    block = static_cast<char*>(TakeFrom(header.heap, bytes));
    if (block == nullptr && header.heap != kVuvNoHeap) {
      header.heap = kVuvNoHeap;
      header.source = kFromGlobal;
      block = static_cast<char*>(TakeFrom(kVuvNoHeap, bytes));
    }
    if (block == nullptr) {
      --gLiveBlockCount;
      if (gLiveBlockCount == 0) CloseArena();
      return nullptr;  // zlib reports the failure
    }
  }
  std::memcpy(block, &header, sizeof header);
  return block + kZHeaderBytes;
}

void ZFree(void* p) {
  if (p == nullptr || gLiveBlockCount <= 0) return;
  char* block = static_cast<char*>(p) - kZHeaderBytes;
  Header header;
  std::memcpy(&header, block, sizeof header);
  if (header.source != kFromArena) {
    GiveBack(header.source == kFromHeap ? header.heap : kVuvNoHeap, block);
  } else {
    const int cls = ClassOf(header.size);
    if (cls >= 0 && kZClassSizes[cls] == header.size) {
      std::memcpy(p, &gArena.freeLists[cls], sizeof(void*));
      gArena.freeLists[cls] = p;
    }
  }
  if (--gLiveBlockCount == 0) CloseArena();
}

int ZLiveBlocks() { return gLiveBlockCount; }
const char* ZArenaBase() { return gArena.base; }
const char* ZArenaTop() { return gArena.top; }

void* ZAllocHook(void*, unsigned items, unsigned size) {
  const uint64_t bytes = uint64_t(items) * size;
  if (bytes > uint64_t(std::numeric_limits<int32_t>::max()) - kZHeaderBytes) return nullptr;
  return ZAlloc(int32_t(bytes));
}

void ZFreeHook(void*, void* block) { ZFree(block); }

}  // namespace netgame
