// A recorded run plays back exactly: the real program runs the demo headless with measured
// frame times four times in one state folder and one save folder. "/record" writes the
// journals and the value checks; "/playback /notvalues" replays the journals and writes value
// checks of its own, whose payloads equal the recorded ones byte for byte; "/playback" alone
// compares against them, reports no mismatch and ends with status 0. Ambient life is
// decoration: played back over the same data less the script lines that set the bird and fish
// types and place the dust and clouds, the simulation's generator and the other values part
// from the recording nowhere; only the full stream, which follows the decoration's own
// generator too, does: that replay ends with status 1.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "ProgramRun.h"
#include "support/RecordFile.h"
#include "support/TempFolder.h"

namespace {

ProgramRun RunDemo(const TempFolder& work, const std::string& options,
                   const std::string& data = KORVALEN_DEMO_DATA, const std::string& env = "") {
  // The runs of one test share their save folder, as a player's runs do: the recording's
  // login saves a new profile, which its playbacks find there. A playback reads the folder
  // from its journal, so the profile the recording wrote changes nothing.
  // The system libraries' own leaks (the display server's client) are known and suppressed.
  const std::string suppressions =
      (std::filesystem::path(__FILE__).parent_path().parent_path() / "platform/lsan.supp").string();
  const std::string command =
      "LSAN_OPTIONS=suppressions=" + suppressions +
      " KORVALEN_DATA=" + data + " XDG_STATE_HOME=" + work.File("state") +
      " XDG_DATA_HOME=" + work.File("data") +
      " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LC_ALL=C KORVALEN_QUIT_AFTER_FRAMES=540 " + env +
      // The shell's start screen counts 10 s (300 frames at the fixed rate) before it plays.
      // The time limit only stops a hung run (tests/CMakeLists.txt).
      " timeout " KORVALEN_RUN_GUARD " " KORVALEN_PROGRAM " /norender /nosound /fixedrate 30 " + options + " 2>" + work.File("err");
  return RunProgramCommand(command, work.File("err"));
}

// The demo's data folder without ambient life: every built file linked, but the mission level
// written again from the demo script less its bird, fish, dust and cloud lines.
std::string DataWithoutAmbientLife(const TempFolder& work) {
  namespace fs = std::filesystem;
  const fs::path from = KORVALEN_DEMO_DATA;
  const fs::path to = work.File("quiet");
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    const fs::path place = to / fs::relative(entry.path(), from);
    if (entry.is_directory()) {
      fs::create_directories(place);
    } else if (entry.path().filename() != "MISSION.lvl") {
      fs::create_symlink(entry.path(), place);
    }
  }
  const fs::path source = fs::path(__FILE__).parent_path().parent_path().parent_path() / "demo/mission/demo.lua";
  std::ifstream in(source);
  std::ofstream script(work.File("quiet.lua"));
  int dropped = 0;
  for (std::string line; std::getline(in, line);) {
    const bool ambient = line.find("SetNumBirdTypes") != std::string::npos ||
                         line.find("SetNumFishTypes") != std::string::npos ||
                         line.find("dmo1_air") != std::string::npos;
    if (ambient) {
      ++dropped;
    } else {
      script << line << "\n";
    }
  }
  script.close();
  EXPECT_EQ(dropped, 3) << source;
  const std::string command = std::string(KORVALEN_LEVEL_TOOL) + " " + (to / "data/_lvl_pc/MISSION.lvl").string() +
                              " sublevels sublevel:demo script:demo=" + work.File("quiet.lua") +
                              " end end >/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return to.string();
}

// The payload of every value-check file of the state folder, by file name.
std::map<std::string, std::string> ValueChecks(const TempFolder& work) {
  std::map<std::string, std::string> out;
  const std::filesystem::path folder = work.File("state") + "/Korvalen";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("values_", 0) == 0) out[name] = ReadRecordFile(entry.path().string());
  }
  return out;
}

