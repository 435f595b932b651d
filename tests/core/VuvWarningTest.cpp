/*
 * Tests the static VuvWarning log channel from the outside, through its formatted text, its log
 * files, an external capture, a console callback and the trace on standard error. The fixture
 * gives the channel a fresh folder, runs Init and shuts it down again, because severity,
 * destinations, thresholds and folder are state shared by the whole program. A typical test picks
 * destinations, sets severity and source position with SetLogData, then calls LogMessage and
 * compares whole lines. File contents are mostly read after Shutdown. Expected strings are spelled
 * out with their blanks, so a change in column layout shows up in many tests at once.
 */
#include "core/VuvWarning.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/LogCapture.h"

namespace {

namespace fs = std::filesystem;

// Formats with whatever SetLogData stored last, so callers must set that first. The check inside
// ties the returned length to the text without its terminator.
std::string FormatLine(uint32_t format, const char* message, char separator = '|') {
  char line[VuvWarning::kLineSize];
  int length = VuvWarning::Format(line, sizeof line, message, format, separator);
  EXPECT_EQ(length, int(std::strlen(line)));
  return line;
}

// Each test gets its own empty log folder; the channel is back to its state before Init
// (all off) afterwards, as it is for the rest of the test program.
class CoreWarning : public ::testing::Test {
 protected:
  // The folder has to be set before Init, because Init picks the log file name by looking at which
  // numbers are free in that folder.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvalen-warning-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the writable string, and mFolder
    // may only be taken from it afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    mFolder = pattern;
    VuvWarning::SetLogFolder(mFolder.c_str());
    VuvWarning::Init();
  }
  // Shutdown comes first so that the channel is finished with its log file before the folder is
  // deleted.
  void TearDown() override {
    VuvWarning::Shutdown();
    VuvWarning::SetLogFolder(nullptr);
    fs::remove_all(mFolder);
  }

  // The content "old" lets a test prove later that an existing log was neither overwritten nor
  // appended to.
  void Touch(int n) { std::ofstream(mFolder / ("log" + std::to_string(n) + ".log")) << "old"; }
  // Binary mode keeps the carriage returns that the log tests compare. A file that cannot be
  // opened reads as an empty string, just like an empty one.
  std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path mFolder;
};

TEST_F(CoreWarning, EveryFormatFlagCombination) {
  VuvWarning::SetLogData(VuvWarning::kWarning, "VekHashTable.h", 447, "Jan  1 2026", "12:34:56");
  // The pieces in the order they are written, each with its flag.
  struct Piece {
    uint32_t flag;
    const char* text;
  };
  const Piece pieces[] = {
      {VuvWarning::kFormatFile, "VekHashTable.h  "},  // padded to 16
      {VuvWarning::kFormatLine, "(447) :  "},        // 5 - 3 digits = 2 blanks
      {VuvWarning::kFormatShortSeverity, "[#]"},
      {VuvWarning::kFormatLongSeverity, "[WARNING]"},
      {VuvWarning::kFormatTime, "|12:34:56"},
      {VuvWarning::kFormatDate, "|Jan  1 2026"},
      {VuvWarning::kFormatMessage, "table full"},
  };
  // Seven pieces make 2^7 = 128 combinations. Word 0 must give an empty line and word 127 all the
  // pieces.
  for (uint32_t format = 0; format < 128; ++format) {
    std::string want;
    // Pieces are joined in array order, so the order written must not depend on the numeric values
    // of the flags.
    for (const Piece& p : pieces) {
      if (format & p.flag) want += p.text;
    }
    EXPECT_EQ(FormatLine(format, "table full"), want) << "format " << format;
  }
  // The default word of every destination is 78: file, line, long severity, message.
  EXPECT_EQ(FormatLine(78, "x"), "VekHashTable.h  (447) :  [WARNING]x");
  // The separator stands before the time and before the date, even at the start of a line, and an
  // empty message adds nothing after them.
  EXPECT_EQ(FormatLine(VuvWarning::kFormatTime | VuvWarning::kFormatDate, "", '#'),
            "#12:34:56#Jan  1 2026");
}

