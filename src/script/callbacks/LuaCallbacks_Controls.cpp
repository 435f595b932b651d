// Lua_Callbacks: the options screens' controls and display rows. Controller buttons and the
// y-axis flip of the pausing viewport's controller, control scale and mode, the joystick
// switch, resets to defaults, the first-person view, and the display options (resolution,
// multisampling, the video options block) of the current profile.

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/VekError.h"
#include "net/transport/NetComm.h"
#include "render/VuvAutoSettings.h"
#include "render/VuvRenderer.h"
#include "render/VuvVideoConfig.h"
#include "effects/ColorControl.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "ui/PauseMenu.h"
#include "ui/elements/LocalizeDB.h"
#include "view/Tracker.h"
#include "view/input/SKInputManager.h"

namespace {

const Lua_Callbacks::Services& S() { return Lua_Callbacks::GetServices(); }

// Stricter than lua_isnumber: a string such as "5" does not pass, because its Lua type is string.
bool IsNumber(lua_State* L, int index) { return lua_type(L, index) == LUA_TNUMBER; }

int Integer(lua_State* L, int index) { return Lua_Callbacks::ToInteger(lua_tonumber(L, index)); }

// The control mode of a controller slot's current inputs (0 for a slot without one).
int ModeOfSlot(int slot) {
  // The slot is checked before the lookup, whose result is used at once.
  if (slot < 0 || slot >= SKInputManager::kSlotCount) return 0;
  const int mode = SKInputManager::GetPlayerJoystick(slot)->mInputMode;
  return mode >= 0 && mode < RawControllerInputs::kModeCount ? mode : 0;
}

// The controller of the current viewport's screens; null when it has none.
RawControllerInputs* ScreenController() {
  const int slot = S().guiController ? S().guiController() : 0;
  if (slot < 0 || slot >= SKInputManager::kSlotCount) return nullptr;
  return SKInputManager::GetPlayerJoystick(slot);
}

// The raw input of a 1-based script button; -1 outside the controller's 76.
int RawButton(int button) {
  // Script button 1 is raw input 0 and button 76 is raw input 75.
  return button >= 1 && button <= RawControllerInputs::kRawCount ? button - 1 : -1;
}

// Called by the setters after they hand over a change; without the service it does nothing.
void BindingsChanged() {
  if (S().pausingBindingsChanged) S().pausingBindingsChanged();
}

}  // namespace

int Lua_Callbacks::FunctionIdType(int id) {
  return id >= 0 && id < kFunctionIds ? kFunctionIdTypes[id] : -1;
}

int Lua_Callbacks::FunctionIdOfType(int type) {
  // The reverse of FunctionIdType. If several ids share a type the lowest is returned, and a type
  // not found in the table gives 0.
  for (int id = 0; id < kFunctionIds; ++id) {
    if (kFunctionIdTypes[id] == type) return id;
  }
  return 0;
}

// (button, function id): the 1-based button takes the id's processed-input type (-1 for an id
// outside the table or no number). A button outside the controller's raw inputs is refused.
int Lua_Callbacks::ScriptCB_SetFunctionIdForButtonId(lua_State* L) {
  if (lua_gettop(L) != 2 || !IsNumber(L, 1)) return 0;
  const int button = RawButton(Integer(L, 1));
  // Tested after the conversion to raw numbering, so 0, negative and too large buttons arrive here
  // alike as -1.
  if (button < 0) {
    VEK_WARN("ScriptCB_SetFunctionIdForButtonId: button %d refused", Integer(L, 1));
    return 0;
  }
  // An id that is not a number clears the button in the same way as an unknown id: both pass -1
  // on.
  const int type = IsNumber(L, 2) ? FunctionIdType(Integer(L, 2)) : -1;
  if (S().setButtonFunction) S().setButtonFunction(button, type);
  BindingsChanged();
  return 0;
}

int Lua_Callbacks::ScriptCB_GetFunctionIdForButtonId(lua_State* L) {
  if (lua_gettop(L) != 1 || !IsNumber(L, 1)) return 0;
  const int button = RawButton(Integer(L, 1));
  // An out-of-range button or a missing service keeps -1, which then goes through the same table
  // lookup as a real type.
  int type = -1;
  if (button >= 0 && S().buttonFunction) {
    type = S().buttonFunction(button);
  }
  lua_pushnumber(L, FunctionIdOfType(type));
  return 1;
}

