/*
 * Turns one slot's device readings into a player's move, menu inputs and chat text. ReadLatest
 * drives the frame: the last values move to mPrevious, the readers fill mCurrent, then the binding
 * pass or the chat pass runs, pitch is flipped, and the menu inputs are processed last. Keys and
 * raw inputs meet in SetProcessedInput, where the strongest input wins an analog slot and a latch
 * holds an input back until it is released. The default bindings are built at compile time and
 * copied into each object. The per-key arrays share one index, the position in kBindableKeys.
 */
#include "view/input/RawControllerInputs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "net/game/NetGame.h"
#include "ui/elements/LocalizeDB.h"
#include "view/input/GUIInputs.h"
#include "view/input/InputHooks.h"
#include "view/input/VuvJoystick.h"
#include "view/input/VuvKeyboard.h"
#include "view/input/VuvMouse.h"
#include "view/input/detail/ZeroScan.h"

namespace {

using input_detail::AllZero;
using input_detail::IsZero;

// The threshold is inclusive: 0.125 counts as pressed, and only a smaller magnitude releases a
// latch.
constexpr float kPressed = 0.125f;

// The bindable keys: DIK codes in ascending order; every per-key array is indexed by position.
constexpr uint8_t kBindableKeys[RawControllerInputs::kKeyCount] = {
    1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,
    19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,
    37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,
    55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  71,  72,
    73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  86,  87,  88,  100, 101, 102, 112,
    115, 121, 123, 125, 126, 141, 144, 145, 146, 147, 148, 149, 150, 151, 153, 156, 157, 160,
    161, 162, 164, 174, 176, 178, 179, 181, 183, 184, 197, 199, 200, 201, 203, 205, 207, 208,
    209, 210, 211, 219, 220, 221, 222, 223, 227, 229, 230, 231, 232, 233, 234, 235, 236, 237,
};

// Raw inputs by name.
constexpr uint16_t kMouseX = 64, kMouseY = 65, kMouseButton0 = 66, kWheelUp = 74, kWheelDown = 75;
// Adding 1 keeps action keys clear of the DIK codes: raw input 0 becomes 256, the first value
// above 255, and mouse button 0 (66) becomes 67 * 256 = 17152.
constexpr uint16_t Raw(uint16_t index) { return static_cast<uint16_t>((index + 1) * 256); }

// DIK codes of the default keys.
enum : uint16_t {
  kEsc = 1, k1 = 2, k2 = 3, k3 = 4, k4 = 5, kMinus = 12, kEquals = 13, kBackspace = 14,
  kTab = 15, kQ = 16, kW = 17, kE = 18, kR = 19, kT = 20, kY = 21, kP = 25, kLBracket = 26,
  kRBracket = 27, kReturn = 28, kLCtrl = 29, kA = 30, kS = 31, kD = 32, kF = 33, kG = 34,
  kLShift = 42, kBackslash = 43, kZ = 44, kX = 45, kC = 46, kM = 50, kRShift = 54,
  kSpace = 57, kCapsLock = 58, kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64,
  kF7 = 65, kF8 = 66, kF9 = 67, kF10 = 68, kPad0 = 82, kF11 = 87, kF12 = 88,
  kPadEnter = 156, kRCtrl = 157, kRAlt = 184, kHome = 199, kUp = 200, kPageUp = 201,
  kLeft = 203, kRight = 205, kEnd = 207, kDown = 208, kPageDown = 209,
};

using BindingTable = uint16_t[RawControllerInputs::kModeCount][kProcessedInputCount]
                             [RawControllerInputs::kBindingsPerAction];

struct DefaultBindings {
  // Zeroed first, so an action that no set call names, such as 15, 34 or 41, has no binding.
  BindingTable table{};
  constexpr DefaultBindings() {
    for (int mode = 0; mode < RawControllerInputs::kModeCount; ++mode) {
      auto set = [&](int action, uint16_t first, uint16_t second) {
        table[mode][action][0] = first;
        table[mode][action][1] = second;
      };
      set(0, Raw(kMouseButton0), 0);
      set(1, Raw(kMouseButton0 + 1), kRAlt);
      set(2, kSpace, 0);
      set(3, kC, kRCtrl);
      set(4, kZ, Raw(kMouseButton0 + 2));
      set(5, kQ, Raw(kMouseButton0 + 3));
      set(6, kR, kReturn);
      set(7, kE, kPad0);
      set(8, kF1, 0);
      set(9, kF2, 0);
      set(10, kF3, 0);
      set(11, kF4, 0);
      set(12, kF, Raw(kWheelUp));
      set(13, 0, Raw(kWheelDown));
      set(14, kG, 0);
      set(16, kX, 0);
      set(17, kTab, 0);
      set(18, kT, 0);
      set(19, kY, 0);
      // Listed one by one because the codes are not contiguous: F10 is 68 but F11 is 87.
      const uint16_t comm[8] = {kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12};
      for (int i = 0; i < 8; ++i) set(20 + i, comm[i], 0);
      set(28, kM, 0);
      set(29, kP, 0);
      set(32, Raw(kMouseX), 0);
      set(33, Raw(kMouseY), 0);
      // In flyer mode D and A drive the look slot (axes[2]) and the arrows the move slot
      // (axes[0]); in the other modes both pairs drive axes[0].
      if (mode == kInputModeFlyer) {
        set(35, kRight, 0);
        set(36, kLeft, 0);
        set(39, kD, 0);
        set(40, kA, 0);
      } else {
        set(35, kD, kRight);
        set(36, kA, kLeft);
      }
      set(37, kW, kUp);
      set(38, kS, kDown);
    }
  }
};
constexpr DefaultBindings kDefaultBindings;

// Linear search that serves both the compile-time table below and the run-time chat code. A code
// outside the list, such as 84, gives -1, so a caller must check before indexing with the result.
constexpr int IndexOf(uint8_t dik) {
  for (int k = 0; k < RawControllerInputs::kKeyCount; ++k) {
    if (kBindableKeys[k] == dik) return k;
  }
  return -1;
}

// Inverts a list written per menu input into a table read per key position. A key has room for two
// menu inputs: Esc is listed under 1 and 2 and ends as {1, 2}, while Return gets {0, 21}. A third
// entry for one key would overwrite its second.
struct KeyboardGuiTable {
  int8_t table[RawControllerInputs::kKeyCount][2];
  constexpr KeyboardGuiTable() : table() {
    for (auto& row : table) row[0] = row[1] = -1;
    struct Entry {
      int gui;
      uint8_t keys[2];
    };
    const Entry entries[] = {
        {0, {kReturn, kPadEnter}}, {1, {kEsc, 0}},         {2, {kEsc, 0}},
        {3, {kBackspace, kM}},     {4, {k1, kSpace}},      {5, {k2, 0}},
        {6, {kW, kUp}},            {7, {kS, kDown}},       {8, {kA, kLeft}},
        {9, {kD, kRight}},         {10, {k3, kPageUp}},    {11, {k4, kPageDown}},
        {18, {kHome, 0}},          {19, {kEnd, 0}},        {20, {kBackslash, 0}},
        {21, {kReturn, 0}},        {22, {kEquals, 0}},     {23, {kRBracket, 0}},
        {24, {kMinus, 0}},         {25, {kLBracket, 0}},
    };
    for (const Entry& e : entries) {
      for (uint8_t key : e.keys) {
        if (key == 0) continue;
        // The index needs no run-time check: a listed key missing from kBindableKeys would index
        // -1, which cannot compile because kKeyboardGui is constexpr.
        int8_t* row = table[IndexOf(key)];
        (row[0] < 0 ? row[0] : row[1]) = static_cast<int8_t>(e.gui);
      }
    }
  }
};
constexpr KeyboardGuiTable kKeyboardGui;

// Directions come in pairs, positive first: 35 and 36 give slot 0 with signs +1 and -1, 41 and 42
// give slot 3. Inserting an action into this range would shift both slot and sign.
int DirectionSlot(int action) { return (action - kActionMoveRight) / 2; }
float DirectionSign(int action) { return ((action - kActionMoveRight) % 2 == 0) ? 1.0f : -1.0f; }
// These actions are set on every reading while the input is held; other flag actions need a
// crossing of the threshold.
bool IsHeldAction(int action) {
  return action == 0 || action == 1 || action == 3 || action == 4 || action == 5 || action == 16;
}

}  // namespace

