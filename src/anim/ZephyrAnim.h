#pragma once
// ZephyrAnim: one clip of an animation bank: its name, frame count and joints. It lives in
// its bank's allocation; its joints point into the bank's copy of the key data. A clip has
// at least one frame and at most 64 joints (the width of its translation mask).

#include <cstdint>
#include <span>

#include "anim/ZephyrAnimJoint.h"

class ByteReader;

class ZephyrAnim {
 public:
  // Fills the clip from its 16-byte descriptor (read from clipDesc) and its joints from the
  // next joint descriptors of jointDescs. False for 0 frames, more than 64 joints, a stream
  // offset outside the key data or descriptors that run short.
  bool Open(ByteReader& clipDesc, ByteReader& jointDescs, ZephyrAnimJoint* joints,
            std::span<const uint8_t> keyData);

  uint32_t GetNameHash() const { return mNameHash; }
  uint16_t GetFrameCount() const { return mFrameCount; }
  uint16_t GetJointCount() const { return mJointCount; }
  const ZephyrAnimJoint& GetJoint(int index) const { return mJoints[index]; }

 private:
  ZephyrAnimJoint* mJoints = nullptr;
  uint32_t mNameHash = 0;
  uint16_t mFrameCount = 0;
  uint16_t mJointCount = 0;
};
