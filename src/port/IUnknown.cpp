/*
 * Drops references and deletes the object at zero; its storage comes from malloc and free.
 */
#include "port/IUnknown.h"

#include <cstdlib>

uint32_t IUnknown::Release() {
  uint32_t left = --mRefCount;
  if (left == 0) delete this;
  return left;
}

void* IUnknown::operator new(std::size_t size) noexcept { return std::malloc(size); }
void IUnknown::operator delete(void* block) noexcept { std::free(block); }
