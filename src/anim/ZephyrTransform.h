#pragma once
// ZephyrTransform and ZephyrJointMask: the per-joint value of a pose (rotation, then
// translation) and a set of skeleton joints (bit j stands for joint j).

#include <cstdint>

#include "core/VekQuaternion.h"
#include "core/VekVector3.h"

struct ZephyrTransform {
  VekQuaternion rotation;
  VekVector3 translation;
};

struct ZephyrJointMask {
  uint64_t bits = 0;

  bool Test(int joint) const { return joint >= 0 && joint < 64 && ((bits >> joint) & 1) != 0; }
  void Set(int joint) {
    if (joint >= 0 && joint < 64) bits |= uint64_t(1) << joint;
  }
  void Clear(int joint) {
    if (joint >= 0 && joint < 64) bits &= ~(uint64_t(1) << joint);
  }
};
