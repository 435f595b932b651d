/*
 * Lookup, store and removal walk the same downward probe from the key's home slot, and an empty
 * slot ends a search. The mask that picks the home slot needs a power-of-two capacity.
 */
#include "core/VekHashTable.h"

namespace VekHashTableCode {

namespace {
inline int Next(int slot, int capacity) { return slot == 0 ? capacity - 1 : slot - 1; }
}  // namespace

void* _Find(const uint32_t* keys, void* const* values, int capacity, uint32_t key) {
  if (key == 0) return nullptr;
  int slot = static_cast<int>(key & uint32_t(capacity - 1));
  for (int visited = 0; visited < capacity; ++visited) {
    if (keys[slot] == key) return values[slot];
    if (keys[slot] == 0) return nullptr;
    slot = Next(slot, capacity);
  }
  return nullptr;
}

bool _Store(uint32_t* keys, void** values, int capacity, uint32_t key, void* value) {
  if (key == 0) return false;
  int slot = static_cast<int>(key & uint32_t(capacity - 1));
  for (int visited = 0; visited < capacity; ++visited) {
    if (keys[slot] == 0) {
      keys[slot] = key;
      values[slot] = value;
      return true;
    }
    slot = Next(slot, capacity);
  }
  return false;
}

bool _Remove(uint32_t* keys, void** values, int capacity, uint32_t key) {
  if (key == 0) return false;
  int slot = static_cast<int>(key & uint32_t(capacity - 1));
  int visited = 0;
  for (; visited < capacity && keys[slot] != key; ++visited) {
    if (keys[slot] == 0) return false;
    slot = Next(slot, capacity);
  }
  if (visited == capacity) return false;
  keys[slot] = 0;
  // Re-seat the rest of the cluster so no key is cut off from its home slot.
  for (int s = Next(slot, capacity), n = 0; keys[s] != 0 && n < capacity; s = Next(s, capacity), ++n) {
    uint32_t k = keys[s];
    void* v = values[s];
    keys[s] = 0;
    _Store(keys, values, capacity, k, v);
  }
  return true;
}

void _Clear(uint32_t* keys, int n) {
  for (int i = 0; i < n; ++i) keys[i] = 0;
}

}  // namespace VekHashTableCode
