// Lua_Callbacks: the options screens for keyboard and mouse bindings and for game-pad
// calibration. The binding rows read the first player's controller (its keyboard, its raw
// inputs and its live binding sets) and write the current profile's binding blocks; the
// calibration rows work on the connected pads' calibration arrays and save "gamepads.cfg".

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekUnicode.h"
#include "platform/PlatformPads.h"
#include "port/BXGamePad.h"
#include "port/BXGamePadManager.h"
#include "script/LuaHelper.h"
#include "script/LuaScript.h"
#include "script/callbacks/LuaCallbacks.h"
#include "ui/elements/LocalizeDB.h"
#include "view/input/RawControllerInputs.h"
#include "view/input/SKInputManager.h"
#include "view/input/VuvKeyboard.h"

namespace {

constexpr int kActions = kProcessedInputCount;  // 43
// The code that works on own[1 - slot] and writes key1Str and key2Str relies on this being exactly
// two.
constexpr int kSlots = RawControllerInputs::kBindingsPerAction;
constexpr int kTextUnits = 256;
constexpr uint8_t kEscapeKey = 1;  // never bound: it leaves the screen

// The localized key of each action, and the key it has in the vehicle sets (null: the same).
struct ActionName {
  const char* key;
  const char* vehicleKey;
};
// Indexed by action number, so an entry's position is its meaning and a new one may not be slipped
// in between. Entry 34 has a null key, which Localized could not hash; ActionForRow steps over 34,
// so no row reaches it.
constexpr ActionName kActionNames[kActions] = {
    {"ifs.controls.primaryfire", nullptr},
    {"ifs.controls.secondaryfire", nullptr},
    {"ifs.controls.jump", "ifs.controls.General.Land_Takeoff"},
    {"ifs.controls.crouch", nullptr},
    {"ifs.controls.zoom", nullptr},
    {"ifs.controls.view", nullptr},
    {"ifs.controls.reload", nullptr},
    {"ifs.controls.General.enter", "ifs.controls.General.exit"},
    {"ifs.controls.squadleft", nullptr},
    {"ifs.controls.squadright", nullptr},
    {"ifs.controls.squadup", nullptr},
    {"ifs.controls.squaddown", nullptr},
    {"ifs.controls.primarynext", nullptr},
    {"ifs.controls.primaryprev", nullptr},
    {"ifs.controls.secondarynext", nullptr},
    {"ifs.controls.secondaryprev", nullptr},
    {"ifs.controls.prone", nullptr},
    {"ifs.controls.playerlist", nullptr},
    {"ifs.controls.chat", nullptr},
    {"ifs.controls.teamchat", nullptr},
    {"ifs.controls.commchat0", nullptr},
    {"ifs.controls.commchat1", nullptr},
    {"ifs.controls.commchat2", nullptr},
    {"ifs.controls.commchat3", nullptr},
    {"ifs.controls.commchat4", nullptr},
    {"ifs.controls.commchat5", nullptr},
    {"ifs.controls.commchat6", nullptr},
    {"ifs.controls.commchat7", nullptr},
    {"ifs.controls.map", nullptr},
    {"ifs.controls.takescreenshot", nullptr},
    {"ifs.controls.lraxis", "ifs.controls.StrafeAxis"},
    {"ifs.controls.udaxis", "ifs.controls.ThrottleAxis"},
    {"ifs.controls.looklraxis", "ifs.controls.TurnAxis"},
    {"ifs.controls.lookudaxis", "ifs.controls.PitchAxis"},
    {nullptr, nullptr},  // 34: no action
    {"ifs.controls.moveright", "ifs.controls.StrafeRight"},
    {"ifs.controls.moveleft", "ifs.controls.StrafeLeft"},
    {"ifs.controls.moveforward", "ifs.controls.ThrottleInc"},
    {"ifs.controls.moveback", "ifs.controls.ThrottleDec"},
    {"ifs.controls.lookright", "ifs.controls.TurnRight"},
    {"ifs.controls.lookleft", "ifs.controls.TurnLeft"},
    {"ifs.controls.lookup", "ifs.controls.PitchUp"},
    {"ifs.controls.lookdown", "ifs.controls.PitchDwn"},
};

// The localized key of each raw device input.
struct RawNames {
  // Zero-filled by the constructor's keys(), and that is what terminates each name, since Join
  // writes no terminator. The longest name, such as "ifs.controls.joyslider0+", has 24 characters.
  char keys[RawControllerInputs::kRawCount][32];
  constexpr RawNames() : keys() {
    // The running index fixes the raw input numbering: 0 to 31 buttons, 32 to 47 pov directions,
    // 48 to 59 axes, 60 to 63 sliders, 64 and 65 mouse axes, 66 to 73 mouse buttons, 74 and 75 the
    // wheel. ScriptCB_SetBinding tests these same numbers, so the groups can't be reordered alone.
    int n = 0;
    for (int i = 0; i < 32; ++i) Set(n++, "ifs.controls.btn", i, "");
    const char* const directions[4] = {"up", "right", "down", "left"};
    // Pov 1 with "right" lands at 32 + 4 + 1 = 37 and becomes "ifs.controls.pov1right".
    for (int pov = 0; pov < 4; ++pov) {
      for (const char* d : directions) Set(n++, "ifs.controls.pov", pov, d);
    }
    const char* const axes[6] = {"x", "y", "z", "rx", "ry", "rz"};
    for (const char* axis : axes) {
      Join(n++, "ifs.controls.joyaxis", axis, "+");
      Join(n++, "ifs.controls.joyaxis", axis, "-");
    }
    for (int slider = 0; slider < 2; ++slider) {
      Set(n++, "ifs.controls.joyslider", slider, "+");
      Set(n++, "ifs.controls.joyslider", slider, "-");
    }
    Join(n++, "ifs.controls.mousex", "", "");
    Join(n++, "ifs.controls.mousey", "", "");
    for (int b = 0; b < 8; ++b) Set(n++, "ifs.controls.mbtn", b, "");
    Join(n++, "ifs.controls.mwheelup", "", "");
    Join(n++, "ifs.controls.mwheeldn", "", "");
  }
  constexpr void Join(int i, const char* a, const char* b, const char* c) {
    int n = 0;
    for (const char* p : {a, b, c}) {
      while (*p) keys[i][n++] = *p++;
    }
  }
  // Handles numbers from 0 to 99 without a leading zero: 7 gives "7", and 31 gives '3' and '1'.
  // The spare third element of digits stays zero and ends the string.
  constexpr void Set(int i, const char* a, int number, const char* c) {
    char digits[3] = {};
    if (number >= 10) {
      digits[0] = char('0' + number / 10);
      digits[1] = char('0' + number % 10);
    } else {
      digits[0] = char('0' + number);
    }
    Join(i, a, digits, c);
  }
};
constexpr RawNames sIndexToButtonName;
// Entry 75 is the last one the constructor fills, so a dropped group would leave it empty and stop
// the build here.
static_assert(sIndexToButtonName.keys[75][0] == 'i', "one name per raw input");

// Which of an action's two bindings the next capture replaces when both are used; the first
// such capture replaces the second binding.
uint8_t sWhichKey[kActions];
// While this is false the next bind refills sWhichKey with ones; ResetBindingRows only has to
// clear the flag.
bool sWhichKeyReady = false;

// Copies the localized text of a key into out (terminated); the key itself when missing.
void Localized(const char* key, uint16_t* out, size_t units) {
  // Sizes here count 16-bit units, not bytes. Clearing the whole buffer and copying at most units
  // - 1 leaves the last unit zero, so a cut-off text is still terminated.
  std::memset(out, 0, units * sizeof(uint16_t));
  if (const uint16_t* text = LocalizeDB::Find(VekHash(key).Get(), true)) {
    VekUnicode::ustrncpy(out, text, unsigned(units - 1));
  } else {
    VekUnicode::ustrncnv(out, key, unsigned(units - 1));
  }
}

void Append(uint16_t* out, size_t units, const uint16_t* text) {
  VekUnicode::ustrncat(out, text, unsigned(units - 1));
}
// Meant for short separators: the text is widened through a local buffer, so anything beyond 63
// characters is dropped.
void Append(uint16_t* out, size_t units, const char* text) {
  uint16_t wide[64];
  std::memset(wide, 0, sizeof wide);
  VekUnicode::ustrncnv(wide, text, 63);
  Append(out, units, wide);
}

// The name of one binding: a keyboard key's name upper-cased, or a raw input's text.
void BindingName(const RawControllerInputs& controller, uint16_t value, uint16_t* out,
                 size_t units) {
  // Cleared first, so an unbound place (0) or an input without a name comes out as an empty
  // string, which the row builder takes to mean "nothing here".
  std::memset(out, 0, units * sizeof(uint16_t));
  if (value == 0) return;
  // One number space holds both kinds of binding: values below 256 are keyboard codes, and larger
  // ones stand for raw inputs.
  if (value < 256) {
    if (!controller.mKeyboard || !controller.mKeyboard->pcGetKeyName(uint8_t(value), out, int(units) - 1)) {
      out[0] = 0;
      return;
    }
    out[units - 1] = 0;
    for (size_t i = 0; out[i]; ++i) {
      // Only ASCII is upper-cased. toupper is undefined for values that don't fit an unsigned
      // char, and key names may hold wider units.
      if (out[i] < 128) out[i] = uint16_t(std::toupper(out[i]));
    }
    return;
  }
  // Undoes the RawInputToActionKey step with which ScriptCB_SetBinding stored the value; a result
  // past the table leaves the name empty.
  const uint8_t raw = ActionKeyToRawInput(value);
  if (raw < RawControllerInputs::kRawCount) Localized(sIndexToButtonName.keys[raw], out, units);
}

// The controller the options screens belong to.
RawControllerInputs* ScreenController() {
  const auto slot = Lua_Callbacks::GetServices().guiController;
  return SKInputManager::GetPlayerJoystick(slot ? slot() : 0);
}

// Whether a row's keys already stand as a bind would leave them: the key in the place chosen
// (1 or 2), or, with no place chosen, anywhere in the row.
bool Holds(const uint16_t* own, int chosen, uint16_t value) {
  // A key sitting in the other place does not count when a place was chosen. With own = {30, 31},
  // chosen 1 and value 31 this is false, and the bind goes on to move 31 into the first place.
  if (chosen > 0) return own[chosen - 1] == value;
  return own[0] == value || own[1] == value;
}

int ControllerSet(const RawControllerInputs& controller) {
  // The mode indexes mBindings, so a value outside the sets is read as set 0, the one with the
  // on-foot rows.
  const int set = controller.mInputMode;
  return set >= 0 && set < RawControllerInputs::kModeCount ? set : 0;
}

// The current profile's block of a set, or null without a profile.
uint16_t* ProfileBlock(int set) {
  const auto block = Lua_Callbacks::GetServices().profileBindings;
  return block ? block(set) : nullptr;
}

// The pads' calibration as the first update of the screen found it, per pad.
struct SavedCalibration {
  int32_t min[BXGamePad::kCalibratedAxes];
  int32_t center[BXGamePad::kCalibratedAxes];
  int32_t max[BXGamePad::kCalibratedAxes];
};
// Keyed by the pad's own key rather than its position, so a cancel finds the right entry even if
// the connected pads have changed order since.
std::map<BXGamePadManager::GamePadKey, SavedCalibration> gbxOldGamePadCalib;
// Kept apart from the map because a snapshot taken with no pad connected is empty yet still counts
// as taken.
bool gbxCalibSaved = false;

void ForgetSavedCalibration() {
  gbxOldGamePadCalib.clear();
  gbxCalibSaved = false;
}

int ConnectedPads() {
  // Compared as unsigned and capped at the array length, because the result bounds each walk over
  // m_ConnectedGamePads.
  return int(BXGamePadManager::m_deviceCount < uint32_t(BXGamePadManager::kMaxConnected)
                 ? BXGamePadManager::m_deviceCount
                 : uint32_t(BXGamePadManager::kMaxConnected));
}

void SetTextField(lua_State* L, const char* key, const char* text) {
  // Widens the text for the table field and keeps at most 63 characters of it.
  uint16_t wide[64];
  std::memset(wide, 0, sizeof wide);
  VekUnicode::ustrncnv(wide, text, 63);
  LuaHelper::TableWriteVal(L, key, wide);
}

void SetNumberField(lua_State* L, const char* key, int value) {
  char text[16];
  // Numbers reach the list boxes as text. Sixteen bytes hold the longest int, "-2147483648", with
  // its terminator.
  std::snprintf(text, sizeof text, "%d", value);
  SetTextField(L, key, text);
}

}  // namespace

