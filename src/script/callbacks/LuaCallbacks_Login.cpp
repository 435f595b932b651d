// Lua_Callbacks: the shell's profile, login and start-screen rows. Names and logins of the two
// local profiles, memory-only profiles, profile file operations (their completion calls a
// named global of the current script with the success), the login list, dirty flags,
// unlockables, the saved conquest list, and mission-entry odds and ends (the attract demo, the
// end movies, team names, the automatic session's settings).

#include <lua.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekUnicode.h"
#include "net/transport/MissionPlayList.h"
#include "net/transport/NetSetup.h"
#include "script/LuaHelper.h"
#include "script/LuaScript.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/MetagameCallbacks.h"
#include "ui/EndDisplay.h"
#include "ui/PauseMenu.h"

uint8_t Lua_Callbacks::gProfilesLoaded = 0;

namespace {

using Units = uint16_t[Lua_Callbacks::kProfileNameUnits];
constexpr size_t kLoginFileNameUnits = 256;
constexpr const char* kNameTemplateKey = "ifs.profile.nametemplate";
constexpr int kMaxTemplateNumber = 1000;
constexpr int kMemoryTemplateNames = 4;

int sSavedWhich = 0;  // the profile the running save writes

const Lua_Callbacks::Services& LoginSvc() { return Lua_Callbacks::GetServices(); }

// A record's name; null when it holds no profile.
const uint16_t* ProfileNameAt(int index) {
  const uint16_t* name = LoginSvc().profileName ? LoginSvc().profileName(index) : nullptr;
  return name && name[0] ? name : nullptr;
}

int CurrentIndex() { return LoginSvc().currentProfile ? LoginSvc().currentProfile() : -1; }

// The current profile's name; null when none is current.
const uint16_t* CurrentName() {
  const int current = CurrentIndex();
  return current >= 0 ? ProfileNameAt(current) : nullptr;
}

bool SameProfileName(const uint16_t* a, const uint16_t* b) {
  return a && b && VekUnicode::ustrcmp(a, b) == 0;
}

bool MemoryMode() { return LoginSvc().memoryMode && LoginSvc().memoryMode(); }
int MemoryProfiles() { return LoginSvc().memoryProfiles ? LoginSvc().memoryProfiles() : 0; }

void Select(int index, int localUser) {
  if (LoginSvc().selectProfile) LoginSvc().selectProfile(index, localUser);
}

void ClearDirty(int index) {
  if (uint8_t* dirty = LoginSvc().profileDirty ? LoginSvc().profileDirty(index) : nullptr) *dirty = 0;
}

void CallLoginDone(const char* name, bool success) {
  if (lua_State* L = LuaHelper::GetLuaState()) LuaHelper::CallGlobalProc(L, name, success);
}

// The login name of the network game: the profile's name as 8-bit text.
void SetLoginName(const uint16_t* name) {
  char text[Lua_Callbacks::kProfileNameUnits] = {};
  VekUnicode::ustrncnv(text, name, sizeof text - 1);
  NetSetup::SetLoginName(text);
}

// The profile number (1 or 2) of a row taking exactly one number, as a record index; -1
// otherwise.
int OneProfileIndex(lua_State* L) {
  if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TNUMBER) return -1;
  const int profile = Lua_Callbacks::ToInteger(lua_tonumber(L, 1));
  return profile == 1 || profile == 2 ? profile - 1 : -1;
}

// The memory profile of that name (index below the memory count), or -1.
int MemoryProfileNamed(const uint16_t* name) {
  for (int i = 0; i < MemoryProfiles() && i < 2; ++i) {
    if (SameProfileName(ProfileNameAt(i), name)) return i;
  }
  return -1;
}

bool UniqueFileName(const uint16_t* name) {
  return !LoginSvc().isUniqueSaveName || LoginSvc().isUniqueSaveName(name, Lua_Callbacks::kProfileSaveType);
}

