/*
 * Checks the lookup of texts in .strings tables, which are found relative to the working directory
 * and chosen by LANGUAGE. Each test writes its tables to a temporary folder, enters it and then
 * asks for keys. Loaded tables are kept between lookups, so the fixture forgets them before and
 * after each test, and a test that changes the language has to do so as well.
 */
#include "port/BXBundleStrings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/platform/ScopedEnvironment.h"
#include "support/LogCapture.h"

namespace {

class BXBundleStringsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The region is more than the folder name needs: de_DE finds de.lproj.
    mEnv.Set("LANGUAGE", "de_DE");
    bxForgetLocalizedStrings();
  }
  void TearDown() override { bxForgetLocalizedStrings(); }

  void Write(const std::string& relative, const std::string& text) {
    std::filesystem::path path = std::filesystem::path(mData.Folder()) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  ScopedEnvironment mEnv;
  TempFolder mData;
};

TEST_F(BXBundleStringsTest, LooksKeysUpWithTheKeyAsFallback) {
  Write("BXInputStringTable.strings",
        "// key names\n"
        "\"VK_MAC_RETURN\" = \"Return\";\n"
        "/* the escapes */\n"
        "\"VK_MAC_QUOTE\" = \"\\\"quote\\\" \\\\ key\";\n"
        "  \"VK_MAC_SPACE\"\t=\t\"Leertaste \xC3\xA4\"; // trailing comment\n");
  // Being local to the test, this leaves the folder before the fixture's mData removes it.
  ScopedWorkingDirectory cwd(mData.Folder());
  EXPECT_EQ(bxGetLocalizedString("BXInputStringTable", "VK_MAC_RETURN"), "Return");
  EXPECT_EQ(bxGetLocalizedString("BXInputStringTable", "VK_MAC_QUOTE"), "\"quote\" \\ key");
  EXPECT_EQ(bxGetLocalizedString("BXInputStringTable", "VK_MAC_SPACE"), "Leertaste \xC3\xA4");
  EXPECT_EQ(bxGetLocalizedString("BXInputStringTable", "VK_MAC_F1"), "VK_MAC_F1");
  EXPECT_EQ(bxGetLocalizedString("NoSuchTable", "language"), "language");
  EXPECT_EQ(bxGetLocalizedString("../escape", "key"), "key");
}

TEST_F(BXBundleStringsTest, UserLanguageComesFirstThenEnglish) {
  Write("de.lproj/lang.strings", "\"language\" = \"de\";\n");
  Write("en.lproj/lang.strings", "\"language\" = \"en\";\n\"only\" = \"english\";\n");
  ScopedWorkingDirectory cwd(mData.Folder());
  EXPECT_EQ(bxGetLocalizedString("lang", "language"), "de");
  EXPECT_EQ(bxGetLocalizedString("lang", "only"), "only");  // one table per language, no merge
  bxForgetLocalizedStrings();
  // There is no fr.lproj, so the lookup goes on to en.lproj.
  mEnv.Set("LANGUAGE", "fr");
  EXPECT_EQ(bxGetLocalizedString("lang", "language"), "en");
}

TEST_F(BXBundleStringsTest, BufferFormCutsOnWholeCharacters) {
  Write("t.strings", "\"k\" = \"ab\xC3\xA4\";\n");
  ScopedWorkingDirectory cwd(mData.Folder());
  // The text needs four bytes and a terminator. Only three bytes of text fit, which would split
  // the last letter, so the cut falls before it. The filling of 'x' shows that the terminator is
  // really written.
  char buffer[4] = {'x', 'x', 'x', 'x'};
  bxGetLocalizedString("t", "k", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "ab");  // the two-byte letter does not fit whole
  char three[3];
  bxGetLocalizedString("lang", "language", three, sizeof three);
  EXPECT_STREQ(three, "la");  // the key itself, cut
  // A null buffer has to be accepted even with a size given; returning is all that is asked.
  bxGetLocalizedString("t", "k", nullptr, 10);
}

TEST_F(BXBundleStringsTest, MalformedLinesAreSkippedWithAWarning) {
  Write("bad.strings",
        "\"good\" = \"yes\";\n"
        "\"unterminated = \"no\";\n"
        "\"noequals\" \"no\";\n"
        "\"badescape\" = \"\\q\";\n"
        "\"after\" = \"still read\";\n"
        "\"cut\" = \"end of file");
  ScopedWorkingDirectory cwd(mData.Folder());
  LogCapture log;
  EXPECT_EQ(bxGetLocalizedString("bad", "good"), "yes");
  EXPECT_EQ(bxGetLocalizedString("bad", "after"), "still read");
  EXPECT_EQ(bxGetLocalizedString("bad", "noequals"), "noequals");
  EXPECT_EQ(bxGetLocalizedString("bad", "badescape"), "badescape");
  EXPECT_EQ(bxGetLocalizedString("bad", "cut"), "cut");
  EXPECT_EQ(log.Count(), 4u);
  EXPECT_TRUE(log.Contains("bad.strings(2): malformed string line skipped"));
  EXPECT_TRUE(log.Contains("bad.strings(6): malformed string line skipped"));
}

}  // namespace