// Turns a 1-based list row into an action number, or -1 outside the set's rows. Each step compares
// against final action numbers, so the skips must run in ascending order. In a vehicle set, row 4
// starts as 3 and becomes 4 (zoom), passing over crouch; row 16 starts as 15, becomes 16 and then
// 17 (playerlist), passing over prone. On foot, row 35 starts as 34 and becomes 35.
int Lua_Callbacks::ActionForRow(int row, int set) {
  const int rows = set == 0 ? kKeyboardRowsFoot : kKeyboardRowsVehicle;
  if (row < 1 || row > rows) return -1;
  int action = row - 1;
  if (set != 0) {
    if (action >= 3) ++action;
    if (action >= 16) ++action;
  }
  if (action >= 34) ++action;
  return action;
}

// Returns nothing to the caller: the rows go into a global table that the script reads afterwards.
// Without a controller that table is still replaced, by an empty one.
int Lua_Callbacks::ScriptCB_GetKeyBoardCmds(lua_State* L) {
  RawControllerInputs* controller = SKInputManager::GetPlayerJoystick(0);
  lua_newtable(L);
  if (controller) {
    const int set = ControllerSet(*controller);
    const uint16_t* block = ProfileBlock(set);
    // Without a profile the list shows the live bindings, the same block ScriptCB_SetBinding would
    // then edit.
    if (!block) block = &controller->mBindings[set][0][0];
    const int rows = set == 0 ? kKeyboardRowsFoot : kKeyboardRowsVehicle;
    for (int row = 1; row <= rows; ++row) {
      // Needs no test for -1, since the loop stays within the row count that ActionForRow checks
      // against.
      const int action = ActionForRow(row, set);
      const ActionName& name = kActionNames[action];
      uint16_t actionText[kTextUnits];
      Localized(set != 0 && name.vehicleKey ? name.vehicleKey : name.key, actionText, kTextUnits);
      Append(actionText, kTextUnits, ": ");
      uint16_t keyText[kTextUnits] = {};
      uint16_t slotText[kSlots][kTextUnits] = {};
      for (int slot = 0; slot < kSlots; ++slot) {
        uint16_t* one = slotText[slot];
        // Bindings lie in pairs by action: the second key of action 5 is at 5 * 2 + 1 = 11.
        BindingName(*controller, block[action * kSlots + slot], one, kTextUnits);
        // Skipping empty places keeps the separator out unless both have names: a row with only a
        // second key shows that key alone, and one with two shows "A, B".
        if (!one[0]) continue;
        if (keyText[0]) Append(keyText, kTextUnits, ", ");
        Append(keyText, kTextUnits, one);
      }
      lua_newtable(L);
      LuaHelper::TableWriteVal(L, "actionStr", actionText);
      LuaHelper::TableWriteVal(L, "keyStr", keyText);
      // Each of the row's two keys on its own (empty where none), for a screen that lets the
      // player choose which of them a new key replaces.
      LuaHelper::TableWriteVal(L, "key1Str", slotText[0]);
      LuaHelper::TableWriteVal(L, "key2Str", slotText[1]);
      // Stores the row table in the list below it and pops it, so the stack is level for the next
      // row.
      lua_rawseti(L, -2, row);
    }
  }
  lua_setglobal(L, "ifs_opt_pckeyboard_listbox_contents");
  DoPeriodicLuaGC(L, false);
  return 0;
}

