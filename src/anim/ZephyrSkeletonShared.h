#pragma once
// ZephyrSkeletonShared: the read-only skeleton of a skin, shared by every skeleton instance
// over it. It lives inside its skin's one allocation (ZephyrSkinShared): a header with a
// 64-slot name table, a reserved area, then the joint records on a 16-byte boundary.
//
// Invariants after a successful Open: at most 64 joints; joint 0 is the one root; the
// parent, first-child and next-sibling links form one tree rooted at joint 0 in which every
// joint is reached exactly once, so the recursions over the links always end; each joint's
// inverse bind matrix is the inverse of its world bind matrix.

#include <cstddef>
#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekQuaternion.h"
#include "core/VekVector3.h"

class VekMemChunk;

class ZephyrSkeletonShared {
 public:
  enum JointFlags : uint8_t {
    _HAS_TRANSFORM_ANIMATION = 1,  // the pose's translation drives the joint
    _HAS_SCALE = 2,                // the joint's translation is multiplied by its scale
  };

  // One joint. A multiple of 16 bytes so that matrices stay aligned along the array.
  struct alignas(16) Joint {
    VekMatrix inverseBind;         // after loading: inverse of the world bind matrix
    VekQuaternion bindRotation;    // relative to the parent
    VekVector3 bindTranslation;    // relative to the parent
    uint32_t nameHash;             // VekTEMPHash of the joint's name
    int8_t parent;                 // -1 for the root
    int8_t firstChild;             // -1 for none
    int8_t nextSibling;            // -1 for none
    uint8_t flags;                 // JointFlags
    float scale;                   // read only while _HAS_SCALE is set
  };
  static_assert(sizeof(Joint) % 16 == 0);

  static constexpr int kNameSlots = 64;

  // Where the regions of a skeleton lie, from its start; filled by GetRequiredMemSize.
  struct DataOffsets {
    size_t headerSize = 0;
    size_t jointsOffset = 0;
  };

  // The bytes a skeleton of jointCount joints takes (0 for a count outside 1 to 64), and its
  // offsets.
  static size_t GetRequiredMemSize(int jointCount, DataOffsets& offsets);

  // Builds the skeleton in the memory this object stands on (which must be 16-byte aligned
  // and hold GetRequiredMemSize bytes) from the "SKEL" chunk. False on a bad tag, a short
  // "JONT", a root count other than one, a link naming no joint, or links that do not form
  // one tree.
  bool Open(VekMemChunk& skel, int jointCount, const DataOffsets& offsets, size_t size);

  // The joint index of a name hash, -1 when absent.
  int FindJoint(uint32_t nameHash) const;
  // Stores the scale; sets _HAS_SCALE unless it is exactly 1. Unknown names change nothing.
  void SetJointScale(uint32_t nameHash, float scale);
  void SetJointTransformAnimationFlag(uint32_t nameHash, bool flag);

  int GetJointCount() const { return mJointCount; }
  const Joint& GetJoint(int index) const { return mJoints[index]; }
  const Joint* GetJoints() const { return mJoints; }

 private:
  // World bind matrices for joint j's subtree and its later siblings; at the root, the
  // inversion of every matrix afterwards.
  void CalcBasePoseInverses(int8_t joint);
  // True when the links form one tree rooted at joint 0 reaching every joint once.
  bool CheckTree() const;

  Joint* mJoints = nullptr;
  int32_t mJointCount = 0;
  uint32_t mEnteredNames = 0;
  uint32_t mNameKeys[kNameSlots] = {};   // VekHashTableCode layout: keys, then values
  void* mNameValues[kNameSlots] = {};    // joint index + 1
};
