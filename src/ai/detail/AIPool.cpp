#include "ai/detail/AIPool.h"

#include <new>
#include <unordered_map>
#include <unordered_set>

#include "core/MemoryPool.h"
#include "core/VekError.h"
#include "core/VuvHeapObject.h"

namespace ai_detail {

namespace {
int sRefusals = 0;  // warnings said; the run says the first few only
constexpr int kRefusalLines = 8;

// The blocks each pool handed out beyond its array (the heap's, lent while it was full or not
// built) since it was last reset. The table is never destroyed: a game state left from an exit
// handler still resets the pools after the statics made during the run are gone.
std::unordered_set<void*>& Lent(const MemoryPool& pool) {
  static auto* const lent = new std::unordered_map<const MemoryPool*, std::unordered_set<void*>>;
  return (*lent)[&pool];
}

bool InArray(const MemoryPool& pool, const void* block) {
  const char* first = static_cast<const char*>(pool.GetArray());
  const char* at = static_cast<const char*>(block);
  return first != nullptr && at >= first && at < first + size_t(pool.GetCount()) * pool.GetBlockSize();
}
}  // namespace

void* PoolNew(MemoryPool& pool, uint32_t blockSize, std::size_t size) noexcept {
  void* block = nullptr;
  if (size > blockSize) {
    block = VuvHeapObject::operator new(size, std::nothrow);
  } else {
    if (!pool.IsBuilt() && pool.GetBlockSize() == 0) pool.SetBlockSize(blockSize);
    block = pool.Allocate(size);
    if (block != nullptr && !InArray(pool, block)) {
      try {
        Lent(pool).insert(block);
      } catch (const std::bad_alloc&) {
        pool.Free(block);  // untracked, it could never go back
        block = nullptr;
      }
    }
  }
  // The caller goes on without the object (a controller without an agent keeps its command):
  // the log says why.
  if (block == nullptr && sRefusals < kRefusalLines) {
    ++sRefusals;
    VEK_WARN("AI pool \"%s\": neither the pool nor the heap has a block for a %zu-byte object; it is not made%s",
             pool.GetName(), size, sRefusals == kRefusalLines ? " (later ones are not said)" : "");
  }
  return block;
}

void PoolDelete(MemoryPool& pool, uint32_t blockSize, void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  if (size > blockSize) {
    VuvHeapObject::operator delete(block);
  } else if (pool.GetInUse() != 0 && (InArray(pool, block) || Lent(pool).erase(block) != 0)) {
    pool.Free(block);
  }
  // Any other block was taken before the pool was reset or dropped with its state: it went
  // with that state's heap, and the new storage must not hand it out.
}

void ResetPool(MemoryPool& pool) {
  Lent(pool).clear();
  pool.Reset();
}

void InitPool(MemoryPool& pool, uint32_t blockSize, uint32_t count) {
  if (pool.IsBuilt()) return;
  pool.SetBlockSize(blockSize);
  if (pool.GetCount() == 0) pool.SetCount(count);
}

}  // namespace ai_detail