// The template made the first name from start on that no profile file (or, in memory mode, no
// memory profile) has, or the last tried when none is free; returns the number it took. 0
// without a template.
int UniqueTemplateName(uint16_t* out, size_t capacity, int start, int last) {
  uint16_t format[Lua_Callbacks::kTempUnits / 4] = {};
  Lua_Callbacks::GetLocalizedString(format, sizeof format, kNameTemplateKey);
  if (!format[0]) return 0;
  int n = start;
  for (; n <= last; ++n) {
    Lua_Callbacks::FormatNameTemplate(format, n, out, capacity);
    const bool used = MemoryMode() ? MemoryProfileNamed(out) >= 0 : !UniqueFileName(out);
    if (!used) return n;
    // A template without a number gives one name whatever n is.
    uint16_t next[Lua_Callbacks::kProfileNameUnits] = {};
    Lua_Callbacks::FormatNameTemplate(format, n + 1, next, Lua_Callbacks::kProfileNameUnits);
    if (SameProfileName(next, out)) return n;
  }
  return last;
}

void PushName(lua_State* L, const uint16_t* name) {
  if (name) {
    LuaHelper::PushUnicode(L, name);
  } else {
    lua_pushnil(L);
  }
}

// ---- completions ----

void LoadProfileDone(bool success) {
  const uint8_t loaded = Lua_Callbacks::gProfilesLoaded;
  if (!success) {
    if (LoginSvc().resetAllProfiles) LoginSvc().resetAllProfiles();
  } else {
    for (int i = 0; i < 2; ++i) {
      if (!(loaded & (1 << i))) continue;
      ClearDirty(i);
      if (LoginSvc().sanityCheckProfile) LoginSvc().sanityCheckProfile(i);
    }
  }
  // Loaded or reset, the profiles asked for become the local players' own: a failed load
  // leaves no local player holding the name of a profile that is not there.
  if (loaded & 2) Select(1, 1);
  if (loaded & 1) Select(0, 0);
  CallLoginDone("ifs_saveop_LoadProfileDone", success);
}

void SaveProfileDone(bool success) {
  if (success) {
    // A profile on file ends the memory-only mode.
    if (LoginSvc().setMemoryProfiles) LoginSvc().setMemoryProfiles(0);
    if (LoginSvc().setMemoryMode) LoginSvc().setMemoryMode(false);
    ClearDirty(sSavedWhich);
  }
  CallLoginDone("ifs_saveop_SaveProfileDone", success);
}

void DeleteProfileDone(bool success) { CallLoginDone("ifs_saveop_DeleteProfileDone", success); }
void PreOpDone(bool success) { CallLoginDone("ifs_saveop_PreOpDone", success); }
void InitialMemcardCheckDone(bool success) {
  CallLoginDone("ifs_saveop_InitialMemcardCheckDone", success);
}

}  // namespace

// ---- names ----

void Lua_Callbacks::FormatNameTemplate(const uint16_t* format, int n, uint16_t* out,
                                       size_t capacity) {
  if (!out || capacity == 0) return;
  size_t used = 0;
  auto put = [&](uint16_t unit) {
    if (used + 1 < capacity) out[used++] = unit;
  };
  bool numbered = false;
  for (size_t i = 0; format && format[i]; ++i) {
    if (format[i] != '%' || numbered) {
      put(format[i]);
      continue;
    }
    // "%", flags, a width, then d or i: the number. Anything else stays as it is.
    size_t j = i + 1;
    char spec[16] = "%";
    size_t length = 1;
    while (format[j] && std::strchr("-+ #0", char(format[j])) && format[j] < 128 &&
           length < 8) {
      spec[length++] = char(format[j++]);
    }
    while (format[j] >= '0' && format[j] <= '9' && length < 12) spec[length++] = char(format[j++]);
    if (format[j] != 'd' && format[j] != 'i') {
      put(format[i]);
      continue;
    }
    spec[length++] = 'd';
    spec[length] = 0;
    char digits[64];
    std::snprintf(digits, sizeof digits, spec, n);
    for (const char* c = digits; *c; ++c) put(uint8_t(*c));
    numbered = true;
    i = j;
  }
  out[used] = 0;
}

