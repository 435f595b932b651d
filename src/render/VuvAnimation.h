#pragma once
// VuvAnimation: the animation resources of the level data. "zaf_" chunks carry a skin and
// "zaa_" chunks an animation bank with the events of its clips; a skin and a bank of one
// name fill one record, which soldier, walker and building animation finds by the VekHash
// of that name. Records and everything they loaded come from the current heap during level
// loading and belong to the game state: the table is emptied at the end of every state and
// no record is deleted one by one.
//
// Wrapper children, in file order: "NAME" (at most 47 characters and a NUL) first; "BIN_"
// (the skin or bank file, handed to the library's readers); for "zaa_", "EVNT" after the
// bank: u32 n, then n times {clip name (at most 99 characters and a NUL), u32 k, then k
// times {s32 frame, event name (at most 99 characters and a NUL)}}. A child before "NAME",
// an over-long name, a refused file and an event entry naming no clip of the bank are
// skipped with a warning.

#include <cstdint>

#include "core/VekHashTable.h"
#include "core/VuvHeapObject.h"
#include "anim/ZephyrAnimBankReader.h"
#include "anim/ZephyrSkinReader.h"

class VekMemChunk;
class ZephyrAnimBank;
class ZephyrEventBank;
class ZephyrSkeletonShared;

class VuvAnimation : public VuvHeapObject {
 public:
  static constexpr int kTableSlots = 1024;
  static constexpr int kNameBytes = 48;         // "NAME", its NUL included
  static constexpr int kEventNameBytes = 100;   // clip and event names in "EVNT"

  virtual ~VuvAnimation() = default;

  // Reads a top-level "zaf_" or "zaa_" chunk.
  static void ReadZaf(VekMemChunk& chunk);
  static void ReadZaa(VekMemChunk& chunk);

  // The record of a name hash, or null.
  static VuvAnimation* Find(uint32_t nameHash) { return _HashTable.FindAs<VuvAnimation>(nameHash); }
  // Forgets every record (end of a game state).
  static void ClearTable() { _HashTable.Clear(); }
  static uint32_t GetCount() { return _HashTable.Count(); }

  uint32_t GetName() const { return mName; }
  ZephyrSkeletonShared* GetSkeleton() const { return mSkeleton; }
  ZephyrAnimBank* GetBank() const { return mBank; }
  ZephyrEventBank* GetEventBank() const { return mEventBank; }

 private:
  explicit VuvAnimation(uint32_t name) : mName(name) {}

  static void Read(VekMemChunk& chunk, bool bank);
  static VuvAnimation* FindOrMake(uint32_t nameHash);
  void _ReadEvents(VekMemChunk& chunk);

  static VekHashTable<kTableSlots> _HashTable;

  uint32_t mName = 0;                        // VekHash of "NAME"
  ZephyrSkeletonShared* mSkeleton = nullptr;  // of the loaded skin
  ZephyrSkinReader mSkinReader;
  ZephyrAnimBank* mBank = nullptr;
  ZephyrAnimBankReader mBankReader;
  ZephyrEventBank* mEventBank = nullptr;     // null without events
};
