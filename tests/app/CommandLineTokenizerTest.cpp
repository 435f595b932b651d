#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/detail/CommandLineTokenizer.h"
#include "support/LogCapture.h"

namespace {

std::vector<std::string> Tokens(const CommandLineTokenizer& t) {
  std::vector<std::string> out;
  for (int i = 1; i < t.Count(); ++i) out.emplace_back(t.Argv()[i]);
  return out;
}

struct SplitCase {
  const char* line;
  std::vector<std::string> tokens;
};

TEST(AppCommandLineTokenizer, SplitsOnBlanksAndCommasAndGroupsQuotes) {
  const SplitCase cases[] = {
      {"", {}},
      {" ,, ", {}},
      {"  ,, a,b  c ", {"a", "b", "c"}},
      {"/skill 3", {"/skill", "3"}},
      {"\"a\\\"b\"", {"a__b"}},                 // backslash-quote inside quotes: two underscores
      {"\"two words\" x", {"two words", "x"}},  // blanks inside quotes stay
      {"\"a,b\"", {"a,b"}},
      {"\"open quote runs to the end", {"open quote runs to the end"}},
      {"\"ab\"cd", {"ab", "cd"}},  // the closing quote ends the token
      {"\"\" x", {"", "x"}},       // an empty quoted token
      {"a\\\"b", {"a\\\"b"}},      // outside quotes nothing is replaced
      {"\"x\\\"\"", {"x__"}},      // an escaped quote right before the closing one
  };
  for (const SplitCase& c : cases) {
    CommandLineTokenizer t;
    t.Split("prog", c.line);
    EXPECT_EQ(Tokens(t), c.tokens) << "line: " << c.line;
    EXPECT_STREQ(t.Argv()[0], "prog");
    EXPECT_EQ(t.Argv()[t.Count()], nullptr) << "line: " << c.line;
  }
}

TEST(AppCommandLineTokenizer, ProgramNameIsCutAndNullIsEmpty) {
  CommandLineTokenizer t;
  t.Split(nullptr, nullptr);
  EXPECT_EQ(t.Count(), 1);
  EXPECT_STREQ(t.Argv()[0], "");
  EXPECT_EQ(t.Argv()[1], nullptr);

  const std::string longName(300, 'p');
  t.Split(longName.c_str(), "x");
  EXPECT_EQ(std::string(t.Argv()[0]), std::string(CommandLineTokenizer::kProgramNameMax, 'p'));
  EXPECT_EQ(Tokens(t), std::vector<std::string>{"x"});
}

TEST(AppCommandLineTokenizer, OverlongLineDropsTokensThatCrossTheLimitWhole) {
  const size_t max = CommandLineTokenizer::kLineMax;
  {
    // One token of exactly the limit is kept.
    LogCapture log;
    CommandLineTokenizer t;
    const std::string line(max, 'a');
    t.Split("", line.c_str());
    EXPECT_EQ(Tokens(t), std::vector<std::string>{line});
    EXPECT_EQ(log.Count(), 0u);
  }
  {
    // A token that ends one character past the limit is dropped, not shortened; so is
    // every token after it, even a short one.
    LogCapture log;
    CommandLineTokenizer t;
    const std::string filler(max - 6, 'f');
    const std::string line = filler + " /skill 3";  // "/skill" ends at max + 1
    t.Split("", line.c_str());
    EXPECT_EQ(Tokens(t), std::vector<std::string>{filler});
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("2 argument(s) are dropped"));
  }
  {
    // A quoted token whose closing quote lies past the limit is dropped too.
    LogCapture log;
    CommandLineTokenizer t;
    const std::string line = "/win \"" + std::string(max, 'q') + "\"";
    t.Split("", line.c_str());
    EXPECT_EQ(Tokens(t), std::vector<std::string>{"/win"});
    EXPECT_EQ(log.Count(), 1u);
  }
}

TEST(AppCommandLineTokenizer, KeepsAtMost255Tokens) {
  LogCapture log;
  std::string line;
  for (int i = 0; i < 300; ++i) line += "a ";
  CommandLineTokenizer t;
  t.Split("", line.c_str());
  EXPECT_EQ(t.Count(), 1 + CommandLineTokenizer::kTokenMax);
  EXPECT_EQ(t.Argv()[t.Count()], nullptr);
  ASSERT_EQ(log.Count(), 1u);
  EXPECT_TRUE(log.Contains("45 argument(s) are dropped"));
}

}  // namespace