VuvConsoleVar<bool> gInvertMouse("Mouse.Invert", false);

// ---- tables ----

const uint16_t RawControllerInputs::sDefaultKeyboardBindings[kModeCount][kProcessedInputCount]
                                                            [kBindingsPerAction] = {
#define ROW(m, a) {kDefaultBindings.table[m][a][0], kDefaultBindings.table[m][a][1]}
#define MODE(m)                                                                              \
  {ROW(m, 0),  ROW(m, 1),  ROW(m, 2),  ROW(m, 3),  ROW(m, 4),  ROW(m, 5),  ROW(m, 6),        \
   ROW(m, 7),  ROW(m, 8),  ROW(m, 9),  ROW(m, 10), ROW(m, 11), ROW(m, 12), ROW(m, 13),       \
   ROW(m, 14), ROW(m, 15), ROW(m, 16), ROW(m, 17), ROW(m, 18), ROW(m, 19), ROW(m, 20),       \
   ROW(m, 21), ROW(m, 22), ROW(m, 23), ROW(m, 24), ROW(m, 25), ROW(m, 26), ROW(m, 27),       \
   ROW(m, 28), ROW(m, 29), ROW(m, 30), ROW(m, 31), ROW(m, 32), ROW(m, 33), ROW(m, 34),       \
   ROW(m, 35), ROW(m, 36), ROW(m, 37), ROW(m, 38), ROW(m, 39), ROW(m, 40), ROW(m, 41),       \
   ROW(m, 42)}
    MODE(0), MODE(1), MODE(2),
#undef MODE
#undef ROW
};

