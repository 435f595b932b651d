#pragma once
// VuvHeapObject: the base of the engine's own classes whose objects live in the current heap.
// Its operator new takes the block from the current heap and its operator delete gives it back
// to the current heap, so a delete while another heap is current leaves the object alone: an
// owner that frees into its own heap switches the current heap around the delete (VuvHeapScope)
// or uses VuvDeleteInHeap. Per-state objects need no delete at all: they die with their heap.
//
// Plain new ends the program with a message when the heap is exhausted, since callers do not
// test for null; new (std::nothrow) returns null instead, for callers that can refuse.
//
// The helpers below place any object in a named heap explicitly. Main thread only.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "core/VuvMemory.h"

class VuvHeapObject {
 public:
  static void* operator new(std::size_t size);
  static void* operator new[](std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void* operator new[](std::size_t size, const std::nothrow_t&) noexcept;
  // Over-aligned classes: the current heap must be aligned at least as strictly.
  static void* operator new(std::size_t size, std::align_val_t alignment);
  static void* operator new[](std::size_t size, std::align_val_t alignment);
  static void* operator new(std::size_t, void* where) noexcept { return where; }

  static void operator delete(void* pointer) noexcept;
  static void operator delete[](void* pointer) noexcept;
  static void operator delete(void* pointer, const std::nothrow_t&) noexcept;
  static void operator delete[](void* pointer, const std::nothrow_t&) noexcept;
  static void operator delete(void* pointer, std::align_val_t) noexcept;
  static void operator delete[](void* pointer, std::align_val_t) noexcept;
  static void operator delete(void*, void*) noexcept {}

 protected:
  VuvHeapObject() = default;
  ~VuvHeapObject() = default;
};

// Makes a heap current for the lifetime of the scope, then restores the previous one.
class VuvHeapScope {
 public:
  explicit VuvHeapScope(uint32_t heap) : mPrevious(VuvSetCurrentHeap(heap)) {}
  ~VuvHeapScope() { VuvSetCurrentHeap(mPrevious); }
  VuvHeapScope(const VuvHeapScope&) = delete;
  VuvHeapScope& operator=(const VuvHeapScope&) = delete;

 private:
  uint32_t mPrevious;
};

// Ends the program: the heap is destroyed or aligned less strictly than an object needs.
[[noreturn]] void VuvHeapAlignmentFatal(uint32_t heap, std::size_t alignment);

// Constructs a T in the given heap; ends the program when the heap is exhausted or is not
// aligned enough for T.
template <class T, class... Args>
T* VuvNewInHeap(uint32_t heap, Args&&... args) {
  if (VuvGetHeapAlignment(heap) < alignof(T)) VuvHeapAlignmentFatal(heap, alignof(T));
  void* block = VuvAllocFromHeapOrDie(heap, sizeof(T));
  return ::new (block) T(std::forward<Args>(args)...);
}

// Destroys an object made by VuvNewInHeap and gives its block back to that heap. Null is
// ignored; an object of another heap is destroyed but its block is left alone.
template <class T>
void VuvDeleteInHeap(uint32_t heap, T* object) {
  if (!object) return;
  object->~T();
  VuvFreeToHeap(heap, object);
}
