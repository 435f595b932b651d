/*
 * Counts references down, destroying the object at zero, and pairs allocation with malloc and free
 * so that running out of memory ends the program.
 */
#include "port/d3d/IUnknown.h"

#include <cstdlib>

#include "core/VekError.h"

uint32_t IUnknown::Release() {
  VEK_ASSERT(mRefCount > 0);
  const uint32_t count = --mRefCount;
  if (count == 0) delete this;
  return count;
}

void* IUnknown::operator new(std::size_t size) {
  void* block = std::malloc(size);
  if (!block) VekFatal("out of memory for a graphics object of %zu bytes", size);
  return block;
}

void IUnknown::operator delete(void* block) noexcept { std::free(block); }
