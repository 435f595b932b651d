#include "app/detail/AddOnRegistration.h"

#include "app/DownloadableContent.h"
#include "core/VekError.h"
#include "script/LuaHelper.h"
#include "script/LuaScript.h"

namespace {

constexpr const char* kRegistrationScript = "addme";
// Registration declares a few missions; ten million instructions are far more than that
// takes and a fraction of a second to spend.
constexpr long kRegistrationBudget = 10000000;

}  // namespace

int DownloadableContent::AddDownloadableContent(lua_State* L) {
  // A bad argument raises the script error "bad argument sent to Lua API function".
  const char* mapName = LuaScript::ReadLuaString(L, 1);
  const char* missionName = LuaScript::ReadLuaString(L, 2);
  const double memoryNumber = LuaScript::ReadLuaNumber(L, 3);
  AddMission(mapName, missionName, memoryNumber);
  return 0;
}

void AddOnRegistration::Register(LuaScript* script) {
  // The script host asks the registry for an add-on mission's level memory.
  LuaHelper::SetAddOnLevelMemoryQuery(&DownloadableContent::GetLevelMemoryOf);
  if (!script || !script->GetState()) return;
  LuaHelper::Register(script->GetState(), "AddDownloadableContent",
                      &DownloadableContent::AddDownloadableContent);
}

bool AddOnRegistration::Run(LuaScript* script) {
  if (!script || !script->GetState()) return false;
  // An add-on's script runs at start-up, before anything can be shown: it gets a budget, so
  // that one that never ends cannot hold the game.
  LuaHelper::SetInstructionBudget(kRegistrationBudget);
  const int status = script->LoadScript(kRegistrationScript);
  const bool spent = LuaHelper::BudgetSpent();
  LuaHelper::SetInstructionBudget(0);
  if (spent) {
    VEK_WARN("add-on \"%s\": its addme.script ran past %ld instructions and was ended",
             DownloadableContent::GetCurrentMissionDir(), kRegistrationBudget);
  }
  // Unlinked, so that the next add-on's own "addme" is the one found.
  LuaScript::RemoveScript(kRegistrationScript);
  return status == 0;
}
