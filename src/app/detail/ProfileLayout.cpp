/*
 * Converts a player profile between its in-memory record and a flat little-endian byte image,
 * driven by one table of offsets, element kinds, counts and accessors. The writer and the byte
 * swapper place data by the table's offsets, while the reader consumes the image front to back in
 * table order. Both agree only because the rows are ascending and gapless, which a compile-time
 * check enforces. The crc and dirty fields are copied like the others; no checksum is computed or
 * compared here.
 */
#include "app/detail/ProfileLayout.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/ByteReader.h"

namespace profile_layout {
namespace {

using P = PlayerProfile::tProfile;

// The lambda captures nothing, so it converts to the plain function pointer in Field and the table
// can be constexpr. For an array member the address taken is also that of its first element.
#define PROFILE_FIELD(off, kind, count, member) \
  Field{#member, off, Kind::kind, count, [](P& p) -> void* { return &(p.member); }, false}
#define PROFILE_SECRET(off, kind, count, member) \
  Field{#member, off, Kind::kind, count, [](P& p) -> void* { return &(p.member); }, true}

// Row order is the read order. The check below sees only offsets, kinds and counts, so a count
// must also match the member's real element count in the record.
constexpr std::array kFields = {
    PROFILE_FIELD(0, kU8, 1, inUse),
    PROFILE_FIELD(1, kU8, 1, reserved1),
    PROFILE_FIELD(2, kU16, 16, name),
    PROFILE_FIELD(34, kU8, 6, reserved34),
    PROFILE_FIELD(40, kU8, 1, game.flag0),
    PROFILE_FIELD(41, kU8, 1, game.rumble),
    PROFILE_FIELD(42, kU8, 1, game.autoAim),
    PROFILE_FIELD(43, kU8, 2, game.flags34),
    PROFILE_FIELD(45, kU8, 1, game.heroes),
    PROFILE_FIELD(46, kU8, 1, game.firstPerson),
    PROFILE_FIELD(47, kU8, 1, game.metagameAllMaps),
    PROFILE_FIELD(48, kU8, 1, game.difficulty),
    PROFILE_FIELD(49, kU8, 3, game.yFlip),
    PROFILE_FIELD(52, kU16, 258, game.bindings),
    PROFILE_FIELD(568, kF32, 3, game.mouseSensitivity),
    PROFILE_FIELD(580, kU8, 16, game.progress),
    PROFILE_FIELD(596, kU8, 3, game.joystickSensitivity),
    PROFILE_FIELD(599, kU8, 1, game.teamDamage),
    PROFILE_FIELD(600, kU32, 1, game.unlockables),
    PROFILE_FIELD(604, kU8, 15, game.cleared604),
    PROFILE_FIELD(619, kU8, 1, game.reserved619),
    PROFILE_FIELD(620, kU8, 1, sound.volumeB),
    PROFILE_FIELD(621, kU8, 1, sound.volumeA),
    PROFILE_FIELD(622, kU8, 1, sound.volumeC),
    PROFILE_FIELD(623, kU8, 1, sound.speakerConfig),
    PROFILE_FIELD(624, kU8, 1, sound.mixerConfig),
    PROFILE_FIELD(625, kU8, 1, sound.effectsOn),
    PROFILE_FIELD(626, kU8, 1, sound.volumeD),
    PROFILE_FIELD(627, kU8, 1, sound.bassManagement),
    PROFILE_FIELD(628, kU8, 30, sound.cleared628),
    PROFILE_FIELD(658, kU8, 3, online.bytes0),
    PROFILE_FIELD(661, kU8, 1, online.byte3),
    PROFILE_FIELD(662, kU8, 32, online.accountText1),
    PROFILE_FIELD(694, kU8, 64, online.accountText2),
    PROFILE_SECRET(758, kU8, 32, online.accountText3),
    PROFILE_FIELD(790, kU8, 9, online.bytes132),
    PROFILE_FIELD(799, kU8, 1, online.reserved799),
    PROFILE_FIELD(800, kU8, 27, online.cleared800),
    PROFILE_FIELD(827, kU8, 16, online.toolTipsSeen),
    PROFILE_FIELD(843, kU8, 1, online.toolTipsOn),
    PROFILE_FIELD(844, kU8, 1, online.toolTipsAutomatic),
    PROFILE_FIELD(845, kU8, 32, online.cleared845),
    PROFILE_FIELD(877, kU8, 3, online.reserved877),
    PROFILE_FIELD(880, kU8, 1, pc.joystickEnabled),
    PROFILE_FIELD(881, kU8, 1, pc.reserved881),
    PROFILE_FIELD(882, kU16, 1, pc.screenWidth),
    PROFILE_FIELD(884, kU16, 1, pc.screenHeight),
    PROFILE_FIELD(886, kU8, 1, pc.windowed),
    PROFILE_FIELD(887, kU8, 1, pc.vsync),
    PROFILE_FIELD(888, kU32, 1, pc.multisampleType),
    PROFILE_FIELD(892, kU32, 1, pc.multisampleQuality),
    PROFILE_FIELD(896, kU32, 7, pc.renderOptions.values),
    PROFILE_FIELD(924, kU8, 3, pc.renderOptions.flags),
    PROFILE_FIELD(927, kU8, 1, pc.renderOptions.pad),
    PROFILE_FIELD(928, kF32, 4, pc.renderOptions.levels),
    PROFILE_FIELD(944, kU8, 32, pc.joinAddress),
    PROFILE_FIELD(976, kU8, 88, pc.cleared976),
    PROFILE_FIELD(1064, kU8, 36, reserved1064),
    PROFILE_FIELD(1100, kU32, 1, reserved1100),
    PROFILE_FIELD(1104, kU8, 1, dirty),
    PROFILE_FIELD(1105, kU8, 3, reserved1105),
    PROFILE_FIELD(1108, kU32, 1, crc),
};

#undef PROFILE_FIELD
#undef PROFILE_SECRET

// The fields follow each other without gap or overlap and end at the record's size.
constexpr bool CoversImage() {
  size_t next = 0;
  for (const Field& f : kFields) {
    // For example, game.bindings starts at 52 and holds 258 two-byte elements, so the next row
    // must start at 52 + 516 = 568.
    if (f.offset != next) return false;
    next += Width(f.kind) * f.count;
  }
  return next == kImageSize;
}
static_assert(CoversImage(), "the profile fields must cover the 1,112-byte image exactly");

}  // namespace

std::span<const Field> Fields() { return kFields; }

void WriteImage(const PlayerProfile::tProfile& profile, uint8_t* image) {
  // The accessors take a mutable reference because the reader shares them.
  auto& record = const_cast<PlayerProfile::tProfile&>(profile);  // read only
  for (const Field& f : kFields) {
    const size_t width = Width(f.kind);
    uint8_t* out = image + f.offset;
    if (f.memoryOnly) {
      // The zeros keep the field's place, so later offsets do not move.
      std::memset(out, 0, width * f.count);
      continue;
    }
    const auto* in = static_cast<const uint8_t*>(f.at(record));
    for (size_t i = 0; i < f.count; ++i) {
      uint32_t v = 0;
      if (width == 1) {
        v = in[i];
      } else if (width == 2) {
        uint16_t u;
        std::memcpy(&u, in + 2 * i, 2);
        v = u;
      } else {
        std::memcpy(&v, in + 4 * i, 4);  // floats by their bits
      }
      // Shifting puts the lowest byte first whatever the host's byte order: a screenWidth of 1024
      // (0x0400) becomes 00 04 at offsets 882 and 883.
      for (size_t b = 0; b < width; ++b) out[width * i + b] = static_cast<uint8_t>(v >> (8 * b));
    }
  }
}

bool ReadImage(std::span<const uint8_t> image, PlayerProfile::tProfile& out) {
  // Bytes beyond kImageSize are ignored, and the min keeps first() within a shorter span.
  ByteReader reader(image.first(std::min(image.size(), kImageSize)));
  // Filled in place of out, so a failed read leaves the caller's profile as it was.
  PlayerProfile::tProfile record;
  for (const Field& f : kFields) {
    auto* dst = static_cast<uint8_t*>(f.at(record));
    for (size_t i = 0; i < f.count; ++i) {
      switch (f.kind) {
        case Kind::kU8: dst[i] = reader.U8(); break;
        case Kind::kU16: {
          uint16_t v = reader.U16LE();
          std::memcpy(dst + 2 * i, &v, 2);
          break;
        }
        case Kind::kU32:
        // Floats travel as raw 32-bit patterns, with no numeric conversion.
        case Kind::kF32: {
          uint32_t v = reader.U32LE();
          std::memcpy(dst + 4 * i, &v, 4);
          break;
        }
      }
    }
    // The bytes still had to be read to advance the reader to the next field; their values are
    // then dropped.
    if (f.memoryOnly) std::memset(dst, 0, Width(f.kind) * f.count);
  }
  if (reader.Failed()) return false;
  out = record;
  return true;
}

// Applying it twice restores the image, so one function serves both directions.
void SwapImage(uint8_t* image) {
  for (const Field& f : kFields) {
    const size_t width = Width(f.kind);
    if (width == 1) continue;
    for (size_t i = 0; i < f.count; ++i) {
      // Each element is reversed on its own, so arrays such as name keep their element order.
      uint8_t* e = image + f.offset + width * i;
      std::reverse(e, e + width);
    }
  }
}

}  // namespace profile_layout