TEST_F(CoreWarning, FormatEdgeCases) {
  struct Case {
    uint32_t severity;
    const char* file;
    int line;
    const char* want;  // with format 78 | short severity
  };
  const Case cases[] = {
      {VuvWarning::kVerbose, "a.cpp", 1, "a.cpp           (1) :    [*][VERBOSE]m"},
      {VuvWarning::kInform, "a.cpp", 12, "a.cpp           (12) :   [?][INFORM ]m"},
      {VuvWarning::kError, "a.cpp", 1234, "a.cpp           (1234) : [$][ERROR]m"},
      {VuvWarning::kBug, "SixteenCharsLong", 12345, "SixteenCharsLong(12345) :[%][BUG]m"},
      {VuvWarning::kFatal, "AVeryLongSourceName.cpp", 123456,
       "AVeryLongSourceName.cpp(123456) :[!][FATAL]m"},
      {VuvWarning::kWarning, nullptr, 99, "[NULL]          (0) :    [#][WARNING]m"},
      {17, "a.cpp", 1, "a.cpp           (1) :    [?][?]m"},  // no such severity
  };
  for (const Case& k : cases) {
    VuvWarning::SetLogData(k.severity, k.file, k.line, "d", "t");
    EXPECT_EQ(FormatLine(78 | VuvWarning::kFormatShortSeverity, "m"), k.want) << k.want;
  }
  // A null file name also stands for the date and time.
  VuvWarning::SetLogData(VuvWarning::kWarning, nullptr, 5, "d", "t");
  EXPECT_EQ(FormatLine(VuvWarning::kFormatTime | VuvWarning::kFormatDate, "m"),
            "|[NULL]|[NULL]");

  // The output never runs past its buffer; the result is the length written.
  VuvWarning::SetLogData(VuvWarning::kWarning, "file.cpp", 7, "d", "t");
  // The buffer has 12 bytes but Format is told 8, so the bytes beyond act as a guard. Seven
  // characters and the terminator fit, which cuts "file.cpp" to "file.cp" and must leave small[8]
  // untouched.
  char small[12];
  std::memset(small, '#', sizeof small);
  EXPECT_EQ(VuvWarning::Format(small, 8, "message", 78, '|'), 7);
  EXPECT_STREQ(small, "file.cp");
  EXPECT_EQ(small[8], '#');
  // Without a buffer nothing can be written, so the length is 0 whatever size is claimed.
  EXPECT_EQ(VuvWarning::Format(nullptr, 8, "m", 78, '|'), 0);
}

TEST_F(CoreWarning, SeverityNames) {
  // The severity is the index into both tables, so their order matters. "INFORM " carries a blank
  // to match the seven letters of VERBOSE and WARNING; the shorter names are not padded.
  const std::vector<std::string> longNames(VuvWarning::kapcSERVERITYLONG,
                                           VuvWarning::kapcSERVERITYLONG + 6);
  const std::vector<std::string> shortNames(VuvWarning::kapcSERVERITYSHORT,
                                            VuvWarning::kapcSERVERITYSHORT + 6);
  EXPECT_EQ(longNames, (std::vector<std::string>{"VERBOSE", "INFORM ", "WARNING", "ERROR",
                                                 "BUG", "FATAL"}));
  EXPECT_EQ(shortNames, (std::vector<std::string>{"*", "?", "#", "$", "%", "!"}));
}

TEST_F(CoreWarning, InitChoosesTheFirstFreeNumberedLogName) {
  EXPECT_EQ(fs::path(VuvWarning::GetLogFileName()), mFolder / "log0.log");
  Touch(0);
  Touch(1);
  Touch(3);
  // With 0, 1 and 3 taken the gap at 2 is used: the search takes the lowest free number, not the
  // one after the highest.
  VuvWarning::Init();
  EXPECT_EQ(fs::path(VuvWarning::GetLogFileName()), mFolder / "log2.log");
  for (int n = 0; n <= 98; ++n) Touch(n);
  VuvWarning::Init();
  EXPECT_EQ(fs::path(VuvWarning::GetLogFileName()), mFolder / "log99.log");
  Touch(99);  // 99 is taken whether or not it exists
  VuvWarning::Init();
  EXPECT_EQ(fs::path(VuvWarning::GetLogFileName()), mFolder / "log99.log");

  // A folder too long for the name buffer gives no log file rather than a cut path.
  std::string deep(VuvWarning::kLogPathSize - 4, 'd');
  // The folder alone would fit in kLogPathSize, but "/log0.log" needs nine more characters and
  // only four are left.
  VuvWarning::SetLogFolder(deep.c_str());
  VuvWarning::Init();
  EXPECT_STREQ(VuvWarning::GetLogFileName(), "");
}