// One recording serves every check: its player is played by the test hook
// KORVALEN_PLAYER_MOVES through the program's frame (he spawns, walks, turns his aim, jumps and
// fires, each step saying what it did, and his shots are in his statistics); his inputs are
// part of the recorded run, and each replay is given the same script.
TEST(AppNetGameJournal, ARecordedDemoRunWithAScriptedPlayerPlaysBackExactly) {
  TempFolder work;
  const std::string moves = "KORVALEN_PLAYER_MOVES=spawn,walk:30,turn:10,jump:6,fire:30";
  const ProgramRun recorded = RunDemo(work, "/record", KORVALEN_DEMO_DATA, moves);
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  auto said = [&recorded](const char* step) {
    const std::string key = std::string("player moves: ") + step;
    const size_t at = recorded.err.find(key);
    return at == std::string::npos ? -1.0 : std::atof(recorded.err.c_str() + at + key.size());
  };
  EXPECT_NE(recorded.err.find("player moves: spawned at ("), std::string::npos) << recorded.err;
  EXPECT_GT(said("walk: "), 3.0) << recorded.err;       // 1.5 s forward
  EXPECT_GT(said("turn: "), 10.0) << recorded.err;      // 0.5 s of look right, a stick's ramp
  EXPECT_GT(said("jump: "), 0.5) << recorded.err;
  EXPECT_GE(said("fire: "), 1.0) << recorded.err;       // rounds out of his rifle's clip
  // Each round is a shot in his statistics, said at the mission's end.
  const size_t stats = recorded.err.find("player stats: player 0: shots ");
  ASSERT_NE(stats, std::string::npos) << recorded.err;
  EXPECT_EQ(std::atof(recorded.err.c_str() + stats + 30), said("fire: ")) << recorded.err;

  const std::map<std::string, std::string> first = ValueChecks(work);
  ASSERT_GE(first.size(), 3u);
  // The mission's cycle holds its frames' checkpoints and its turns.
  size_t total = 0;
  for (const auto& [name, bytes] : first) total += bytes.size();
  ASSERT_GT(total, 10000u);
  EXPECT_TRUE(std::filesystem::exists(work.File("state") + "/Korvalen/journal_m_2.dat"));

  const ProgramRun replayed = RunDemo(work, "/playback /notvalues", KORVALEN_DEMO_DATA, moves);
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  const std::map<std::string, std::string> second = ValueChecks(work);
  ASSERT_EQ(second.size(), first.size());
  for (const auto& [name, bytes] : first) {
    const std::string& other = second.at(name);
    EXPECT_EQ(other.size(), bytes.size()) << name;
    size_t at = 0;
    while (at < bytes.size() && at < other.size() && bytes[at] == other[at]) ++at;
    EXPECT_EQ(at, bytes.size()) << name << ": the replay parts from the recording at byte " << at;
  }

  const ProgramRun compared = RunDemo(work, "/playback", KORVALEN_DEMO_DATA, moves);
  ASSERT_EQ(compared.status, 0) << compared.err;
  EXPECT_EQ(compared.err.find("first mismatch"), std::string::npos) << compared.err;
  EXPECT_NE(compared.err.find("playback: the replay ends; no value check parted from its recording"),
            std::string::npos)
      << compared.err;
  EXPECT_NE(compared.err.find("player moves: fire: "), std::string::npos) << compared.err;

  // A replay whose value checks part from the recording plays on to the recording's end and
  // says so at its end, naming the file and the game state, with status 1.
  const ProgramRun quiet = RunDemo(work, "/playback", DataWithoutAmbientLife(work), moves);
  ASSERT_EQ(quiet.status, 1) << quiet.err;
  EXPECT_NE(quiet.err.find("playback: the replay ends; it departed from its recording"), std::string::npos)
      << quiet.err;
  EXPECT_NE(quiet.err.find("value check f: first mismatch"), std::string::npos)
      << "the decoration's generator was not followed: " << quiet.err;
  EXPECT_NE(quiet.err.find("values_f_2.dat (in the mission demo)"), std::string::npos) << quiet.err;
  EXPECT_EQ(quiet.err.find("value check l: first mismatch"), std::string::npos) << quiet.err;
  EXPECT_EQ(quiet.err.find("value check h: first mismatch"), std::string::npos) << quiet.err;
}

// A playback with nothing to play fails, naming what is missing: the state folder holds no
// recording at all, or the recording lacks its value checks.
TEST(AppNetGameJournal, APlaybackWithNothingToCompareFailsNamingWhatIsMissing) {
  TempFolder work;
  const ProgramRun none = RunDemo(work, "/playback");
  EXPECT_EQ(none.status, 1) << none.err;
  EXPECT_NE(none.err.find("journal_f_0.dat is missing"), std::string::npos) << none.err;
  EXPECT_NE(none.err.find("values_f_0.dat is missing"), std::string::npos) << none.err;
  EXPECT_EQ(none.err.find("no value check parted"), std::string::npos) << none.err;
}

}  // namespace
