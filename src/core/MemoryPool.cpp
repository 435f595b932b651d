#include "core/MemoryPool.h"

#include <cstring>

#include "core/VekError.h"
#include "core/VuvMemory.h"

namespace {

// The global pool list. Constant-initialised, so a pool constructed by any static initialiser
// finds it ready whatever the order of initialisation.
struct PoolList {
  MemoryPool* head = nullptr;
  MemoryPool* tail = nullptr;
  int count = 0;
};

constinit PoolList sPools;

// Block bytes for a requested size: a multiple of 4, and room for the free-list link.
uint32_t RoundBlock(uint32_t size) {
  const uint32_t rounded = (size + 3u) & ~3u;
  return rounded < sizeof(void*) ? uint32_t(sizeof(void*)) : rounded;
}

// Free blocks hold the next free block in their first bytes. Blocks are 4-aligned only, so the
// link is copied rather than dereferenced.
void* LoadLink(const void* block) {
  void* next;
  std::memcpy(&next, block, sizeof next);
  return next;
}

void StoreLink(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

bool EqualNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char ca = *a;
    char cb = *b;
    if (ca >= 'A' && ca <= 'Z') ca = char(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = char(cb - 'A' + 'a');
    if (ca != cb) return false;
    if (!ca) return true;
  }
}

// Pass-through builds: every block is its own allocation behind a small header that links it
// into its pool's list of live blocks.
struct LiveHeader {
  LiveHeader* prev;
  LiveHeader* next;
};
constexpr size_t kLiveHeaderBytes = MemoryPool::kMaxAlignment;
static_assert(sizeof(LiveHeader) <= kLiveHeaderBytes);
constexpr std::align_val_t kLiveAlignment{MemoryPool::kMaxAlignment};

LiveHeader* HeaderOf(void* block) {
  return reinterpret_cast<LiveHeader*>(static_cast<char*>(block) - kLiveHeaderBytes);
}

void* NewLiveBlock(MemoryPool::Storage& st, uint32_t blockBytes) {
  void* raw = ::operator new(kLiveHeaderBytes + blockBytes, kLiveAlignment, std::nothrow);
  if (!raw) return nullptr;
  auto* h = static_cast<LiveHeader*>(raw);
  h->prev = nullptr;
  h->next = static_cast<LiveHeader*>(st.live);
  if (h->next) h->next->prev = h;
  st.live = h;
  return static_cast<char*>(raw) + kLiveHeaderBytes;
}

void DeleteLiveBlock(MemoryPool::Storage& st, void* block) {
  LiveHeader* h = HeaderOf(block);
  if (h->prev) {
    h->prev->next = h->next;
  } else {
    st.live = h->next;
  }
  if (h->next) h->next->prev = h->prev;
  ::operator delete(h, kLiveAlignment);
}

// One more block wanted at the next build. The tallies stop at their top rather than wrap: a
// count a script set near the top must not come back as a handful of blocks.
void CountShortfall(MemoryPool::Storage& st) {
  if (st.count != UINT32_MAX) ++st.count;
  if (st.shortfall != UINT32_MAX) ++st.shortfall;
}

void DeleteAllLiveBlocks(MemoryPool::Storage& st) {
  auto* h = static_cast<LiveHeader*>(st.live);
  while (h) {
    LiveHeader* next = h->next;
    ::operator delete(h, kLiveAlignment);
    h = next;
  }
  st.live = nullptr;
}

}  // namespace

MemoryPool::MemoryPool(const char* name) {
  if (name) {
    std::strncpy(mName, name, kNameSize - 1);
    mName[kNameSize - 1] = 0;
  }
  mPrev = sPools.tail;
  if (sPools.tail) {
    sPools.tail->mNext = this;
  } else {
    sPools.head = this;
  }
  sPools.tail = this;
  ++sPools.count;
}

MemoryPool::~MemoryPool() {
  if (mPrev) {
    mPrev->mNext = mNext;
  } else {
    sPools.head = mNext;
  }
  if (mNext) {
    mNext->mPrev = mPrev;
  } else {
    sPools.tail = mPrev;
  }
  --sPools.count;
  Drop();
}

bool MemoryPool::SetBlockSize(uint32_t bytes) {
  if (IsBuilt()) return false;
  mStorage.blockSize = bytes;
  return true;
}

bool MemoryPool::SetCount(uint32_t count) {
  if (IsBuilt()) return false;
  mStorage.count = count;
  return true;
}

