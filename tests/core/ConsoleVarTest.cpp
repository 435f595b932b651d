/*
 * Sends text lines to the console and checks what they do to variables, a string, an alias and
 * commands declared at file scope. Line passes each line to Process with a source, and the tests
 * then read the declared object, the run counter or the captured log. Those objects are shared by
 * the whole program, so the fixture restores their values after each test. The run counter is not
 * restored, so a test that counts runs zeroes it first.
 */
#include "core/VuvConsoleVar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/VuvCommandConsole.h"
#include "support/LogCapture.h"

namespace {

// Copies each printed text into its own string, so a test can compare the output after Process has
// returned.
class Output : public VuvConsoleOutput {
 public:
  void Print(const char* text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

// Declared the way subsystems declare theirs: registered by static initialisation into the
// run's own tree, before main.
VuvConsoleVar<float> sViewRange("ConsoleVarTest.ViewRange", 500.0f, 10.0f, 1000.0f);
VuvConsoleVar<int32_t> sSkill("ConsoleVarTest.Skill", 9, 0, 5);  // default clamped to 5
VuvConsoleVar<bool> sCheat("ConsoleVarTest.Cheat", false, MultiVar::kProtected);
// A second path to the storage of sCheat, built from its description. The protection travels with
// it, so a script cannot get at the flag through the alias.
VuvConsoleAlias sCheatMenu("ConsoleVarTest.Menu.Cheat", sCheat.Describe());
// The 8 counts the terminator, which leaves 7 characters of text.
VuvConsoleString<8> sFilter("ConsoleVarTest.Filter", "default-text");
int sCommandRuns = 0;
// Returns the new total, so the first run after a reset to 0 returns 1.
int CountRun(VuvConsoleOutput*, uint32_t, const char*) { return ++sCommandRuns; }
VuvCommandConsole sKick("ConsoleVarTest.Kick", &CountRun, MultiVar::kProtected);
VuvCommandConsole sPing("ConsoleVarTest.Ping", &CountRun);

// Every test leaves the declarations as they were declared.
class CoreConsoleVar : public ::testing::Test {
 protected:
  void TearDown() override {
    sViewRange.Set(500.0f);
    // Goes through the range again and ends at 5, as the declaration did.
    sSkill.Set(9);
    sCheat.Set(false);
    sFilter.Set("default-text");
  }
};

// Passes no output object, so tests that need the printed text call Process themselves. The
// default source is the one allowed to change protected entries.
int Line(const char* line, VuvCommandConsole::Source source = VuvCommandConsole::kLocal) {
  return VuvCommandConsole::Process(nullptr, line, source);
}

TEST_F(CoreConsoleVar, StaticDeclarationsRegisterBeforeMain) {
  const VuvCommandConsole::Group* group = VuvCommandConsole::FindGroup("consolevartest");
  ASSERT_NE(group, nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < group->EntryCount(); ++i) names.push_back(group->Entry(i).name);
  // Names are kept in lower case and in declaration order. The alias is missing here because it
  // sits in the "menu" subgroup.
  EXPECT_EQ(names, (std::vector<std::string>{"viewrange", "skill", "cheat", "filter", "kick",
                                             "ping"}));
  EXPECT_NE(VuvCommandConsole::FindGroup("consolevartest.menu"), nullptr);
  EXPECT_EQ(sViewRange.Get(), 500.0f);
  EXPECT_EQ(sSkill.Get(), 5);
  EXPECT_STREQ(sFilter.Get(), "default");  // cut to its 7 characters
}

TEST_F(CoreConsoleVar, WritesAreClampedToTheDeclaredRange) {
  struct Case {
    const char* line;
    float want;
  };
  // Both limits are inclusive. Values too large for a float, such as 1e300, and infinities end at
  // the nearer limit.
  const Case cases[] = {
      {"consolevartest.viewrange 250", 250.0f},  {"consolevartest.viewrange 5000", 1000.0f},
      {"consolevartest.viewrange -3", 10.0f},    {"consolevartest.viewrange 1e300", 1000.0f},
      {"consolevartest.viewrange -inf", 10.0f},  {"consolevartest.viewrange 10", 10.0f},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Line(k.line), 1) << k.line;
    EXPECT_EQ(sViewRange.Get(), k.want) << k.line;
  }
  EXPECT_EQ(Line("consolevartest.skill 3"), 1);
  EXPECT_EQ(sSkill.Get(), 3);
  // Too small for an int32_t: it must end at the lower limit 0, not wrap to some other value
  // first.
  EXPECT_EQ(Line("consolevartest.skill -99999999999"), 1);
  EXPECT_EQ(sSkill.Get(), 0);
  EXPECT_EQ(Line("consolevartest.skill 6"), 1);
  EXPECT_EQ(sSkill.Get(), 5);

  // Code goes through the same range; NaN keeps the old value.
  sViewRange.Set(2000.0f);
  EXPECT_EQ(sViewRange.Get(), 1000.0f);
  sViewRange.Set(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(sViewRange.Get(), 1000.0f);
}

TEST_F(CoreConsoleVar, ScriptsAndPeersCannotChangeProtectedEntries) {
  const VuvCommandConsole::Source outside[] = {VuvCommandConsole::kScript,
                                               VuvCommandConsole::kPeer};
  for (VuvCommandConsole::Source source : outside) {
    // A fresh capture for each source, so the count of 4 below covers one pass: three refused
    // writes to the flag and one refused command.
    LogCapture log;
    sCommandRuns = 0;
    EXPECT_EQ(Line("consolevartest.cheat 1", source), 0);
    EXPECT_EQ(Line("consolevartest.cheat", source), 0);  // toggling is a change too
    EXPECT_EQ(Line("consolevartest.menu.cheat 1", source), 0);  // and so is another path
    EXPECT_FALSE(sCheat.Get());
    EXPECT_EQ(Line("consolevartest.kick", source), 0);
    EXPECT_EQ(sCommandRuns, 0);
    EXPECT_EQ(log.Count(), 4u);
    EXPECT_TRUE(log.Contains("console variable 'cheat' is protected, refused from"));
    EXPECT_TRUE(log.Contains("console command 'kick' is protected"));

    // Unprotected entries are open to them.
    EXPECT_EQ(Line("consolevartest.ping", source), 1);
    EXPECT_EQ(sCommandRuns, 1);
    EXPECT_EQ(Line("consolevartest.skill 2", source), 1);
    EXPECT_EQ(sSkill.Get(), 2);
  }

  // The developer's own console may change them, through either path.
  EXPECT_EQ(Line("consolevartest.menu.cheat 1"), 1);
  EXPECT_TRUE(sCheat.Get());
  // A bare bool name toggles, here from true to false, and the lookup ignores case.
  EXPECT_EQ(Line("ConsoleVarTest.Cheat"), 1);
  EXPECT_FALSE(sCheat.Get());
  sCommandRuns = 0;
  EXPECT_EQ(Line("consolevartest.kick"), 1);
  EXPECT_EQ(sCommandRuns, 1);
}

TEST_F(CoreConsoleVar, ProtectedValuesCanStillBeShownToScripts) {
  VuvCommandConsole::ScopedTree tree;
  // Static because the entry refers to this storage by address.
  static int32_t level = 4;
  VuvCommandConsole::AddVariable("level", MultiVar::Of(&level, 0, 10, MultiVar::kProtected));
  Output out;
  EXPECT_EQ(VuvCommandConsole::Process(&out, "level", VuvCommandConsole::kScript), 1);
  // A bare name shows a number instead of toggling it, so protection does not stop the line.
  EXPECT_EQ(out.lines, std::vector<std::string>{"level = 4"});
  // A re-pointed entry takes the new description's protection.
  static int32_t live = 1;
  // Success is 0 here, while Process answers 1 for a handled line.
  EXPECT_EQ(VuvCommandConsole::ChangeVariable("level", MultiVar::Of(&live)), 0);
  EXPECT_EQ(VuvCommandConsole::Process(&out, "level 7", VuvCommandConsole::kScript), 1);
  EXPECT_EQ(live, 7);
  EXPECT_EQ(level, 4);
}

TEST_F(CoreConsoleVar, StringDeclarationsCutLongText) {
  LogCapture log;
  EXPECT_EQ(Line("consolevartest.filter Abcdefghij", VuvCommandConsole::kScript), 1);
  // The console lowers the case of the text as well as cutting it: "Abcdefghij" arrives as
  // "abcdefg".
  EXPECT_STREQ(sFilter.Get(), "abcdefg");
  EXPECT_TRUE(log.Contains("cut to 7 characters"));
  sFilter.Set(nullptr);
  EXPECT_STREQ(sFilter.Get(), "");
}

}  // namespace
