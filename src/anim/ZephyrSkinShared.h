#pragma once
// ZephyrSkinShared: a whole skin in one allocation, measured by a first pass over the file
// (GetRequiredMemSize) and filled by a second (Open). Regions, in order: this object; the
// skeleton (ZephyrSkeletonShared) on a 16-byte boundary; its joint records; the joint-set
// records on a 4-byte boundary; one reserved word per skin. Nothing inside is freed
// separately: the reader that made the block owns it.

#include <cstddef>
#include <cstdint>

#include "anim/ZephyrFormat.h"
#include "anim/ZephyrSkeletonShared.h"

class VekMemChunk;

class ZephyrSkinShared {
 public:
  // One joint set: two lists of skeleton joint indices with their counts.
  struct JointSet {
    uint8_t primary[zephyr::format::kJointSetPrimary];
    uint8_t secondary[zephyr::format::kJointSetSecondary];
    uint8_t primaryCount;
    uint8_t secondaryCount;
  };
  static_assert(sizeof(JointSet) == 50);

  struct DataOffsets {
    size_t skeletonHeaderSize = 0;   // as ZephyrSkeletonShared::DataOffsets
    size_t skeletonJointsOffset = 0;
    size_t skeletonOffset = 0;       // from the start of the allocation
    size_t jointSetsOffset = 0;
    size_t skeletonSize = 0;
  };

  // Given the "ZAFF" chunk, the allocation size, or 0 when the file is refused.
  static size_t GetRequiredMemSize(VekMemChunk& zaff, DataOffsets& offsets);
  // Builds the skin in the memory this object stands on (16-byte aligned, size bytes, as the
  // first pass measured). False on any bad tag, version, count, index or link.
  bool Open(VekMemChunk& zaff, const DataOffsets& offsets, size_t size);

  ZephyrSkeletonShared* GetSkeleton() const { return mSkeleton; }
  const JointSet* GetJointSets() const { return mJointSets; }
  int GetJointSetCount() const { return mJointSetCount; }

 private:
  ZephyrSkeletonShared* mSkeleton = nullptr;
  JointSet* mJointSets = nullptr;
  uint8_t mJointSetCount = 0;
};