namespace {

// The analog pair names a raw input of the controller and a control mode.
bool AnalogPair(int a, int b) {
  // Unlike script buttons, the first number is already 0-based, so 0 is valid and 76 is not.
  return a >= 0 && a < RawControllerInputs::kRawCount && b >= 0 &&
         b < RawControllerInputs::kModeCount;
}

}  // namespace

int Lua_Callbacks::ScriptCB_SetFunctionIdForAnalogId(lua_State* L) {
  if (lua_gettop(L) != 3 || !IsNumber(L, 1) || !IsNumber(L, 2) || !IsNumber(L, 3)) return 0;
  const int a = Integer(L, 1), b = Integer(L, 2);
  if (!AnalogPair(a, b)) {
    VEK_WARN("ScriptCB_SetFunctionIdForAnalogId: analog pair (%d, %d) refused", a, b);
    return 0;
  }
  // The third number is handed on as it is, without the id table that the button functions use.
  if (S().setAnalogFunction) S().setAnalogFunction(a, b, Integer(L, 3));
  BindingsChanged();
  return 0;
}

int Lua_Callbacks::ScriptCB_GetFunctionIdForAnalogId(lua_State* L) {
  if (lua_gettop(L) != 2 || !IsNumber(L, 1) || !IsNumber(L, 2)) return 0;
  const int a = Integer(L, 1), b = Integer(L, 2);
  // A refused pair reads as 0, with no warning, so the script gets a number either way.
  lua_pushnumber(L, AnalogPair(a, b) && S().analogFunction ? S().analogFunction(a, b) : 0);
  return 1;
}

int Lua_Callbacks::ScriptCB_SetYAxisFlip(lua_State* L) {
  if (lua_gettop(L) != 1 || !IsNumber(L, 1)) return 0;
  // Any non-zero number is stored as 1.
  if (S().setJoystickYFlip) S().setJoystickYFlip(Integer(L, 1) != 0 ? 1 : 0);
  BindingsChanged();
  return 0;
}

int Lua_Callbacks::ScriptCB_GetYAxisFlip(lua_State* L) {
  lua_pushnumber(L, S().joystickYFlip ? S().joystickYFlip() : 0);
  return 1;
}

// The control scale of the pausing viewport's controller's mode: 0..10 (5 unscaled).
int Lua_Callbacks::ScriptCB_SetControlScale(lua_State* L) {
  if (lua_gettop(L) != 1 || !IsNumber(L, 1)) return 0;
  const double value = lua_tonumber(L, 1);
  // NaN is turned away before the integer conversion, which comes ahead of the clamp.
  if (std::isnan(value)) return 0;
  // The scale belongs to the pausing viewport's controller and its current mode, so changing the
  // mode changes which scale is edited. Both the service and the pointer it returns may be absent.
  uint8_t* scale = S().pausingControlScale
                       ? S().pausingControlScale(ModeOfSlot(PauseMenu::mPausingViewport))
                       : nullptr;
  if (!scale) return 0;
  *scale = uint8_t(std::clamp(ToInteger(value), 0, int(kMaxSensitivity)));
  // The first argument tells whether the value changed, as in the first-person setter; here it is
  // passed as true without comparing.
  if (S().pausingProfileStored) S().pausingProfileStored(true, true);
  return 0;
}

int Lua_Callbacks::ScriptCB_GetControlScale(lua_State* L) {
  const uint8_t* scale = S().pausingControlScale
                             ? S().pausingControlScale(ModeOfSlot(PauseMenu::mPausingViewport))
                             : nullptr;
  lua_pushnumber(L, scale ? *scale : 0);
  return 1;
}

int Lua_Callbacks::ScriptCB_GetControlMode(lua_State* L) {
  const RawControllerInputs* controller = ScreenController();
  // Reports the stored mode unchecked, whereas ModeOfSlot maps an out-of-range one to 0.
  lua_pushnumber(L, controller ? controller->mInputMode : 0);
  return 1;
}

