/*
 * Backs the tagged new and delete with malloc and free; zero sizes become one byte, so null always
 * means failure.
 */
#include "port/BXMallocNew.h"

void* operator new(std::size_t size, const BXMallocNew&) noexcept {
  return std::malloc(size ? size : 1);
}

void* operator new[](std::size_t size, const BXMallocNew&) noexcept {
  return std::malloc(size ? size : 1);
}

void operator delete(void* block, const BXMallocNew&) noexcept { std::free(block); }

void operator delete[](void* block, const BXMallocNew&) noexcept { std::free(block); }
