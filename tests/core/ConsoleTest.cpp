/*
 * Exercises a text console built on a tree of directories, where variables and commands are
 * registered under dotted paths and then reached by typed lines. Most tests register a few
 * entries, send lines through Process by way of the fixture's Run helper, and compare three
 * separate things: the return value, the lines printed to Output, and the warnings caught by
 * LogCapture. They are checked apart because a refused line may show up in only one of them. Key
 * bindings, the hardware command and the terminal buffer are covered at the end, the last two
 * without the fixture.
 */
#include "core/VuvCommandConsole.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>
#include <cstring>
#include <string>
#include <vector>

#include "core/VekHash.h"
#include "support/LogCapture.h"

namespace {

// Collects what the console printed, one string per line.
class Output : public VuvConsoleOutput {
 public:
  void Print(const char* text) override { lines.push_back(text); }
  // Empties the collection as it hands it over, so that a later comparison does not see lines that
  // were already checked.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(lines);
    return out;
  }
  std::vector<std::string> lines;
};

using Lines = std::vector<std::string>;

// Every test starts from an empty tree and key table; the run's own tree comes back after.
class CoreConsole : public ::testing::Test {
 protected:
  int Run(const char* line, VuvCommandConsole::Source source = VuvCommandConsole::kLocal) {
    return VuvCommandConsole::Process(&mOut, line, source);
  }

  // Google Test builds a new fixture object for each test, so the lifetime of this member brackets
  // exactly one test body.
  VuvCommandConsole::ScopedTree mTree;
  Output mOut;
};

// A command that records how it was called.
struct CallRecord {
  int calls = 0;
  VuvConsoleOutput* console = nullptr;
  uint32_t hash = 0;
  // Kept apart from args because a null argument and an empty one both end up as an empty string
  // there.
  bool hadArgs = false;
  std::string args;
};
// Commands are plain function pointers with no room for user data, so the record has to be a
// global. It outlives a test, which is why tests that count calls reset it first.
CallRecord sCall;

int RecordCall(VuvConsoleOutput* console, uint32_t hash, const char* args) {
  ++sCall.calls;
  sCall.console = console;
  sCall.hash = hash;
  sCall.hadArgs = args != nullptr;
  sCall.args = args ? args : "";
  // Neither 0 nor 1 on purpose of comparison: Run is expected to give 1 after this command, so the
  // command's own result is not what Process returns.
  return 7;
}

TEST_F(CoreConsole, PathsAreLowerCasedAndSplitIntoDirectories) {
  sCall = {};
  float renderDist = 0;
  ASSERT_EQ(VuvCommandConsole::AddVariable("AI.RenderDist", MultiVar::Of(&renderDist)), 1);
  ASSERT_EQ(VuvCommandConsole::AddCommand("a..b", &RecordCall), 1);  // a dot run is one dot

  const VuvCommandConsole::Group* ai = VuvCommandConsole::FindGroup("ai");
  ASSERT_NE(ai, nullptr);
  ASSERT_EQ(ai->EntryCount(), 1);
  // An entry keeps only the last component of its path, and its hash is taken from that
  // lower-cased component, not from "ai.renderdist".
  EXPECT_STREQ(ai->Entry(0).name, "renderdist");
  EXPECT_EQ(ai->Entry(0).hash, VekHash("renderdist").Get());
  EXPECT_EQ(ai->Parent(), VuvCommandConsole::Root());
  const VuvCommandConsole::Group* a = VuvCommandConsole::FindGroup("a");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->Entry(0).name, "b");
  // The two sub-directories are "ai" and "a". Both paths contain a dot, so neither leaves an entry
  // in the root itself.
  EXPECT_EQ(VuvCommandConsole::Root()->SubCount(), 2);
  EXPECT_EQ(VuvCommandConsole::Root()->EntryCount(), 0);

  // Typed lines are lower-cased too, so either spelling reaches the variable.
  EXPECT_EQ(Run("AI.RenderDist 25"), 1);
  EXPECT_EQ(renderDist, 25.0f);
  EXPECT_EQ(Run("ai.renderdist 12.5"), 1);
  EXPECT_EQ(renderDist, 12.5f);
  EXPECT_EQ(Run("ai.renderdist"), 1);
  EXPECT_EQ(mOut.Take(), (Lines{"renderdist = 12.500000"}));
  EXPECT_EQ(Run("a..b"), 1);
  EXPECT_EQ(sCall.calls, 1);
}