// Starting contents of mButtonFunction, which GetRawFromProcessed searches. BindingPass reads
// mBindings instead, so the two tables can disagree.
const int32_t RawControllerInputs::sDefaultBindings[kRawCount] = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  // pad buttons 0-15
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  // pad buttons 16-31
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  // hats
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  // half-axes
    32, 33,                                                          // mouse x, y
    0,  1,  4,  5,  4,  6,  2,  1,                                   // mouse buttons 0-7
    12, 13,                                                          // wheel up, down
};

const int8_t RawControllerInputs::sKeyboardGuiBindings[kKeyCount][2] = {
#define K(i) {kKeyboardGui.table[i][0], kKeyboardGui.table[i][1]}
#define K8(i) K(i), K(i + 1), K(i + 2), K(i + 3), K(i + 4), K(i + 5), K(i + 6), K(i + 7)
    K8(0),  K8(8),  K8(16),  K8(24),  K8(32),  K8(40),  K8(48),  K8(56),  K8(64),
    K8(72), K8(80), K8(88),  K8(96),  K8(104), K8(112), K8(120), K8(128), K8(136),
#undef K8
#undef K
};

const int8_t RawControllerInputs::s_defUIBindings[kRawCount][2] = {
#define N {-1, -1}
#define N8 N, N, N, N, N, N, N, N
    N8, N8, N8, N8, N8, N8, N8, N8,  // pad inputs 0-63
    N,  N,                           // mouse axes
    {0, -1}, {4, -1}, {10, -1}, N, N, N, N, N,  // mouse buttons
    {6, -1}, {7, -1},                            // wheel
#undef N8
#undef N
};

// Entry i belongs to action kActionCommChat0 + i, so the order must match the bindings of actions
// 20 to 27.
const uint32_t RawControllerInputs::kQuickMessages[8] = {
    0x0E6CFCDE, 0x0F6CFE71, 0x0C6CF9B8, 0x0D6CFB4B, 0x126D032A, 0x136D04BD, 0x106D0004, 0x116D0197,
};

