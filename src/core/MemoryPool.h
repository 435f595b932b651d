#pragma once
// MemoryPool: a named pool of fixed-size blocks, one per class or purpose, so that a level's
// objects of one class take one contiguous array, allocation is a pointer pop and the whole
// population goes away with the game state.
//
// Pools are static objects that register themselves in one global list when constructed (the
// list is constant-initialised, so whichever registration runs first finds it ready; the list is
// in construction order). Owners, level data and scripts set a pool's block size and count; the
// arrays are built lazily, or all at once by CreateAll after a mission's data is loaded, from the
// current heap. A pool that runs dry takes the block from the current heap instead and counts
// the shortfall: a later CreateAll in the same state builds the pool that much larger, so objects
// created while a level loads tell the pool how large to become. DestroyAll, at the end of every
// state, drops every pool's storage and clears its size and count, so each state sizes its pools
// again.
//
// Blocks are sized from the real type (SetBlockType<T>, New<T>): sizeof(T) is a multiple of
// alignof(T), so every block of an array from a 16-aligned heap is aligned for T. A free block
// keeps the link to the next free block in its first bytes, so a block holds at least a pointer.
//
// Built with KORVALEN_POOL_PASSTHROUGH, every block is a separate plain allocation that Free
// deletes at once and DestroyAll deletes wholesale, so the sanitizers see each object; sizes,
// counts and shortfalls are kept exactly as in the pooled build.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#ifndef KORVALEN_POOL_PASSTHROUGH
#define KORVALEN_POOL_PASSTHROUGH 0
#endif

class MemoryPool {
 public:
  static constexpr bool kPassThrough = KORVALEN_POOL_PASSTHROUGH != 0;
  static constexpr size_t kNameSize = 32;  // 31 characters and a NUL
  static constexpr size_t kMaxAlignment = 16;

  // The storage words of a pool. The network game keeps a second set for its client world and
  // swaps it with the live one when it switches worlds.
  struct Storage {
    uint32_t blockSize = 0;   // bytes per block once built
    uint32_t count = 0;       // blocks the array holds or will hold
    uint32_t inUse = 0;       // blocks handed out and not yet freed
    void* array = nullptr;    // the block array, null while not built
    void* freeList = nullptr; // first free block
    uint32_t shortfall = 0;   // blocks taken from the heap since the storage was cleared
    // The array's blocks are handed out in address order as the free list runs dry, not
    // chained when it is built (which would bring every page of a large array into memory):
    // the next block never handed out, how many such blocks are left, and the free blocks the
    // pool held before its array was built, which follow the array's.
    char* fresh = nullptr;
    uint32_t freshLeft = 0;
    void* after = nullptr;
    // Pass-through builds only: whether the pool counts as built, how many blocks it would
    // hold now, and the list of live blocks.
    bool built = false;
    uint32_t capacity = 0;
    void* live = nullptr;
  };

  // Registers the pool at the end of the global list. The name is cut to 31 characters.
  explicit MemoryPool(const char* name);
  // Unlinks the pool and frees its array to the current heap.
  ~MemoryPool();
  MemoryPool(const MemoryPool&) = delete;
  MemoryPool& operator=(const MemoryPool&) = delete;

  // Builds the array now with count blocks of blockSize bytes (rounded up to a multiple of 4,
  // at least a pointer). A count of 0 does nothing; a pool already built is left as it is.
  void Create(uint32_t count, uint32_t blockSize);

  // A block, popped from the free list; when the pool is empty, one block from the current heap
  // and the count grows by one. Builds the array first when an owner gave the pool a count and
  // it has neither an array nor any shortfall yet: once the pool has come up short, its count
  // is a tally for CreateAll, not a size to build one block at a time.
  // size is the caller's object size: a pool without a block size takes it; a larger object
  // than the block is refused with a warning. Null when the heap is exhausted too.
  void* Allocate(size_t size);
  // Pushes the block on the free list. Null is ignored; the block is not checked to be the
  // pool's own.
  void Free(void* block);

  // Allocates a block and constructs a T in it; null when no block could be had.
  template <class T, class... Args>
  T* New(Args&&... args) {
    static_assert(alignof(T) <= kMaxAlignment, "pool blocks are at most 16-byte aligned");
    void* block = Allocate(sizeof(T));
    return block ? ::new (block) T(std::forward<Args>(args)...) : nullptr;
  }
  // Destroys the object and frees its block. Null is ignored.
  template <class T>
  void Delete(T* object) {
    if (!object) return;
    object->~T();
    Free(object);
  }

  // Sets the block size for objects of type T (before the pool is built).
  template <class T>
  void SetBlockType() {
    static_assert(alignof(T) <= kMaxAlignment, "pool blocks are at most 16-byte aligned");
    SetBlockSize(uint32_t(sizeof(T)));
  }
  // Block size and count as owners, level data and scripts set them: both take effect when the
  // pool is built, and are refused (false) while it is built.
  bool SetBlockSize(uint32_t bytes);
  bool SetCount(uint32_t count);

  // Forgets the storage without freeing it (its heap frees the array): block size, counts,
  // array and free list all 0. In pass-through builds the blocks are the system allocator's,
  // so they are freed here.
  void Reset();
  // Exchanges the pool's storage with another set.
  void SwapStorage(Storage& other);
  // Copies another pool's storage record into this one (both then name the same blocks; the
  // caller makes sure only one of them is built or freed wholesale), or forgets this pool's
  // record without freeing anything: the two halves of the network game's world switch.
  void CopyStorageFrom(const MemoryPool& other) { mStorage = other.mStorage; }
  void ForgetStorage() { mStorage = Storage{}; }

  const char* GetName() const { return mName; }
  uint32_t GetBlockSize() const { return mStorage.blockSize; }
  uint32_t GetCount() const { return mStorage.count; }
  uint32_t GetInUse() const { return mStorage.inUse; }
  bool IsBuilt() const { return kPassThrough ? mStorage.built : mStorage.array != nullptr; }
  // The array's first block, null while not built (and always in pass-through builds).
  const void* GetArray() const { return mStorage.array; }

  // The first pool whose name equals name ignoring ASCII case; null when none.
  static MemoryPool* Find(const char* name);
  // Builds every pool that has a count and no array yet.
  static void CreateAll();
  // Frees every pool's array to the current heap and clears block size, counts and free list
  // of every pool, built or not (blocks taken from the heap die with the heap).
  static void DestroyAll();

  // The pools in construction order.
  static MemoryPool* First();
  MemoryPool* Next() const { return mNext; }
  static int PoolCount();

 private:
  void Build();
  void Drop();

  MemoryPool* mPrev = nullptr;
  MemoryPool* mNext = nullptr;
  char mName[kNameSize] = {};
  Storage mStorage;
};
