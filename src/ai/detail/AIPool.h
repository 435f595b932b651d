#pragma once
// The blocks of the AI's pooled classes (unit controllers, agents, interrupt, ground and fly goto
// helpers). Each class's pool is sized for the largest of the kinds the engine makes of it; an
// object larger than that (a kind the pool was not sized for) takes its block from the current
// heap, and its delete gives it back there: the deleting destructor passes the object's own
// size, so new and delete take the same road. Objects on the stack or inside others never come
// here. Main thread only.

#include <cstddef>
#include <cstdint>

class MemoryPool;

namespace ai_detail {

// A block for a size-byte object: from the pool when it fits blockSize bytes (the pool takes
// that block size when it has none), else from the current heap. Null when neither has one.
void* PoolNew(MemoryPool& pool, uint32_t blockSize, std::size_t size) noexcept;
// Gives a block of PoolNew back to where it came from. Null is ignored, and so is a pool block
// deleted after its pool was reset (taken from neither its array nor the heap since): it died
// with the state's heap.
void PoolDelete(MemoryPool& pool, uint32_t blockSize, void* block, std::size_t size) noexcept;
// Forgets the pool's storage and the blocks it lent (the state's heap frees them all).
void ResetPool(MemoryPool& pool);
// Block size and default count for a pool that is not built; a count a script set stays.
void InitPool(MemoryPool& pool, uint32_t blockSize, uint32_t count);

// The pooled new and delete of an AI class, and its pool's set-up and reset. Owner gives its
// pool (static MemoryPool& Pool()), the block size that holds its largest kind (static uint32_t
// PoolBlockSize()) and the pool's default count (kPoolBlocks). Its new returns null, after
// PoolNew's warning, when neither the pool nor the heap has a block: the new-expression then
// makes nothing. A class that also has the heap's new and delete from another base
// (VuvHeapObject) names these with using-declarations.
template <typename Owner>
class Pooled {
 public:
  static void* operator new(std::size_t size) noexcept {
    return PoolNew(Owner::Pool(), Owner::PoolBlockSize(), size);
  }
  static void operator delete(void* block, std::size_t size) noexcept {
    PoolDelete(Owner::Pool(), Owner::PoolBlockSize(), block, size);
  }
  static void InitPool() { ai_detail::InitPool(Owner::Pool(), Owner::PoolBlockSize(), Owner::kPoolBlocks); }
  static void ResetPool() { ai_detail::ResetPool(Owner::Pool()); }

 protected:
  Pooled() = default;
  ~Pooled() = default;
};

}  // namespace ai_detail
