#pragma once
// The port layer's C-allocator storage. Port-layer objects, the shader grammars' data and
// the port layer's strings and arrays live outside the game heaps: they are allocated with
// malloc and freed with free, whatever heap the game has made current.
//
//  - `new (kBXMallocNew) T(...)` allocates with malloc; it yields null when malloc fails
//    (the constructor then does not run). Such an object is destroyed with BXMallocDelete.
//  - BXMallocAllocator<T> is the standard allocator over malloc, used by BXString and
//    BXVector. Thread-neutral.

#include <cstddef>
#include <cstdlib>
#include <new>

struct BXMallocNew {};
inline constexpr BXMallocNew kBXMallocNew{};

void* operator new(std::size_t size, const BXMallocNew&) noexcept;
void* operator new[](std::size_t size, const BXMallocNew&) noexcept;
// Frees a block of the tagged operator new (BXMallocDelete calls it after the destructor;
// a new-expression calls it when the constructor throws).
void operator delete(void* block, const BXMallocNew&) noexcept;
void operator delete[](void* block, const BXMallocNew&) noexcept;

// Destroys an object made with `new (kBXMallocNew)` and returns its block; null is allowed.
template <class T>
void BXMallocDelete(T* object) {
  if (!object) return;
  object->~T();
  operator delete(const_cast<void*>(static_cast<const volatile void*>(object)), kBXMallocNew);
}

template <class T>
struct BXMallocAllocator {
  using value_type = T;

  BXMallocAllocator() noexcept = default;
  template <class U>
  BXMallocAllocator(const BXMallocAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    void* block = std::malloc(n * sizeof(T));
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) noexcept { std::free(block); }

  template <class U>
  bool operator==(const BXMallocAllocator<U>&) const noexcept {
    return true;
  }
};
