#pragma once
// ZephyrSkeleton<N>: the per-object skeleton instance over a shared skeleton of at most N
// joints (N = 32 or 64). From the static pose it is opened with and the object's root
// matrix it builds one world matrix per joint (row vectors: world = local x parent world).
// The owner holds it as a plain member; nothing here allocates.

#include <cstdint>

#include "core/VekMatrix.h"
#include "anim/ZephyrSkeletonShared.h"

template <int N>
class ZephyrPoseStatic;

template <int N>
class alignas(16) ZephyrSkeleton {
  static_assert(N == 32 || N == 64);

 public:
  ZephyrSkeleton();
  ~ZephyrSkeleton() { mShared = nullptr; }
  ZephyrSkeleton(const ZephyrSkeleton&) = delete;
  ZephyrSkeleton& operator=(const ZephyrSkeleton&) = delete;

  // Stores both; false (nothing stored) for a shared skeleton of more than N joints.
  bool Open(ZephyrSkeletonShared& shared, ZephyrPoseStatic<N>& pose);
  void Close() { mShared = nullptr; }

  // Every world matrix from the static pose. Joint 0 takes its pose rotation without
  // translation, times the root matrix: the object's motion is in the root matrix.
  void BuildWorldMatrices(const VekMatrix& root);
  // One joint, then its next sibling's and first child's subtrees.
  void BuildWorldMatricesRecurseFast(int8_t joint);
  // The subtrees of the joint's next sibling and first child, not the joint itself (after
  // an owner rotated the joint's world matrix). The flag is not used.
  void BuildChildrenWorldMatrices(int joint, bool flag)
    requires(N == 32);

  ZephyrSkeletonShared* GetShared() const { return mShared; }
  ZephyrPoseStatic<N>* GetPose() const { return mPose; }
  VekMatrix& GetWorldMatrix(int joint) { return mWorld[joint]; }
  const VekMatrix& GetWorldMatrix(int joint) const { return mWorld[joint]; }

 private:
  ZephyrSkeletonShared* mShared = nullptr;
  ZephyrPoseStatic<N>* mPose = nullptr;
  VekMatrix mWorld[N];  // model or world space, one per joint
};

extern template class ZephyrSkeleton<32>;
extern template class ZephyrSkeleton<64>;