uint8_t RawControllerInputs::chatCursorCurTime = RawControllerInputs::chatCursorMaxTime;
bool RawControllerInputs::chatCursorOn = false;

// ---- free functions ----

uint16_t RawInputToActionKey(uint16_t raw) { return static_cast<uint16_t>((raw + 1) * 256); }
// Meant for action keys only: a value below 256 has a high byte of 0 and comes back as 255, which
// is no raw index.
uint8_t ActionKeyToRawInput(uint16_t actionKey) {
  return static_cast<uint8_t>((actionKey >> 8) - 1);
}

// Merges one input into the move without undoing what a stronger one has already written, so
// several bindings may feed one action. The latch is passed by reference because this function is
// also where it is released.
void SetProcessedInput(ProcessedInputs& inputs, int action, bool& latch, float previous,
                       float current) {
  if (action < 0 || action >= kProcessedInputCount || action == kActionUnused) return;
  if (latch) {
    // A latched input is treated as 0 until its magnitude falls below 0.125. The reading that
    // releases it passes on its small remaining value.
    if (std::fabs(current) < kPressed) {
      latch = false;
    } else {
      current = 0.0f;
    }
  }
  if (action >= kActionLRAxis && action <= kActionLookUDAxis) {
    float& slot = inputs.axes[action - kActionLRAxis];
    // The larger magnitude wins and a tie goes to the later caller: 0.3 followed by -0.5 leaves
    // -0.5, and a following 0.4 changes nothing.
    if (!(std::fabs(slot) > std::fabs(current))) slot = current;
    return;
  }
  if (action >= kActionMoveRight) {
    float& slot = inputs.axes[DirectionSlot(action)];
    // Only a positive value can drive a direction, so the negative half of an axis pair is ignored
    // here. The comparison is strict, so with forward and back both held on keys, forward (37,
    // handled first) sets +1 and back cannot replace it.
    if (std::fabs(slot) < current) slot = DirectionSign(action) * current;
    return;
  }
  if (IsHeldAction(action)) {
    // Flags are only ever set here, not cleared; a released input leaves the flag as ClearMove or
    // the caller left it.
    if (current >= kPressed) inputs.SetPressed(action, true);
  } else if (current >= kPressed && previous < kPressed) {
    inputs.SetPressed(action, true);
  }
}

void FlipPitch(ProcessedInputs& inputs, bool flip) {
  if (flip) inputs.axes[3] = -inputs.axes[3];
}

// ---- RawControllerInputs ----

RawControllerInputs::RawControllerInputs() {
  // All three modes start from the same button functions, while the key bindings below differ by
  // mode.
  std::memcpy(mButtonFunction[0], sDefaultBindings, sizeof sDefaultBindings);
  std::memcpy(mButtonFunction[1], sDefaultBindings, sizeof sDefaultBindings);
  std::memcpy(mButtonFunction[2], sDefaultBindings, sizeof sDefaultBindings);
  std::memcpy(mBindings, sDefaultKeyboardBindings, sizeof mBindings);
  CloseChatMode();
}

uint8_t RawControllerInputs::IndexToVuvKey(int index) {
  return index >= 0 && index < kKeyCount ? kBindableKeys[index] : 0;
}

int RawControllerInputs::VuvKeyToIndex(uint8_t dik) { return IndexOf(dik); }

// The largest accepted value is 76 * 256 + 255 = 19711; from 19712 on the high byte names raw
// input 76, one past the end.
bool RawControllerInputs::IsBinding(uint16_t binding) {
  return binding < 256 || (binding >> 8) - 1 < kRawCount;
}