TEST_F(CoreWarning, LogFileGetsEachLineWithCarriageReturnLineFeed) {
  // SetUp has already chosen log0.log, so Init must run again after the file appears to move on to
  // log1.log.
  Touch(0);
  VuvWarning::Init();
  ASSERT_EQ(VuvWarning::GetDestination(), uint32_t(VuvWarning::kDestConsole | VuvWarning::kDestTrace));
  EXPECT_FALSE(fs::exists(mFolder / "log1.log"));  // Init only chooses the name

  VuvWarning::SetDestination(VuvWarning::kDestLogFile);  // console and trace off
  VuvWarning::SetLogData(VuvWarning::kWarning, "Chunk.cpp", 88, "d", "t");
  VuvWarning::LogMessage("bad tag %s at %d", "wrld", 12);
  // In the file as soon as it is logged: a crash or a kill after it loses nothing.
  EXPECT_EQ(Read(mFolder / "log1.log"), "Chunk.cpp       (88) :   [WARNING]bad tag wrld at 12\r\n");
  VuvWarning::SetLogData(VuvWarning::kInform, nullptr, 0, nullptr, nullptr);
  VuvWarning::LogMessage("second");
  // Verbose is severity 0 and the file's threshold is 1 by default, so this line must be missing
  // after Shutdown.
  VuvWarning::SetLogData(VuvWarning::kVerbose, "x.cpp", 1, "d", "t");
  VuvWarning::LogMessage("below the minimum");
  VuvWarning::Shutdown();

  EXPECT_EQ(Read(mFolder / "log1.log"),
            "Chunk.cpp       (88) :   [WARNING]bad tag wrld at 12\r\n"
            "[NULL]          (0) :    [INFORM ]second\r\n");
  EXPECT_EQ(Read(mFolder / "log0.log"), "old");
}

// A run that logs without end (a script printing every frame) fills its log file up to the
// bound, says so there and on standard error once, and goes on logging to its other
// destinations.
TEST_F(CoreWarning, TheLogFileStopsAtItsBound) {
  LogCapture log;
  VuvWarning::SetDestination(VuvWarning::kDestLogFile | VuvWarning::kDestExternal);
  const std::string text(400, 'x');
  constexpr uint64_t kBound = 32ull << 20;  // 32 MB
  // 33554432 / 400 + 10 = 83896 lines. Their text alone passes the bound, and the prefix and line
  // end make each 436 bytes, so the file is full after roughly 76960 lines and thousands more
  // arrive afterwards.
  const uint64_t lines = kBound / 400 + 10;
  testing::internal::CaptureStderr();
  for (uint64_t i = 0; i < lines; ++i) {
    VuvWarning::SetLogData(VuvWarning::kInform, nullptr, 0, nullptr, nullptr);
    VuvWarning::LogMessage("%s", text.c_str());
  }
  VuvWarning::SetLogData(VuvWarning::kWarning, "a.cpp", 1, "d", "t");
  VuvWarning::LogMessage("after the bound");
  const std::string err = testing::internal::GetCapturedStderr();
  VuvWarning::Shutdown();
  EXPECT_TRUE(log.Contains("after the bound"));
  const std::string file = Read(mFolder / "log0.log");
  // The slack above the bound leaves room for the closing notice, the slack below for a last line
  // that no longer fitted whole.
  EXPECT_LE(file.size(), kBound + 200);
  EXPECT_GT(file.size(), kBound - 1000);
  EXPECT_EQ(file.find("after the bound"), std::string::npos);
  const std::string last = "The log file reached its bound of 32 MB: later lines are not written here\r\n";
  ASSERT_GE(file.size(), last.size());
  EXPECT_EQ(file.substr(file.size() - last.size()), last);
  size_t said = 0;
  // Counts the occurrences, stepping on by one character after each hit; thousands of refused
  // lines must still produce a single notice.
  for (size_t at = err.find("reached its bound"); at != std::string::npos; at = err.find("reached its bound", at + 1)) {
    ++said;
  }
  EXPECT_EQ(said, 1u);
}