TEST_F(CoreConsole, FindGroupIsExactAndCaseSensitive) {
  EXPECT_EQ(VuvCommandConsole::FindGroup(""), nullptr);  // no tree yet
  bool flag = false;
  VuvCommandConsole::AddVariable("Snd.Mix.Debug", MultiVar::Of(&flag));
  EXPECT_EQ(VuvCommandConsole::FindGroup(""), VuvCommandConsole::Root());
  const VuvCommandConsole::Group* mix = VuvCommandConsole::FindGroup("snd.mix");
  ASSERT_NE(mix, nullptr);
  EXPECT_STREQ(mix->Name(), "mix");
  EXPECT_EQ(VuvCommandConsole::FindGroup("snd..mix"), mix);
  // Unlike registration and typed lines, FindGroup does not lower-case its argument. Callers have
  // to pass the name in lower case.
  EXPECT_EQ(VuvCommandConsole::FindGroup("Snd"), nullptr);
  EXPECT_EQ(VuvCommandConsole::FindGroup("snd.mixer"), nullptr);
  EXPECT_EQ(VuvCommandConsole::FindGroup("snd.mix.debug"), nullptr);  // an entry, not a dir
  EXPECT_EQ(VuvCommandConsole::FindGroup(std::string(40, 's').c_str()), nullptr);
}

TEST_F(CoreConsole, SecondRegistrationOfANameKeepsTheFirst) {
  int32_t first = 1, second = 2;
  EXPECT_EQ(VuvCommandConsole::AddVariable("statsline", MultiVar::Of(&first)), 1);
  // The answer is 1 even though second is never attached, so a caller cannot tell from the result
  // that the name was already taken. The spelling differs only in case and therefore names the
  // same entry.
  EXPECT_EQ(VuvCommandConsole::AddVariable("StatsLine", MultiVar::Of(&second)), 1);
  EXPECT_EQ(VuvCommandConsole::AddCommand("statsline", &RecordCall), 1);
  EXPECT_EQ(VuvCommandConsole::Root()->EntryCount(), 1);
  EXPECT_EQ(Run("statsline 9"), 1);
  EXPECT_EQ(first, 9);
  EXPECT_EQ(second, 2);
}

TEST_F(CoreConsole, RefusedRegistrations) {
  LogCapture log;
  int32_t v = 0;
  EXPECT_EQ(VuvCommandConsole::AddVariable(nullptr, MultiVar::Of(&v)), 0);
  EXPECT_EQ(VuvCommandConsole::AddVariable("", MultiVar::Of(&v)), 0);
  EXPECT_EQ(VuvCommandConsole::AddVariable("...", MultiVar::Of(&v)), 0);
  // Null, empty and dots-only paths are turned down without a warning, while the overlong path
  // below does log one.
  EXPECT_EQ(log.Count(), 0u);
  EXPECT_EQ(VuvCommandConsole::Root(), nullptr);  // nothing was created for them

  // 32 characters do not fit a path: refused rather than registered under a cut name.
  EXPECT_EQ(VuvCommandConsole::AddVariable(std::string(32, 'p').c_str(), MultiVar::Of(&v)), 0);
  EXPECT_TRUE(log.Contains("longer than 31 characters"));
  EXPECT_EQ(VuvCommandConsole::AddVariable(std::string(31, 'p').c_str(), MultiVar::Of(&v)), 1);
}

TEST_F(CoreConsole, NamesWithTheSameKeyAreToldApart) {
  // The name key folds 0x40 onto 0x60, so "a@" and "a`" share a key.
  ASSERT_EQ(VekHash("t.a@").Get(), VekHash("t.a`").Get());
  LogCapture log;
  int32_t at = 0, grave = 0;
  EXPECT_EQ(VuvCommandConsole::AddVariable("t.a@", MultiVar::Of(&at)), 1);
  EXPECT_EQ(VuvCommandConsole::AddVariable("t.a`", MultiVar::Of(&grave)), 0);
  EXPECT_TRUE(log.Contains("has the key of"));
  // The two names have equal keys, so the lookup must compare the text as well. On the key alone
  // this line would write 5 into at.
  EXPECT_EQ(Run("t.a` 5"), 0);  // not an alias of "a@"
  EXPECT_EQ(at, 0);
  EXPECT_EQ(Run("t.a@ 5"), 1);
  EXPECT_EQ(at, 5);
}

