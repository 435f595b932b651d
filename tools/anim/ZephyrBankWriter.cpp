/*
 * Turns sampled animation into the bytes of a bank file. AddClip quantises each joint's values to
 * 16 bits, EncodeStream packs each component into its own stream, and AddStream appends that to
 * the shared key data and returns the offset the joint record keeps. WriteBank then lays out the
 * header, clip records, joint records and key data in that order, so every clip must be added
 * before it is called.
 */
#include "tools/anim/ZephyrBankWriter.h"

#include <algorithm>
#include <cmath>

#include "tools/chunk/ChunkWriter.h"

namespace fmt = zephyr::format;

namespace {

constexpr int kMinDelta = -126;  // -127 and -128 are the bytes of the two codes
constexpr int kMaxDelta = 127;
constexpr int kMaxRun = 255;
constexpr float kTranslationRange = 32767.0f;

// The clamp comes before the cast because converting a float outside the int16_t range is
// undefined. A rotation component of 16 gives 16 x 2047 = 32752, which still fits.
int16_t Quantise(float value) {
  const float scaled = std::round(value);
  return int16_t(std::clamp(scaled, -32768.0f, 32767.0f));
}

}  // namespace

uint32_t BankFile::AddStream(const std::vector<uint8_t>& stream) {
  const uint32_t offset = uint32_t(keyData.size());
  keyData.insert(keyData.end(), stream.begin(), stream.end());
  return offset;
}

std::vector<uint8_t> WriteBank(const BankFile& bank) {
  ChunkWriter w;
  uint32_t joints = 0;
  for (const BankClipRecord& clip : bank.clips) joints += uint32_t(clip.joints.size());
  w.U32(bank.magic);
  w.U32(0);
  w.U16(bank.major);
  w.U16(bank.minor);
  // An override changes only the number stored here; the joint records written below still follow
  // clip.joints.
  w.U32(bank.jointCountField.value_or(joints));
  w.U32(bank.sizeValue);
  w.U16(uint16_t(bank.clips.size()));
  w.U16(0);

  w.U32(bank.tagClips);
  w.U32(0);
  for (const BankClipRecord& clip : bank.clips) {
    w.U32(uint32_t(clip.translationMask));
    w.U32(uint32_t(clip.translationMask >> 32));
    w.U32(clip.name);
    w.U16(clip.frames);
    w.U16(clip.jointCountField.value_or(uint16_t(clip.joints.size())));
  }
  w.U32(bank.tagJoints);
  w.U32(0);
  // Joint records form one flat run with no clip index, so they must keep the clip order used
  // above: a clip's first record comes after the joints of all clips before it.
  for (const BankClipRecord& clip : bank.clips) {
    for (const BankJointRecord& joint : clip.joints) {
      w.U32(joint.name);
      for (uint32_t offset : joint.rotation) w.U32(offset);
      for (uint32_t offset : joint.translation) w.U32(offset);
      for (float bias : joint.bias) w.F32(bias);
      w.F32(joint.scale);
    }
  }
  w.U32(bank.tagData);
  w.U32(0);
  w.Bytes(bank.keyData);
  return w.Data();
}

std::vector<uint8_t> EncodeStream(const std::vector<int16_t>& values) {
  std::vector<uint8_t> out;
  auto put16 = [&out](int16_t v) {
    out.push_back(uint8_t(uint16_t(v)));
    out.push_back(uint8_t(uint16_t(v) >> 8));
  };
  if (values.empty()) {
    put16(0);
    return out;
  }
  put16(values[0]);
  size_t i = 1;
  while (i < values.size()) {
    const int16_t previous = values[i - 1];
    if (values[i] == previous) {
      int run = 0;
      // The run length is stored in one byte, so 300 unchanged values become a hold of 255 and a
      // hold of 45.
      while (i < values.size() && values[i] == previous && run < kMaxRun) {
        ++run;
        ++i;
      }
      out.push_back(fmt::kCodeHold);
      out.push_back(uint8_t(run));
      continue;
    }
    const int delta = int(values[i]) - int(previous);
    // After 100, a 105 is the single byte 5, while 400 differs by 300 and takes the absolute code
    // and two bytes. A difference of 0 has already gone to the hold branch.
    if (delta >= kMinDelta && delta <= kMaxDelta) {
      out.push_back(uint8_t(int8_t(delta)));
    } else {
      out.push_back(fmt::kCodeAbsolute);
      put16(values[i]);
    }
    ++i;
  }
  return out;
}

void AddClip(BankFile& bank, const ClipSamples& clip) {
  BankClipRecord record;
  record.name = clip.name;
  record.frames = uint16_t(clip.frames);
  for (size_t j = 0; j < clip.joints.size(); ++j) {
    const ClipSamples::Joint& joint = clip.joints[j];
    BankJointRecord out;
    out.name = joint.name;
    for (int c = 0; c < 4; ++c) {
      std::vector<int16_t> values;
      for (const VekQuaternion& q : joint.rotations) {
        const float component = c == 0 ? q.x : c == 1 ? q.y : c == 2 ? q.z : q.w;
        values.push_back(Quantise(component * 2047.0f));
      }
      out.rotation[c] = bank.AddStream(EncodeStream(values));
    }
    if (joint.translations.empty()) {
      out.bias[0] = joint.constantTranslation.x;
      out.bias[1] = joint.constantTranslation.y;
      out.bias[2] = joint.constantTranslation.z;
    } else {
      // One scale for the three axes, each centred on its own bias.
      float half = 0.0f;
      for (int c = 0; c < 3; ++c) {
        float low = joint.translations[0][c];
        float high = low;
        for (const VekVector3& t : joint.translations) {
          low = std::min(low, t[c]);
          high = std::max(high, t[c]);
        }
        out.bias[c] = (low + high) * 0.5f;
        half = std::max(half, (high - low) * 0.5f);
      }
      // The axis with the widest range sets the scale. If z runs from 0 to 2 and x and y stand
      // still, z has bias 1 and the scale is 1/32767, so its ends become -32767 and 32767. A joint
      // that never moves gets scale 1 to avoid dividing by zero.
      out.scale = half > 0.0f ? half / kTranslationRange : 1.0f;
      for (int c = 0; c < 3; ++c) {
        std::vector<int16_t> values;
        for (const VekVector3& t : joint.translations) {
          values.push_back(Quantise((t[c] - out.bias[c]) / out.scale));
        }
        out.translation[c] = bank.AddStream(EncodeStream(values));
      }
      // Bit j belongs to the joint at index j, so a joint with sampled translations must have an
      // index below 64.
      record.translationMask |= uint64_t(1) << j;
    }
    record.joints.push_back(out);
  }
  bank.clips.push_back(std::move(record));
}
