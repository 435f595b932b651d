/*
 * Measures and builds a skin inside one block. The "ZAFF" children are walked in a fixed order:
 * version, counts, materials, joint sets, skins, skeleton. GetRequiredMemSize turns the counts
 * into offsets and a total; Open, called on a fresh chunk with those offsets, fills the regions.
 * The block holds this header, the skeleton, the joint sets and a word per skin. After a false
 * return from Open the object may be partly filled and has to be discarded.
 */
#include "anim/ZephyrSkinShared.h"

#include <cstring>
#include <new>

#include "core/VekMemChunk.h"

namespace {

using zephyr::format::Tag;

constexpr size_t kSkeletonAlignment = 16;
constexpr size_t kRegionAlignment = 4;
constexpr size_t kReservedPerSkin = 4;  // a word per skin that nothing reads

// Works for powers of two only: 20 at alignment 16 becomes 35 with the low four bits cleared, 32.
constexpr size_t AlignSkinUp(size_t value, size_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

struct SkinCounts {
  int32_t materials = 0;
  int32_t jointSets = 0;
  int32_t skins = 0;
  int32_t joints = 0;
};

// The next child of parent when it carries the tag; an invalid chunk otherwise.
VekMemChunk NextChild(VekMemChunk& parent, uint32_t tag) {
  // A child with another tag is consumed too, so children have to come in exactly the expected
  // order.
  if (!parent.HasNextChild()) return VekMemChunk();
  VekMemChunk child = parent.ReadNextChild();
  if (!child.IsValid() || child.GetId() != tag) return VekMemChunk();
  return child;
}

// Passes over count children of chunk, whatever their tags.
bool PassOverChildren(VekMemChunk& chunk, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (!chunk.HasNextChild() || !chunk.ReadNextChild().IsValid()) return false;
  }
  return true;
}

// "ZAFF", then "VERS" and "SIZE", as both passes check them.
bool ReadSkinHeader(VekMemChunk& zaff, SkinCounts& counts) {
  if (!zaff.IsValid() || zaff.GetId() != Tag("ZAFF")) return false;
  VekMemChunk vers = NextChild(zaff, Tag("VERS"));
  const uint16_t major = uint16_t(vers.Read16());
  const uint16_t minor = uint16_t(vers.Read16());
  if (!vers.IsValid() || vers.Failed() || major != zephyr::format::kSkinMajor ||
      minor != zephyr::format::kSkinMinor) {
    return false;
  }
  VekMemChunk size = NextChild(zaff, Tag("SIZE"));
  int32_t values[zephyr::format::kSizeValues];
  for (int32_t& value : values) value = int32_t(size.Read32());
  if (!size.IsValid() || size.Failed()) return false;
  counts = {values[0], values[1], values[2], values[3]};
  // The counts are signed, so a stored 0xFFFFFFFF turns into -1 and is refused here, before it can
  // size memory or bound a loop.
  return counts.materials > 0 && counts.jointSets > 0 && counts.skins > 0 && counts.joints > 0 &&
         counts.jointSets <= zephyr::format::kMaxJointSets &&
         counts.joints <= zephyr::format::kMaxJoints;
}

// One list of a "JSET": a 32-bit count, then that many 32-bit indices, kept one byte each.
// A list longer than its room, or an index not below the joint count, refuses the file.
bool ReadIndexList(VekMemChunk& jset, uint32_t room, int32_t jointCount, uint8_t* out,
                   uint8_t* count) {
  const uint32_t n = jset.Read32();
  if (n > room) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t index = jset.Read32();
    // Joint counts stop at 64, so an index that passes fits the byte it is stored in.
    if (index >= uint32_t(jointCount)) return false;
    out[i] = uint8_t(index);
  }
  *count = uint8_t(n);
  return !jset.Failed();
}

bool ReadJointSet(VekMemChunk& jset, int32_t jointCount, ZephyrSkinShared::JointSet& set) {
  // Entries past each list's count read as 0 rather than as leftover memory.
  std::memset(&set, 0, sizeof set);
  return ReadIndexList(jset, zephyr::format::kJointSetPrimary, jointCount, set.primary,
                       &set.primaryCount) &&
         ReadIndexList(jset, zephyr::format::kJointSetSecondary, jointCount, set.secondary,
                       &set.secondaryCount);
}

}  // namespace