TEST_F(CoreConsole, FullDirectoryRefusesTheEntryThatWouldFillItsKeyTable) {
  LogCapture log;
  int32_t v = 0;
  // The limit is 127, so the loop registers e0 to e126 without a warning and the next new name is
  // the one refused.
  for (int i = 0; i < VuvCommandConsole::kMaxEntries; ++i) {
    std::string path = "full.e" + std::to_string(i);
    ASSERT_EQ(VuvCommandConsole::AddVariable(path.c_str(), MultiVar::Of(&v)), 1) << path;
  }
  EXPECT_EQ(log.Count(), 0u);
  EXPECT_EQ(VuvCommandConsole::AddCommand("full.last", &RecordCall), 0);
  EXPECT_TRUE(log.Contains("console directory 'full' is full (127 entries), 'full.last' refused"));
  const VuvCommandConsole::Group* full = VuvCommandConsole::FindGroup("full");
  EXPECT_EQ(full->EntryCount(), 127);
  EXPECT_EQ(full->ChildCount(), 127);
  // A name already present is still accepted; absent names still end their lookup.
  EXPECT_EQ(VuvCommandConsole::AddVariable("full.e5", MultiVar::Of(&v)), 1);
  EXPECT_EQ(Run("full.last"), 0);
  EXPECT_EQ(Run("full.e126 4"), 1);
  EXPECT_EQ(v, 4);
  // Sub-directories are not limited.
  EXPECT_EQ(VuvCommandConsole::AddVariable("full.sub.x", MultiVar::Of(&v)), 1);
}

TEST_F(CoreConsole, VariablesOfEveryTypeAreSetAndShown) {
  char c = 0;
  bool b = false;
  int16_t s = 0;
  int32_t i = 0;
  float f = 0;
  double d = 0;
  char text[32] = {};
  VuvCommandConsole::AddVariable("v.c", MultiVar::Of(&c));
  VuvCommandConsole::AddVariable("v.b", MultiVar::Of(&b));
  VuvCommandConsole::AddVariable("v.s", MultiVar::Of(&s));
  VuvCommandConsole::AddVariable("v.i", MultiVar::Of(&i));
  VuvCommandConsole::AddVariable("v.f", MultiVar::Of(&f));
  VuvCommandConsole::AddVariable("v.d", MultiVar::Of(&d));
  VuvCommandConsole::AddVariable("v.t", MultiVar::String(text, sizeof text));

  struct Case {
    const char* set;
    const char* show;
    const char* shown;
  };
  // Each value goes in as text and is read back as text. A char is set by its number, so 65 shows
  // as A, and 1e40 stops at the largest float, printed in full. For the string, the blanks before
  // Foo are dropped but those inside and after the text are kept.
  const Case cases[] = {
      {"v.c 65", "v.c", "c = A"},
      {"v.s -1234", "v.s", "s = -1234"},
      {"v.s 70000", "v.s", "s = 32767"},  // clamped to the storage's range
      {"v.i 123456789", "v.i", "i = 123456789"},
      {"v.i 99999999999999999999", "v.i", "i = 2147483647"},
      {"v.i -7xyz", "v.i", "i = -7"},     // trailing text is ignored
      {"v.f 0.25", "v.f", "f = 0.250000"},
      {"v.f 1e40", "v.f", "f = 340282346638528859811704183484516925440.000000"},
      {"v.d -2.5e-1", "v.d", "d = -0.250000"},
      {"v.t  Foo   Bar ", "v.t", "t = foo   bar "},  // the rest of the line, lower-cased
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Run(k.set), 1) << k.set;
    EXPECT_EQ(mOut.Take(), Lines{}) << k.set;  // setting prints nothing
    EXPECT_EQ(Run(k.show), 1) << k.show;
    EXPECT_EQ(mOut.Take(), Lines{k.shown}) << k.set;
  }
  // Bools are tested outside the table because naming one alone would flip it instead of only
  // showing it. Any value other than zero, such as 5, is stored as true.
  EXPECT_EQ(Run("v.b 5"), 1);
  EXPECT_TRUE(b);
  EXPECT_EQ(Run("v.b 0"), 1);
  EXPECT_FALSE(b);
}

