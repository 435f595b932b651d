// The demo's bunker gun as a player mans it, through the real program run headless on the
// demo's data: his moves come from the test hook KORVALEN_PLAYER_MOVES through the program's
// frame (he spawns on the second side, walks to the bunker, mans its turret, turns it and holds
// fire, each step saying what it did).

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "support/TempFolder.h"

namespace {

// The mission starts at once (the shell's Return on "Play" after its 10th frame) and the run
// ends after the given frames, at 30 a second; the mission's random seed is fixed.
ProgramRun RunDemo(const TempFolder& work, const std::string& moves, int frames) {
  const std::string suppressions =
      (std::filesystem::path(__FILE__).parent_path().parent_path() / "platform/lsan.supp").string();
  const std::string command =
      "LSAN_OPTIONS=suppressions=" + suppressions + " KORVALEN_DATA=" KORVALEN_DEMO_DATA
      " XDG_STATE_HOME=" + work.File("state") + " XDG_DATA_HOME=" + work.File("data") +
      " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LC_ALL=C KORVALEN_SEED_TIME=1000"
      " KORVALEN_SHELL_KEY_AFTER_FRAMES=10 KORVALEN_SHELL_KEY=36 KORVALEN_QUIT_AFTER_FRAMES=" +
      std::to_string(frames) + " KORVALEN_PLAYER_MOVES=" + moves +
      // The time limit only stops a hung run (tests/CMakeLists.txt).
      " timeout " KORVALEN_RUN_GUARD " " KORVALEN_PROGRAM " /norender /nosound /fixedrate 30 2>" +
      work.File("err");
  return RunProgramCommand(command, work.File("err"));
}

// The numbers the log says after each line that starts with key, in order.
std::vector<double> Said(const std::string& log, const std::string& key) {
  std::vector<double> out;
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    out.push_back(std::atof(log.c_str() + at + key.size()));
  }
  return out;
}

}  // namespace

// The bunker's turret carries no bone of its own, so its gun rides on the building and may aim
// 30 degrees either side of its front: the turret turns no further than its gun can follow, and
// wherever the player turns it the gun fires when he holds fire. Turned at the keyboard's full
// rate from the first turn, half a second carried the turret some 50 degrees round, past the
// gun's reach, where it fired no round; two seconds would have carried it all the way round.
TEST(AppDemoTurret, TheBunkersGunFiresWhereverItsPlayerTurnsIt) {
  TempFolder work;
  const int turns[] = {3, 10, 40};
  std::string moves = "spawn:2,to:turret,enter";
  for (int n : turns) moves += ",turn:" + std::to_string(n) + ",fire:20";
  moves += ",exit";
  const ProgramRun run = RunDemo(work, moves, 2400);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_NE(run.err.find("player moves: enter: seated in EntityBuildingArmed (MountedTurret)"),
            std::string::npos)
      << run.err;
  ASSERT_NE(run.err.find("player moves: done"), std::string::npos) << run.err;
  // The first mission's moves: a match over early hands the rest of the run to the next
  // mission, where the moves start again.
  const std::string first = run.err.substr(0, run.err.find("player moves: done"));
  const std::vector<double> turned = Said(first, "player moves: turn: ");
  const std::vector<double> fired = Said(first, "player moves: fire: ");
  ASSERT_EQ(turned.size(), std::size(turns)) << run.err;
  ASSERT_EQ(fired.size(), std::size(turns)) << run.err;
  double total = 0.0;
  for (size_t i = 0; i < std::size(turns); ++i) {
    total += turned[i];
    EXPECT_LE(total, 30.5) << "after turn:" << turns[i];
    EXPECT_GE(fired[i], 1.0) << "after turn:" << turns[i] << ", the turret turned " << total
                             << " degrees in all";
  }
  EXPECT_GT(turned[0], 3.0);  // the first turn turns it clearly
}
