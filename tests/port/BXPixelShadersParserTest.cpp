/*
 * Runs the pixel shader parser over a table of small shader files and compares what it stores with
 * what each row expects. A file is split into sections by starred headers, and each of the three
 * section types has a slot with its program text and the sampler target blocks read before that
 * text. Target blocks are folded into strings of eight letters, so a row can state a whole
 * configuration in one word. Both tests share the table: the first parses whole files through the
 * string overload, the second parses every prefix of them through the byte span overload.
 */
#include "port/BXPixelShadersParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ExactBuffer.h"

namespace {

// A configuration written as one letter per sampler 0 to 7: '2' 2D, '3' 3D, 'c' cube,
// 'r' rectangle, '?' anything else (or a projected entry, which the file never sets).
std::string Letters(const BXPSTargetConfig& config) {
  std::string out;
  for (const BXPSTgtCfg& entry : config) {
    char c = '?';
    // A projected entry stays '?', and no row expects a '?', so a parser that set the flag would
    // fail the comparison.
    if (!entry.projected) {
      switch (entry.target) {
        case kBXTarget2D: c = '2'; break;
        case kBXTarget3D: c = '3'; break;
        case kBXTargetCube: c = 'c'; break;
        case kBXTargetRect: c = 'r'; break;
      }
    }
    out += c;
  }
  return out;
}

// Gives one string per block in stored order, so comparing the lists also checks the number and
// the order of the blocks.
std::vector<std::string> Letters(const BXVector<BXPSTargetConfig>& configs) {
  std::vector<std::string> out;
  for (const BXPSTargetConfig& config : configs) out.push_back(Letters(config));
  return out;
}

// What one slot holds; a slot without a section has an empty text and no configurations.
struct Slot {
  std::string text;
  std::vector<std::string> configs;
};

// One file and its expected result. The slots are compared even when `parsed` is false, because
// sections read before an error stay stored.
struct Case {
  const char* name;
  std::string file;
  bool parsed;
  Slot arb, ati, d3d;
};

// Must be defined before kCases, whose rows copy it: objects of one file are initialised in the
// order of their definitions.
const Slot kEmpty{"", {}};

// A header is five stars, the keyword and five stars with no blank between them, and the file must
// begin with one. A sampler that a block does not name is 2D, so "1=CUBE 2=3D 7=Rect" gives
// "2c32222r": samplers 0 and 3 to 6 keep their '2'. A block counts only as a whole: one bad entry,
// such as sampler 8, a sign or a missing tgtend, turns everything from its tgtbegin on into
// program text, while the blocks before it stay. A second section of the same type replaces the
// text and the blocks of the first.
const Case kCases[] = {
    {"plain arb section", "*****arb*****\n!!ARBfp1.0\nEND\n", true,
     {"!!ARBfp1.0\nEND\n", {}}, kEmpty, kEmpty},
    {"type keyword in capitals", "*****ARB*****\nMOV;\n", true, {"MOV;\n", {}}, kEmpty, kEmpty},
    {"type keyword in mixed case", "*****aTi*****A", true, kEmpty, {"A", {}}, kEmpty},
    {"blank between keyword and mark", "*****arb *****\nMOV;\n", false, kEmpty, kEmpty, kEmpty},
    {"blank between mark and keyword", "***** arb*****\nMOV;\n", false, kEmpty, kEmpty, kEmpty},
    {"blank line before the first header", "\n*****arb*****\nMOV;\n", false, kEmpty, kEmpty,
     kEmpty},
    {"comment before the first header", "// first\n*****arb*****\nMOV;\n", false, kEmpty, kEmpty,
     kEmpty},
    {"empty file", "", false, kEmpty, kEmpty, kEmpty},
    {"unknown type keyword", "*****glsl*****\nX", false, kEmpty, kEmpty, kEmpty},
    {"keyword with more letters", "*****arbx*****\nX", false, kEmpty, kEmpty, kEmpty},
    {"all three types in any order", "*****d3d*****D*****ati*****A*****arb*****R", true,
     {"R", {}}, {"A", {}}, {"D", {}}},
    {"header only", "*****arb*****", true, {"", {}}, kEmpty, kEmpty},

    // Target blocks.
    {"entry without blanks", "*****arb*****\ntgtbegin\n0=rect\ntgtend\nMOV;", true,
     {"MOV;", {"r2222222"}}, kEmpty, kEmpty},
    {"entry with blanks", "*****arb*****\ntgtbegin\n0 = rect\ntgtend\nMOV;", true,
     {"MOV;", {"r2222222"}}, kEmpty, kEmpty},
    {"entry over lines with comments",
     "*****arb*****\ntgtbegin // samplers\n0 // unit\n\t= // is\r\nrect // a rectangle\r"
     "tgtend\nMOV;",
     true, {"MOV;", {"r2222222"}}, kEmpty, kEmpty},
    {"entries on one line, any letter case", "*****arb*****TgtBegin 1=CUBE 2=3D 7=Rect TGTEND MOV;",
     true, {"MOV;", {"2c32222r"}}, kEmpty, kEmpty},
    {"sampler named twice keeps the later target",
     "*****arb*****\ntgtbegin\n1 = cube\n1 = 3d\ntgtend\nMOV;", true, {"MOV;", {"23222222"}},
     kEmpty, kEmpty},
    {"blocks in file order",
     "*****arb*****\ntgtbegin 0=2d tgtend\ntgtbegin 0=rect 1=cube tgtend\nMOV;", true,
     {"MOV;", {"22222222", "rc222222"}}, kEmpty, kEmpty},
    {"leading zeros in a sampler number", "*****arb*****tgtbegin 0007=rect tgtend X", true,
     {"X", {"2222222r"}}, kEmpty, kEmpty},
    {"sampler 8 makes its block text",
     "*****arb*****\ntgtbegin\n0 = 2d\n8 = rect\ntgtend\nMOV;", true,
     {"tgtbegin\n0 = 2d\n8 = rect\ntgtend\nMOV;", {}}, kEmpty, kEmpty},
    {"sampler 2^32 does not wrap to 0", "*****arb*****tgtbegin 4294967296=rect tgtend X", true,
     {"tgtbegin 4294967296=rect tgtend X", {}}, kEmpty, kEmpty},
    {"long digit run", "*****arb*****tgtbegin 99999999999999999999999=rect tgtend X", true,
     {"tgtbegin 99999999999999999999999=rect tgtend X", {}}, kEmpty, kEmpty},
    {"block without entries", "*****arb*****\ntgtbegin\ntgtend\nMOV;", true,
     {"tgtbegin\ntgtend\nMOV;", {}}, kEmpty, kEmpty},
    {"unknown target keyword", "*****arb*****tgtbegin 0=1d tgtend X", true,
     {"tgtbegin 0=1d tgtend X", {}}, kEmpty, kEmpty},
    {"signed sampler number", "*****arb*****tgtbegin +0=2d tgtend X", true,
     {"tgtbegin +0=2d tgtend X", {}}, kEmpty, kEmpty},
    {"unterminated block", "*****arb*****tgtbegin 0=2d ", true, {"tgtbegin 0=2d ", {}}, kEmpty,
     kEmpty},
    {"a failed block after a good one is text",
     "*****arb*****\ntgtbegin 3=cube tgtend\ntgtbegin 3=cube\nMOV;", true,
     {"tgtbegin 3=cube\nMOV;", {"222c2222"}}, kEmpty, kEmpty},

    // Separators and program text.
    {"blank and comment lines after the header and a block",
     "*****arb*****\r\n\r\n// note\n  \t\ntgtbegin 0=rect tgtend\n\n// after\n\t\n"
     "!!ARBfp1.0\n",
     true,
     {"!!ARBfp1.0\n", {"r2222222"}}, kEmpty, kEmpty},
    {"comment to the end of the file", "*****arb*****// nothing else", true, {"", {}}, kEmpty,
     kEmpty},
    {"text keeps its blanks, comments and line ends",
     "*****arb*****\nMOV; // c\n\n  END\n\n*****ati*****\nA", true,
     {"MOV; // c\n\n  END\n\n", {}}, {"A", {}}, kEmpty},
    {"text stops at the mark inside a line", "*****arb*****\nMOV; *****ati*****\nATI", true,
     {"MOV; ", {}}, {"ATI", {}}, kEmpty},
    {"two arb sections keep the second",
     "*****arb*****\ntgtbegin 0=cube tgtend\nFIRST\n*****arb*****\ntgtbegin 0=3d tgtend\nSECOND\n",
     true, {"SECOND\n", {"32222222"}}, kEmpty, kEmpty},
    {"a later section without blocks drops the earlier blocks",
     "*****arb*****tgtbegin 0=cube tgtend A*****arb*****B", true, {"B", {}}, kEmpty, kEmpty},
    {"a bad header after good sections keeps them",
     "*****arb*****\nA\n*****ati*****\nB\n*****xyz*****\nC\n", false, {"A\n", {}}, {"B\n", {}},
     kEmpty},
    {"a mark at the end of the file", "*****arb*****\nA\n*****", false, {"A\n", {}}, kEmpty,
     kEmpty},
    {"six stars begin no header", "*****arb*****\nA******ati*****B", false, {"A", {}}, kEmpty,
     kEmpty},
    {"a NUL byte is text", std::string("*****arb*****A\0B", 16), true,
     {std::string("A\0B", 3), {}}, kEmpty, kEmpty},
};

// The trace puts the row and the slot into every failure message, since one loop runs all rows.
// The text is rebuilt from pointer and size because it may hold a NUL.
void ExpectSlot(const BXPSSource& source, const Slot& slot, const char* caseName,
                const char* slotName) {
  SCOPED_TRACE(std::string(caseName) + ", slot " + slotName);
  EXPECT_EQ(std::string(source.text.data(), source.text.size()), slot.text);
  EXPECT_EQ(Letters(source.configs), slot.configs);
}

TEST(BXPixelShadersParser, GrammarTable) {
  for (const Case& c : kCases) {
    // A new result for each row keeps what an earlier row stored from satisfying a later one.
    BXPSSources sources;
    // The length is passed along because a plain C string would end at the NUL inside the last
    // row's file.
    BXString text(c.file.data(), c.file.size());
    EXPECT_EQ(bxParsePixelShaders(text, sources), c.parsed) << c.name;
    ExpectSlot(sources[kBXPSTypeARB], c.arb, c.name, "arb");
    ExpectSlot(sources[kBXPSTypeATI], c.ati, c.name, "ati");
    ExpectSlot(sources[kBXPSTypeD3D], c.d3d, c.name, "d3d");
  }
}

// Every fixture cut at every length, each cut in a heap block of exactly its size: the
// sanitizers report any read past the span, and whatever is stored lies inside it.
TEST(BXPixelShadersParser, EveryCutStaysInsideTheText) {
  for (const Case& c : kCases) {
    // Both ends count: length 0 is the empty file and the last length is the whole one.
    for (size_t length = 0; length <= c.file.size(); ++length) {
      ExactBuffer cut(std::vector<uint8_t>(c.file.begin(), c.file.begin() + length));
      BXPSSources sources;
      bool parsed = bxParsePixelShaders(std::span<const uint8_t>(cut.data(), cut.size()), sources);
      // Sections do not overlap and headers are not stored, so the sum over the slots cannot
      // exceed the cut. The row with all three types has 42 bytes, of which 3 are stored.
      size_t stored = 0;
      for (const BXPSSource& source : sources) stored += source.text.size();
      EXPECT_LE(stored, length) << c.name << " cut at " << length;
      if (length == c.file.size()) {
        // Just the whole file has a known result. A cut may parse where the file does not, for
        // instance when it ends before the bad header.
        EXPECT_EQ(parsed, c.parsed) << c.name;
      }
      // A cut inside the first header never parses.
      if (length < 13) {
        // The shortest header takes 5 + 3 + 5 = 13 characters.
        EXPECT_FALSE(parsed) << c.name << " cut at " << length;
      }
    }
  }
}

}  // namespace