TEST_F(CoreConsole, RangesBeyondTheStorageFallBackToItsLimits) {
  int16_t s = 0;
  float f = 0;
  MultiVar shortVar = MultiVar::Of(&s);
  // Comparisons with NaN are false, so a simple clamp against this bound would let every low value
  // through. The upper bound of 1e30 does not fit int16_t either, and converting such a double
  // would be undefined. Both have to give way to the limits of the type.
  shortVar.minimum = std::numeric_limits<double>::quiet_NaN();
  shortVar.maximum = 1e30;
  MultiVar floatVar = MultiVar::Of(&f);
  floatVar.minimum = -1e300;
  floatVar.maximum = std::numeric_limits<double>::quiet_NaN();
  VuvCommandConsole::AddVariable("r.s", shortVar);
  VuvCommandConsole::AddVariable("r.f", floatVar);
  EXPECT_EQ(Run("r.s 99999"), 1);
  EXPECT_EQ(s, INT16_MAX);
  EXPECT_EQ(Run("r.s -99999"), 1);
  EXPECT_EQ(s, INT16_MIN);
  EXPECT_EQ(Run("r.f 1e300"), 1);
  EXPECT_EQ(f, FLT_MAX);
  // Infinity counts as a number and is clamped to the range, whereas "nan" is refused as not being
  // one, as BadLines shows.
  EXPECT_EQ(Run("r.f -inf"), 1);
  EXPECT_EQ(f, -FLT_MAX);
}

TEST_F(CoreConsole, NamingABoolAloneTogglesItAndShowsTheNewValue) {
  bool flag = true;
  VuvCommandConsole::AddVariable("debugmenu.invincible", MultiVar::Of(&flag));
  EXPECT_EQ(Run("debugmenu.invincible"), 1);
  EXPECT_FALSE(flag);
  EXPECT_EQ(Run("debugmenu.invincible"), 1);
  EXPECT_TRUE(flag);
  // The printed value is the one after the flip: the flag starts true, so the first call shows 0
  // and the second 1. Looking at a bool from the console therefore changes it.
  EXPECT_EQ(mOut.Take(), (Lines{"invincible = 0", "invincible = 1"}));
}

TEST_F(CoreConsole, ProcessWorksOnACopyOfTheLine) {
  char text[16] = {};
  VuvCommandConsole::AddVariable("ai.textfilter", MultiVar::String(text, sizeof text));
  // A writable array, so that lower-casing or splitting the caller's text in place would show up
  // in the comparison below.
  char line[] = "AI.TextFilter Foo Bar";
  EXPECT_EQ(Run(line), 1);
  EXPECT_STREQ(text, "foo bar");
  EXPECT_STREQ(line, "AI.TextFilter Foo Bar");
  // A string literal (read-only memory) is fine too.
  EXPECT_EQ(VuvCommandConsole::Process(nullptr, "AI.TEXTFILTER X"), 1);
  EXPECT_STREQ(text, "x");
}

TEST_F(CoreConsole, StringVariablesAreCopiedWithinTheirCapacity) {
  // The guard follows the text directly and is filled with '#', so writing even one byte past the
  // 8, such as the terminator, is noticed.
  struct Guarded {
    char text[8];
    char guard[8];
  } g;
  std::memset(&g, '#', sizeof g);
  VuvCommandConsole::AddVariable("ai.textfilter", MultiVar::String(g.text, sizeof g.text));
  LogCapture log;
  EXPECT_EQ(Run("ai.textfilter abcdefghijklmnopqrstuvwxyz"), 1);
  // The capacity of 8 includes the terminator, which leaves room for 7 characters.
  EXPECT_STREQ(g.text, "abcdefg");
  EXPECT_EQ(std::string(g.guard, sizeof g.guard), "########");
  EXPECT_TRUE(log.Contains("console string 'textfilter' cut to 7 characters"));
  log.Clear();
  EXPECT_EQ(Run("ai.textfilter abcdefg"), 1);  // exactly full: no warning
  EXPECT_STREQ(g.text, "abcdefg");
  EXPECT_EQ(log.Count(), 0u);

  // Storage the game left unterminated is shown within its capacity.
  std::memset(g.text, 'z', sizeof g.text);
  EXPECT_EQ(Run("ai.textfilter"), 1);
  // All 8 bytes are 'z' with no terminator among them. A print that ignored the capacity would run
  // on into the '#' bytes of the guard.
  EXPECT_EQ(mOut.Take(), Lines{"textfilter = zzzzzzzz"});
}

