/*
 * Routes class-level new and delete to whichever heap is current at the moment of each call. The
 * forms differ only in how they fail: plain and aligned new end the program, nothrow new hands
 * back null. No heap is remembered per object, so new and its delete must run under the same
 * current heap.
 */
#include "core/VuvHeapObject.h"

#include "core/VekError.h"

namespace {

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  const uint32_t heap = VuvGetCurrentHeap();
  // A dead heap reports alignment 0 and fails here too; a 16-aligned heap refuses a 32-aligned
  // class. The heap table must already exist, since this query does not create it as an allocation
  // would.
  if (VuvGetHeapAlignment(heap) < std::size_t(alignment)) {
    VuvHeapAlignmentFatal(heap, std::size_t(alignment));
  }
  return VuvAllocFromHeapOrDie(heap, size);
}

}  // namespace

void VuvHeapAlignmentFatal(uint32_t heap, std::size_t alignment) {
  VuvHeapInfo info;
  VuvGetHeapInfo(heap, &info);
  VekFatal("heap %u \"%s\" (alignment %u) cannot hold an object aligned to %zu bytes", heap,
           info.name ? info.name : "none", info.alignment, alignment);
}

void* VuvHeapObject::operator new(std::size_t size) {
  return VuvAllocFromHeapOrDie(VuvGetCurrentHeap(), size);
}

void* VuvHeapObject::operator new[](std::size_t size) {
  return VuvAllocFromHeapOrDie(VuvGetCurrentHeap(), size);
}

// Being noexcept, a null result makes the new-expression skip the constructor.
void* VuvHeapObject::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return VuvAllocFromHeap(VuvGetCurrentHeap(), size);
}

void* VuvHeapObject::operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return VuvAllocFromHeap(VuvGetCurrentHeap(), size);
}

void* VuvHeapObject::operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}

void* VuvHeapObject::operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}

void VuvHeapObject::operator delete(void* pointer) noexcept {
  VuvFreeToHeap(VuvGetCurrentHeap(), pointer);
}

void VuvHeapObject::operator delete[](void* pointer) noexcept {
  VuvFreeToHeap(VuvGetCurrentHeap(), pointer);
}

void VuvHeapObject::operator delete(void* pointer, const std::nothrow_t&) noexcept {
  VuvFreeToHeap(VuvGetCurrentHeap(), pointer);
}

void VuvHeapObject::operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  VuvFreeToHeap(VuvGetCurrentHeap(), pointer);
}

// The alignment is not needed: the free derives the header size from the heap's record.
void VuvHeapObject::operator delete(void* pointer, std::align_val_t) noexcept {
  VuvFreeToHeap(VuvGetCurrentHeap(), pointer);
}

void VuvHeapObject::operator delete[](void* pointer, std::align_val_t) noexcept {
  VuvFreeToHeap(VuvGetCurrentHeap(), pointer);
}