// Leaves mButtonFunction, the latches and the other modes alone; a mode out of range is ignored.
void RawControllerInputs::ResetMode(int mode) {
  if (mode < 0 || mode >= kModeCount) return;
  std::memcpy(mBindings[mode], sDefaultKeyboardBindings[mode], sizeof mBindings[mode]);
  mMouseSensitivity[mode] = 1.0f;
  mPadSensitivity[mode] = 1.0f;
  mFlipPitch[mode] = mode == kInputModeFlyer;
}

// Searches the button functions, not mBindings, so rebinding a key or button there does not change
// the answer. With the defaults, action 4 sits on raw inputs 68 and 70 and the result is 68.
int RawControllerInputs::GetRawFromProcessed(int mode, int action) const {
  if (mode < 0 || mode >= kModeCount) return -1;
  for (int r = 0; r < kRawCount; ++r) {
    if (mButtonFunction[mode][r] == action) return r;
  }
  return -1;
}

// Works on the values of the last ReadLatest, and also drops the latch of any input now below the
// threshold.
void RawControllerInputs::ClearInputsToOff() {
  for (int r = 0; r < kRawCount; ++r) mLatch[r] = std::fabs(mCurrent[r]) >= kPressed;
}

// Bits 0 to 47 are the buttons and hats and map straight to raw values 0 to 47. Only set bits are
// written, which relies on ReadLatest having zeroed mCurrent and put mInputMode in range.
bool RawControllerInputs::ReadPad() {
  constexpr uint64_t kButtonBits = (uint64_t{1} << 48) - 1;
  bool moved = (mPad->mButtons & kButtonBits) != 0;
  for (int i = 0; i < 48; ++i) {
    if ((mPad->mButtons >> i) & 1u) mCurrent[i] = 1.0f;
  }
  const float sensitivity = mPadSensitivity[mInputMode];
  for (int k = 0; k < VuvJoystick::kAxisCount; ++k) {
    const float v = mPad->mAxes[k];
    float a = v;
    // Full deflection skips the scaling, so a sensitivity below 1 still reaches the end of the
    // range: at 0.5 a reading of 0.8 gives 0.4, but 1.0 stays 1.0.
    if (std::fabs(v) < 1.0f) a = std::clamp(v * sensitivity, -1.0f, 1.0f);
    // Each axis fills two neighbouring raw values of opposite sign, so each half can be bound to
    // its own direction: -0.6 on axis 0 stores -0.6 at 48 and 0.6 at 49.
    mCurrent[48 + 2 * k] = a;
    mCurrent[49 + 2 * k] = -a;
    moved = moved || !IsZero(a);
  }
  return moved;
}

bool RawControllerInputs::ReadMouse(float t) {
  bool moved = (mMouse->mButtons & 0xFFu) != 0 || mMouse->mDeltaWheel != 0;
  for (int b = 0; b < 8; ++b) {
    if ((mMouse->mButtons >> b) & 1u) mCurrent[kMouseButton0 + b] = 1.0f;
  }
  // A frame that covers no time gives no motion rather than an infinite rate.
  if (t > 0.0f) {
    // Dividing by the frame time makes the value a rate, independent of the frame length: at
    // sensitivity 1, 32 counts in 1/64 s give 32 / (2048 / 64) = 1.0. The result is not clamped.
    const float s = mMouseSensitivity[mInputMode] / (t * 2048.0f);
    mCurrent[kMouseX] = static_cast<float>(mMouse->mDeltaX) * s;
    float y = -static_cast<float>(mMouse->mDeltaY) * s;
    if (gInvertMouse) y = -y;
    mCurrent[kMouseY] = y;
    moved = moved || !IsZero(mCurrent[kMouseX]) || !IsZero(y);
  }
  if (mMouse->mDeltaWheel > 0) mCurrent[kWheelUp] = 1.0f;
  if (mMouse->mDeltaWheel < 0) mCurrent[kWheelDown] = 1.0f;
  return moved;
}

