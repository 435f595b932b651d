#include "anim/ZephyrAnim.h"

#include <cmath>
#include <new>

#include "core/ByteReader.h"
#include "anim/ZephyrFormat.h"

namespace {

// A stream needs at least its start value inside the key data.
bool StreamFits(uint32_t offset, size_t keyBytes) {
  return uint64_t(offset) + zephyr::format::kStartBytes <= keyBytes;
}

// A translation is bias + scale x a signed 16-bit stream value: every one it can take must be
// a finite number, and a joint without streams keeps its bias.
bool TranslationFinite(const VekVector3& bias, float scale, bool hasTranslation) {
  const float reach = hasTranslation ? std::fabs(scale) * 32768.0f : 0.0f;
  for (float b : {bias.x, bias.y, bias.z}) {
    if (!std::isfinite(std::fabs(b) + reach)) return false;
  }
  return true;
}

}  // namespace

bool ZephyrAnim::Open(ByteReader& clipDesc, ByteReader& jointDescs, ZephyrAnimJoint* joints,
                      std::span<const uint8_t> keyData) {
  const uint64_t mask = uint64_t(clipDesc.U32LE()) | uint64_t(clipDesc.U32LE()) << 32;
  mNameHash = clipDesc.U32LE();
  mFrameCount = clipDesc.U16LE();
  mJointCount = clipDesc.U16LE();
  mJoints = joints;
  // The samplers divide by the frame count, and the mask has 64 bits.
  if (clipDesc.Failed() || mFrameCount == 0 || mJointCount > zephyr::format::kMaxClipJoints) {
    return false;
  }
  const uint8_t* keyEnd = keyData.data() + keyData.size();
  for (int j = 0; j < mJointCount; ++j) {
    const bool hasTranslation = (mask >> j) & 1;
    const uint32_t name = jointDescs.U32LE();
    uint32_t rotation[4];
    uint32_t translation[3];
    for (uint32_t& offset : rotation) offset = jointDescs.U32LE();
    for (uint32_t& offset : translation) offset = jointDescs.U32LE();
    VekVector3 bias;
    bias.x = jointDescs.F32LE();
    bias.y = jointDescs.F32LE();
    bias.z = jointDescs.F32LE();
    const float scale = jointDescs.F32LE();
    if (jointDescs.Failed() || !TranslationFinite(bias, scale, hasTranslation)) return false;
    for (uint32_t offset : rotation) {
      if (!StreamFits(offset, keyData.size())) return false;
    }
    if (hasTranslation) {
      for (uint32_t offset : translation) {
        if (!StreamFits(offset, keyData.size())) return false;
      }
    }
    ZephyrAnimJoint* joint = new (&joints[j]) ZephyrAnimJoint;
    joint->Open(this, name, rotation, translation, bias, scale, keyData.data(), keyEnd,
                hasTranslation);
  }
  return true;
}
