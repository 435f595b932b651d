// Lua_Callbacks: the game options the options screens keep in the pausing viewport's profile
// (heroes, automatic aim, friendly fire, rumble), the split-screen and fixed-function
// questions, and the controller-acquisition rows.

#include <lua.hpp>

#include <algorithm>

#include "effects/ColorControl.h"
#include "script/LuaHelper.h"
#include "script/LuaScript.h"
#include "script/callbacks/LuaCallbacks.h"
#include "ui/PauseMenu.h"
#include "ui/ToolTipsDisplay.h"
#include "view/input/SKInputManager.h"
#include "view/input/VuvJoystick.h"

namespace {

using Option = Lua_Callbacks::GameOption;

uint8_t* OptionByte(Option which) {
  const auto option = Lua_Callbacks::GetServices().pausingGameOption;
  return option ? option(which) : nullptr;
}

void Stored(bool changed) {
  if (const auto stored = Lua_Callbacks::GetServices().pausingProfileStored) stored(changed, true);
}

// The getters read the profile only when called without arguments.
int PushOption(lua_State* L, Option which) {
  const uint8_t* byte = lua_gettop(L) == 0 ? OptionByte(which) : nullptr;
  LuaHelper::PushBool(L, byte && *byte != 0);
  return 1;
}

// The setters take exactly one value: on when it is a number or a string. The byte is stored
// when it changes; the profile is applied in every case. Returns whether it changed.
bool SetOption(Option which, uint8_t value) {
  uint8_t* byte = OptionByte(which);
  if (!byte) return false;
  const bool changed = *byte != value;
  *byte = value;
  Stored(changed);
  return changed;
}

bool OneValueOn(lua_State* L) {
  return lua_type(L, 1) == LUA_TNUMBER || lua_type(L, 1) == LUA_TSTRING;
}

}  // namespace

int Lua_Callbacks::ScriptCB_AreHeroesOn(lua_State* L) { return PushOption(L, GameOption::kHeroes); }
int Lua_Callbacks::ScriptCB_IsAutoAimOn(lua_State* L) { return PushOption(L, GameOption::kAutoAim); }
int Lua_Callbacks::ScriptCB_IsRumbleOn(lua_State* L) { return PushOption(L, GameOption::kRumble); }

int Lua_Callbacks::ScriptCB_SetHeroesOn(lua_State* L) {
  if (lua_gettop(L) == 1) SetOption(GameOption::kHeroes, OneValueOn(L) ? 1 : 0);
  return 0;
}

int Lua_Callbacks::ScriptCB_SetAutoAimOn(lua_State* L) {
  if (lua_gettop(L) == 1) SetOption(GameOption::kAutoAim, OneValueOn(L) ? 1 : 0);
  return 0;
}

