#include "core/VekHash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(CoreHash, NameKeysMatchTheirCheckValuesAndFoldCase) {
  struct Case {
    const char* name;
    uint32_t key;
  } cases[] = {
      {"shell", 0x11E1FC01u},   {"Shell", 0x11E1FC01u},   {"SHELL", 0x11E1FC01u},
      {"mission", 0x8FF60339u}, {"MISSION", 0x8FF60339u}, {"MiSsIoN", 0x8FF60339u},
      // The case bit also folds '[' onto '{' (and '@', '\\' .. '_' onto '`', '|' .. DEL).
      {"[a", 0x6865D7A1u},      {"{a", 0x6865D7A1u},
      // Bytes of 0x80 and above are sign-extended before the fold: 0xFFFFFFE9 enters the
      // hash, not 0xE9 (which would give 0x6C0B6C44).
      {"\xE9", 0xEBF38B44u},    {"\xC9", 0xEBF38B44u},    {"a\xE9" "b", 0xF4E78CC7u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VekHash(c.name).Get(), c.key) << c.name;
  }
  EXPECT_NE(VekHash("shell"), VekHash("shel"));
  EXPECT_NE(VekHash("ab"), VekHash("ba"));
}

TEST(CoreHash, NullAndEmptyNamesAreTheNoNameKey) {
  EXPECT_EQ(VekHash(static_cast<const char*>(nullptr)).Get(), 0u);
  EXPECT_EQ(VekHash("").Get(), 0u);
  EXPECT_EQ(VekHash().Get(), 0u);
  EXPECT_EQ(VekTEMPHash(nullptr), 0u);
  EXPECT_EQ(VekTEMPHash(""), 0u);
}

TEST(CoreHash, CrcMatchesItsCheckValues) {
  EXPECT_EQ(CalcCRC("abc", 3, 0), 0x648CBB73u);
  EXPECT_EQ(CalcCRC("123456789", 9, 0), 0xFC891918u);  // the CRC-32/BZIP2 check value
  const uint8_t bytes[] = {0x61, 0x62, 0x00};
  EXPECT_NE(CalcCRC(bytes, 3, 0), CalcCRC(bytes, 2, 0));  // a zero byte is data, not an end
}

TEST(CoreHash, CrcContinuesAcrossCallsAtEverySplit) {
  const std::string text = "The quick brown fox jumps over the lazy dog\x80\xFF";
  const uint32_t whole = CalcCRC(text.data(), text.size(), 0);
  for (size_t split = 0; split <= text.size(); ++split) {
    uint32_t first = CalcCRC(text.data(), split, 0);
    EXPECT_EQ(CalcCRC(text.data() + split, text.size() - split, first), whole) << split;
  }
}

TEST(CoreHash, CrcOfNothingReturnsThePreviousValueAsItWas) {
  for (uint32_t crc : {0u, 0x648CBB73u, 0xFFFFFFFFu}) {
    EXPECT_EQ(CalcCRC("abc", 0, crc), crc);
    EXPECT_EQ(CalcCRC(nullptr, 5, crc), crc);
  }
}

TEST(CoreHash, AnimationKeysLowerOnlyCapitals) {
  EXPECT_EQ(VekTEMPHash("abc"), 0x648CBB73u);
  EXPECT_EQ(VekTEMPHash("ABC"), 0x648CBB73u);
  EXPECT_EQ(VekTEMPHash("AbC"), 0x648CBB73u);
  const char* clip = "human_rifle_stand_hitfront";
  EXPECT_EQ(VekTEMPHash("HUMAN_RIFLE_STAND_HITFRONT"), CalcCRC(clip, std::strlen(clip), 0));
  // Unlike VekHash, '[' (91) and '{' (123), '@' and '`' stay apart.
  EXPECT_NE(VekTEMPHash("["), VekTEMPHash("{"));
  EXPECT_NE(VekTEMPHash("@"), VekTEMPHash("`"));
  EXPECT_EQ(VekTEMPHash("["), CalcCRC("[", 1, 0));
  // Bytes above 0x7F are taken unsigned and unchanged.
  EXPECT_EQ(VekTEMPHash("\xC9"), CalcCRC("\xC9", 1, 0));
  EXPECT_NE(VekTEMPHash("\xC9"), VekTEMPHash("\xE9"));
}

}  // namespace