TEST_F(CoreConsole, CommandsGetTheirHashAndTheArgumentText) {
  VuvCommandConsole::AddCommand("Lighting.SunColor", &RecordCall);
  sCall = {};
  EXPECT_EQ(Run("lighting.suncolor   255 128 0"), 1);
  EXPECT_EQ(sCall.calls, 1);
  EXPECT_EQ(sCall.console, &mOut);
  // The command receives the hash of its last component only, so one function registered under
  // several names can tell which was typed.
  EXPECT_EQ(sCall.hash, VekHash("suncolor").Get());
  EXPECT_TRUE(sCall.hadArgs);
  // The blanks after the name are skipped, while those between the arguments remain, leaving the
  // command to split them itself.
  EXPECT_EQ(sCall.args, "255 128 0");
  EXPECT_EQ(Run("lighting.suncolor \t "), 1);
  EXPECT_EQ(sCall.calls, 2);
  EXPECT_FALSE(sCall.hadArgs);  // only blanks: no argument at all
}

TEST_F(CoreConsole, DirectoryListing) {
  bool flag = false;
  // If the root had no entry, typing "debugmenu" would print "Invalid Command/Directory" instead
  // of the listing, as DirectoriesWithoutEntries shows.
  VuvCommandConsole::AddVariable("rootflag", MultiVar::Of(&flag));  // the root has an entry
  VuvCommandConsole::AddVariable("debugmenu.invincible", MultiVar::Of(&flag));
  VuvCommandConsole::AddVariable("debugmenu.sub.x", MultiVar::Of(&flag));
  VuvCommandConsole::AddVariable("debugmenu.framerate", MultiVar::Of(&flag));
  VuvCommandConsole::AddVariable("debugmenu.other.y", MultiVar::Of(&flag));
  VuvCommandConsole::AddCommand("debugmenu.ToggleHolos", &RecordCall);
  EXPECT_EQ(Run("DebugMenu"), 1);
  // Sub-directories come first and entries after the heading, each group in the order it was
  // registered, although the calls above mix the two.
  EXPECT_EQ(mOut.Take(), (Lines{"/sub/", "/other/", "Commands for debugmenu Directory",
                                "--------------", "invincible", "framerate", "toggleholos"}));
  // A directory without entries lists only its sub-directories, but names looked up in it
  // find nothing, not even those sub-directories.
  VuvCommandConsole::AddVariable("deep.only.z", MultiVar::Of(&flag));
  EXPECT_EQ(Run("deep"), 1);
  EXPECT_EQ(mOut.Take(), Lines{"/only/"});
  EXPECT_EQ(Run("deep.only"), 0);
  EXPECT_EQ(mOut.Take(), Lines{"Invalid Command/Directory"});
}

