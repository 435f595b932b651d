/*
 * Bump allocator over one static buffer; sizes round up to 16, so 20 bytes take 32.
 */
#include "render/VuvStack.h"

#include "core/VekError.h"

void* VuvStack::Alloc(size_t size) {
  const size_t rounded = (size + 15) & ~size_t(15);
  if (rounded > kSize || sMemIdx > kSize - rounded) {
    VEK_WARNING(VuvWarning::kError, "Overflow on VuvStack");
    return nullptr;
  }
  void* top = sMem + sMemIdx;
  sMemIdx += uint32_t(rounded);
  return top;
}
