#pragma once
// ClassRegistry: the definition classes of one kind (entities, weapons, ordnance, explosions),
// filed by the name hash from which level data derives its own classes ("BASE"). Placeholder
// until game objects and weapons are built: an entry only records its name hash and the
// definition class it stands for, so the root classes that each game state creates can be
// found, counted and dropped.
//
// Entries live in the heap that was current when they were made and die with it: emptying a
// registry unlinks them without freeing anything. Main thread only.

#include <cstdint>

#include "core/VuvHeapObject.h"

class ClassRegistry {
 public:
  // One root definition class.
  class Entry : public VuvHeapObject {
   public:
    Entry(uint32_t nameHash, const char* className, bool flag)
        : mNameHash(nameHash), mClassName(className), mFlag(flag) {}
    uint32_t GetNameHash() const { return mNameHash; }
    const char* GetClassName() const { return mClassName; }  // static text
    bool GetFlag() const { return mFlag; }  // a class-specific flag (the spawn's pad flag)
    const Entry* Next() const { return mNext; }

   private:
    friend class ClassRegistry;
    uint32_t mNameHash;
    const char* mClassName;
    bool mFlag;
    Entry* mNext = nullptr;
  };

  explicit ClassRegistry(const char* kind) : mKind(kind) {}
  ClassRegistry(const ClassRegistry&) = delete;
  ClassRegistry& operator=(const ClassRegistry&) = delete;

  // Makes an entry in the current heap and files it last; null (nothing filed) when the heap
  // cannot hold it.
  Entry* Create(uint32_t nameHash, const char* className, bool flag = false);
  // The first entry filed under the name hash; null when none is.
  const Entry* Find(uint32_t nameHash) const;
  const Entry* First() const { return mHead; }
  int Count() const { return mCount; }
  // Forgets every entry without freeing it (entries die with their heap).
  void UnlinkAll();
  const char* GetKind() const { return mKind; }

  static ClassRegistry& Entities();
  static ClassRegistry& Weapons();
  static ClassRegistry& Ordnance();
  static ClassRegistry& Explosions();

 private:
  const char* mKind;
  Entry* mHead = nullptr;
  Entry* mTail = nullptr;
  int mCount = 0;
};