void RawControllerInputs::ReadLatest(float t) {
  // The mode indexes the sensitivity, binding and flip arrays further on, so it is put in range
  // before anything reads them.
  if (mInputMode < 0 || mInputMode >= kModeCount) mInputMode = kInputModeFoot;
  // The current values become the previous ones and are cleared; when both arrays hold only
  // zero bits (the idle turn) that changes nothing, and the copies are left out.
  const uint64_t lastValues = input_detail::OrOfWords(mCurrent);
  if ((lastValues | input_detail::OrOfWords(mPrevious)) != 0) {
    std::memcpy(mPrevious, mCurrent, sizeof mCurrent);
    std::memset(mCurrent, 0, sizeof mCurrent);
  }
  // Taken from the values that have just become mPrevious, so it describes the last reading, not
  // the new one.
  const bool previousQuiet = input_detail::FloatsZero(lastValues);
  if (mGuiInputs) mGuiInputs->Clear();
  // The raw values are all 0 unless a device wrote one that is not: known from the devices'
  // readings, without a pass over the values.
  bool moved = false;
  if (mPad) moved = ReadPad();
  if (mMouse) {
    // ReadMouse has to stand on the left: the other way round, a moved pad would short-circuit the
    // expression and the mouse would not be read.
    moved = ReadMouse(t) || moved;
    if (mProcessed) mProcessed->noMouse = 0;
  } else if (mProcessed) {
    mProcessed->noMouse = 1;
  }
  const bool rawQuiet = !moved;
  // Must come before the bindings, which only raise slots and set flags. With mClearProcessed off,
  // this reading adds to what the move already holds.
  if (mClearProcessed && mProcessed) mProcessed->ClearMove();
  // Both passes sit behind this check, so without a ready keyboard the pad and mouse bindings do
  // not reach the move in this call either; the menu inputs below still get the raw values.
  if (mKeyboard && mKeyboard->IsReady()) {
    if (NetGameNetworkingEnabled()) {
      ChatInputProcess();
    } else {
      BindingPass(rawQuiet, previousQuiet);
    }
  }
  // Comes after the bindings so that it negates the final value of the pitch slot, whichever input
  // won it.
  if (mProcessed) FlipPitch(*mProcessed, mFlipPitch[mInputMode]);
  if (mGuiInputs) {
    // Raw values of 0 would change no interface input while the sticks are at 0 too (Clear
    // zeroed the rest, and a larger value always wins).
    if (!rawQuiet || !mGuiInputs->SticksAtRest()) {
      for (int r = 0; r < kRawCount; ++r) {
        for (int8_t gui : s_defUIBindings[r]) {
          if (gui >= 0) mGuiInputs->Set(gui, mCurrent[r]);
        }
      }
    }
    // Only a held accept asks whether the scripts drag something (a look into their globals).
    // With every interface input at 0 processing leaves them all at 0 (Clear zeroed them).
    const bool accept = std::fabs(mGuiInputs->current[GUIInputs::kAccept]) > 0.5f;
    if (!mGuiInputs->IsIdle()) {
      mGuiInputs->Process(accept && InputHooks::isMouseDragging && InputHooks::isMouseDragging());
    }
    if (mMouse) {
      mGuiInputs->mouseX = mMouse->mCursorX;
      mGuiInputs->mouseY = mMouse->mCursorY;
    }
  }
}

bool RawControllerInputs::RawIdle() const {
  return AllZero(mCurrent) && AllZero(mPrevious) && AllZero(mLatch);
}

// Scans the arrays itself, since a caller from outside has no flags from the readers.
void RawControllerInputs::StandardInputProcess() { BindingPass(AllZero(mCurrent), AllZero(mPrevious)); }

