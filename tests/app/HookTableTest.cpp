#include "app/detail/HookTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ai/PlayerController.h"
#include "app/detail/GameHooksSetup.h"
#include "core/Thread.h"
#include "core/VekFile.h"
#include "effects/LightningEffect.h"
#include "entity/GameHooks.h"
#include "script/LuaScript.h"
#include "support/LogCapture.h"

namespace {

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += "\n  " + n;
  return out;
}

// The program's start installs every entry it owns and none its table says it leaves null: a
// hook added and given a row without its installer fails here, named, and so does an installer
// added for a hook whose row still excuses a null. (That every declared hook has a row is held
// by the app_hook_table_rows test; a game state's own installers are checked by the program's
// runs.)
TEST(AppHookTable, TheProgramsStartLeavesNoHookItOwnsUnset) {
  InstallProgramHooks();
  const std::vector<std::string> unset = app_detail::UnsetHooks(false);
  EXPECT_TRUE(unset.empty()) << "not installed at start:" << Joined(unset);
  // The rows "null until" an event (a soldier made, an add-on registered, a session played, a
  // movie player made) are held at the start of each of the program's own runs, a new process,
  // which the tests fail on any hook warning (check_hooks.sh): earlier tests of this process
  // made those events. The rows that say null for good are held here.
  const std::vector<std::string> set = app_detail::SetThoughNull(true);
  EXPECT_TRUE(set.empty()) << "installed at start though their rows say null:" << Joined(set);
  Thread::SetHooks({});
  LuaScript::SetHooks({});
  GameHooks::Reset();
}

// An entry the start should have set and did not is named, in the check and in the debug
// build's warning; set again, it is no longer.
TEST(AppHookTable, AnUnsetEntryIsNamed) {
  InstallProgramHooks();
  PlayerController::Hooks hooks = PlayerController::GetHooks();
  const auto autoAim = hooks.profileAutoAim;
  hooks.profileAutoAim = nullptr;
  PlayerController::SetHooks(hooks);
  const std::vector<std::string> unset = app_detail::UnsetHooks(false);
  EXPECT_NE(std::find(unset.begin(), unset.end(), "PlayerController::Hooks::profileAutoAim"), unset.end());
#ifndef NDEBUG
  LogCapture log;
  app_detail::WarnUnsetHooks(false);
  EXPECT_TRUE(log.Contains("hooks: not installed:"));
  EXPECT_TRUE(log.Contains("PlayerController::Hooks::profileAutoAim"));
#endif
  hooks.profileAutoAim = autoAim;
  PlayerController::SetHooks(hooks);
  const std::vector<std::string> after = app_detail::UnsetHooks(false);
  EXPECT_EQ(std::find(after.begin(), after.end(), "PlayerController::Hooks::profileAutoAim"), after.end());
  Thread::SetHooks({});
  LuaScript::SetHooks({});
  GameHooks::Reset();
}

bool Named(const std::vector<std::string>& names, const char* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A row's excuse for a null is held against the program: an entry its row says the program
// leaves null ("null: ...") is named once set, at start and after a game state's set-up; one
// null only until something runs ("null until ...") is named once set at start, and not after
// a set-up, where that something may run. Unset again, neither is named.
TEST(AppHookTable, AnEntrySetThoughItsRowSaysNullIsNamed) {
  struct Case {
    const char* name;
    void (*set)(bool on);
    bool namedAtStart;
    bool namedAfterSetUp;
  };
  const Case cases[] = {
      {"LightningEffect::sDraw",
       [](bool on) { LightningEffect::sDraw = on ? +[] { return 0.5f; } : nullptr; }, true, true},
      {"VekFile.cpp::sBlockCallback", [](bool on) { VekFile::SetBlockCallback(on ? +[] {} : nullptr); }, true,
       false},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Named(app_detail::SetThoughNull(false), c.name)) << c.name;
    c.set(true);
    EXPECT_EQ(Named(app_detail::SetThoughNull(false), c.name), c.namedAtStart) << c.name;
    EXPECT_EQ(Named(app_detail::SetThoughNull(true), c.name), c.namedAfterSetUp) << c.name;
#ifndef NDEBUG
    LogCapture log;
    app_detail::WarnUnsetHooks(false);
    EXPECT_TRUE(log.Contains("hooks: installed though their rows say null:")) << c.name;
    EXPECT_TRUE(log.Contains(c.name));
#endif
    c.set(false);
    EXPECT_FALSE(Named(app_detail::SetThoughNull(false), c.name)) << c.name;
  }
}

}  // namespace
