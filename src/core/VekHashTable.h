#pragma once
// Fixed-capacity open-addressing tables from a name key (VekHash) to a pointer-sized value,
// used by most registries. Keys and values live in two arrays inside the table object, so a
// table never allocates. Probing starts at the home slot (key & (capacity - 1)) and steps
// downward with wrap; a key of 0 marks an empty slot, so key 0 can be neither stored nor
// found, and a stored null value cannot be told from a missing key.
//
// A table keeps at most capacity - 1 entries: a store into a table at that count is refused
// with a warning, so every probe meets an empty slot. The probe loops are bounded by the
// capacity as well, so even arrays filled to the last slot through the raw routines cannot
// make a lookup, store or removal loop forever.
//
// Registries keep their table as a static member or global and fill it from static
// initialisers, so the table is constant-initialised (constexpr constructor, all zero): no
// dynamic constructor runs later to wipe entries that another initialiser already added.
// Main thread only; the table owns none of the objects its values point at.

#include <cstdint>

#include "core/VekError.h"
#include "core/VekHash.h"

// The four routines shared by every table, whatever its capacity. Values are pointer-sized,
// so keys and values are two arrays of capacity entries each rather than one word array.
namespace VekHashTableCode {

// The value stored under key, or null. keys and values hold capacity entries each.
void* _Find(const uint32_t* keys, void* const* values, int capacity, uint32_t key);
// Stores the pair in the first empty slot of the key's probe. False when key is 0 or no
// empty slot exists. Equal keys are not merged: a second store adds a second entry.
bool _Store(uint32_t* keys, void** values, int capacity, uint32_t key, void* value);
// Removes the first entry of key by backward shifting, so that every remaining key is still
// reachable from its home slot. False when the key is absent.
bool _Remove(uint32_t* keys, void** values, int capacity, uint32_t key);
// Zeroes n key words (values of empty slots are left as they were).
void _Clear(uint32_t* keys, int n);

}  // namespace VekHashTableCode

template <int Capacity>
class VekHashTable {
  static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0,
                "a hash table's capacity is a power of two");

 public:
  static constexpr int kCapacity = Capacity;

  constexpr VekHashTable() = default;

  // False (nothing stored) for key 0, or with a warning when the table already holds
  // capacity - 1 entries. An equal key already present is not replaced: the new entry sits
  // behind it and is found only after the first one is removed.
  bool Add(uint32_t key, void* value) {
    if (key == 0) return false;
    VEK_FAIL_COND_V(Full(), false, "hash table of %d slots is full, key 0x%08x refused",
                    Capacity, key);
    if (!VekHashTableCode::_Store(mKeys, mValues, Capacity, key, value)) return false;
    ++mCount;
    return true;
  }
  void* Find(uint32_t key) const { return VekHashTableCode::_Find(mKeys, mValues, Capacity, key); }
  template <class T>
  T* FindAs(uint32_t key) const {
    return static_cast<T*>(Find(key));
  }
  // False, with the table and its count unchanged, when the key is absent.
  bool Remove(uint32_t key) {
    if (!VekHashTableCode::_Remove(mKeys, mValues, Capacity, key)) return false;
    --mCount;
    return true;
  }
  void Clear() {
    VekHashTableCode::_Clear(mKeys, Capacity);
    mCount = 0;
  }

  uint32_t Count() const { return mCount; }
  bool Full() const { return mCount >= uint32_t(Capacity - 1); }

  // Slot inspection, for iteration and tests: key 0 is an empty slot.
  uint32_t KeyAt(int slot) const {
    VEK_ASSERT(slot >= 0 && slot < Capacity);
    return mKeys[slot];
  }
  void* ValueAt(int slot) const {
    VEK_ASSERT(slot >= 0 && slot < Capacity);
    return mValues[slot];
  }

 private:
  uint32_t mCount = 0;
  uint32_t mKeys[Capacity] = {};
  void* mValues[Capacity] = {};
};
