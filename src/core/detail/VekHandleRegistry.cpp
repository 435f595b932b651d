#include "core/detail/VekHandleRegistry.h"

#include <cstddef>

#include "core/detail/VekContainerAlloc.h"

namespace vek::detail {

namespace {

// Constant-initialised, so handled objects built by static initialisers find it ready.
struct Table {
  const void** slots = nullptr;  // null marks an empty slot
  uint32_t capacity = 0;         // a power of two, or 0 before the first add
  uint32_t count = 0;
};
constinit Table sTable;

uint32_t Home(const void* object, uint32_t capacity) {
  uint64_t bits = reinterpret_cast<uintptr_t>(object);
  bits = (bits >> 4) * 0x9E3779B97F4A7C15ull;  // objects are at least 16-byte apart in practice
  return static_cast<uint32_t>(bits >> 32) & (capacity - 1);
}

// The slot holding object, or the empty slot that ends its probe.
uint32_t Probe(const void* object) {
  uint32_t slot = Home(object, sTable.capacity);
  while (sTable.slots[slot] != nullptr && sTable.slots[slot] != object) {
    slot = (slot + 1) & (sTable.capacity - 1);
  }
  return slot;
}

void RemoveAt(uint32_t slot) {
  const uint32_t mask = sTable.capacity - 1;
  sTable.slots[slot] = nullptr;
  --sTable.count;
  // Shift later members of the cluster back so that each stays reachable from its home.
  uint32_t hole = slot;
  uint32_t next = (slot + 1) & mask;
  while (sTable.slots[next] != nullptr) {
    uint32_t home = Home(sTable.slots[next], sTable.capacity);
    // The entry may fill the hole when its home is not in the cyclic range (hole, next].
    bool homeInRange = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
    if (!homeInRange) {
      sTable.slots[hole] = sTable.slots[next];
      sTable.slots[next] = nullptr;
      hole = next;
    }
    next = (next + 1) & mask;
  }
}

void Grow() {
  const void** old = sTable.slots;
  uint32_t oldCapacity = sTable.capacity;
  sTable.capacity = oldCapacity == 0 ? 1024 : oldCapacity * 2;
  sTable.slots = ContainerNewArray<const void*>(sTable.capacity);
  for (uint32_t i = 0; i < oldCapacity; ++i) {
    if (old[i] != nullptr) sTable.slots[Probe(old[i])] = old[i];
  }
  ContainerDeleteArray(old);
}

}  // namespace

void VekHandleRegistry::Add(const void* object) {
  if (object == nullptr) return;
  if ((sTable.count + 1) * 2 > sTable.capacity) Grow();
  uint32_t slot = Probe(object);
  if (sTable.slots[slot] == nullptr) {
    sTable.slots[slot] = object;
    ++sTable.count;
  }
}

void VekHandleRegistry::Remove(const void* object) {
  if (object == nullptr || sTable.count == 0) return;
  uint32_t slot = Probe(object);
  if (sTable.slots[slot] != nullptr) RemoveAt(slot);
}

bool VekHandleRegistry::Contains(const void* object) {
  if (object == nullptr || sTable.count == 0) return false;
  return sTable.slots[Probe(object)] != nullptr;
}

void VekHandleRegistry::ForgetRange(const void* begin, const void* end) {
  uintptr_t lo = reinterpret_cast<uintptr_t>(begin);
  uintptr_t hi = reinterpret_cast<uintptr_t>(end);
  // Removal shifts entries backward, possibly into a slot already visited: look at a slot
  // again until it holds nothing in the range.
  for (uint32_t i = 0; i < sTable.capacity; ++i) {
    while (sTable.slots[i] != nullptr) {
      uintptr_t at = reinterpret_cast<uintptr_t>(sTable.slots[i]);
      if (at < lo || at >= hi) break;
      RemoveAt(i);
    }
  }
}

uint32_t VekHandleRegistry::Count() { return sTable.count; }

}  // namespace vek::detail
