#pragma once
// VuvSkeleton: the bone hierarchy of a jointed or skinned model in its bind pose, read from a
// level file's "skel" chunk. Per bone: its bind matrix (model space after reading), the rigid
// inverse of it (the skinning offset), a link record (parent, first child, next sibling as
// signed bytes, -1 for none) and the VekTEMPHash of its name, so bone names compare without
// regard to the case of A-Z.
//
// Read makes the skeleton current (every model read after it adopts it) and files it by the
// VekHash of its name in _HashTable (the first of a name stays filed). Skeletons are level
// data: they live until ClearAll at the end of the game state, which also clears the current
// skeleton; a model never frees the skeleton it shares.
//
// The reader refuses, with a warning, a chunk of more than 128 bones, names over 255
// characters, children shorter than their counts, parent links naming the bone itself or
// closing a cycle, and bone transforms that are not numbers (in the file or once composed
// down the hierarchy); a chunk without bones gives an empty skeleton.

#include <cstdint>
#include <vector>

#include "core/VekHashTable.h"
#include "core/VekMatrix.h"

class VekFileChunk;
class VekMemChunk;
class VuvPose;

class VuvSkeleton {
 public:
  static constexpr int kTableSlots = 512;
  static constexpr uint32_t kMaxBones = 128;
  static constexpr uint32_t kMaxName = 256;  // 255 characters and the NUL

  struct Bone {
    Bone() = default;
    // A bone given by its skinning offset (model space to the bone's rest frame), for
    // skeletons built in code; its bind matrix is the offset's inverse.
    Bone(const VekMatrix& skinOffset, uint32_t name, int8_t child = -1, int8_t sibling = -1)
        : bind(skinOffset.GetInverseFast()), offset(skinOffset), link{-1, child, sibling, 0},
          nameHash(name) {}
    VekMatrix bind;    // model space after reading; parent-relative while reading
    VekMatrix offset;  // inverse bind; all zero for a bone outside bone 0's hierarchy
    int8_t link[4] = {-1, -1, -1, 0};  // parent, first child, next sibling, unused
    uint32_t nameHash = 0;
  };

  VuvSkeleton() = default;
  explicit VuvSkeleton(std::vector<Bone> bones) : mBones(std::move(bones)) {}

  // Reads a "skel" chunk: the new skeleton, now current and filed; null (and no current
  // skeleton) when the chunk is refused.
  static VuvSkeleton* Read(VekFileChunk& chunk);
  static VuvSkeleton* Read(VekMemChunk& chunk);
  // The skeleton filed under the name hash, or null.
  static VuvSkeleton* Find(uint32_t nameHash) { return _HashTable.FindAs<VuvSkeleton>(nameHash); }
  // End of the level data: every skeleton read is destroyed, the table emptied and the
  // current skeleton cleared.
  static void ClearAll();

  uint32_t GetBoneCount() const { return static_cast<uint32_t>(mBones.size()); }
  uint32_t GetNameHash() const { return mNameHash; }
  // Bone i; callers keep i below the bone count.
  const Bone& GetBone(uint32_t i) const { return mBones[i]; }
  int GetParentBone(uint32_t i) const { return mBones[i].link[0]; }
  int GetChildBone(uint32_t i) const { return mBones[i].link[1]; }
  int GetSiblingBone(uint32_t i) const { return mBones[i].link[2]; }
  // The index of the first bone with that name hash, or -1.
  int FindBone(uint32_t nameHash) const;

  // out[k] = the inverse bind matrix of bone indices[k] (the skinning matrix of an unposed
  // bone); indices beyond the skeleton give the identity.
  void GetSkinMatrices(VekMatrix* out, const unsigned char* indices, unsigned int count) const;
  // Adds to the pose, for every named bone it lacks, a pointer to the bone's bind matrix;
  // bones the pose holds stay. Stops with a warning when the pose's table is full.
  void SetupPose(VuvPose& pose) const;

  static inline VuvSkeleton* s_pCurrentSkeleton = nullptr;
  // The skeleton table; it does not own the skeletons.
  static VekHashTable<kTableSlots> _HashTable;

 private:
  template <class Chunk>
  static VuvSkeleton* ReadSkeleton(Chunk& chunk);
  template <class Chunk>
  bool _Read(Chunk& chunk);
  bool LinkParents(const std::vector<uint32_t>& parents);
  uint32_t _PostProcess(const VekMatrix& parent, uint32_t bone);

  std::vector<Bone> mBones;
  uint32_t mNameHash = 0;
};