int Lua_Callbacks::ScriptCB_IsUniqueLoginName(lua_State* L) {
  if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TSTRING) {
    lua_pushnil(L);
    return 1;
  }
  Units name = {};
  ReadUnicode(L, 1, name, kProfileNameUnits);
  LuaHelper::PushBool(L, MemoryMode() ? MemoryProfileNamed(name) < 0 : UniqueFileName(name));
  return 1;
}

int Lua_Callbacks::ScriptCB_GetUniqueLoginName(lua_State* L) {
  Units name = {};
  const int last = MemoryMode() ? kMemoryTemplateNames : kMaxTemplateNumber - 1;
  if (UniqueTemplateName(name, kProfileNameUnits, 1, last) == 0) {
    lua_pushstring(L, "");
    return 1;
  }
  LuaHelper::PushUnicode(L, name);
  return 1;
}

// (name): profile 0 becomes a new profile of that name, current and the first local player's;
// 1, or nil without a name.
int Lua_Callbacks::ScriptCB_AddProfile(lua_State* L) {
  Units name = {};
  if (lua_gettop(L) >= 1 && lua_type(L, 1) == LUA_TSTRING) ReadUnicode(L, 1, name, kProfileNameUnits);
  if (!name[0] || !LoginSvc().newProfile) {
    lua_pushnil(L);
    return 1;
  }
  if (MemoryMode()) {
    const int count = MemoryProfiles();
    if (count == 1 && LoginSvc().copyProfile) LoginSvc().copyProfile(0, 1);
    if (LoginSvc().setMemoryProfiles) LoginSvc().setMemoryProfiles(count == 1 ? 2 : 1);
  }
  Select(0, -1);
  LoginSvc().newProfile(0, name);
  Select(0, 0);
  SetLoginName(name);
  lua_pushnumber(L, 1);
  return 1;
}

int Lua_Callbacks::ScriptCB_SwapActiveProfileSlots(lua_State*) {
  if (LoginSvc().swapProfiles) LoginSvc().swapProfiles();
  return 0;
}

int Lua_Callbacks::ScriptCB_GetCurrentProfileName(lua_State* L) {
  if (const uint16_t* name = CurrentName()) {
    LuaHelper::PushUnicode(L, name);
  } else {
    lua_pushstring(L, "");
  }
  return 1;
}

int Lua_Callbacks::ScriptCB_GetCurrentProfileNetName(lua_State* L) {
  PushName(L, CurrentName());
  return 1;
}

int Lua_Callbacks::ScriptCB_GetProfileName(lua_State* L) {
  const int index = OneProfileIndex(L);
  PushName(L, index >= 0 ? ProfileNameAt(index) : nullptr);
  return 1;
}

