#pragma once
// HookTable: every hook entry the game and the engine libraries read (a static function pointer
// of a class, or a field of a hook table such as GameHooks or PlayerController::Hooks), each with
// who installs it. The lower layers ask the program through these entries; one left null makes a
// feature silently absent, so the program's start checks them in debug builds and a test checks
// them after the start-up installers. tests/scripts/hook_entries.py holds this table to the headers: a
// hook declared without a row here fails CI.

#include <span>
#include <string>
#include <vector>

namespace app_detail {

struct HookEntry {
  const char* name;     // qualified as in its header
  bool (*installed)();  // whether the entry is set now
  // Null: the program installs it at start (InstallProgramHooks). Otherwise why it may be null
  // then: kAtMission for entries installed as a game state (the shell or a mission) is set up
  // (the network layer's settings, the spawn manager's roster, the AI's perception), or the
  // default its header documents (a test seam, an optional observer).
  const char* whenNull;
};

// Installed as a game state is set up, by its set-up steps or its own subsystems.
inline constexpr const char kAtMission[] = "installed as a game state is set up";

std::span<const HookEntry> HookEntries();

// The entries that should be set now and are not: those the start installs, and with
// `missionSetUp` those a mission's set-up installs too.
std::vector<std::string> UnsetHooks(bool missionSetUp);

// In debug builds, a warning naming every entry UnsetHooks finds ("hooks: not installed: ...");
// nothing in release builds. The mission's check runs only in the program (after
// MarkProgramStarted): tests that set a mission up install only what they need.
void WarnUnsetHooks(bool missionSetUp);
void MarkProgramStarted();

}  // namespace app_detail
