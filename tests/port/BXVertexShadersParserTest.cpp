/*
 * Runs the vertex shader parser over a table of small files and compares the program text and the
 * register table built from the dcl_ lines in front of it. A declaration names a usage, an index
 * and a register, and fills one cell of a table addressed by usage and index. Whatever does not
 * read as a declaration starts the program text. As both tests walk the same rows, a new row is
 * checked whole and at every cut.
 */
#include "port/BXVertexShadersParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ExactBuffer.h"

namespace {

// Usage numbers of the declarations the cases use.
constexpr uint8_t kPosition = 0;
constexpr uint8_t kNormal = 3;
constexpr uint8_t kTexcoord = 5;
constexpr uint8_t kColor = 10;
constexpr uint8_t kSample = 13;

// One expected cell: `reg` is the register stored at row `usage`, column `index`.
struct Decl {
  uint8_t usage, index, reg;
};

struct Case {
  const char* name;
  std::string file;
  bool parsed;
  std::string text;          // slot 0's text
  std::vector<Decl> decls;   // every other entry stays 255
};

// Index 15 and register 13 are the highest accepted. The first line that fails as a declaration
// becomes text together with all that follows, even if valid declarations come later: after
// "dcl_position v0", which has no index, color0 stays undeclared. In "positiont0" the keyword
// position matches, but a 't' stands where the index must begin. Naming texcoord2 twice, with v4
// and v9, leaves 9 in its cell, and a second section starts with an empty table.
const Case kCases[] = {
    {"declarations then the program",
     "*****arb*****\ndcl_position0 v0\ndcl_color0 v3\n!!ARBvp1.0\nEND\n", true,
     "!!ARBvp1.0\nEND\n", {{kPosition, 0, 0}, {kColor, 0, 3}}},
    {"no declarations: all 255", "*****arb*****\n!!ARBvp1.0\nEND\n", true, "!!ARBvp1.0\nEND\n",
     {}},
    {"usage without index makes the rest text",
     "*****arb*****\ndcl_normal0 v1\ndcl_position v0\ndcl_color0 v3\nEND", true,
     "dcl_position v0\ndcl_color0 v3\nEND", {{kNormal, 0, 1}}},
    {"positiont is read as position with a bad index",
     "*****arb*****\ndcl_positiont0 v0\ndcl_color0 v3\nEND", true,
     "dcl_positiont0 v0\ndcl_color0 v3\nEND", {}},
    {"repeated usage and index keeps the later register",
     "*****arb*****\ndcl_texcoord2 v4\ndcl_texcoord2 v9\nEND", true, "END", {{kTexcoord, 2, 9}}},
    {"highest index and register", "*****arb*****dcl_sample15 v13 END", true, "END",
     {{kSample, 15, 13}}},
    {"index 16 is text", "*****arb*****dcl_texcoord16 v1 END", true,
     "dcl_texcoord16 v1 END", {}},
    {"register 14 is text", "*****arb*****dcl_texcoord1 v14 END", true,
     "dcl_texcoord1 v14 END", {}},
    {"index 2^32 does not wrap to 0", "*****arb*****dcl_color4294967296 v1 END", true,
     "dcl_color4294967296 v1 END", {}},
    {"register with a long digit run", "*****arb*****dcl_color0 v000000000000000000000000001 END",
     true, "END", {{kColor, 0, 1}}},
    {"keywords in any case, v exactly",
     "*****ARB*****DCL_TEXCOORD3 v7\nDcl_Normal0 V1\nEND", true, "Dcl_Normal0 V1\nEND",
     {{kTexcoord, 3, 7}}},
    {"no blank before v", "*****arb*****dcl_texcoord0v1 END", true, "END", {{kTexcoord, 0, 1}}},
    {"blank between keyword and index", "*****arb*****dcl_texcoord 0 v1 END", true,
     "dcl_texcoord 0 v1 END", {}},
    {"blank and comment lines after the header and declarations",
     "*****arb*****\r\n// inputs\r\n\r\ndcl_position0 v0 // where\n\n\t// more\n"
     "dcl_normal0 v2\n  \n"
     "!!ARBvp1.0\n",
     true, "!!ARBvp1.0\n", {{kPosition, 0, 0}, {kNormal, 0, 2}}},
    {"two sections keep the second, declarations anew",
     "*****arb*****dcl_position0 v0 FIRST\n*****arb*****dcl_color1 v5 SECOND\n", true,
     "SECOND\n", {{kColor, 1, 5}}},
    {"text stops at the mark inside a line", "*****arb*****dcl_position0 v0 MOV; *****arb", false,
     "MOV; ", {{kPosition, 0, 0}}},
    {"ati is no vertex section", "*****ati*****\nEND", false, "", {}},
    {"comment before the first header", "// vs\n*****arb*****\nEND", false, "", {}},
    {"empty file", "", false, "", {}},
    {"unterminated declaration", "*****arb*****dcl_texcoord1 v", true, "dcl_texcoord1 v", {}},
};

TEST(BXVertexShadersParser, GrammarTable) {
  for (const Case& c : kCases) {
    BXVSSources sources;
    BXString text(c.file.data(), c.file.size());
    // A false result does not mean an empty slot: the row that ends in "*****arb" fails, yet keeps
    // its text and its declaration.
    EXPECT_EQ(bxParseVertexShaders(text, sources), c.parsed) << c.name;
    const BXVSSource& source = sources[kBXVSTypeARB];
    EXPECT_EQ(std::string(source.text.data(), source.text.size()), c.text) << c.name;
    // Starts with every cell undeclared, so the comparison below also catches a register stored in
    // a cell that the row does not name.
    BXVSDecls expected;
    for (const Decl& d : c.decls) expected.reg[d.usage][d.index] = d.reg;
    EXPECT_TRUE(source.decls == expected) << c.name;
  }
}

// Every fixture cut at every length, each in a heap block of exactly its size.
TEST(BXVertexShadersParser, EveryCutStaysInsideTheText) {
  for (const Case& c : kCases) {
    for (size_t length = 0; length <= c.file.size(); ++length) {
      ExactBuffer cut(std::vector<uint8_t>(c.file.begin(), c.file.begin() + length));
      BXVSSources sources;
      bool parsed = bxParseVertexShaders(std::span<const uint8_t>(cut.data(), cut.size()), sources);
      EXPECT_LE(sources[0].text.size(), length) << c.name << " cut at " << length;
      // A cut can shorten a number, v13 to v1 for instance, so the registers are held to the valid
      // range and not to the row's values.
      for (const auto& row : sources[0].decls.reg) {
        for (uint8_t reg : row) {
          EXPECT_TRUE(reg < BXVSDecls::kRegisterCount || reg == BXVSDecls::kNotDeclared);
        }
      }
      // Only the uncut file must give the row's result.
      if (length == c.file.size()) {
        EXPECT_EQ(parsed, c.parsed) << c.name;
      }
      // A complete header, five stars, "arb" and five stars, takes 13 characters.
      if (length < 13) {
        EXPECT_FALSE(parsed) << c.name << " cut at " << length;
      }
    }
  }
}

}  // namespace
