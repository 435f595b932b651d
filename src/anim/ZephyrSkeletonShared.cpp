/*
 * Builds a shared skeleton in place from a "SKEL" chunk and answers lookups by name hash.
 * GetRequiredMemSize fixes the layout first, and Open must get the same joint count and offsets.
 * Open reads the joints, moves the root to index 0, enters the names, turns name links into
 * indices, has CheckTree test them, and only then lets CalcBasePoseInverses recurse over them. The
 * scale and flag setters change the shared joints, so skeleton instances over them see the change
 * at their next build.
 */
#include "anim/ZephyrSkeletonShared.h"

#include <cmath>
#include <new>
#include <utility>

#include "core/VekHashTable.h"
#include "core/VekMemChunk.h"
#include "anim/ZephyrFormat.h"

namespace {

using zephyr::format::Tag;

constexpr size_t kReservedPerJoint = 16;  // an area per joint that nothing reads

constexpr size_t AlignSkeletonUp(size_t value, size_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

// Index 0 is stored as 1, because a null value is how FindJoint recognises a missing name.
void* IndexValue(int index) { return reinterpret_cast<void*>(uintptr_t(index) + 1); }

// The bind rotation and translation are numbers every matrix of the skeleton is made from.
bool BindPoseFinite(const ZephyrSkeletonShared::Joint& joint) {
  const VekQuaternion& r = joint.bindRotation;
  const VekVector3& t = joint.bindTranslation;
  for (float v : {r.x, r.y, r.z, r.w, t.x, t.y, t.z}) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

}  // namespace

size_t ZephyrSkeletonShared::GetRequiredMemSize(int jointCount, DataOffsets& offsets) {
  if (jointCount <= 0 || jointCount > zephyr::format::kMaxJoints) return 0;
  offsets.headerSize = sizeof(ZephyrSkeletonShared);
  offsets.jointsOffset =
      AlignSkeletonUp(offsets.headerSize + kReservedPerJoint * size_t(jointCount), alignof(Joint));
  return offsets.jointsOffset + sizeof(Joint) * size_t(jointCount);
}

bool ZephyrSkeletonShared::Open(VekMemChunk& skel, int jointCount, const DataOffsets& offsets,
                                size_t) {
  if (skel.GetId() != Tag("SKEL") || jointCount <= 0 ||
      jointCount > zephyr::format::kMaxJoints) {
    return false;
  }
  mJoints = reinterpret_cast<Joint*>(reinterpret_cast<char*>(this) + offsets.jointsOffset);
  mJointCount = jointCount;
  VekHashTableCode::_Clear(mNameKeys, kNameSlots);
  mEnteredNames = 0;

  // Parent, first-child and next-sibling name hashes of each joint, until they are indices.
  uint32_t links[zephyr::format::kMaxJoints][3];
  int roots = 0;
  for (int i = 0; i < jointCount; ++i) {
    if (!skel.HasNextChild()) return false;
    VekMemChunk jont = skel.ReadNextChild();
    if (!jont.IsValid() || jont.GetId() != Tag("JONT")) return false;
    Joint* joint = new (&mJoints[i]) Joint{};
    joint->nameHash = jont.Read32();
    joint->bindRotation.x = jont.ReadFloat();
    joint->bindRotation.y = jont.ReadFloat();
    joint->bindRotation.z = jont.ReadFloat();
    joint->bindRotation.w = jont.ReadFloat();
    joint->bindTranslation.x = jont.ReadFloat();
    joint->bindTranslation.y = jont.ReadFloat();
    joint->bindTranslation.z = jont.ReadFloat();
    for (uint32_t& link : links[i]) link = jont.Read32();
    if (jont.Failed() || !BindPoseFinite(*joint)) return false;
    joint->flags = _HAS_TRANSFORM_ANIMATION;
    joint->scale = 1.0f;
    // A hash of 0 means no link, so a joint without a parent hash is a root.
    if (links[i][0] == 0) {
      ++roots;
      if (i != 0) {
        // The root always sits at index 0.
        std::swap(mJoints[i], mJoints[0]);
        // The links move with their record. They are still name hashes, so a swap breaks none of
        // them: a root read third goes to index 0, and the joint from there to index 2.
        for (int k = 0; k < 3; ++k) std::swap(links[i][k], links[0][k]);
      }
    }
  }
  for (int i = 0; i < jointCount; ++i) {
    // Names are entered only after the swaps, when each index is final.
    if (VekHashTableCode::_Store(mNameKeys, mNameValues, kNameSlots, mJoints[i].nameHash,
                                 IndexValue(i))) {
      ++mEnteredNames;
    }
  }
  if (roots != 1 || links[0][0] != 0) return false;

  for (int i = 0; i < jointCount; ++i) {
    int8_t* targets[3] = {&mJoints[i].parent, &mJoints[i].firstChild, &mJoints[i].nextSibling};
    for (int k = 0; k < 3; ++k) {
      if (links[i][k] == 0) {
        *targets[k] = -1;
        continue;
      }
      // Indices stay below 64, so they fit the signed byte with -1 left free for none.
      const int index = FindJoint(links[i][k]);
      if (index < 0) return false;
      *targets[k] = int8_t(index);
    }
  }
  // Must come before the inverses: their recursion follows these links and would not stop on a
  // cycle.
  if (!CheckTree()) return false;
  CalcBasePoseInverses(0);
  return true;
}

bool ZephyrSkeletonShared::CheckTree() const {
  if (mJoints[0].parent != -1 || mJoints[0].nextSibling != -1) return false;
  bool reached[zephyr::format::kMaxJoints] = {};
  int8_t stack[zephyr::format::kMaxJoints];
  int depth = 0;
  int count = 1;
  reached[0] = true;
  stack[depth++] = 0;
  while (depth > 0) {
    const int8_t parent = stack[--depth];
    for (int8_t child = mJoints[parent].firstChild; child != -1;
         child = mJoints[child].nextSibling) {
      // A joint met twice (a cycle or a shared child) or hung under another parent than
      // it names would make the recursions over the links wrong or endless.
      if (reached[child] || mJoints[child].parent != parent) return false;
      reached[child] = true;
      ++count;
      // Each joint is pushed at most once, as reached guards it, so the stack can't outgrow its
      // kMaxJoints entries.
      stack[depth++] = child;
    }
  }
  // Joints cut off from the root are caught here: among 6 joints where two name only each other as
  // parent and child, the count stops at 4.
  return count == mJointCount;
}

void ZephyrSkeletonShared::CalcBasePoseInverses(int8_t index) {
  Joint& joint = mJoints[index];
  joint.inverseBind = VekMatrix(joint.bindRotation, joint.bindTranslation);
  // Until the last step inverseBind holds the world bind matrix, and a parent's is ready before
  // its children read it.
  if (joint.parent != -1) joint.inverseBind = joint.inverseBind * mJoints[joint.parent].inverseBind;
  if (joint.nextSibling != -1) CalcBasePoseInverses(joint.nextSibling);
  if (joint.firstChild != -1) CalcBasePoseInverses(joint.firstChild);
  // Inverting has to wait until the outermost call has built the whole tree, since children
  // multiply by their parent's world matrix, not by its inverse.
  if (index == 0) {
    for (int i = 0; i < mJointCount; ++i) mJoints[i].inverseBind = mJoints[i].inverseBind.GetInverseFast();
  }
}

int ZephyrSkeletonShared::FindJoint(uint32_t nameHash) const {
  void* value = VekHashTableCode::_Find(mNameKeys, mNameValues, kNameSlots, nameHash);
  return value ? int(reinterpret_cast<uintptr_t>(value)) - 1 : -1;
}

void ZephyrSkeletonShared::SetJointScale(uint32_t nameHash, float scale) {
  const int index = FindJoint(nameHash);
  if (index < 0) return;
  Joint& joint = mJoints[index];
  joint.scale = scale;
  if (scale != 1.0f) {
    joint.flags |= _HAS_SCALE;
  } else {
    joint.flags &= uint8_t(~_HAS_SCALE);
  }
}

void ZephyrSkeletonShared::SetJointTransformAnimationFlag(uint32_t nameHash, bool flag) {
  const int index = FindJoint(nameHash);
  if (index < 0) return;
  if (flag) {
    mJoints[index].flags |= _HAS_TRANSFORM_ANIMATION;
  } else {
    // The matrix build then uses the joint's bind translation in place of the pose's.
    mJoints[index].flags &= uint8_t(~_HAS_TRANSFORM_ANIMATION);
  }
}
