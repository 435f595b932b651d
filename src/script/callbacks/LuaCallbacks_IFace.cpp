// Lua_Callbacks: the interface table: the screen stack, popups, error boxes, the screen's
// geometry, fonts and lighting, data files and the matchmaking client.

#include <lua.hpp>
#include <strings.h>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "platform/PlatformEvents.h"
#include "render/SKRenderer.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/detail/LuaCallbacksIFaceTable.h"
#include "ui/elements/VuvFont.h"
#include "ui/elements/VuvInterfaceScreen.h"

std::span<const Lua_Callbacks::Row> Lua_Callbacks::InterfaceTable() {
  return vek::script::kInterfaceTable;
}

void Lua_Callbacks::InitIFace(lua_State* L) { RegisterTable(L, InterfaceTable()); }

// ---- the screen stack and popups ----

bool Lua_Callbacks::GuiReady() {
  if (!GetServices().guiViewport) return false;
  const int viewport = GetServices().guiViewport();
  return viewport >= 0 && viewport < kGuiViewports;
}

const char* Lua_Callbacks::OneText(lua_State* L) {
  return lua_gettop(L) == 1 && lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
}

// (name): closes an open popup and replaces the current screen.
int Lua_Callbacks::ScriptCB_SetIFScreen(lua_State* L) {
  const char* name = OneText(L);
  if (name && GuiReady() && GetServices().guiSetScreen) GetServices().guiSetScreen(name);
  return 0;
}

// (name): closes an open popup and pushes the screen. A game the matchmaking client started
// leaves instead of showing the multiplayer main screen: the quit is asked for (never an exit
// inside the script call) and the screen is pushed as usual until the loop ends.
int Lua_Callbacks::ScriptCB_PushScreen(lua_State* L) {
  const char* name = OneText(L);
  if (!name || !GuiReady()) return 0;
  const Services& services = GetServices();
  if (services.launchedByMatchmaking && services.launchedByMatchmaking() &&
      strcasecmp(name, kMatchmakingMainScreen) == 0) {
    if (!PlatformEvents::PostQuit() && services.requestQuit) services.requestQuit();
  }
  if (services.guiPushScreen) services.guiPushScreen(name);
  return 0;
}

// ([name]): back to the screen below, or to the nearest one of that name.
int Lua_Callbacks::ScriptCB_PopScreen(lua_State* L) {
  if (GuiReady() && GetServices().guiPopScreen) GetServices().guiPopScreen(OneText(L));
  return 0;
}

int Lua_Callbacks::ScriptCB_OpenPopup(lua_State* L) {
  const char* name = OneText(L);
  if (name && GuiReady() && GetServices().guiOpenPopup) GetServices().guiOpenPopup(name);
  return 0;
}

int Lua_Callbacks::ScriptCB_ClosePopup(lua_State*) {
  if (GuiReady() && GetServices().guiClosePopup) GetServices().guiClosePopup();
  return 0;
}

int Lua_Callbacks::ScriptCB_IsPopupOpen(lua_State* L) {
  LuaHelper::PushBool(L, GuiReady() && GetServices().guiIsPopupOpen &&
                             GetServices().guiIsPopupOpen());
  return 1;
}

// (count): the input collections the screen manager ignores.
int Lua_Callbacks::ScriptCB_SetIgnoreInputs(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isnumber(L, 1)) return 0;
  if (GuiReady() && GetServices().guiSetIgnoreInputs) {
    GetServices().guiSetIgnoreInputs(ToInteger(lua_tonumber(L, 1)));
  }
  return 0;
}

// ---- error boxes ----

// (level, UTF-16 message): opens the error box; confirming it only closes it.
int Lua_Callbacks::ScriptCB_OpenErrorBox(lua_State* L) {
  if (lua_gettop(L) != 2 || !lua_isnumber(L, 1) || lua_type(L, 2) != LUA_TSTRING) return 0;
  if (!GuiReady() || !GetServices().guiOpenError) return 0;
  static uint16_t text[kTempUnits];
  ReadUnicode(L, 2, text, kTempUnits);
  GetServices().guiOpenError(ToInteger(lua_tonumber(L, 1)), text);
  return 0;
}

