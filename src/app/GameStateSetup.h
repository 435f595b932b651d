#pragma once
// GameStateSetup: the order in which a game state's world is built and torn down, kept as
// data. GameState::OneTimeInit, PreStateInit and PostStateCleanup each walk a table of steps;
// a step is the name of one call into a subsystem, the condition under which it runs (the
// shell, a mission, a script that opened, ...) and the function that makes the call. A
// subsystem that is not built yet has a step without a function: the walk logs once that it
// is missing and goes on, so the subsystem's own work later fills in that one row and leaves
// the order alone.
//
// Level files are read by the level loader (LoadUtil) through one seam, SetLevelReader, that
// tests replace. Main thread only.

#include <cstddef>
#include <cstdint>
#include <span>

class GameStateSetup {
 public:
  GameStateSetup() = delete;

  struct Step {
    const char* name;            // the call, as the order names it
    bool (*when)(bool mission);  // null: always
    void (*run)(bool mission);   // null: the subsystem is not built yet
  };

  static std::span<const Step> OneTimeInitSteps();
  static std::span<const Step> PreStateInitSteps();
  static std::span<const Step> PostStateCleanupSteps();

  // Runs the steps whose condition holds, in order, telling the observer each name first.
  static void Run(std::span<const Step> steps, bool mission);

  // Told the name of every step as it runs (null: none). For tests and start-up traces.
  using Observer = void (*)(const char* stepName);
  static void SetObserver(Observer observer);
  static bool HasObserver();

  // Outcome of reading one level file.
  enum class LevelRead {
    kRead,             // opened and read whole
    kNotOpened,        // missing, unreadable or refused
    kSubLevelMissing,  // read, but a requested sub-level was not in it
    kDamaged,          // opened, but its chunks cannot be read whole (empty, cut, not a level)
  };
  // Reads the level file name (relative to the data folder), with the VekHash values of the
  // wanted sub-levels (null or count 0: all of it).
  using LevelReader = LevelRead (*)(const char* name, const uint32_t* subLevels, uint32_t count);
  static void SetLevelReader(LevelReader reader);  // null: the level loader
  static bool HasLevelReader();
  static LevelRead ReadLevel(const char* name, const uint32_t* subLevels, uint32_t count);
  // Whether this machine has the mission name: its own level "MISSION/<name>.lvl" opens, or
  // "MISSION.lvl" holds its sub-level (an add-on's own for a mission an add-on declares,
  // whichever record is current). Reads no asset. False for an empty or overlong name.
  static bool HasMission(const char* name);
  // Reads a level file the state cannot do without ("core.lvl", the common level, the
  // shell's level): one that is missing or cannot be read whole ends the program with a
  // message naming it.
  static void ReadRequiredLevel(const char* name);
  // A start-up failure: the message in a dialog where a display can show one, then logged
  // and on standard error; the program ends with status 1.
  [[noreturn]] __attribute__((format(printf, 1, 2))) static void Fatal(const char* format, ...);
  // The failure of a level file that is empty, cut short or not a level file.
  [[noreturn]] static void FatalDamagedLevel(const char* name);

  // The wall clock in seconds from which each state takes its random seed (null: ClockSeed).
  using WallClock = uint32_t (*)();
  static void SetWallClock(WallClock clock);
  static bool HasWallClock();
  // The seed of a state without a wall clock set: the second, its microseconds and the process
  // id mixed (MixSeed), so that copies started in the same second play different matches.
  static uint32_t ClockSeed();
  static uint32_t MixSeed(uint32_t seconds, uint32_t microseconds, uint32_t process);

  // The common level's file name for a language: "common/<code>/common.lvl", the code being
  // the language text's first three characters at most ("english" gives "eng"). False when
  // it does not fit in out or the language text is not a plain name.
  static bool CommonLevelName(const char* language, char* out, size_t size);
  // As the program starts: without "/lang", a locale whose language has no common level in the
  // data folder (the working directory) gives way to the first language that has one (English
  // first), with a warning naming both, so that a machine in any locale plays the data it has.
  // Nothing changes when no language has one: the common level's read then ends the program.
  static void ChooseLanguageWithData();

  // Whether the mission's script opened during this state's set-up.
  static bool MissionScriptOpened();
  // The program's own mission start: a mission whose script is in neither of its levels, or
  // did not load (a syntax error), has nothing to play and would idle for ever. It ends the
  // program with a message naming the script and where it was looked for. Nothing happens
  // when the script opened, or when a quit signal interrupted its loading.
  static void RequireMissionScript();
};

class PerformanceTimer;
class VuvMovie;

// The time the frame waits for the display's refresh; started by the state's set-up.
extern PerformanceTimer gVSyncWaitTimer;

// The state's movie player, in the "Runtime" heap; null outside a state.
extern VuvMovie* gVuvMovie;
// Handed to the save manager; this build is never a demo.
extern bool gDemoBuild;
// Half the side of the square world, in metres.
inline constexpr int32_t WORLD_EXTENTS = 1024;

struct CommandLineSettings;
// The command line's network settings in the lobby's statics (the automatic session, limits,
// overrides, the passwords) and the lobby's hooks into the program. Run at start-up.
void ApplyNetSetupSettings(const CommandLineSettings& settings);