// The flags must be true to the arrays: with both set, no key down and no latch, the move is left
// untouched. Menu keys are handled first because they do not depend on mProcessed being set.
void RawControllerInputs::BindingPass(bool rawQuiet, bool previousQuiet) {
  // No key down: none of the bound keys is asked about.
  const bool keys = mKeyboard != nullptr && mKeyboard->IsAnyKeyDown();
  if (mGuiInputs && keys) {
    for (int k = 0; k < kKeyCount; ++k) {
      if (!mKeyboard->IsKeyDown(kBindableKeys[k])) continue;
      for (int8_t gui : sKeyboardGuiBindings[k]) {
        if (gui >= 0) mGuiInputs->Set(gui, 1.0f);
      }
    }
  }
  if (!mProcessed) return;
  // Nothing held, nothing moved and no latch to release (the usual turn of a headless run, which
  // has no device): no binding could change the move, so none is looked at.
  if (!keys && rawQuiet && previousQuiet && AllZero(mLatch)) return;
  for (int a = 0; a < kProcessedInputCount; ++a) {
    for (uint16_t b : mBindings[mInputMode][a]) {
      if (b > 255) {
        const int r = (b / 256) - 1;
        // Skips a binding whose high byte names no raw input, which would otherwise read past the
        // raw arrays.
        if (r >= kRawCount) continue;
        // The source bits follow the last bound raw input whose value changed, so an input held
        // perfectly still does not take the source back from the other device.
        if (mCurrent[r] != mPrevious[r]) {
          mProcessed->word = (mProcessed->word & ~ProcessedInputs::kMouseModeMask) |
                             (r < kFirstMouseRaw ? kInputSourcePad : kInputSourceMouse);
        }
        SetProcessedInput(*mProcessed, a, mLatch[r], mPrevious[r], mCurrent[r]);
      } else if (b != 0 && keys && mKeyboard->IsKeyDown(static_cast<uint8_t>(b))) {
        // Keys have no latch and no history here: a throwaway latch and a previous value of 0 make
        // a held key look freshly pressed, so even the edge-triggered actions are set on each
        // reading while it is down.
        bool fresh = false;
        SetProcessedInput(*mProcessed, a, fresh, 0.0f, 1.0f);
      }
    }
  }
}

// ---- chat ----

void RawControllerInputs::CloseChatMode() {
  mChatMode = 0;
  mChatLength = 0;
  std::memset(mChatText, 0, sizeof mChatText);
}

// Looks at the first binding of each quick-message action, and only if it is a key. At most one
// message goes out per turn, the lowest numbered one.
void RawControllerInputs::TeamOrderInputProcess() {
  for (int i = 0; i < 8; ++i) {
    const uint16_t binding = mBindings[mInputMode][kActionCommChat0 + i][0];
    if (binding == 0 || binding > 255) continue;
    const int k = IndexOf(static_cast<uint8_t>(binding & 0xFF));
    if (k < 0) continue;
    // The pair was recorded at the end of the previous turn, so a key pressed in turn n sends its
    // message in turn n + 1, and holding it sends no more.
    if (mKeyNow[k] == 1 && mKeyLast[k] == 0) {
      NetGame::AddChatMessageToQue(false, NetGame::GetLocalIndex(0), 0,
                                   LocalizeDB::Find(kQuickMessages[i], false), mask_friend_chat);
      return;
    }
  }
}

