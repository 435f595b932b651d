/*
 * Checks how blocks of localized text load into the static LocalizeDB table and are found again by
 * hashed key. The loading tests force a language first, because a block is matched against the
 * current language as it is read. Load then writes the blocks into a chunk and passes the bytes to
 * LocalizeDB::Read, and Text turns what Find returns into a comparable string. The last test loads
 * no text and covers only how the language is chosen. Table, language and skip count outlive a
 * test, so the fixture resets them on both sides.
 */
#include "ui/elements/LocalizeDB.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "tools/chunk/ChunkWriter.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "tools/text/LocalizeWriter.h"
#include "ui/elements/VuvFont.h"

namespace {

// Copies up to the terminating zero. Null gives an empty string, so a failed lookup shows as a
// mismatch instead of a crash.
std::u16string Text(const uint16_t* t) {
  std::u16string out;
  while (t && *t) out.push_back(char16_t(*t++));
  return out;
}

uint32_t Key(const char* k) { return VekHash(k).Get(); }

class UiLocalize : public ::testing::Test {
 protected:
  void SetUp() override {
    LocalizeDB::ResetLanguage();
    LocalizeDB::Reset();
    LocalizeDB::SetSkipCount(0);
  }
  void TearDown() override {
    LocalizeDB::ResetLanguage();
    LocalizeDB::Reset();
    LocalizeDB::SetSkipCount(0);
    // Forcing Japanese sets this flag, and left on it would redirect the font lookups of later
    // tests in the same process.
    VuvFont::sJapaneseOnly = false;
  }
  static void Load(const std::vector<LocalizeBlock>& blocks) {
    ChunkWriter w;
    WriteLocalize(w, blocks);
    // Kept in a named local because the chunk is given only an address and a size; the bytes have
    // to live until Read returns.
    const std::vector<uint8_t> bytes = w.Data();
    VekMemChunk chunk(bytes.data(), bytes.size());
    LocalizeDB::Read(chunk);
  }
  static LocalizeBlock Block(const char* language, const char* title) {
    return {language, {MakeLocalizeRecord("shell.title", title)}};
  }
};

TEST_F(UiLocalize, OnlyTheChosenLanguageLoadsIgnoringCase) {
  // 3 is French. The block is named "French" and the language "french", so the match has to ignore
  // case, and the English block before it is passed over.
  LocalizeDB::ForceLanguageID(3);
  Load({Block("english", "Demo"), Block("French", "Démo")});
  EXPECT_EQ(Text(LocalizeDB::Find(Key("shell.title"), false)), u"Démo");
  Load({Block("french", "Later")});  // one block per state
  EXPECT_EQ(Text(LocalizeDB::Find(Key("shell.title"), false)), u"Démo");
  LocalizeDB::Reset();
  // The second argument picks the answer for a missing key: false gives the visible placeholder,
  // true gives null.
  EXPECT_EQ(Text(LocalizeDB::Find(Key("shell.title"), false)), u"[NULL]");
  EXPECT_EQ(LocalizeDB::Find(Key("shell.title"), true), nullptr);
}

TEST_F(UiLocalize, SkipCountPassesTheFirstMatchingBlock) {
  LocalizeDB::ForceLanguageID(0);
  // The count carries over from one Load to the next: the first English block uses it up and the
  // second one loads.
  LocalizeDB::SetSkipCount(1);
  Load({Block("english", "Core")});
  EXPECT_EQ(LocalizeDB::Find(Key("shell.title"), true), nullptr);
  Load({Block("english", "Add-on")});
  EXPECT_EQ(Text(LocalizeDB::Find(Key("shell.title"), true)), u"Add-on");
}

TEST_F(UiLocalize, SoftHyphenStartBecomesPlusMinusAndFirstKeyWins) {
  LocalizeDB::ForceLanguageID(0);
  // C2 AD is the UTF-8 form of U+00AD, the soft hyphen. The literal is split before the 5 because
  // a hex escape would otherwise take it as one more digit.
  LocalizeBlock b{"english",
                  {MakeLocalizeRecord("hud.range", "\xC2\xAD" "5"), MakeLocalizeRecord("a.b", "first"),
                   MakeLocalizeRecord("a.b", "second")}};
  Load({b});
  EXPECT_EQ(Text(LocalizeDB::Find(Key("hud.range"), false)), u"\u00B15");
  EXPECT_EQ(Text(LocalizeDB::Find(Key("a.b"), false)), u"first");
  // Three records were written, but the repeated key adds no entry.
  EXPECT_EQ(LocalizeDB::GetCount(), 2u);
}

// Key 0 marks an empty slot of the table: its record is passed over with a warning, and the
// texts after it still load.
TEST_F(UiLocalize, RecordKeyedZeroIsSkippedAndLaterTextsLoad) {
  LocalizeDB::ForceLanguageID(0);
  LocalizeBlock b{"english", {MakeLocalizeRecord("k.one", "before"), MakeLocalizeRecord("k.zero", "lost"),
                              MakeLocalizeRecord("k.two", "after"), MakeLocalizeRecord("k.three", "last")}};
  // Overwritten after the record is made, since the key otherwise comes from the label.
  b.records[1].key = 0;
  LogCapture log;
  Load({b});
  EXPECT_EQ(Text(LocalizeDB::Find(Key("k.one"), true)), u"before");
  EXPECT_EQ(Text(LocalizeDB::Find(Key("k.two"), true)), u"after");
  EXPECT_EQ(Text(LocalizeDB::Find(Key("k.three"), true)), u"last");
  EXPECT_EQ(LocalizeDB::Find(0, true), nullptr);
  EXPECT_EQ(LocalizeDB::GetCount(), 3u);
  EXPECT_EQ(log.Count(), 1u);
}

// A malformed record ends the walk; what came before it stays.
TEST_F(UiLocalize, MalformedRecordsEndTheBlock) {
  struct Case {
    const char* what;
    // A value of 0 or more is written as the record's false size; -1 marks the row that has none,
    // and the checks below branch on it.
    int statedSize;
    bool closed;
  };
  const Case cases[] = {
      {"size below 8", 7, true}, {"odd size", 11, true}, {"past the block", 400, true},
      {"unclosed block ends cleanly", -1, false},
  };
  for (const Case& c : cases) {
    LocalizeDB::ResetLanguage();
    LocalizeDB::Reset();
    LocalizeDB::ForceLanguageID(0);
    LocalizeBlock b{"english", {MakeLocalizeRecord("k.one", "kept"), MakeLocalizeRecord("k.two", "bad"),
                                MakeLocalizeRecord("k.three", "after")}};
    b.records[1].statedSize = c.statedSize;
    b.closed = c.closed;
    LogCapture log;
    Load({b});
    EXPECT_EQ(Text(LocalizeDB::Find(Key("k.one"), true)), u"kept") << c.what;
    // A bad size loses its own record and the one after it, with one warning. The unclosed block
    // still yields its last record.
    if (c.statedSize >= 0) {
      EXPECT_EQ(LocalizeDB::Find(Key("k.two"), true), nullptr) << c.what;
      EXPECT_EQ(LocalizeDB::Find(Key("k.three"), true), nullptr) << c.what;
      EXPECT_EQ(log.Count(), 1u) << c.what;
    } else {
      EXPECT_EQ(Text(LocalizeDB::Find(Key("k.three"), true)), u"after") << c.what;
    }
  }
}

TEST_F(UiLocalize, LanguageChoice) {
  struct Case {
    const char* lang;
    // -1 leaves the choice to the environment, where Spanish falls back to English. The last row
    // shows that a forced id beats LANG.
    int forced;
    int id;
    const char* name;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", -1, 4, "german"}, {"es_ES.UTF-8", -1, 0, "english"},
      {"fr_FR", -1, 3, "french"},       {"de_DE", 5, 5, "japanese"},
  };
  const char* saved[3];
  const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // Later setenv and unsetenv calls may invalidate what getenv returned, so the text is copied
  // here; saved then only tells whether the variable was set at all.
  std::string keep[3];
  for (int i = 0; i < 3; ++i) {
    saved[i] = std::getenv(names[i]);
    if (saved[i]) keep[i] = saved[i];
    // LC_ALL and LC_MESSAGES outrank LANG by convention, so a value from the developer's shell
    // could decide the rows below.
    unsetenv(names[i]);
  }
  for (const Case& c : cases) {
    LocalizeDB::ResetLanguage();
    setenv("LANG", c.lang, 1);
    LocalizeDB::ForceLanguageID(c.forced);
    EXPECT_EQ(LocalizeDB::GetLanguageID(), c.id) << c.lang;
    EXPECT_STREQ(LocalizeDB::GetLanguageStr(), c.name) << c.lang;
  }
  EXPECT_TRUE(VuvFont::sJapaneseOnly) << "forcing Japanese keeps only its font";
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) setenv(names[i], keep[i].c_str(), 1); else unsetenv(names[i]);
  }
}

}  // namespace