TEST_F(CoreConsole, EmptyLinesPageThroughTheRootTenAtATime) {
  int32_t v = 0;
  std::vector<std::string> all;
  for (int i = 0; i < 5; ++i) {  // 5 sub-directories, then 20 entries: 25 items
    std::string dir = "dir" + std::to_string(i);
    VuvCommandConsole::AddVariable((dir + ".x").c_str(), MultiVar::Of(&v));
    all.push_back("/" + dir + "/");
  }
  for (int i = 0; i < 20; ++i) {
    std::string name = "entry" + std::to_string(i);
    VuvCommandConsole::AddVariable(name.c_str(), MultiVar::Of(&v));
    all.push_back(name);
  }
  const std::string more = "Press Enter to show more Commands";
  // Builds the expected output for items from up to but not including to, with the prompt added
  // when more items follow.
  auto page = [&](int from, int to, bool withMore) {
    Lines want(all.begin() + from, all.begin() + to);
    if (withMore) want.push_back(more);
    return want;
  };
  // The position in the listing survives between calls. Successive empty lines show items 0 to 9,
  // 10 to 19 and 20 to 24; the last page has no prompt, and the next empty line begins at item 0.
  EXPECT_EQ(Run(""), 1);
  EXPECT_EQ(mOut.Take(), page(0, 10, true));
  EXPECT_EQ(VuvCommandConsole::Process(&mOut, nullptr), 1);  // null is an empty line
  EXPECT_EQ(mOut.Take(), page(10, 20, true));
  EXPECT_EQ(Run(""), 1);
  EXPECT_EQ(mOut.Take(), page(20, 25, false));
  EXPECT_EQ(Run(""), 1);
  EXPECT_EQ(mOut.Take(), page(0, 10, true));  // starts again
  // Any other line starts the listing again as well, even one that is ignored.
  EXPECT_EQ(Run("nosuchentry"), 0);
  EXPECT_EQ(Run(""), 1);
  EXPECT_EQ(mOut.Take(), page(0, 10, true));
}

TEST_F(CoreConsole, BadLines) {
  int32_t v = 3;
  float f = 1.5f;
  VuvCommandConsole::AddVariable("ai.cam", MultiVar::Of(&v));
  VuvCommandConsole::AddVariable("ai.renderdist", MultiVar::Of(&f));
  // Puts an entry in the root, without which the unknown names below would print "Invalid
  // Command/Directory" instead of staying silent.
  VuvCommandConsole::AddVariable("flat", MultiVar::Of(&v));

  struct Case {
    std::string line;
    // Not a plain success flag: a wrong directory in the path prints a message and still gives 1,
    // while an unknown name or an unreadable number gives 0.
    int result;
    Lines printed;
    const char* warning;  // null: no warning
  };
  // The last line has 7 + 300 = 307 characters. It is refused whole, since a line cut at 255 would
  // still hold digits and would change the variable.
  const Case cases[] = {
      {" ", 0, {}, nullptr},                                // no first word
      {"...", 0, {}, nullptr},                              // no component
      {std::string(31, 'q'), 0, {}, nullptr},               // unknown at the root: silent
      {std::string(32, 'q') + " 1", 0, {}, nullptr},        // first word too long
      {"nodir.cam 5", 1, {"Invalid Directory Path"}, nullptr},
      {"ai.nodir.cam 5", 1, {"Invalid Directory Path"}, nullptr},
      {"ai.nosuch 5", 0, {}, nullptr},
      {"ai.cam banana", 0, {}, "console variable 'cam': 'banana' is not a number"},
      {"ai.renderdist nan", 0, {}, "is not a number"},
      {"ai.renderdist -", 0, {}, "is not a number"},
      {"ai.cam " + std::string(300, '1'), 0, {}, "console line longer than 255 characters"},
  };
  for (const Case& k : cases) {
    // A new capture for each case keeps a warning from one line out of the checks for the next.
    LogCapture log;
    EXPECT_EQ(Run(k.line.c_str()), k.result) << k.line;
    EXPECT_EQ(mOut.Take(), k.printed) << k.line;
    if (k.warning) {
      EXPECT_TRUE(log.Contains(k.warning)) << k.line;
    } else {
      EXPECT_EQ(log.Count(), 0u) << k.line;
    }
  }
  EXPECT_EQ(v, 3);  // no bad line changed anything
  EXPECT_EQ(f, 1.5f);
}

TEST_F(CoreConsole, DirectoriesWithoutEntries) {
  EXPECT_EQ(Run("anything"), 0);  // no tree at all
  int32_t v = 0;
  VuvCommandConsole::AddVariable("ai.cam", MultiVar::Of(&v));  // the root holds no entry
  // A directory without entries answers every name with the same line, even the name of one
  // of its sub-directories.
  EXPECT_EQ(Run("ai"), 0);
  EXPECT_EQ(mOut.Take(), Lines{"Invalid Command/Directory"});
  EXPECT_EQ(Run("ai.cam"), 1);  // the sub-directory's entries are still reached by path
  // Naming the variable alone printed its value; that line is discarded so that the next
  // comparison starts empty.
  mOut.Take();
  EXPECT_EQ(Run("zz"), 0);
  EXPECT_EQ(mOut.Take(), Lines{"Invalid Command/Directory"});
}

