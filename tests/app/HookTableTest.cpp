#include "app/detail/HookTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ai/PlayerController.h"
#include "app/detail/GameHooksSetup.h"
#include "core/Thread.h"
#include "entity/GameHooks.h"
#include "script/LuaScript.h"
#include "support/LogCapture.h"

namespace {

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += "\n  " + n;
  return out;
}

// The program's start installs every entry it owns: a hook added to a header and given a row
// without its installer fails here, named. (That every declared entry has a row is held by the
// app_hook_table_rows test; a mission's own installers are checked by the demo run.)
TEST(AppHookTable, TheProgramsStartLeavesNoHookItOwnsUnset) {
  InstallProgramHooks();
  const std::vector<std::string> unset = app_detail::UnsetHooks(false);
  EXPECT_TRUE(unset.empty()) << "not installed at start:" << Joined(unset);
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

}  // namespace
