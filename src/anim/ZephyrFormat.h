#pragma once
// The two binary formats of the animation library, described once: the readers here and the
// writers in tools/anim both use these constants, so they cannot drift apart.
//
// Skin files are chunk trees (core/VekChunkFormat.h) whose tags are compared as the word
// c0 << 24 | c1 << 16 | c2 << 8 | c3, so the four tag letters stand reversed in the file
// ("ZAFF" is stored as the bytes F, F, A, Z). Children of "ZAFF", in this fixed order:
//   "VERS"  u16 major (8), u16 minor (0)
//   "SIZE"  seven 32-bit values: materials, joint sets, skins, joints, three unused
//   "MTLS"  one child per material (not read)
//   "JSTS"  one "JSET" per joint set: u32 n, n u32 primary indices, u32 m, m u32 secondary
//   "SKNS"  one child per skin (not read)
//   "SKEL"  one "JONT" per joint: the fields of SkinJontField below
//
// Animation bank files are flat little-endian records:
//   header (24 bytes, BankHeader offsets), the descriptor block (tag word "clips", N clip
//   descriptors, tag word "joints", J joint descriptors, tag word "data", each tag word
//   followed by an unused word), then the key data up to the end of the chunk. Stream
//   offsets count from the first key byte. A stream: s16 start value, then codes:
//   kCodeAbsolute + s16 (the value; one frame), kCodeHold + u8 n (n frames unchanged), any
//   other byte a signed delta (one frame).

#include <cstdint>

namespace zephyr::format {

// A tag word as the skin reader compares it, with the sign extension of the letters.
constexpr uint32_t Tag(const char (&name)[5]) {
  return uint32_t(int32_t(int8_t(name[0]))) << 24 | uint32_t(int32_t(int8_t(name[1]))) << 16 |
         uint32_t(int32_t(int8_t(name[2]))) << 8 | uint32_t(int32_t(int8_t(name[3])));
}
static_assert(Tag("ZAFF") == 0x5A414646u);

// Skin files.
constexpr uint16_t kSkinMajor = 8;
constexpr uint16_t kSkinMinor = 0;
constexpr int kSizeValues = 7;   // "SIZE": materials, joint sets, skins, joints, 3 unused
constexpr int kMaxJoints = 64;   // links are signed bytes and the name table has 64 slots
constexpr int kJointSetPrimary = 32;
constexpr int kJointSetSecondary = 16;
constexpr int kMaxJointSets = 255;  // the count is kept in one byte
// "JONT": u32 name, 4 floats rotation x y z w, 3 floats translation, u32 parent, first
// child and next sibling names (0 for none).
constexpr uint32_t kJontBytes = 4 + 16 + 12 + 12;

// Bank files.
constexpr uint32_t kBankMagic = 0x414E4D53u;  // bytes 53 4D 4E 41
constexpr uint16_t kBankMajor = 8;
constexpr uint16_t kBankMinor = 0;
constexpr uint32_t kTagClips = 0x414E494Du;   // bytes 4D 49 4E 41
constexpr uint32_t kTagJoints = 0x414A4E54u;  // bytes 54 4E 4A 41
constexpr uint32_t kTagData = 0x41444154u;    // bytes 54 41 44 41
constexpr int kMaxClips = 256;                // the clip name table's slots
constexpr int kMaxClipJoints = 64;            // the width of the translation mask

struct BankHeader {
  static constexpr uint32_t kMagic = 0;         // u32
  static constexpr uint32_t kMajor = 8;         // u16
  static constexpr uint32_t kMinor = 10;        // u16
  static constexpr uint32_t kJointCount = 12;   // u32: J, the sum of the clips' joints
  static constexpr uint32_t kSizeValue = 16;    // u32: not relied on
  static constexpr uint32_t kClipCount = 20;    // u16: N
  static constexpr uint32_t kBytes = 24;
};

struct ClipDesc {
  static constexpr uint32_t kMask = 0;          // u64: bit j, joint j has translation
  static constexpr uint32_t kName = 8;          // u32
  static constexpr uint32_t kFrames = 12;       // u16
  static constexpr uint32_t kJoints = 14;       // u16
  static constexpr uint32_t kBytes = 16;
};

struct JointDesc {
  static constexpr uint32_t kName = 0;          // u32
  static constexpr uint32_t kRotation = 4;      // 4 x u32 stream offsets x, y, z, w
  static constexpr uint32_t kTranslation = 20;  // 3 x u32 stream offsets x, y, z
  static constexpr uint32_t kBias = 32;         // 3 floats
  static constexpr uint32_t kScale = 44;        // float
  static constexpr uint32_t kBytes = 48;
};

constexpr uint32_t kTagWordBytes = 8;  // a tag word and the unused word after it

// Bytes of the descriptor block for N clips and J joint descriptors.
constexpr uint64_t DescriptorBytes(uint64_t clips, uint64_t joints) {
  return 3 * kTagWordBytes + clips * ClipDesc::kBytes + joints * JointDesc::kBytes;
}
static_assert(DescriptorBytes(1, 1) == 24 + 16 + 48);

// Stream codes.
constexpr uint8_t kCodeHold = 0x80;
constexpr uint8_t kCodeAbsolute = 0x81;
constexpr int kStartBytes = 2;
// A rotation component is the stream value times this; a translation is bias + scale x value.
constexpr float kRotationScale = 1.0f / 2047.0f;

}  // namespace zephyr::format