TEST_F(CoreWarning, UnopenableLogFileIsReportedOnTheTraceAndSkipped) {
  VuvWarning::SetLogFolder((mFolder / "missing").c_str());
  VuvWarning::Init();
  LogCapture log;  // external sink; Init again keeps the folder
  testing::internal::CaptureStderr();
  // Choosing the log file as a destination is what tries to open it, so the failure is reported
  // here, before any message is logged.
  VuvWarning::SetDestination(VuvWarning::kDestLogFile | VuvWarning::kDestExternal);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(VekTraceLast()));
  EXPECT_EQ(std::string(VekTraceLast()),
            "Cannot open log file name " + (mFolder / "missing" / "log0.log").string() + "\n");
  // The failed open leaves the log file's bit set; only the writing is skipped, and the external
  // destination goes on working.
  EXPECT_EQ(VuvWarning::GetDestination(),
            uint32_t(VuvWarning::kDestLogFile | VuvWarning::kDestExternal));
  VuvWarning::SetLogData(VuvWarning::kError, "a.cpp", 1, "d", "t");
  VuvWarning::LogMessage("still reported");
  EXPECT_TRUE(log.Contains("[ERROR]still reported"));
  EXPECT_FALSE(fs::exists(mFolder / "missing"));
}

TEST_F(CoreWarning, MessagesAreRoutedBySeverity) {
  LogCapture log;
  // The log file takes everything, the external sink errors and worse only.
  VuvWarning::SetSeverityToDestination(VuvWarning::kVerbose, VuvWarning::kDestLogFile);
  // A threshold is the lowest severity a destination accepts, so kError (3) lets 3, 4 and 5
  // through.
  VuvWarning::SetSeverityToDestination(VuvWarning::kError, VuvWarning::kDestExternal);
  VuvWarning::SetDestination(VuvWarning::kDestLogFile | VuvWarning::kDestExternal);
  for (uint32_t severity = 0; severity < VuvWarning::kSeverityCount; ++severity) {
    // The severity doubles as the line number, which is why the first external entry reads "(3)".
    VuvWarning::SetLogData(severity, "r.cpp", int(severity), "d", "t");
    VuvWarning::LogMessage("s%u", severity);
  }
  std::vector<uint32_t> external;
  for (const LogCapture::Entry& e : log.Entries()) external.push_back(e.severity);
  EXPECT_EQ(external, (std::vector<uint32_t>{3, 4, 5}));
  EXPECT_EQ(log.Entries().front().line, "r.cpp           (3) :    [ERROR]s3");
  VuvWarning::Shutdown();
  std::string file = Read(mFolder / "log0.log");
  for (uint32_t severity = 0; severity < VuvWarning::kSeverityCount; ++severity) {
    // The bracket ends the severity and the line end closes the message, so the match covers the
    // whole message text.
    EXPECT_NE(file.find("]s" + std::to_string(severity) + "\r\n"), std::string::npos)
        << severity;
  }
}