TEST_F(CoreConsole, UnusableVariables) {
  MultiVar unknown = MultiVar::Of(static_cast<int32_t*>(nullptr));
  int32_t storage = 0;
  // The variable gets real storage but a type the console does not know. That storage is still 0
  // afterwards, so nothing was written through the pointer.
  unknown.pointer = &storage;
  unknown.type = 9;
  VuvCommandConsole::AddVariable("odd.unknown", unknown);
  VuvCommandConsole::AddVariable("odd.null", MultiVar::Of(static_cast<bool*>(nullptr)));
  VuvCommandConsole::AddVariable("odd.nostore", MultiVar::String(nullptr, 0));
  EXPECT_EQ(Run("odd.unknown"), 1);
  EXPECT_EQ(Run("odd.unknown 4"), 1);
  EXPECT_EQ(mOut.Take(), (Lines{"Unknown Var Type", "Unknown Var Type"}));
  EXPECT_EQ(storage, 0);
  // Entries without storage accept being shown, toggled and set: each call gives 1, prints nothing
  // and has no effect.
  EXPECT_EQ(Run("odd.null"), 1);
  EXPECT_EQ(Run("odd.null 1"), 1);
  EXPECT_EQ(Run("odd.nostore x"), 1);
  EXPECT_EQ(mOut.Take(), Lines{});
}

TEST_F(CoreConsole, ChangeVariableRepointsExistingEntriesOnly) {
  float constant = 1.0f, live = 2.0f;
  VuvCommandConsole::AddVariable("ColorControl.GammaHue", MultiVar::Of(&constant));
  // Here 0 means that the entry was repointed and 1 that it was not, the reverse of AddVariable,
  // where 1 means accepted.
  EXPECT_EQ(VuvCommandConsole::ChangeVariable("colorcontrol.gammahue", MultiVar::Of(&live)), 0);
  EXPECT_EQ(Run("colorcontrol.gammahue 0.5"), 1);
  EXPECT_EQ(live, 0.5f);
  EXPECT_EQ(constant, 1.0f);

  // No such entry: nothing is added, but the directories on the way are created.
  EXPECT_EQ(VuvCommandConsole::ChangeVariable("blur.new.thing", MultiVar::Of(&live)), 1);
  const VuvCommandConsole::Group* blurNew = VuvCommandConsole::FindGroup("blur.new");
  ASSERT_NE(blurNew, nullptr);
  EXPECT_EQ(blurNew->EntryCount(), 0);
  EXPECT_EQ(VuvCommandConsole::ChangeVariable("", MultiVar::Of(&live)), 1);

  LogCapture log;
  VuvCommandConsole::AddCommand("blur.enable", &RecordCall);
  // An entry that is a command is not turned into a variable; the call reports 1 and logs why.
  EXPECT_EQ(VuvCommandConsole::ChangeVariable("blur.enable", MultiVar::Of(&live)), 1);
  EXPECT_TRUE(log.Contains("is a command"));
}

TEST_F(CoreConsole, KeyBindingsKeepTheFirstCommandLinePerKey) {
  // Constructing the object is what registers the binding. The second line for key 51 is dropped,
  // which leaves two keys bound.
  VuvCommandConsole bind1(51, "ai.camdown 1");
  VuvCommandConsole bind2(51, "ai.camup 1");
  VuvCommandConsole bind3(52, "ai.camup 1");
  EXPECT_STREQ(VuvCommandConsole::FindKeyBinding(51), "ai.camdown 1");
  EXPECT_STREQ(VuvCommandConsole::FindKeyBinding(52), "ai.camup 1");
  EXPECT_EQ(VuvCommandConsole::FindKeyBinding(53), nullptr);
  EXPECT_EQ(VuvCommandConsole::KeyCount(), 2);

  // A long line is cut to 255 characters; at most 128 keys are bound.
  std::string longLine(400, 'k');
  VuvCommandConsole bindLong(0, longLine.c_str());
  EXPECT_EQ(std::string(VuvCommandConsole::FindKeyBinding(0)), longLine.substr(0, 255));
  // Keys 51, 52 and 0 already take three of the 128 places, so 125 remain: keys 100 to 224 fit and
  // 225 is the first one refused. Each object dies at the end of its iteration, yet its binding
  // stays.
  for (int key = 100; key < 256; ++key) VuvCommandConsole bind(uint8_t(key), "x");
  EXPECT_EQ(VuvCommandConsole::KeyCount(), 128);
  EXPECT_STREQ(VuvCommandConsole::FindKeyBinding(224), "x");
  EXPECT_EQ(VuvCommandConsole::FindKeyBinding(225), nullptr);
}