int Lua_Callbacks::ScriptCB_SetRumbleOn(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  const bool on = OneValueOn(L);
  if (SetOption(GameOption::kRumble, on ? 1 : 0) && on) {
    // A short test rumble on the controller of the player who changed it.
    SKInputManager::SetRumbleAndDecay(PauseMenu::mPausingViewport, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f,
                                      0.0f, 0.5f, 0.5f);
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_IsToolTipOn(lua_State* L) { return PushOption(L, GameOption::kToolTipsOn); }

int Lua_Callbacks::ScriptCB_IsToolTipAuto(lua_State* L) {
  const uint8_t* on = lua_gettop(L) == 0 ? OptionByte(GameOption::kToolTipsOn) : nullptr;
  const uint8_t* never = lua_gettop(L) == 0 ? OptionByte(GameOption::kToolTipsAutomatic) : nullptr;
  LuaHelper::PushBool(L, on && never && *on == 0 && *never == 0);
  return 1;
}

namespace {

// The three tool-tip modes in the order "next" walks them: on, automatic, off. The display takes
// the new mode too.
enum ToolTipMode { kToolTipsShowAll, kToolTipsAutomatic, kToolTipsShowNone };

void StepToolTipMode(lua_State* L, int step) {
  if (lua_gettop(L) != 0) return;
  uint8_t* on = OptionByte(Option::kToolTipsOn);
  uint8_t* never = OptionByte(Option::kToolTipsAutomatic);
  if (!on || !never) return;
  const int mode = *on ? kToolTipsShowAll : *never ? kToolTipsShowNone : kToolTipsAutomatic;
  const int next = (mode + step + 3) % 3;
  *on = next == kToolTipsShowAll ? 1 : 0;
  *never = next == kToolTipsShowNone ? 1 : 0;
  ToolTipsDisplay::SetModes(*on != 0, *never != 0);
  Stored(true);
}

}  // namespace

int Lua_Callbacks::ScriptCB_NextToolTipState(lua_State* L) {
  StepToolTipMode(L, 1);
  return 0;
}

int Lua_Callbacks::ScriptCB_PrevToolTipState(lua_State* L) {
  StepToolTipMode(L, -1);
  return 0;
}

int Lua_Callbacks::ScriptCB_ResetToolTips(lua_State* L) {
  if (lua_gettop(L) != 0) return 0;
  const auto seen = GetServices().pausingToolTipsSeen;
  if (uint8_t* flags = seen ? seen() : nullptr) {
    std::fill(flags, flags + ToolTipsDisplay::kTypes, uint8_t(0));
    Stored(true);
  }
  ToolTipsDisplay::SetShownStateAll(false);
  return 0;
}

int Lua_Callbacks::ScriptCB_GetFriendlyFire(lua_State* L) {
  const uint8_t* byte = lua_gettop(L) == 0 ? OptionByte(GameOption::kFriendlyFire) : nullptr;
  lua_pushnumber(L, byte ? *byte : 0);
  return 1;
}

int Lua_Callbacks::ScriptCB_SetFriendlyFire(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  uint8_t value = kFriendlyFireOn;
  if (lua_type(L, 1) == LUA_TNUMBER) {
    const int given = ToInteger(lua_tonumber(L, 1));
    value = given == kFriendlyFireOn ? kFriendlyFireOn : 0;
  }
  SetOption(GameOption::kFriendlyFire, value);
  return 0;
}

int Lua_Callbacks::ScriptCB_SetHorizontalSplitScreen(lua_State* L) {
  (void)LuaHelper::GetBool(L, 1);  // read, and nothing changes: the views split one way only
  return 0;
}

int Lua_Callbacks::ScriptCB_IsHorizontalSplitScreen(lua_State* L) {
  LuaHelper::PushBool(L, false);
  return 1;
}

int Lua_Callbacks::ScriptCB_IsPCVideoFixedFunction(lua_State* L) {
  LuaHelper::PushBool(L, false);
  return 1;
}

// (brightness, contrast): with exactly these two and a live colour control, the display's ramps
// take them at once.
int Lua_Callbacks::ScriptCB_SetPCBrightnessContrast(lua_State* L) {
  if (lua_gettop(L) != 2 || ColorControl::s_pInstance == nullptr) return 0;
  const double brightness = LuaScript::ReadLuaNumber(L, 1), contrast = LuaScript::ReadLuaNumber(L, 2);
  for (const double value : {brightness, contrast}) {
    if (!CheckFinite("ScriptCB_SetPCBrightnessContrast", value)) return 0;
  }
  ColorControl::SetLevel(ColorControl::kContrast, float(contrast));
  ColorControl::SetLevel(ColorControl::kBrightness, float(brightness));
  ColorControl::ApplyLevels();
  return 0;
}

int Lua_Callbacks::ScriptCB_GetNumControllers(lua_State* L) {
  lua_pushnumber(L, SKInputManager::CountControllers());
  return 1;
}

int Lua_Callbacks::ScriptCB_SetIgnoreControllerRemoval(lua_State* L) {
  SKInputManager::sIgnoreMissing = LuaHelper::GetBool(L, 1);
  return 0;
}

int Lua_Callbacks::ScriptCB_SetAutoAcquireControllers(lua_State* L) {
  SKInputManager::SetAutoAcquire(LuaHelper::GetBool(L, 1));
  return 0;
}

int Lua_Callbacks::ScriptCB_UnbindController(lua_State* L) {
  if (lua_gettop(L) >= 1 && lua_isnumber(L, 1) && lua_tonumber(L, 1) == 1.0) {
    SKInputManager::UnbindController(1);
  }
  return 0;
}

// (flag[, any]): the screens read every controller; reading them lets a second controller
// bind unless a second argument is given.
int Lua_Callbacks::ScriptCB_ReadAllControllers(lua_State* L) {
  const bool on = LuaHelper::GetBool(L, 1);
  if (GetServices().setReadAllControllers) GetServices().setReadAllControllers(on);
  if (on && lua_gettop(L) < 2) SKInputManager::sAllowBind2nd = true;
  return 0;
}

// ([viewport]): the left stick of the viewport's controller (the current viewport without an
// argument). A viewport without screens, or without a bound pad, gives nothing.
int Lua_Callbacks::ScriptCB_ReadLeftstick(lua_State* L) {
  int viewport = 0;
  if (lua_gettop(L) == 0) {
    if (!GetServices().guiViewport) return 0;
    viewport = GetServices().guiViewport();
  } else if (lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TNUMBER) {
    viewport = ToInteger(lua_tonumber(L, 1));
  } else {
    return 0;
  }
  if (viewport < 0 || viewport >= kGuiViewports || !GetServices().viewportController) return 0;
  const int slot = GetServices().viewportController(viewport);
  if (slot < 0 || slot >= SKInputManager::kSlotCount) return 0;
  const VuvJoystick* pad = SKInputManager::GetPlayerJoystick(slot)->mPad;
  if (!pad) return 0;
  lua_pushnumber(L, pad->mAxes[0]);
  lua_pushnumber(L, pad->mAxes[1]);
  return 2;
}