TEST_F(CoreWarning, ContextPrefixesWarningsUnlessTheyNameItThemselves) {
  LogCapture log;
  VuvWarning::SetSeverityToDestination(VuvWarning::kVerbose, VuvWarning::kDestExternal);
  VuvWarning::SetDestination(VuvWarning::kDestExternal);
  // Passing the message through "%s" keeps any percent sign in it from being read as a format.
  auto say = [](uint32_t severity, const char* message) {
    VuvWarning::SetLogData(severity, nullptr, 0, nullptr, nullptr);
    VuvWarning::LogMessage("%s", message);
  };
  {
    // 5 is the length of "a.lvl", the file name at the start of the context. A message that names
    // this file itself goes without the prefix.
    VuvWarning::ContextScope outer("a.lvl, chunk \"tex_\"", 5);
    say(VuvWarning::kWarning, "too big");
    say(VuvWarning::kInform, "read");            // below a warning: as it is
    say(VuvWarning::kError, "a.lvl: named it");  // names the file itself
    {
      // The inner context replaces the outer one while it lives; the two are not joined.
      VuvWarning::ContextScope inner("b.lvl, chunk \"modl\"", 5);
      say(VuvWarning::kFatal, "bad");
    }
    say(VuvWarning::kWarning, "again");  // the outer context is back
  }
  say(VuvWarning::kWarning, "after");  // none once the scope ends
  const std::vector<std::string> expected = {
      "]a.lvl, chunk \"tex_\": too big", "]read", "]a.lvl: named it",
      "]b.lvl, chunk \"modl\": bad", "]a.lvl, chunk \"tex_\": again", "]after"};
  // The count is asserted first because the loop indexes the entries by the expected size.
  ASSERT_EQ(log.Count(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string& line = log.Entries()[i].line;  // the message after the severity
    // The leading "]" pins the start of the message, so an unwanted context prefix would make the
    // comparison fail.
    EXPECT_TRUE(line.ends_with(expected[i])) << line;
  }
  EXPECT_STREQ(VuvWarning::GetContext(), "");
}

TEST_F(CoreWarning, BelowTheMinimumNothingIsWrittenAnywhere) {
  LogCapture log;
  VuvWarning::SetDestination(VuvWarning::kDestLogFile | VuvWarning::kDestExternal);
  VuvWarning::SetLogData(VuvWarning::kVerbose, "q.cpp", 3, "d", "t");
  VuvWarning::LogMessage("quiet");
  EXPECT_EQ(log.Count(), 0u);
  // Lowering one destination's threshold lowers the channel's minimum as well.
  VuvWarning::SetSeverityToDestination(VuvWarning::kVerbose, VuvWarning::kDestExternal);
  // No new SetLogData is needed: the severity and position from the first call stay in force, so
  // this is still a verbose message.
  VuvWarning::LogMessage("heard");
  EXPECT_EQ(log.Count(), 1u);
  VuvWarning::Shutdown();
  EXPECT_EQ(Read(mFolder / "log0.log"), "");  // the file's threshold is still 1

  // Before Init nothing is enabled at all.
  VuvWarning::SetLogData(VuvWarning::kFatal, "q.cpp", 3, "d", "t");
  // Shutdown has switched the destinations off, so even a fatal message leaves the count at 1.
  VuvWarning::LogMessage("nobody listens");
  EXPECT_EQ(log.Count(), 1u);
}

TEST_F(CoreWarning, ConsoleAndTraceDestinations) {
  // The sink is a plain function with a user pointer, so Record gets its object back through that
  // pointer and copies the line into a string of its own.
  struct Seen {
    std::vector<std::string> lines;
    static void Record(void* user, uint32_t, const char* line) {
      static_cast<Seen*>(user)->lines.push_back(line);
    }
  } console;
  VuvWarning::SetLogData(VuvWarning::kWarning, "c.cpp", 9, "d", "t");
  VuvWarning::SetDestination(VuvWarning::kDestConsole);
  VuvWarning::LogMessage("no console yet");  // skipped without a console
  VuvWarning::SetConsoleSink(&Seen::Record, &console);
  VuvWarning::LogMessage("shown");
  // The sink is removed before the test ends because it points at a local object.
  VuvWarning::SetConsoleSink(nullptr, nullptr);
  EXPECT_EQ(console.lines, std::vector<std::string>{"c.cpp           (9) :    [WARNING]shown"});

  VuvWarning::SetDestination(VuvWarning::kDestTrace);
  testing::internal::CaptureStderr();  // the trace channel writes to standard error
  VuvWarning::LogMessage("traced");
  // The trace line ends in a bare line feed, the log file's in carriage return and line feed, and
  // the console sink gets no line end at all.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "c.cpp           (9) :    [WARNING]traced\n");
  EXPECT_STREQ(VekTraceLast(), "c.cpp           (9) :    [WARNING]traced\n");
}

TEST_F(CoreWarning, LongMessagesAreCutNotOverrun) {
  LogCapture log;
  const std::string huge(5000, 'm');
  VuvWarning::SetLogData(VuvWarning::kError, "long.cpp", 1, "d", "t");
  // Two copies make 10000 characters, far more than a line holds. The surplus is lost at the end,
  // while the prefix survives: 25 columns, "[ERROR]" (7) and the first two letters make the 34
  // compared below.
  VuvWarning::LogMessage("%s%s", huge.c_str(), huge.c_str());
  ASSERT_EQ(log.Count(), 1u);
  const std::string& line = log.Entries()[0].line;
  EXPECT_EQ(line.size(), VuvWarning::kLineSize - 1);
  EXPECT_EQ(line.substr(0, 34), "long.cpp        (1) :    [ERROR]mm");
  // No result is compared here; the call only has to return with a text of 5000 characters.
  VuvWarning::DialogBoxMessage("%s", huge.c_str());
  testing::internal::CaptureStderr();
  VekTraceP("%s", huge.c_str());
  // The trace has a limit of its own, and the copy kept for VekTraceLast is cut at the same length
  // as the output.
  EXPECT_EQ(testing::internal::GetCapturedStderr().size(), 1023u);
  EXPECT_EQ(std::strlen(VekTraceLast()), 1023u);
}

}  // namespace
