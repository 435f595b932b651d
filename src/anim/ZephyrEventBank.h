#pragma once
// ZephyrEventBank and ZephyrEventList: timed events of the clips of one bank. A list holds a
// fixed number of (time, id) slots, id 0 marking a free one; times are fractions of the clip
// (0 the first frame, 1 the end). The bank hands out lists by clip name hash from a 128-slot
// table. Lists and their arrays come from the current heap and, like the rest of the level
// data, die with it.

#include <cstdint>

class ZephyrEventList {
 public:
  // A capacity above 0 gets zeroed times and ids; false when the heap has no room (the
  // list then stays empty).
  bool Init(int16_t capacity);
  // Stores the event in the first free slot; a full list drops it silently.
  void AddEvent(float time, uint32_t id);

  int16_t GetCapacity() const { return mCapacity; }
  float GetTime(int slot) const { return mTimes[slot]; }
  uint32_t GetId(int slot) const { return mIds[slot]; }

 private:
  int16_t mCapacity = 0;
  float* mTimes = nullptr;
  uint32_t* mIds = nullptr;
};

class ZephyrEventBank {
 public:
  static constexpr int kNameSlots = 128;

  // Makes count empty lists (at most the table's 128); false when the heap has no room.
  bool Init(int16_t count);
  // The next unused list, entered under the clip's name hash; null when every list is used.
  ZephyrEventList* New(uint32_t clipNameHash);
  // The list of a clip, or null.
  ZephyrEventList* Find(uint32_t clipNameHash) const;

  int16_t GetUsed() const { return mUsed; }
  int16_t GetCapacity() const { return mCapacity; }

 private:
  uint32_t mEnteredLists = 0;
  uint32_t mNameKeys[kNameSlots] = {};  // VekHashTableCode layout
  void* mNameValues[kNameSlots] = {};
  ZephyrEventList* mLists = nullptr;
  int16_t mUsed = 0;
  int16_t mCapacity = 0;
};