// Polled while the screen waits for a key. It returns no value while nothing is pressed firmly
// enough or the call is refused, and 1 once an input was taken, even if that input changed nothing
// (Escape, or a key the row already holds).
int Lua_Callbacks::ScriptCB_SetBinding(lua_State* L) {
  const int row = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  // The key the player chose to replace (1 or 2); without it the new key fills the row's
  // empty place, or else takes the first and second place in turn.
  const int chosen = lua_gettop(L) >= 2 ? ToInteger(LuaScript::ReadLuaNumber(L, 2)) : 0;
  // Refused before use, because chosen - 1 indexes the row's pair.
  if (chosen < 0 || chosen > kSlots) {
    VEK_WARN("ScriptCB_SetBinding: key %d of a row refused (a row has keys 1 and %d)", chosen, kSlots);
    return 0;
  }
  RawControllerInputs* controller = ScreenController();
  if (!controller) return 0;
  const int set = ControllerSet(*controller);
  const int action = ActionForRow(row, set);
  if (action < 0) {
    VEK_WARN("ScriptCB_SetBinding: row %d refused (set %d lists %d rows)", row, set,
             set == 0 ? kKeyboardRowsFoot : kKeyboardRowsVehicle);
    return 0;
  }
  if (!sWhichKeyReady) {
    std::memset(sWhichKey, 1, sizeof sWhichKey);
    sWhichKeyReady = true;
  }
  uint16_t* live = &controller->mBindings[set][0][0];
  uint16_t* block = ProfileBlock(set);
  // Edits go to the profile's block when there is one and reach the live set in a single copy at
  // the end; otherwise they are made on the live set directly.
  uint16_t* bindings = block ? block : live;
  uint16_t* own = bindings + action * kSlots;

  uint16_t value = 0;
  // The keyboard is scanned before the raw inputs, so a held key wins over a stick or button.
  // Among several held keys the lowest index wins, and indices that map to 0 are passed over.
  for (int i = 0; i < RawControllerInputs::kKeyCount && !value; ++i) {
    const uint8_t key = RawControllerInputs::IndexToVuvKey(i);
    if (key && controller->mKeyboard && controller->mKeyboard->IsKeyDown(key)) value = key;
  }
  if (value) {
    lua_pushnumber(L, 1);
    // The 1 is already pushed, so the script sees a finished capture while the bindings stay as
    // they were.
    if (value == kEscapeKey || Holds(own, chosen, value)) return 1;
  } else {
    int raw = -1;
    // The lowest-numbered input at or above kRawPressed becomes the only candidate; if it then
    // misses its own threshold, the call ends without looking at later ones.
    for (int i = 0; i < RawControllerInputs::kRawCount && raw < 0; ++i) {
      if (controller->mCurrent[i] >= kRawPressed) raw = i;
    }
    if (raw < 0) return 0;
    // Analog inputs have thresholds of their own. The mouse axes 64 and 65 must be tested first,
    // because the range 48 to 65 includes them.
    const float need = raw == 64 || raw == 65 ? kMouseAxisPressed
                       : raw >= 48 && raw <= 65 ? kAxisPressed
                                                : kRawPressed;
    // Written as a negated comparison so that a NaN reading is refused as well.
    if (!(controller->mCurrent[raw] >= need)) return 0;
    lua_pushnumber(L, 1);
    value = RawInputToActionKey(uint16_t(raw));
    if (Holds(own, chosen, value)) return 1;
  }

  // A key serves one action per set, so it is cleared from each other action before being stored
  // here. Binding key 30 to action 2 while action 7 holds {30, 31} leaves action 7 with {0, 31}.
  for (int a = 0; a < kActions; ++a) {
    if (a == action) continue;
    for (int slot = 0; slot < kSlots; ++slot) {
      if (bindings[a * kSlots + slot] == value) bindings[a * kSlots + slot] = 0;
    }
  }
  // With no place chosen, {0, 31} fills the first place and {30, 0} the second. With both used,
  // the flag starts at 1, so the second place is replaced first, then the first, and so on in
  // turn.
  int slot = 0;
  if (chosen > 0) {
    slot = chosen - 1;
    // The key leaves the row's other place for the one chosen.
    if (own[1 - slot] == value) own[1 - slot] = 0;
  } else if (own[0] != 0) {
    if (own[1] == 0) {
      slot = 1;
    } else {
      slot = sWhichKey[action] ? 1 : 0;
      sWhichKey[action] = !sWhichKey[action];
    }
  }
  own[slot] = value;
  // Copies the whole set, not just this row, because places of other actions may have been cleared
  // above. When the two pointers are equal there is nothing to carry over.
  if (bindings != live) std::memcpy(live, bindings, sizeof controller->mBindings[set]);
  if (GetServices().profileBindingsChanged) GetServices().profileBindingsChanged();
  return 1;
}