// A mode outside the controller's three binding sets is refused: it indexes them.
int Lua_Callbacks::ScriptCB_SetControlMode(lua_State* L) {
  if (lua_gettop(L) != 1 || !IsNumber(L, 1)) return 0;
  const int mode = Integer(L, 1);
  if (mode < 0 || mode >= RawControllerInputs::kModeCount) {
    VEK_WARN("ScriptCB_SetControlMode: mode %d refused", mode);
    return 0;
  }
  // Only the live controller changes here; no profile is stored.
  if (RawControllerInputs* controller = ScreenController()) controller->mInputMode = mode;
  return 0;
}

int Lua_Callbacks::ScriptCB_SetJoystickEnabled(lua_State* L) {
  // The argument's type decides, not its value: a number or string switches the joystick on, 0
  // included, while nil, a boolean or a missing argument switches it off.
  const uint8_t on = IsNumber(L, 1) || lua_type(L, 1) == LUA_TSTRING ? 1 : 0;
  uint8_t* stored = S().profileJoystickEnabled ? S().profileJoystickEnabled() : nullptr;
  // An unchanged setting ends here, so the profile is stored only on a real change.
  if (!stored || *stored == on) return 0;
  *stored = on;
  if (S().currentProfileStored) S().currentProfileStored();
  return 0;
}

int Lua_Callbacks::ScriptCB_IsJoystickEnabled(lua_State* L) {
  const uint8_t* stored = S().profileJoystickEnabled ? S().profileJoystickEnabled() : nullptr;
  // With no profile to ask, the joystick counts as enabled.
  LuaHelper::PushBool(L, !stored || *stored != 0);
  return 1;
}

int Lua_Callbacks::ScriptCB_ResetControlsToDefault(lua_State*) {
  // Resets only the mode in use by the pausing viewport's controller.
  if (S().resetPausingControls) S().resetPausingControls(ModeOfSlot(PauseMenu::mPausingViewport));
  return 0;
}

int Lua_Callbacks::ScriptCB_ResetGameOptionsToDefault(lua_State*) {
  if (S().resetPausingGameOptions) S().resetPausingGameOptions();
  return 0;
}

// ---- first-person view ----

namespace {

bool InMission() {
  // Without the state service this is false, and the first-person functions then work on the
  // stored option alone.
  return S().currentState && S().currentState() == Lua_Callbacks::kMissionHash;
}

// The local player's tracker of the pausing viewport (null when it has none).
Tracker* PausingTracker() {
  // Tracker lookup goes by the local player's network index, so the viewport number is translated
  // first.
  return Tracker::GetTracker(NetComm::GetLocalIndex(PauseMenu::mPausingViewport));
}

}  // namespace

