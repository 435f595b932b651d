/*
 * Keeps singly linked lists of definition classes, one static registry per kind. The registries
 * outlive the heaps their entries come from, so UnlinkAll must run before a dropped heap's entries
 * are looked up again.
 */
#include "entity/ClassRegistry.h"

#include <new>

ClassRegistry::Entry* ClassRegistry::Create(uint32_t nameHash, const char* className, bool flag) {
  Entry* entry = new (std::nothrow) Entry(nameHash, className, flag);
  if (!entry) return nullptr;
  // Appending keeps creation order. Duplicate hashes are not refused; Find returns the earliest.
  if (mTail) {
    mTail->mNext = entry;
  } else {
    mHead = entry;
  }
  mTail = entry;
  ++mCount;
  return entry;
}

const ClassRegistry::Entry* ClassRegistry::Find(uint32_t nameHash) const {
  for (const Entry* e = mHead; e; e = e->mNext) {
    if (e->mNameHash == nameHash) return e;
  }
  return nullptr;
}

void ClassRegistry::UnlinkAll() {
  // The entries are not touched, so this also works after their heap is gone.
  mHead = nullptr;
  mTail = nullptr;
  mCount = 0;
}

ClassRegistry& ClassRegistry::Entities() {
  static ClassRegistry registry("entity");
  return registry;
}
ClassRegistry& ClassRegistry::Weapons() {
  static ClassRegistry registry("weapon");
  return registry;
}
ClassRegistry& ClassRegistry::Ordnance() {
  static ClassRegistry registry("ordnance");
  return registry;
}
ClassRegistry& ClassRegistry::Explosions() {
  static ClassRegistry registry("explosion");
  return registry;
}