int Lua_Callbacks::ScriptCB_ResetControl(lua_State*) {
  RawControllerInputs* controller = ScreenController();
  if (!controller) return 0;
  const int set = ControllerSet(*controller);
  // The service resets the set through the profile; without it only the controller's live set is
  // reset.
  if (GetServices().resetProfileBindings) {
    GetServices().resetProfileBindings(set);
  } else {
    controller->ResetMode(set);
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_UpdateCalibration(lua_State* L) {
  const int pad = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const int pads = ConnectedPads();
  // The snapshot must precede the widening of the ranges below, or a cancel would restore values
  // this screen had already changed. Later calls skip it, so a pad connected after the first one
  // has no entry.
  if (!gbxCalibSaved) {
    for (int i = 0; i < pads; ++i) {
      const BXGamePad& p = *BXGamePadManager::m_ConnectedGamePads[i];
      SavedCalibration& saved = gbxOldGamePadCalib[BXGamePadManager::KeyOf(p)];
      std::memcpy(saved.min, p.m_CalibMin, sizeof saved.min);
      std::memcpy(saved.center, p.m_CalibCenter, sizeof saved.center);
      std::memcpy(saved.max, p.m_CalibMax, sizeof saved.max);
    }
    gbxCalibSaved = true;
  }
  lua_newtable(L);
  for (int i = 0; i < pads; ++i) {
    const BXGamePad& p = *BXGamePadManager::m_ConnectedGamePads[i];
    char name[31] = {};
    // Cuts the device name at 30 characters; a pad without a device is listed with an empty name.
    std::snprintf(name, sizeof name, "%s", p.Device() ? p.Device()->Name().c_str() : "");
    lua_newtable(L);
    SetTextField(L, "padname", name);
    // The port number is 1-based and is the same number the script passes back as this function's
    // pad argument.
    SetNumberField(L, "portid", i + 1);
    lua_rawseti(L, -2, i + 1);
  }
  lua_setglobal(L, "ifs_opt_pccalib_gamepad_listbox_contents");

  lua_newtable(L);
  if (pad >= 1 && pad <= pads) {
    BXGamePad& p = *BXGamePadManager::m_ConnectedGamePads[pad - 1];
    // Each call stretches the ranges to take in the current reading, so moving a stick to its
    // stops over several calls finds its limits. With a range of -50 to 80, a reading of 120
    // raises the maximum to 120. All calibrated axes take part, even those not listed.
    for (int e = 0; e < BXGamePad::kCalibratedAxes; ++e) {
      if (p.m_Values[e] > p.m_CalibMax[e]) p.m_CalibMax[e] = p.m_Values[e];
      if (p.m_Values[e] < p.m_CalibMin[e]) p.m_CalibMin[e] = p.m_Values[e];
    }
    p.m_Calibrated = true;
    // The pad may report more axes than have calibration entries, so the listing stops at the
    // smaller count.
    const int axes = int(p.m_AxisCount) < BXGamePad::kCalibratedAxes ? int(p.m_AxisCount)
                                                                      : BXGamePad::kCalibratedAxes;
    for (int a = 0; a < axes; ++a) {
      char axis[16];
      std::snprintf(axis, sizeof axis, "%s%d", "Axis", a);
      lua_newtable(L);
      SetTextField(L, "axisname", axis);
      SetNumberField(L, "currentvalue", p.m_Values[a]);
      SetNumberField(L, "minimum", p.m_CalibMin[a]);
      SetNumberField(L, "center", p.m_CalibCenter[a]);
      SetNumberField(L, "maximum", p.m_CalibMax[a]);
      lua_rawseti(L, -2, a + 1);
    }
  } else if (pad != 0) {
    VEK_WARN("ScriptCB_UpdateCalibration: pad %d refused (%d connected)", pad, pads);
  }
  lua_setglobal(L, "ifs_opt_pccalib_axis_listbox_contents");
  DoPeriodicLuaGC(L, false);
  return 0;
}

int Lua_Callbacks::ScriptCB_SaveCalibration(lua_State* L) {
  const int mode = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  // The second argument is read but its value has no effect.
  LuaScript::ReadLuaNumber(L, 2);
  const int pads = ConnectedPads();
  if (pads == 0) return 0;
  if (mode == kCalibrationAccept) {
    for (int i = 0; i < pads; ++i) {
      BXGamePad& p = *BXGamePadManager::m_ConnectedGamePads[i];
      for (int e = 0; e < BXGamePad::kCalibratedAxes; ++e) {
        // A centre strictly apart from both limits is replaced by the current reading, so the
        // sticks should be at rest when the player accepts. A centre equal to a limit gives no
        // such hint and the midpoint is used: limits of -100 and 300 give 100.
        if (p.m_CalibCenter[e] != p.m_CalibMin[e] && p.m_CalibCenter[e] != p.m_CalibMax[e]) {
          p.m_CalibCenter[e] = p.m_Values[e];
        } else {
          p.m_CalibCenter[e] =
              int32_t((double(p.m_CalibMin[e]) + double(p.m_CalibMax[e])) * 0.5);
        }
      }
      p.m_Calibrated = true;
    }
    BXGamePadManager::SaveConfig("gamepads.cfg");
  } else if (mode == kCalibrationCancel) {
    for (int i = 0; i < pads; ++i) {
      BXGamePad& p = *BXGamePadManager::m_ConnectedGamePads[i];
      const auto saved = gbxOldGamePadCalib.find(BXGamePadManager::KeyOf(p));
      // A pad without a snapshot keeps its present calibration.
      if (saved != gbxOldGamePadCalib.end()) {
        std::memcpy(p.m_CalibMin, saved->second.min, sizeof p.m_CalibMin);
        std::memcpy(p.m_CalibCenter, saved->second.center, sizeof p.m_CalibCenter);
        std::memcpy(p.m_CalibMax, saved->second.max, sizeof p.m_CalibMax);
      }
      p.m_Calibrated = true;
    }
  } else {
    // An unknown mode leaves the snapshot in place, so a later cancel can still use it.
    return 0;
  }
  // The calibration screen is done: the next one keeps the calibration as it stands then, so
  // cancelling there never brings back what an earlier accept replaced.
  ForgetSavedCalibration();
  return 0;
}

void Lua_Callbacks::ResetBindingRows() {
  sWhichKeyReady = false;
  ForgetSavedCalibration();
}

// ---- sensitivities ----

namespace {

int ScreenControllerSet() {
  // Both sensitivities are kept per binding set, so the controller's current set picks the value;
  // without a controller it is set 0.
  const RawControllerInputs* controller = ScreenController();
  return controller ? ControllerSet(*controller) : 0;
}

// Gives the script three results in the order value, minimum, maximum.
int PushSensitivity(lua_State* L, double value) {
  lua_pushnumber(L, value);
  lua_pushnumber(L, double(Lua_Callbacks::kMinSensitivity));
  lua_pushnumber(L, double(Lua_Callbacks::kMaxSensitivity));
  return 3;
}

}  // namespace

int Lua_Callbacks::ScriptCB_GetMouseSensitivity(lua_State* L) {
  const auto field = GetServices().profileMouseSensitivity;
  const float* value = field ? field(ScreenControllerSet()) : nullptr;
  // Without a profile the value is 0, whatever the announced minimum is.
  return PushSensitivity(L, value ? double(*value) : 0.0);
}

int Lua_Callbacks::ScriptCB_GetJoySensitivity(lua_State* L) {
  const auto field = GetServices().profileJoySensitivity;
  const uint8_t* value = field ? field(ScreenControllerSet()) : nullptr;
  return PushSensitivity(L, value ? double(*value) : 0.0);
}

// The value is kept within the range the getter announces; NaN is refused.
int Lua_Callbacks::ScriptCB_SetMouseSensitivity(lua_State* L) {
  const double value = LuaScript::ReadLuaNumber(L, 1);
  // std::clamp would let NaN through, because its comparisons with NaN are false.
  if (std::isnan(value)) return 0;
  const auto field = GetServices().profileMouseSensitivity;
  float* stored = field ? field(ScreenControllerSet()) : nullptr;
  if (!stored) return 0;
  const float clamped = float(std::clamp(value, double(kMinSensitivity), double(kMaxSensitivity)));
  // Compared after clamping, so repeated calls with the same or an equally out-of-range value do
  // not trigger another store.
  if (*stored == clamped) return 0;
  *stored = clamped;
  if (const auto done = GetServices().currentProfileStored) done();
  return 0;
}