// Needs a non-null mKeyboard. While the line is closed the normal bindings run; while it is open
// they do not, so typed letters cannot move the player.
void RawControllerInputs::ChatInputProcess() {
  if (mChatMode == 0) {
    StandardInputProcess();
    TeamOrderInputProcess();
    // The key arrays are kept up to date while the line is closed, so the key that opens it is
    // already recorded as held and does not type its own letter on the next turn.
    std::memcpy(mKeyLast, mKeyNow, sizeof mKeyNow);
    for (int k = 0; k < kKeyCount; ++k) {
      mKeyNow[k] = mKeyboard->IsKeyDown(kBindableKeys[k]) ? 1 : 0;
    }
    const bool paused = InputHooks::isPaused && InputHooks::isPaused();
    if (!paused && mProcessed && !netInShell &&
        (mProcessed->IsPressed(kActionChat) || mProcessed->IsPressed(kActionTeamChat))) {
      // If both chat flags are set in one turn, the line opens for everyone.
      mChatMode = mProcessed->IsPressed(kActionChat) ? 1 : 2;
      mChatLength = 0;
      std::memset(mChatText, 0, sizeof mChatText);
      if (InputHooks::showChatLine) InputHooks::showChatLine(true, mChatMode);
    }
    return;
  }
  std::memcpy(mKeyLast, mKeyNow, sizeof mKeyNow);
  for (int k = 0; k < kKeyCount; ++k) {
    if (mKeyboard->IsKeyDown(kBindableKeys[k])) {
      mKeyNow[k] = 1;
      // Auto-repeat: clearing mKeyLast makes a held key look new. With keyDownTime 10 the first
      // repeat comes 11 turns after the press; the counter then restarts at 9, passes 10 and fires
      // at 11, so later repeats come every second turn.
      if (mKeyLast[k] == 1 && ++mKeyRepeat[k] > keyDownTime) {
        mKeyLast[k] = 0;
        mKeyRepeat[k] = keyDownTime - 1;
      }
    } else {
      mKeyNow[k] = 0;
      mKeyRepeat[k] = 0;
    }
    ChatKeyProcess(static_cast<uint8_t>(k));
    // Leaving here also skips PostChatLine, which would otherwise send an empty line to a display
    // that has just been hidden.
    if (mChatMode == 0) return;  // the line was sent or abandoned
  }
  // The old value is tested, so starting from 10 the cursor flips on every 11th pass. The
  // decrement at 0 wraps to 255, which the reset below replaces at once.
  if (chatCursorCurTime-- == 0) {
    chatCursorOn = !chatCursorOn;
    chatCursorCurTime = chatCursorMaxTime;
  }
  PostChatLine();
}

void RawControllerInputs::PostChatLine() {
  if (!InputHooks::setChatLine) return;
  // Zero-filled and two longer than the stored text, so the line stays terminated with the cursor
  // appended at index 62 at most. It lives on the stack: the hook must not keep the pointer after
  // returning.
  uint16_t line[kChatLength + 2] = {};
  std::memcpy(line, mChatText, sizeof(uint16_t) * mChatLength);
  if (chatCursorOn) line[mChatLength] = 'I';
  if (mChatMode == 1) {
    InputHooks::setChatLine(line, 223, 223, 32, 255);  // yellow: everyone
  } else {
    InputHooks::setChatLine(line, 32, 223, 32, 255);  // green: own side
  }
}

void RawControllerInputs::ChatKeyProcess(uint8_t keyIndex) {
  // Acts on a new press or on a repeat, which ChatInputProcess presents as a new press.
  if (keyIndex >= kKeyCount || mKeyNow[keyIndex] != 1 || mKeyLast[keyIndex] != 0) return;
  const uint8_t c = kBindableKeys[keyIndex];
  auto close = [this] {
    CloseChatMode();
    if (InputHooks::showChatLine) InputHooks::showChatLine(false, 0);
  };
  switch (c) {
    case kEsc:
      close();
      return;
    case kReturn:
    case kPadEnter:
      if (mChatLength > 0) {
        // Must precede close(), which zeroes mChatText and resets the mode that selects the mask.
        NetGame::AddChatMessageToQue(false, NetGame::GetLocalIndex(0), 0, mChatText,
                                     mChatMode == 1 ? mask_chat : mask_friend_chat);
      }
      close();
      return;
    // Modifiers and Tab add nothing to the text themselves.
    case kTab:
    case kLCtrl:
    case kLShift:
    case kRShift:
    case kCapsLock:
    case kRCtrl:
      return;
    case kBackspace:
      if (mChatLength > 0) mChatText[--mChatLength] = 0;
      return;
    default:
      // Stopping at 62 characters leaves the last two of the 64 elements zero, so the text is
      // always terminated.
      if (mChatLength < kChatMaxTyped && mKeyboard) {
        const uint8_t ch = mKeyboard->pcGetAsciiValue(c);
        // A key without a character yields 0, which rewrites the terminator and leaves the length
        // unchanged.
        mChatText[mChatLength] = ch;
        if (ch != 0) ++mChatLength;
      }
      return;
  }
}
