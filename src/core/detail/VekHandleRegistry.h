#pragma once
// The set of live handled objects, by the address of their VekHandled part. A handle asks it
// whether its target still exists before it reads the target's id, so resolving a handle to
// a destroyed object never touches freed memory. Open addressing with linear probing over a
// power-of-two table that doubles at half load; removal shifts the cluster back. Main thread
// only.

#include <cstdint>

namespace vek::detail {

class VekHandleRegistry {
 public:
  // Adding an address already present changes nothing; removing an absent one neither.
  static void Add(const void* object);
  static void Remove(const void* object);
  static bool Contains(const void* object);
  // Drops every address in [begin, end): for a heap that releases its memory without running
  // its objects' destructors.
  static void ForgetRange(const void* begin, const void* end);
  static uint32_t Count();
};

}  // namespace vek::detail
