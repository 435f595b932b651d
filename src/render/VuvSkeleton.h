#pragma once
// VuvSkeleton: a skeleton, filed by name hash in the skeleton table.
// Placeholder until models are built: level data for it is passed over, so the table stays
// empty in the program; poses and skinning read its bones.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/VekHashTable.h"
#include "core/VekMatrix.h"

class VekFileChunk;

class VuvSkeleton {
 public:
  static constexpr int kTableSlots = 512;

  // Reads a "skel" chunk.
  static void Read(VekFileChunk& chunk);
  // The skeleton filed under the name hash, or null.
  static VuvSkeleton* Find(uint32_t nameHash) { return _HashTable.FindAs<VuvSkeleton>(nameHash); }

  // One bone: its skin offset matrix (model space to the bone's rest frame), its link record
  // (byte 1 first child, byte 2 next sibling, signed, negative for none) and its name hash
  // (the animation skeleton's joint key of the same name).
  struct Bone {
    Bone(const VekMatrix& skinOffset, uint32_t name, int8_t child = -1, int8_t sibling = -1)
        : offset(skinOffset), link{0, child, sibling, 0}, nameHash(name) {}
    VekMatrix offset;
    int8_t link[4];
    uint32_t nameHash;
  };

  VuvSkeleton() = default;
  explicit VuvSkeleton(std::vector<Bone> bones) : mBones(std::move(bones)) {}

  uint32_t GetBoneCount() const { return static_cast<uint32_t>(mBones.size()); }
  // Bone i; callers keep i below the bone count.
  const Bone& GetBone(uint32_t i) const { return mBones[i]; }
  int GetChildBone(uint32_t i) const { return mBones[i].link[1]; }
  int GetSiblingBone(uint32_t i) const { return mBones[i].link[2]; }

  // The skeleton table; it does not own the skeletons.
  static VekHashTable<kTableSlots> _HashTable;

 private:
  std::vector<Bone> mBones;
};