size_t ZephyrSkinShared::GetRequiredMemSize(VekMemChunk& zaff, DataOffsets& offsets) {
  SkinCounts counts;
  if (!ReadSkinHeader(zaff, counts)) return 0;
  // "MTLS" and "JSTS" are measured by the counts alone.
  if (!PassOverChildren(zaff, 2)) return 0;

  ZephyrSkeletonShared::DataOffsets skeleton;
  offsets.skeletonOffset = AlignSkinUp(sizeof(ZephyrSkinShared), kSkeletonAlignment);
  offsets.skeletonSize = ZephyrSkeletonShared::GetRequiredMemSize(counts.joints, skeleton);
  if (offsets.skeletonSize == 0) return 0;
  offsets.skeletonHeaderSize = skeleton.headerSize;
  offsets.skeletonJointsOffset = skeleton.jointsOffset;
  offsets.jointSetsOffset =
      AlignSkinUp(offsets.skeletonOffset + offsets.skeletonSize, kRegionAlignment);
  // With 3 joint sets and 2 skins this is the offset of the sets plus 3 records, rounded up to 4,
  // plus 8 bytes.
  const size_t total =
      AlignSkinUp(offsets.jointSetsOffset + sizeof(JointSet) * size_t(counts.jointSets),
              kRegionAlignment) +
      kReservedPerSkin * size_t(counts.skins);

  // As many children as the header counts skins must really be there; the skeleton chunk after
  // them is left for Open to check.
  VekMemChunk skns = NextChild(zaff, Tag("SKNS"));
  if (!skns.IsValid() || !PassOverChildren(skns, counts.skins)) return 0;
  return total;
}

bool ZephyrSkinShared::Open(VekMemChunk& zaff, const DataOffsets& offsets, size_t size) {
  SkinCounts counts;
  if (!ReadSkinHeader(zaff, counts)) return false;
  VekMemChunk mtls = NextChild(zaff, Tag("MTLS"));
  if (!mtls.IsValid() || !PassOverChildren(mtls, counts.materials)) return false;

  // The regions must lie inside the block the first pass measured.
  if (offsets.jointSetsOffset + sizeof(JointSet) * size_t(counts.jointSets) > size ||
      offsets.skeletonOffset + offsets.skeletonSize > size) {
    return false;
  }
  // This pointer and mSkeleton lead into the block itself, so the skin has to stay where it was
  // built.
  mJointSets = reinterpret_cast<JointSet*>(reinterpret_cast<char*>(this) + offsets.jointSetsOffset);
  mJointSetCount = uint8_t(counts.jointSets);
  VekMemChunk jsts = NextChild(zaff, Tag("JSTS"));
  if (!jsts.IsValid()) return false;
  for (int i = 0; i < mJointSetCount; ++i) {
    VekMemChunk jset = NextChild(jsts, Tag("JSET"));
    if (!jset.IsValid() || !ReadJointSet(jset, counts.joints, mJointSets[i])) return false;
  }

  VekMemChunk skns = NextChild(zaff, Tag("SKNS"));
  if (!skns.IsValid() || !PassOverChildren(skns, counts.skins)) return false;

  // The offset is a multiple of 16, which aligns the skeleton and its joints only when the block
  // itself starts on such a boundary.
  mSkeleton = new (reinterpret_cast<char*>(this) + offsets.skeletonOffset) ZephyrSkeletonShared;
  // Taken whatever its tag, because the skeleton's own Open tests for "SKEL".
  VekMemChunk skel = zaff.HasNextChild() ? zaff.ReadNextChild() : VekMemChunk();
  if (!skel.IsValid()) return false;
  const ZephyrSkeletonShared::DataOffsets skeleton{offsets.skeletonHeaderSize,
                                                  offsets.skeletonJointsOffset};
  return mSkeleton->Open(skel, counts.joints, skeleton, offsets.skeletonSize);
}