int Lua_Callbacks::ScriptCB_IsPlayerLoggedIn(lua_State* L) {
  if (CurrentName()) {
    lua_pushnumber(L, CurrentIndex() + 1);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int Lua_Callbacks::ScriptCB_Logout(lua_State* L) {
  if (lua_gettop(L) > 1) return 0;
  for (int i = 0; i < 2; ++i) {
    if (LoginSvc().refreshProfileCRC) LoginSvc().refreshProfileCRC(i);
    ClearDirty(i);
  }
  Select(-1, -1);
  return 0;
}

int Lua_Callbacks::ScriptCB_MarkCurrentProfile(lua_State*) {
  if (LoginSvc().markProfile) LoginSvc().markProfile();
  Select(0, 0);
  return 0;
}

int Lua_Callbacks::ScriptCB_ReloadMarkedProfile(lua_State*) {
  if (LoginSvc().reloadMarkedProfile) LoginSvc().reloadMarkedProfile();
  Select(0, 0);
  return 0;
}

// ---- memory mode and card marks ----

int Lua_Callbacks::ScriptCB_SetMemoryProfileMode(lua_State* L) {
  if (LoginSvc().setMemoryMode) LoginSvc().setMemoryMode(LuaHelper::GetBool(L, 1));
  return 0;
}

int Lua_Callbacks::ScriptCB_InMemoryProfileMode(lua_State* L) {
  LuaHelper::PushBool(L, MemoryMode());
  return 1;
}

int Lua_Callbacks::ScriptCB_CheckIfOkToExitMemoryMode(lua_State* L) {
  LuaHelper::PushBool(L, LoginSvc().okToExitMemoryMode && LoginSvc().okToExitMemoryMode());
  return 1;
}

int Lua_Callbacks::ScriptCB_DoesProfileExistOnCard(lua_State* L) {
  const int index = OneProfileIndex(L);
  const uint16_t* name = index >= 0 ? ProfileNameAt(index) : nullptr;
  LuaHelper::PushBool(L, name && !UniqueFileName(name));
  return 1;
}

int Lua_Callbacks::ScriptCB_CheckMemoryCardMark(lua_State* L) {
  LuaHelper::PushBool(L, LoginSvc().memoryCardMark && LoginSvc().memoryCardMark());
  return 1;
}

int Lua_Callbacks::ScriptCB_MarkMemoryCard(lua_State*) {
  if (LoginSvc().markMemoryCard) LoginSvc().markMemoryCard();
  return 0;
}

// ---- operations ----

// (flag a, text, flags b, c, d, e): a check of the device before an operation.
int Lua_Callbacks::ScriptCB_StartPreOp(lua_State* L) {
  constexpr unsigned kBytesNeeded = 2048;
  if (lua_gettop(L) != 6 || !lua_isstring(L, 2) || !LoginSvc().startPreOp) return 0;
  const bool a = LuaHelper::GetBool(L, 1);
  uint16_t name[kLoginFileNameUnits] = {};
  ReadUnicode(L, 2, name, kLoginFileNameUnits);
  const bool d = LuaHelper::GetBool(L, 5);
  LoginSvc().startPreOp(PreOpDone, !a, d || a ? 0 : kBytesNeeded, !a ? 1 : 0, name,
                 LuaHelper::GetBool(L, 3), LuaHelper::GetBool(L, 4), LuaHelper::GetBool(L, 6));
  return 0;
}

int Lua_Callbacks::ScriptCB_StartInitialMemcardCheck(lua_State*) {
  if (LoginSvc().startInitialMemcardCheck) LoginSvc().startInitialMemcardCheck(InitialMemcardCheckDone);
  return 0;
}

int Lua_Callbacks::ScriptCB_StartSaveProfile(lua_State* L) {
  const int index = OneProfileIndex(L);
  if (index < 0 || !LoginSvc().startProfileOp) return 0;
  sSavedWhich = index;
  LoginSvc().startProfileOp(ProfileOp::kSave, nullptr, nullptr, index, SaveProfileDone);
  return 0;
}

// (name 1 or nil[, name 2 or nil]): the named profiles into records 0 and 1.
int Lua_Callbacks::ScriptCB_StartLoadProfile(lua_State* L) {
  const int count = lua_gettop(L);
  if (count < 1 || count > 2) return 0;
  Units names[2] = {};
  bool given[2] = {};
  for (int i = 0; i < count; ++i) {
    const int type = lua_type(L, i + 1);
    if (type != LUA_TSTRING && type != LUA_TNIL) return 0;
    given[i] = type == LUA_TSTRING;
    if (given[i]) ReadUnicode(L, i + 1, names[i], kProfileNameUnits);
  }
  gProfilesLoaded = uint8_t((given[0] ? 1 : 0) | (given[1] ? 2 : 0));
  if (given[0]) SetLoginName(names[0]);
  if (!MemoryMode()) {
    if (LoginSvc().startProfileOp) {
      LoginSvc().startProfileOp(ProfileOp::kLoad, given[0] ? names[0] : nullptr,
                         given[1] ? names[1] : nullptr, -1, LoadProfileDone);
    }
    return 0;
  }
  // Memory profiles are loaded already: the one named first goes to record 0.
  const bool bit0 = given[0];
  if (bit0 && !SameProfileName(ProfileNameAt(0), names[0]) &&
      SameProfileName(ProfileNameAt(1), names[0]) && LoginSvc().swapProfiles) {
    LoginSvc().swapProfiles();
  }
  gProfilesLoaded = 3;
  Select(1, 1);
  if (bit0) Select(0, 0);
  // The screens wait for the completion as after a load from a file.
  CallLoginDone("ifs_saveop_LoadProfileDone", true);
  return 0;
}

int Lua_Callbacks::ScriptCB_StartDeleteProfile(lua_State* L) {
  if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TSTRING) return 0;
  uint16_t name[kLoginFileNameUnits] = {};
  ReadUnicode(L, 1, name, kLoginFileNameUnits);
  if (!MemoryMode()) {
    if (LoginSvc().startProfileOp) {
      LoginSvc().startProfileOp(ProfileOp::kDelete, name, nullptr, -1, DeleteProfileDone);
    }
    return 0;
  }
  const int index = MemoryProfileNamed(name);
  if (index == 1 && LoginSvc().setMemoryProfiles) {
    LoginSvc().setMemoryProfiles(1);
  } else if (index == 0 && LoginSvc().setMemoryProfiles) {
    const bool two = MemoryProfiles() == 2;
    if (two && LoginSvc().copyProfile) LoginSvc().copyProfile(1, 0);
    LoginSvc().setMemoryProfiles(two ? 1 : 0);
  }
  DeleteProfileDone(true);
  return 0;
}

namespace {

// (global name, add-new flag): the conquest saves of a type as a list for the load screen.
int SavedMetagameList(lua_State* L, int type) {
  if (lua_gettop(L) < 1 || lua_type(L, 1) != LUA_TSTRING) return 0;
  const bool addNew = LuaHelper::GetBool(L, 2);
  const auto& s = LoginSvc();
  int files = 0;
  if (s.resetSaveFiles && s.nextSaveFile) {
    s.resetSaveFiles();
    while (s.nextSaveFile(type)) ++files;
  }
  lua_newtable(L);
  int row = 0;
  if (files < Lua_Callbacks::kMaxLoginRows && addNew) {
    uint16_t text[Lua_Callbacks::kTempUnits / 4] = {};
    Lua_Callbacks::GetLocalizedString(text, sizeof text, "ifs.meta.load.saveasnew");
    lua_newtable(L);
    LuaHelper::TableWriteVal(L, "namestr", text);
    lua_rawseti(L, -2, ++row);
  }
  if (s.resetSaveFiles && s.nextSaveFile) {
    s.resetSaveFiles();
    const uint16_t* current = MetagameCallbacks::GetLastMetagameFilename();
    while (const uint16_t* file = s.nextSaveFile(type)) {
      uint16_t base[kLoginFileNameUnits] = {}, date[kLoginFileNameUnits] = {};
      if (s.splitMetagameName) s.splitMetagameName(file, base, date);
      lua_newtable(L);
      LuaHelper::TableWriteVal(L, "filename", file);
      LuaHelper::TableWriteVal(L, "namestr", base);
      LuaHelper::TableWriteVal(L, "datestr", date);
      if (SameProfileName(current, file)) LuaHelper::TableWriteVal(L, "isCurrent", 1);
      lua_rawseti(L, -2, ++row);
    }
  }
  lua_setglobal(L, lua_tostring(L, 1));
  Lua_Callbacks::DoPeriodicLuaGC(L, false);
  return 0;
}

}  // namespace

int Lua_Callbacks::ScriptCB_GetSavedMetagameList(lua_State* L) {
  return SavedMetagameList(L, kMetagameSaveType);
}

int Lua_Callbacks::ScriptCB_GetSavedMetagameListSplitScreen(lua_State* L) {
  return SavedMetagameList(L, kMetagameSplitSaveType);
}

// ---- dirty flags ----

int Lua_Callbacks::ScriptCB_SetProfileNotDirty(lua_State* L) {
  const int index = OneProfileIndex(L);
  if (index < 0 || !ProfileNameAt(index)) {
    VEK_WARN("ScriptCB_SetProfileNotDirty: no such profile");
    return 0;
  }
  if (LoginSvc().refreshProfileCRC) LoginSvc().refreshProfileCRC(index);
  ClearDirty(index);
  return 0;
}

int Lua_Callbacks::ScriptCB_IsProfileDirty(lua_State* L) {
  const int index = OneProfileIndex(L);
  const uint8_t* dirty = index >= 0 && ProfileNameAt(index) && LoginSvc().profileDirty ? LoginSvc().profileDirty(index)
                                                                       : nullptr;
  LuaHelper::PushBool(L, dirty && *dirty != 0);
  return 1;
}

int Lua_Callbacks::ScriptCB_IsCurProfileDirty(lua_State* L) {
  const uint8_t* dirty = CurrentName() && LoginSvc().profileDirty ? LoginSvc().profileDirty(CurrentIndex())
                                                          : nullptr;
  LuaHelper::PushBool(L, dirty && *dirty != 0);
  return 1;
}

// ---- the login list ----

// (global name[, offer new]): the profiles to log in with; returns the rows to show.
int Lua_Callbacks::ScriptCB_GetLoginList(lua_State* L) {
  if (lua_gettop(L) < 1 || lua_type(L, 1) != LUA_TSTRING) return 0;
  const bool offerNew = LuaHelper::GetBool(L, 2);
  const auto& s = LoginSvc();
  lua_newtable(L);
  int rows = 0;
  auto addRow = [&](const uint16_t* name, int memslot) {
    lua_newtable(L);
    LuaHelper::TableWriteVal(L, "showstr", name);
    if (memslot) LuaHelper::TableWriteVal(L, "memslot", memslot);
    lua_rawseti(L, -2, ++rows);
  };
  if (offerNew) {
    int files = 0;
    if (s.resetSaveFiles && s.nextSaveFile) {
      s.resetSaveFiles();
      while (s.nextSaveFile(kProfileSaveType)) ++files;
    }
    Units current = {};
    if (const uint16_t* name = CurrentName()) {
      VekUnicode::ustrncpy(current, name, kProfileNameUnits - 1);
      if (UniqueFileName(current)) addRow(current, 1);
    }
    Units name = {};
    int n = 0;
    if (rows + files < 2 && s.newProfile &&
        (n = UniqueTemplateName(name, kProfileNameUnits, 2, kMaxTemplateNumber - 1)) > 0) {
      if (SameProfileName(name, current)) {
        UniqueTemplateName(name, kProfileNameUnits, n + 1, kMaxTemplateNumber - 1);
      }
      // Record 1 becomes the offer: a copy of the current profile under the new name, or a
      // new profile without one. A current profile in record 1 moves to record 0 first, so
      // that the copy does not rename it.
      int currentIndex = CurrentIndex();
      if (current[0] && currentIndex == 1 && s.swapProfiles) {
        s.swapProfiles();
        currentIndex = 0;
      }
      if (current[0] && currentIndex == 0 && s.copyProfile && s.setProfileName) {
        s.copyProfile(0, 1);
        s.setProfileName(1, name);
      } else {
        s.newProfile(1, name);
      }
      Select(1, 1);
      Select(0, 0);
      addRow(name, 2);
    }
  }
  if (s.resetSaveFiles && s.nextSaveFile) {
    s.resetSaveFiles();
    while (const uint16_t* file = s.nextSaveFile(kProfileSaveType)) addRow(file, 0);
  }
  lua_setglobal(L, lua_tostring(L, 1));
  DoPeriodicLuaGC(L, false);
  lua_pushnumber(L, MemoryMode() ? 2 : std::min(rows + 5, kMaxLoginRows));
  return 1;
}

// ---- unlockables ----

namespace {

// The unlockable bit of a row's number text; -1 (with a warning) outside the profile's bits.
int UnlockableBit(lua_State* L, const char* row) {
  if (lua_gettop(L) < 1 || !lua_isstring(L, 1)) return -1;
  const char* text = lua_tostring(L, 1);
  errno = 0;
  const long number = std::strtol(text, nullptr, 10);
  if (errno != 0 || number < 1 || number > Lua_Callbacks::kUnlockables) {
    VEK_WARN("%s: unlockable \"%s\" refused", row, text);
    return -1;
  }
  return int(number - 1);
}

}  // namespace

int Lua_Callbacks::ScriptCB_UnlockUnlockable(lua_State* L) {
  const int bit = UnlockableBit(L, "ScriptCB_UnlockUnlockable");
  uint32_t* bits = bit >= 0 && LoginSvc().profileUnlockables ? LoginSvc().profileUnlockables() : nullptr;
  if (!bits) return 0;
  *bits |= 1u << bit;
  if (LoginSvc().refreshProfileCRC && CurrentIndex() >= 0) LoginSvc().refreshProfileCRC(CurrentIndex());
  return 0;
}

int Lua_Callbacks::ScriptCB_UnlockableState(lua_State* L) {
  const int bit = UnlockableBit(L, "ScriptCB_UnlockableState");
  const uint32_t* bits = bit >= 0 && LoginSvc().profileUnlockables ? LoginSvc().profileUnlockables() : nullptr;
  LuaHelper::PushBool(L, bits && (*bits >> bit & 1u));
  return 1;
}

// ---- mission entry and small queries ----

namespace {

int SetEndMovie(lua_State* L, const char* row, bool victory) {
  const int team = Lua_Callbacks::ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const char* name = LuaScript::ReadLuaString(L, 2);
  if (team != 1 && team != 2) {
    VEK_WARN("%s: team %d refused (teams are 1 and 2)", row, team);
    return 0;
  }
  if (!EndDisplay::sInstance) return 0;
  if (victory) {
    EndDisplay::sInstance->SetVictoryMovie(team - 1, name);
  } else {
    EndDisplay::sInstance->SetDefeatMovie(team - 1, name);
  }
  return 0;
}

}  // namespace

int Lua_Callbacks::ScriptCB_SetVictoryMovie(lua_State* L) {
  return SetEndMovie(L, "SetVictoryMovie", true);
}

int Lua_Callbacks::ScriptCB_SetDefeatMovie(lua_State* L) {
  return SetEndMovie(L, "SetDefeatMovie", false);
}

int Lua_Callbacks::ScriptCB_GetBuildStr(lua_State* L) {
  const char* version = NetSetup::GetGameVersion();
  lua_pushstring(L, version ? version : "");
  return 1;
}

int Lua_Callbacks::ScriptCB_GetPausingViewport(lua_State* L) {
  lua_pushnumber(L, PauseMenu::mPausingViewport);
  return 1;
}

// ([mission]): the attract demo of the mission (the fixed one without an argument), from the
// shell only.
int Lua_Callbacks::ScriptCB_LaunchDemo(lua_State* L) {
  if (!InShell()) return 0;
  const char* mission = kAttractMission;
  if (lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TSTRING) {
    mission = lua_tostring(L, 1);
  } else if (lua_gettop(L) != 0) {
    return 0;
  }
  std::printf("Attract mode launching %s\n", mission);
  if (LoginSvc().setNextMission) LoginSvc().setNextMission(mission);
  if (LoginSvc().startAttractDemo) LoginSvc().startAttractDemo();
  if (LoginSvc().requestState) LoginSvc().requestState(kMissionHash);
  return 0;
}

int Lua_Callbacks::ScriptCB_SetTeamNames(lua_State* L) {
  if (lua_gettop(L) != 2 || lua_type(L, 1) != LUA_TSTRING || lua_type(L, 2) != LUA_TSTRING) {
    return 0;
  }
  MissionPlayList::SetCurrentTeamNames(VekHash(lua_tostring(L, 1)), VekHash(lua_tostring(L, 2)));
  return 0;
}

int Lua_Callbacks::ScriptCB_WasSplitscreen(lua_State* L) {
  LuaHelper::PushBool(L, LoginSvc().lastGameWasSplit && LoginSvc().lastGameWasSplit());
  return 1;
}

int Lua_Callbacks::ScriptCB_GetAutoNetScript(lua_State* L) {
  const char* script = NetSetup::GetAutoNetScript();
  lua_pushstring(L, script ? script : "");
  return 1;
}

// It only reports: the automatic session's network kind comes from the command line.
int Lua_Callbacks::ScriptCB_SetupAutoNetIsLan(lua_State* L) {
  LuaHelper::PushBool(L, NetSetup::IsAutoNetLan());
  return 1;
}

int Lua_Callbacks::ScriptCB_GetAutoGetPlayerCount(lua_State* L) {
  lua_pushnumber(L, NetSetup::GetAutoNetPlayerCount());
  return 1;
}