// (flag): closes the error box, then the network layer handles the error it showed.
int Lua_Callbacks::ScriptCB_CloseErrorBox(lua_State* L) {
  const bool flag = luaL_checknumber(L, 1) != 0.0;
  if (!GuiReady()) return 0;
  if (GetServices().guiCloseError) GetServices().guiCloseError();
  if (GetServices().handleNetError) GetServices().handleNetError(flag);
  return 0;
}

int Lua_Callbacks::ScriptCB_IsErrorBoxOpen(lua_State* L) {
  LuaHelper::PushBool(L, GuiReady() && GetServices().guiIsErrorBoxOpen &&
                             GetServices().guiIsErrorBoxOpen());
  return 1;
}

int Lua_Callbacks::ScriptCB_GetErrorLevel(lua_State* L) {
  const bool ready = GuiReady() && GetServices().guiErrorLevel;
  lua_pushnumber(L, ready ? GetServices().guiErrorLevel() : 0);
  return 1;
}

// ---- the screen, files and the matchmaking client ----

// (): width, height, the interface's bottom edge, 1.0.
int Lua_Callbacks::ScriptCB_GetScreenInfo(lua_State* L) {
  lua_pushnumber(L, VuvInterfaceScreen::GetScreenWidth());
  lua_pushnumber(L, VuvInterfaceScreen::GetScreenHeight());
  lua_pushnumber(L, VuvInterfaceScreen::s_fScreenBottomV);
  lua_pushnumber(L, 1.0);
  return 4;
}

// (): the safe zone's width and height in pixels, 1.0.
int Lua_Callbacks::ScriptCB_GetSafeScreenInfo(lua_State* L) {
  float w = 1.0f, h = 1.0f, x = 0.0f, y = 0.0f;
  VuvInterfaceScreen::s_screenFull.GetSafeZone(w, h, x, y);
  lua_pushnumber(L, double(VuvInterfaceScreen::GetScreenWidth()) * w);
  lua_pushnumber(L, double(VuvInterfaceScreen::GetScreenHeight()) * h);
  lua_pushnumber(L, 1.0);
  return 3;
}

// (font name): the font's height; 16 when it is not loaded. While the fonts are restricted to
// the Japanese one, every name but "systemfont" asks for that one.
int Lua_Callbacks::ScriptCB_GetFontHeight(lua_State* L) {
  const char* name = OneText(L);
  if (!name) return 0;
  const VuvFont* font = VuvFont::Find(VekHash(name));
  lua_pushnumber(L, font ? double(font->GetHeight()) : kMissingFontHeight);
  return 1;
}

// (anything): the interface's light becomes a white sun from (1, -1, -1) without ambient.
int Lua_Callbacks::ScriptCB_SetSunlight(lua_State*) {
  VuvInterfaceScreen::s_lightingAmbientColor = VuvColor(0, 0, 0, 255);
  VuvInterfaceScreen::s_lightingSunColor = VuvColor(255, 255, 255, 255);
  VuvInterfaceScreen::s_lightingSunDirection = VekVector3(1.0f, -1.0f, -1.0f);
  return 0;
}

int Lua_Callbacks::ScriptCB_IsPAL(lua_State* L) {
  lua_pushnumber(L, 0);
  return 1;
}

// (name): 1 when the data file exists; the loader refuses names that leave the data folder
// (0, with its warning, without looking).
int Lua_Callbacks::ScriptCB_IsFileExist(lua_State* L) {
  const char* name = OneText(L);
  if (!name) return 0;
  const bool exists = GetServices().dataFileExists && GetServices().dataFileExists(name);
  lua_pushnumber(L, exists ? 1 : 0);
  return 1;
}

int Lua_Callbacks::ScriptCB_GameRangerInstalled(lua_State* L) {
  LuaHelper::PushBool(L, true);
  return 1;
}

// (integer): shows the mouse cursor for a value other than 0, hides it for 0 (or nothing).
int Lua_Callbacks::ScriptCB_EnableCursor(lua_State* L) {
  SKRenderer::EnableCursor(ToInteger(lua_tonumber(L, 1)) != 0);
  return 0;
}

// No matchmaking client comes with this program: the request is noted once.
int Lua_Callbacks::ScriptCB_LaunchGameRanger(lua_State*) {
  static bool noted = false;
  if (!noted) {
    noted = true;
    VEK_WARNING(VuvWarning::kInform, "there is no matchmaking client to start");
  }
  return 0;
}