void MemoryPool::Create(uint32_t count, uint32_t blockSize) {
  if (count == 0) return;
  VEK_FAIL_COND(IsBuilt(), "pool \"%s\" is already built", mName);
  mStorage.count = count;
  mStorage.blockSize = blockSize;
  Build();
}

void MemoryPool::Build() {
  Storage& st = mStorage;
  if (st.count == 0 || st.blockSize == 0 || IsBuilt()) return;
  const uint32_t block = RoundBlock(st.blockSize);
  if constexpr (kPassThrough) {
    st.blockSize = block;
    st.built = true;
    st.capacity += st.count;
    return;
  }
  const uint64_t bytes = uint64_t(block) * st.count;
  VEK_FAIL_COND(bytes > 0xFFFFFFFFu, "pool \"%s\": %u blocks of %u bytes are too many", mName,
                st.count, block);
  void* array = VuvAllocFromHeap(VuvGetCurrentHeap(), size_t(bytes));
  VEK_FAIL_COND(!array, "pool \"%s\": the heap cannot hold %u blocks of %u bytes", mName,
                st.count, block);
  // The blocks go out in address order as they are asked for; after the last of them, any
  // blocks the pool already took from the heap and got back.
  st.fresh = static_cast<char*>(array);
  st.freshLeft = st.count;
  st.after = st.freeList;
  st.freeList = nullptr;
  st.array = array;
  st.blockSize = block;
}

void* MemoryPool::Allocate(size_t size) {
  Storage& st = mStorage;
  if (st.blockSize == 0) {
    VEK_FAIL_COND_V(size > 0xFFFF0000u, nullptr, "pool \"%s\": %zu-byte object refused", mName,
                    size);
    st.blockSize = RoundBlock(uint32_t(size));
  }
  VEK_FAIL_COND_V(size > st.blockSize, nullptr,
                  "pool \"%s\": a %zu-byte object does not fit its %u-byte blocks", mName, size,
                  st.blockSize);
  if (!IsBuilt() && st.count && !st.shortfall) Build();

  void* block = nullptr;
  if constexpr (kPassThrough) {
    if (st.inUse >= st.capacity) {
      CountShortfall(st);
      ++st.capacity;
    }
    block = NewLiveBlock(st, RoundBlock(st.blockSize));
  } else if (st.freeList) {
    block = st.freeList;
    st.freeList = LoadLink(block);
  } else if (st.freshLeft) {
    // The free list is empty: the next block of the array, and once the array is all out,
    // the blocks that were free before it was built make the free list.
    block = st.fresh;
    st.fresh += st.blockSize;
    if (--st.freshLeft == 0) {
      st.freeList = st.after;
      st.after = nullptr;
    }
  } else {
    // Empty: serve from the heap and count the shortfall for the next build.
    CountShortfall(st);
    block = VuvAllocFromHeap(VuvGetCurrentHeap(), RoundBlock(st.blockSize));
  }
  if (block) ++st.inUse;
  return block;
}

void MemoryPool::Free(void* block) {
  if (!block) return;
  Storage& st = mStorage;
  if constexpr (kPassThrough) {
    DeleteLiveBlock(st, block);
  } else {
    StoreLink(block, st.freeList);
    st.freeList = block;
  }
  if (st.inUse) --st.inUse;
}

void MemoryPool::Reset() {
  if constexpr (kPassThrough) DeleteAllLiveBlocks(mStorage);
  mStorage = Storage{};
}

void MemoryPool::SwapStorage(Storage& other) { std::swap(mStorage, other); }

void MemoryPool::Drop() {
  if constexpr (kPassThrough) {
    DeleteAllLiveBlocks(mStorage);
  } else if (mStorage.array) {
    VuvFreeToHeap(VuvGetCurrentHeap(), mStorage.array);
  }
  mStorage = Storage{};
}

MemoryPool* MemoryPool::Find(const char* name) {
  if (!name) return nullptr;
  for (MemoryPool* p = sPools.head; p; p = p->mNext) {
    if (EqualNoCase(p->mName, name)) return p;
  }
  return nullptr;
}

void MemoryPool::CreateAll() {
  for (MemoryPool* p = sPools.head; p; p = p->mNext) {
    if (!p->IsBuilt() && p->mStorage.count) p->Build();
  }
}

void MemoryPool::DestroyAll() {
  for (MemoryPool* p = sPools.head; p; p = p->mNext) p->Drop();
}

MemoryPool* MemoryPool::First() { return sPools.head; }

int MemoryPool::PoolCount() { return sPools.count; }