TEST_F(CoreConsole, ClearTabsReachesTheWholeTree) {
  bool flag = false;
  VuvCommandConsole::AddVariable("a.b.c", MultiVar::Of(&flag));
  VuvCommandConsole::AddVariable("top", MultiVar::Of(&flag));
  VuvCommandConsole::ClearTabs();  // with nothing marked it leaves the tree as it was
  const VuvCommandConsole::Group* b = VuvCommandConsole::FindGroup("a.b");
  ASSERT_NE(b, nullptr);
  // The marks are read on a nested directory and on its entry, two levels below the root.
  EXPECT_EQ(b->Tab(), 0);
  EXPECT_EQ(b->Entry(0).tab, 0);
  EXPECT_EQ(Run("a.b.c 1"), 1);
  EXPECT_TRUE(flag);
}

// The run's own tree (outside any ScopedTree) holds the "hardware" command from the start.
struct FakeHardware {
  static void Query(VuvCommandConsole::HardwareInfo* info) {
    info->vendorId = 0x10DE;
    info->deviceId = 0x2C3;
    info->processorMhz = 1800;
    info->athlon = athlon;
    info->athlonMhz = 2400;
  }
  // Static so that the test can change the answer between two calls, as Query gets nothing but the
  // structure to fill.
  static inline bool athlon = false;
};

TEST(CoreConsoleHardware, PrintsAdapterAndProcessor) {
  Output out;
  FakeHardware::athlon = false;
  VuvCommandConsole::SetHardwareQuery(&FakeHardware::Query);
  EXPECT_EQ(VuvCommandConsole::Process(&out, "HARDWARE"), 1);
  // Identifiers are printed in hexadecimal without padding, so 0x2C3 keeps three digits. These
  // lines carry their own line feed, unlike those of a directory listing.
  EXPECT_EQ(out.Take(), (Lines{"Vendor Id 0x10DE\n", "Device Id 0x2C3\n",
                               "Processor Speed 1800 Mhz\n"}));
  FakeHardware::athlon = true;
  EXPECT_EQ(VuvCommandConsole::Process(&out, "hardware"), 1);
  // Query fills athlonMhz in both runs; the flag alone decides whether the second speed is
  // printed.
  EXPECT_EQ(out.Take().back(), "Processor Speed 1800 Mhz (Athlon ~2400 Mhz)\n");
  // Without a query the command still runs and reports zero. Removing it also keeps later tests
  // from calling into FakeHardware.
  VuvCommandConsole::SetHardwareQuery(nullptr);
  EXPECT_EQ(VuvCommandConsole::Process(&out, "hardware"), 1);
  EXPECT_EQ(out.Take().front(), "Vendor Id 0x0\n");
}

TEST(CoreConsoleTerminal, RowsStartWithALineFeed) {
  ASSERT_TRUE(TTYInit(80, 80));
  const TTYCell* cells = TTYBuffer();
  for (int row = 0; row < 80; ++row) {
    // Cells are stored row by row, so row 2 of this 80-wide buffer begins at index 160. Column 0
    // holds the line feed (10) and the column after it is still empty.
    EXPECT_EQ(cells[row * 80].character, 10u) << row;
    EXPECT_EQ(cells[row * 80 + 1].character, 0u) << row;
  }
  EXPECT_EQ(TTYColor(), 0xFFFFFFFFu);
  LogCapture log;
  EXPECT_FALSE(TTYInit(0, 80));
  EXPECT_FALSE(TTYInit(80, 100000));
  // One warning for the zero dimension and one for the oversized one.
  EXPECT_EQ(log.Count(), 2u);
  EXPECT_EQ(TTYBuffer(), cells);  // a refused size keeps the old buffer
}

}  // namespace
