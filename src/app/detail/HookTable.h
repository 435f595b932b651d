#pragma once
// HookTable: every hook the game, the engine libraries and the program itself read (a function
// pointer or function object that one part reads and another sets: a static member, a field of
// a table of hooks such as GameHooks or VehicleSpawn::Delivery, a file's own pointer behind its
// setter), each with who installs it. The lower layers ask the program through these entries; one
// left null makes a feature silently absent, so the program checks them in debug builds at its
// start and at each game state's set-up, and a test checks them after the start-up installers.
// tests/scripts/hook_entries.py finds every such declaration under src/ by what it is and holds
// this table to them: a hook declared without a row here fails the tests.

#include <span>
#include <string>
#include <vector>

namespace app_detail {

struct HookEntry {
  const char* name;     // qualified as in its header
  bool (*installed)();  // whether the entry is set now
  // Null: the program installs it at start (InstallProgramHooks). Otherwise why it may be null
  // then, a claim the checks hold: kAtMission for entries installed as a game state (the shell
  // or a mission) is set up, which must be set after it; "null: ..." for an entry the program
  // leaves null (a replacement for tests, a service that is not built), which must be null at
  // start and after each set-up; "null until ..." for one set only while something runs (a
  // network session, an operation), which must be null at start; or an observer, whose hook
  // returns void (held by the scan of the declarations).
  const char* whenNull;
};

// Installed as a game state is set up, by its set-up steps or its own subsystems.
inline constexpr const char kAtMission[] = "installed as a game state is set up";

std::span<const HookEntry> HookEntries();

// The entries that should be set now and are not: those the start installs, and with
// `missionSetUp` those a mission's set-up installs too.
std::vector<std::string> UnsetHooks(bool missionSetUp);

// The entries whose rows say the program leaves them null now (at start, also those null until
// something runs) and that are set: a row whose claim the code no longer bears out.
std::vector<std::string> SetThoughNull(bool missionSetUp);

// In debug builds, a warning for every entry UnsetHooks finds ("hooks: not installed: NAME") and
// for every entry SetThoughNull finds ("hooks: installed though their rows say null: NAME");
// nothing in release builds. The mission's check runs only in the program (after
// MarkProgramStarted): tests that set a mission up install only what they need.
void WarnUnsetHooks(bool missionSetUp);
void MarkProgramStarted();

}  // namespace app_detail