// Outside a mission: the argument's truth is stored. In a mission the argument is ignored: the
// view toggles against what the local player sees now.
int Lua_Callbacks::ScriptCB_SetFirstPersonView(lua_State* L) {
  uint8_t* stored = S().pausingGameOption ? S().pausingGameOption(GameOption::kFirstPerson) : nullptr;
  if (!InMission()) {
    // Read only on this branch, because in a mission the argument plays no part.
    const uint8_t on = LuaHelper::GetBool(L, 1) ? 1 : 0;
    if (!stored) return 0;
    const bool changed = *stored != on;
    *stored = on;
    // Called even when nothing changed; the flag passes that on.
    if (S().pausingProfileStored) S().pausingProfileStored(changed, true);
    return 0;
  }
  Tracker* tracker = PausingTracker();
  if (!tracker) return 0;
  // The new value comes from the tracker, not from the profile, since the two can differ. If the
  // option says off while the player is in first person, the toggle gives off, and changed is
  // false.
  const bool next = !tracker->IsFirstPerson();
  if (stored) {
    const bool changed = (*stored != 0) != next;
    *stored = next ? 1 : 0;
    Tracker::SetFirstPersonView(tracker->GetPlayer(), next);
    if (S().pausingProfileStored) S().pausingProfileStored(changed, true);
  } else {
    // Without a profile the view still switches, but nothing is remembered.
    Tracker::SetFirstPersonView(tracker->GetPlayer(), next);
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_IsFirstPersonView(lua_State* L) {
  // The query takes no arguments; a call with any gets false.
  if (lua_gettop(L) != 0) {
    LuaHelper::PushBool(L, false);
    return 1;
  }
  if (InMission()) {
    const Tracker* tracker = PausingTracker();
    // In a mission the answer is what the player sees now, and false when the viewport has no
    // tracker.
    LuaHelper::PushBool(L, tracker && tracker->IsFirstPerson());
    return 1;
  }
  const uint8_t* stored =
      S().pausingGameOption ? S().pausingGameOption(GameOption::kFirstPerson) : nullptr;
  LuaHelper::PushBool(L, stored && *stored != 0);
  return 1;
}

// ---- display options ----

namespace {

// The resolution list shows only these sizes, even if the display supports more.
constexpr uint32_t kOfferedSizes[][2] = {{800, 600},   {1024, 768},  {1152, 864},
                                         {1280, 960},  {1280, 1024}, {1600, 1200}};

// Limits a level but does not stop NaN, which passes through std::clamp; the option setter tests
// for NaN beforehand.
float ColourLevel(double value) {
  return float(std::clamp(value, double(Lua_Callbacks::kMinColourLevel),
                          double(Lua_Callbacks::kMaxColourLevel)));
}
float UnitLevel(double value) { return float(std::clamp(value, 0.0, 1.0)); }

// The output is to be used only when this returns true. Without the service it is left untouched.
bool ProfileOptions(Lua_Callbacks::PCVideoOptions* out) {
  return S().profileVideoOptions && S().profileVideoOptions(out);
}

// Results in the getter's order: words 2 and 1, brightness and contrast, levels 4 and 3,
// words 4, 3, 5, 6, 7 (the five option bytes follow as flags).
void PushVideoValues(lua_State* L, const RenderOptionsT& o) {
  // Pushes 11 values, and callers count on that number for their return value. The swapped pairs
  // (words 1 and 0, levels 3 and 2, words 3 and 2) match the swaps in ScriptCB_SetPCVideoOptions,
  // so a change to one needs the same change in the other.
  lua_pushnumber(L, o.values[1]);
  lua_pushnumber(L, o.values[0]);
  lua_pushnumber(L, ColourLevel(o.levels[0]));
  lua_pushnumber(L, ColourLevel(o.levels[1]));
  lua_pushnumber(L, UnitLevel(o.levels[3]));
  lua_pushnumber(L, UnitLevel(o.levels[2]));
  for (const int word : {3, 2, 4, 5, 6}) lua_pushnumber(L, o.values[word]);
}

}  // namespace

bool Lua_Callbacks::IsOfferedResolution(uint32_t width, uint32_t height) {
  for (const auto& size : kOfferedSizes) {
    if (size[0] == width && size[1] == height) return true;
  }
  return false;
}

// 18 values: the render option words, multisampling, flags, the four levels (brightness and
// contrast kept in 0.2..0.8, the others in 0..1). Multisampling the profile's screen size
// cannot use falls back to none. Stored and applied only when something changed.
int Lua_Callbacks::ScriptCB_SetPCVideoOptions(lua_State* L) {
  constexpr int kArguments = 18;
  if (lua_gettop(L) != kArguments) return 0;
  double a[kArguments];
  for (int i = 0; i < kArguments; ++i) {
    // lua_isnumber also accepts numeric strings. One bad argument refuses the whole call before
    // anything is changed.
    if (!lua_isnumber(L, i + 1)) return 0;
    a[i] = lua_tonumber(L, i + 1);
  }
  // Arguments 13 to 16, counted from 0, are the four levels; they are the ones clamped as
  // floating-point values, where NaN would get through.
  for (const int level : {13, 14, 15, 16}) {
    if (std::isnan(a[level])) return 0;
  }
  PCVideoOptions before;
  if (!ProfileOptions(&before)) return 0;
  // Starts from the stored options so that the width and height, which are not among the
  // arguments, carry over unchanged.
  PCVideoOptions next = before;
  auto word = [&](int i) { return uint32_t(ToInteger(a[i])); };
  auto flag = [&](int i) { return uint8_t(ToInteger(a[i]) != 0 ? 1 : 0); };
  next.words[1] = word(0);
  next.words[0] = word(1);
  next.multisampleType = word(2);
  next.multisampleQuality = word(3);
  next.words[3] = word(4);
  next.words[2] = word(5);
  next.words[4] = word(6);
  next.words[5] = word(7);
  next.words[6] = word(8);
  for (int i = 0; i < 4; ++i) next.bytes[i] = flag(9 + i);
  next.levels[0] = ColourLevel(a[13]);
  next.levels[1] = ColourLevel(a[14]);
  next.levels[3] = UnitLevel(a[15]);
  next.levels[2] = UnitLevel(a[16]);
  next.bytes[4] = flag(17);
  // Tested once the new multisampling values are in place, against the size the profile already
  // has. It comes before the comparison below, so a request that falls back to the stored setting
  // counts as no change.
  if (!VuvVideoConfig::VidMode_Usable(next.width, next.height, next.multisampleType,
                                      next.multisampleQuality)) {
    next.multisampleType = 0;
    next.multisampleQuality = 0;
  }
  if (next == before) return 0;
  if (S().setProfileVideoOptions) S().setProfileVideoOptions(next, true);
  return 0;
}

int Lua_Callbacks::ScriptCB_GetPCVideoOptions(lua_State* L) {
  PCVideoOptions o;
  RenderOptionsT render = {};
  // Without a profile the script receives middle levels of 0.5 and zero words.
  for (float& level : render.levels) level = 0.5f;
  if (ProfileOptions(&o)) {
    std::copy(std::begin(o.words), std::end(o.words), render.values);
    std::copy(std::begin(o.levels), std::end(o.levels), render.levels);
  }
  PushVideoValues(L, render);
  for (const uint8_t byte : o.bytes) LuaHelper::PushBool(L, byte != 0);
  // The 11 values of PushVideoValues and the five option bytes.
  return 16;
}

// The detected settings: the display takes their colour levels at once.
int Lua_Callbacks::ScriptCB_GetAutodetectPCVideoOptions(lua_State* L) {
  const RenderOptionsT& detected = VuvAutoSettings::GetRenderOptions();
  // The colour control may not exist yet; the detected values are returned either way.
  if (ColorControl::s_pInstance) {
    ColorControl::SetLevel(ColorControl::kContrast, detected.levels[1]);
    ColorControl::SetLevel(ColorControl::kBrightness, detected.levels[0]);
    // Applied once, after both levels are set.
    ColorControl::ApplyLevels();
  }
  // These two leading ones and the two trailing false flags are fixed results, not part of the
  // detected options.
  lua_pushnumber(L, 1);
  lua_pushnumber(L, 1);
  PushVideoValues(L, detected);
  for (const uint8_t flag : detected.flags) LuaHelper::PushBool(L, flag != 0);
  LuaHelper::PushBool(L, false);
  LuaHelper::PushBool(L, false);
  return 18;
}

int Lua_Callbacks::ScriptCB_GetIdealResolution(lua_State* L) {
  int width = 0, height = 0;
  VuvAutoSettings::GetIdealResolution(width, height);
  lua_pushnumber(L, width);
  lua_pushnumber(L, height);
  return 2;
}

int Lua_Callbacks::ScriptCB_SetResolution(lua_State* L) {
  if (lua_gettop(L) != 2 || !IsNumber(L, 1) || !IsNumber(L, 2)) return 0;
  const int width = ToInteger(lua_tonumber(L, 1)), height = ToInteger(lua_tonumber(L, 2));
  // Sizes from 1 to 65535 pass. Excluding zero and negative numbers here keeps the later casts to
  // unsigned from turning them into huge sizes.
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) {
    VEK_WARN("ScriptCB_SetResolution: %d x %d refused", width, height);
    return 0;
  }
  PCVideoOptions o;
  // Ends quietly when there is no profile or the size is the one already stored.
  if (!ProfileOptions(&o) || (o.width == uint32_t(width) && o.height == uint32_t(height))) {
    return 0;
  }
  o.width = uint32_t(width);
  o.height = uint32_t(height);
  if (S().setProfileVideoOptions) S().setProfileVideoOptions(o, false);
  return 0;
}

namespace {

constexpr const char* kResolutionList = "ifs_opt_pcvideo_reslistbox_contents";
constexpr const char* kMultisampleList = "ifs_opt_pcvideo_fsaalistbox_contents";

// The named list global is dropped (and garbage possibly collected) before it is rebuilt.
void ClearList(lua_State* L, const char* name) {
  // Setting the global to nil first releases the old table, so the collection step that follows
  // can reclaim it. The new table is left on top of the stack, and the caller must fill it and
  // store it with lua_setglobal.
  lua_pushnil(L);
  lua_setglobal(L, name);
  Lua_Callbacks::DoPeriodicLuaGC(L, false);
  lua_newtable(L);
}

}  // namespace

int Lua_Callbacks::ScriptCB_FillResolutionTable(lua_State* L) {
  ClearList(L, kResolutionList);
  D3DDISPLAYMODE modes[kMaxDisplayModes];
  const uint32_t count = VuvRenderer::pcGetValidDisplayModes(modes, kMaxDisplayModes, 800, 600);
  PCVideoOptions profile;
  const bool haveProfile = ProfileOptions(&profile);
  // The selection defaults to the first row, so it is 1 even when the profile's size is not listed
  // or the list is empty.
  int rows = 0, selected = 1;
  for (uint32_t i = 0; i < count; ++i) {
    // Skipped modes do not advance the row count, so the Lua array has no gaps.
    if (!IsOfferedResolution(modes[i].Width, modes[i].Height)) continue;
    char name[32];
    std::snprintf(name, sizeof name, "%u x %u", modes[i].Width, modes[i].Height);
    lua_newtable(L);
    LuaHelper::TableWriteVal(L, "name", name);
    LuaHelper::TableWriteVal(L, "resX", int(modes[i].Width));
    LuaHelper::TableWriteVal(L, "resY", int(modes[i].Height));
    lua_rawseti(L, -2, ++rows);
    if (haveProfile && profile.width == modes[i].Width && profile.height == modes[i].Height) {
      selected = rows;
    }
  }
  lua_setglobal(L, kResolutionList);
  // Pushed after lua_setglobal has popped the list, leaving the 1-based row as the single result.
  lua_pushnumber(L, selected);
  return 1;
}

int Lua_Callbacks::ScriptCB_FillMultisampleTable(lua_State* L) {
  ClearList(L, kMultisampleList);
  PCVideoOptions profile;
  const bool haveProfile = ProfileOptions(&profile);
  int rows = 0, selected = 1;
  // Appends one row and notes it as selected when both type and quality equal the profile's; the
  // type alone is not enough.
  auto addRow = [&](const uint16_t* name, uint32_t type, uint32_t quality) {
    lua_newtable(L);
    LuaHelper::TableWriteVal(L, "name", name);
    LuaHelper::TableWriteVal(L, "multisampleType", int(type));
    LuaHelper::TableWriteVal(L, "multisampleQuality", int(quality));
    lua_rawseti(L, -2, ++rows);
    if (haveProfile && profile.multisampleType == type && profile.multisampleQuality == quality) {
      selected = rows;
    }
  };
  uint16_t off[kTempUnits / 4] = {};
  GetLocalizedString(off, sizeof off, "common.off");
  // "Off" is added first and unconditionally, so row 1 always exists and is the fallback selection
  // when the stored mode cannot be offered.
  addRow(off, 0, 0);
  auto addMode = [&](uint32_t type, uint32_t quality) {
    if (!VuvVideoConfig::VidMode_MultisamplingModeUseable(type, quality)) return;
    constexpr int kNameUnits = 32;
    uint16_t name[kNameUnits + 1] = {};
    const char* text = VuvVideoConfig::VidMode_GetMultiSampleDescription(type, quality);
    // The cast to uint8_t prevents sign extension: a byte of 0xE9 becomes 0x00E9, not 0xFFE9. The
    // loop stops at 32 characters, and the extra zeroed unit ends the name.
    for (int i = 0; text && text[i] && i < kNameUnits; ++i) name[i] = uint8_t(text[i]);
    addRow(name, type, quality);
  };
  const int qualities = VuvVideoConfig::VidMode_GetNumMultiSampleQualityModes();
  // When quality levels are reported they are listed as type 1 with each quality, from 0 up.
  // Otherwise types 2 to 15 are tried at quality 0. Either way addMode leaves out modes that
  // cannot be used.
  if (qualities >= 1) {
    for (int q = 0; q < qualities; ++q) addMode(1, uint32_t(q));
  } else {
    for (uint32_t type = 2; type <= 15; ++type) addMode(type, 0);
  }
  lua_setglobal(L, kMultisampleList);
  lua_pushnumber(L, selected);
  return 1;
}
