#pragma once
// The one place where the core containers (SKList, VekHeap) and the handle registry take and
// return their arrays. For now these are the ordinary global new[] and delete[]; when the
// engine's heaps serve the containers, only these two functions change.

#include <cstddef>
#include <new>

namespace vek::detail {

// An array of n value-initialised elements; never null (allocation failure throws, as new[]).
template <class T>
T* ContainerNewArray(size_t n) {
  return new T[n]();
}

// Frees an array from ContainerNewArray; null is ignored.
template <class T>
void ContainerDeleteArray(T* array) {
  delete[] array;
}

}  // namespace vek::detail
