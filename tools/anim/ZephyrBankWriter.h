#pragma once
// ZephyrBankWriter: writes animation bank files (the "BIN_" contents of a "zaa_" chunk) as
// ZephyrAnimBankReader reads them (layout in anim/ZephyrFormat.h), in two layers:
//  - BankFile holds the records as they stand in the file (header fields, clip and joint
//    descriptors with their stream offsets, the key data), so tests can write exact streams
//    and malformed files;
//  - AddClip quantises sampled rotations and translations and encodes their streams (start
//    value, then delta, hold and absolute codes), choosing each joint's translation bias
//    and scale and its bit of the clip's translation mask.
//
//   BankFile bank;
//   AddClip(bank, clip);               // ClipSamples: frames x joints of values
//   std::vector<uint8_t> file = WriteBank(bank);

#include <cstdint>
#include <optional>
#include <vector>

#include "core/VekQuaternion.h"
#include "core/VekVector3.h"
#include "anim/ZephyrFormat.h"

struct BankJointRecord {
  uint32_t name = 0;
  uint32_t rotation[4] = {};     // stream offsets into the key data
  uint32_t translation[3] = {};  // read only when the clip's mask bit is set
  float bias[3] = {};
  float scale = 0.0f;
};

struct BankClipRecord {
  uint64_t translationMask = 0;
  uint32_t name = 0;
  uint16_t frames = 0;
  std::vector<BankJointRecord> joints;
  std::optional<uint16_t> jointCountField;  // written instead of joints.size()
};

struct BankFile {
  uint32_t magic = zephyr::format::kBankMagic;
  uint16_t major = zephyr::format::kBankMajor;
  uint16_t minor = zephyr::format::kBankMinor;
  uint32_t sizeValue = 0;
  std::optional<uint32_t> jointCountField;  // written instead of the sum of the clips' joints
  uint32_t tagClips = zephyr::format::kTagClips;
  uint32_t tagJoints = zephyr::format::kTagJoints;
  uint32_t tagData = zephyr::format::kTagData;
  std::vector<BankClipRecord> clips;
  std::vector<uint8_t> keyData;

  // Appends a stream to the key data; returns its offset.
  uint32_t AddStream(const std::vector<uint8_t>& stream);
};

std::vector<uint8_t> WriteBank(const BankFile& bank);

// A stream of quantised values, one per frame: the start value, then for each later frame a
// delta byte (-126 to 127), a hold code for a run of unchanged values, or an absolute value.
std::vector<uint8_t> EncodeStream(const std::vector<int16_t>& values);

// A clip as sampled values: frames entries per joint.
struct ClipSamples {
  struct Joint {
    uint32_t name = 0;                      // VekTEMPHash of the joint's name
    std::vector<VekQuaternion> rotations;   // one per frame, components within [-16, 16]
    std::vector<VekVector3> translations;   // one per frame, or empty for none
    VekVector3 constantTranslation{0.0f, 0.0f, 0.0f};  // the bias when empty
  };
  uint32_t name = 0;
  int frames = 0;
  std::vector<Joint> joints;
};

// Quantises and encodes a clip into the bank: rotation components x 2047, translations as
// bias + scale x value with the bias at the middle of each axis's range.
void AddClip(BankFile& bank, const ClipSamples& clip);
