#pragma once
// RawControllerInputs: one player slot's raw inputs and bindings. Every frame (ReadLatest) the
// slot's pad, mouse and keyboard become 76 raw values on one scale (pad buttons, hats and
// half-axes, mouse axes, buttons and wheel), the bindings turn keys and raw values into the
// player's processed inputs (the move: four analog slots and thirty action flags) and the
// keyboard and default raw bindings into menu inputs (GUIInputs). During network play the
// keyboard also types chat and sends the quick team messages (the chat pass).
//
// Bindings: 3 input modes x 43 actions x 2 bindings; a binding is 0 for none, a DIK code
// 1 .. 255, or an action key (raw index + 1) x 256. The devices and the outputs belong to the
// input manager, which points this object at them; nothing here is owned.
//
// Main thread only.

#include <cstdint>

#include "ai/ProcessedInputs.h"
#include "core/VuvConsoleVar.h"

struct GUIInputs;
class VuvJoystick;
class VuvKeyboard;
class VuvMouse;

// The 43 processed actions: 0 .. 29 own a flag each, 30 .. 33 are axes on the four analog
// slots, 34 is unused, 35 .. 42 are directions driving the slots.
enum ePROCESSEDINPUT_TYPE : int {
  kActionPrimaryFire = 0,
  kActionSecondaryFire = 1,
  kActionJump = 2,
  kActionCrouch = 3,
  kActionZoom = 4,
  kActionView = 5,
  kActionReload = 6,
  kActionEnterExit = 7,
  kActionPlayerList = 17,
  kActionChat = 18,
  kActionTeamChat = 19,
  kActionCommChat0 = 20,
  kActionMap = 28,
  kActionScreenshot = 29,
  kActionLRAxis = 30,
  kActionUDAxis = 31,
  kActionLookLRAxis = 32,
  kActionLookUDAxis = 33,
  kActionUnused = 34,
  kActionMoveRight = 35,
  kActionMoveLeft = 36,
  kActionMoveForward = 37,
  kActionMoveBack = 38,
  kActionLookRight = 39,
  kActionLookLeft = 40,
  kActionLookUp = 41,
  kActionLookDown = 42,
  kProcessedInputCount = 43,
};

enum eInputMode : int { kInputModeFoot = 0, kInputModeVehicle = 1, kInputModeFlyer = 2 };

// Applies one input to one action of a move: the input's latch, its previous and its current
// value (ProcessedInputs::Set).
void SetProcessedInput(ProcessedInputs& inputs, int action, bool& latch, float previous,
                       float current);
// Negates look up/down when flip is set.
void FlipPitch(ProcessedInputs& inputs, bool flip);
// The source bits of a move: 0 pad, 2 mouse.
inline constexpr uint32_t kInputSourcePad = 0;
inline constexpr uint32_t kInputSourceMouse = 2;

// The console variable "Mouse.Invert": moving the mouse up looks down.
extern VuvConsoleVar<bool> gInvertMouse;

// An action key for a raw input, and back.
uint16_t RawInputToActionKey(uint16_t raw);
uint8_t ActionKeyToRawInput(uint16_t actionKey);

class RawControllerInputs {
 public:
  static constexpr int kRawCount = 76;
  static constexpr int kFirstMouseRaw = 64;
  static constexpr int kModeCount = 3;
  static constexpr int kBindingsPerAction = 2;
  static constexpr int kKeyCount = 144;
  static constexpr int kChatLength = 64;
  static constexpr int kChatMaxTyped = 62;
  static constexpr uint8_t keyDownTime = 10;
  static constexpr uint32_t mask_chat = 0;
  static constexpr uint32_t mask_friend_chat = 1;

  RawControllerInputs();
  virtual ~RawControllerInputs() = default;

  // The frame's whole pass; t is the frame time in seconds. During network play (the next
  // session's flag while in the shell) the chat pass runs in place of the binding pass.
  void ReadLatest(float t);
  void StandardInputProcess();
  // Every raw value is 0 now and was at the last reading, and no latch is set.
  bool RawIdle() const;
  // Latches every raw input held at 0.125 or more, so that it does nothing until released.
  void ClearInputsToOff();
  // The lowest raw input whose button function in a mode is the action; -1 for none.
  int GetRawFromProcessed(int mode, int action) const;
  int GetFunctionForAnalog(int, int) const { return 0; }
  void SetFunctionForAnalog(int, int, int) {}
  void ClearStartButtonPressed() {}
  // Whether a stored binding names something: none (0), a DIK code (1 .. 255) or an action key
  // whose high byte names one of the 76 raw inputs (its low byte is not read). A higher value
  // (a stored profile's damage) names no raw input.
  static bool IsBinding(uint16_t binding);
  // The DIK code of a bindable key index (0 out of range), and the index of a DIK code (-1).
  static uint8_t IndexToVuvKey(int index);
  static int VuvKeyToIndex(uint8_t dik);

  // The chat pass and its parts.
  void ChatInputProcess();
  void ChatKeyProcess(uint8_t keyIndex);
  void TeamOrderInputProcess();
  void CloseChatMode();

  // Restores a mode's default bindings, its sensitivities to 1.0 and its flip-pitch flag
  // (on for mode 2 only).
  void ResetMode(int mode);

  // The devices and outputs the manager sets (none owned).
  GUIInputs* mGuiInputs = nullptr;
  bool mClearProcessed = false;
  ProcessedInputs* mProcessed = nullptr;
  VuvJoystick* mPad = nullptr;
  VuvMouse* mMouse = nullptr;
  VuvKeyboard* mKeyboard = nullptr;

  int mInputMode = kInputModeFoot;
  bool mFlipPitch[kModeCount] = {};
  float mCurrent[kRawCount] = {};
  float mPrevious[kRawCount] = {};
  bool mLatch[kRawCount] = {};
  int32_t mButtonFunction[kModeCount][kRawCount];
  uint16_t mBindings[kModeCount][kProcessedInputCount][kBindingsPerAction];
  float mMouseSensitivity[kModeCount] = {1.0f, 1.0f, 1.0f};
  float mPadSensitivity[kModeCount] = {1.0f, 1.0f, 1.0f};
  uint8_t mKeyNow[kKeyCount] = {};
  uint8_t mKeyLast[kKeyCount] = {};
  uint16_t mChatMode = 0;  // 0 closed, 1 everyone, 2 own side
  uint16_t mChatText[kChatLength] = {};
  uint8_t mChatLength = 0;
  uint8_t mKeyRepeat[kKeyCount] = {};

  // The default tables.
  static const uint16_t sDefaultKeyboardBindings[kModeCount][kProcessedInputCount][kBindingsPerAction];
  static const int32_t sDefaultBindings[kRawCount];
  static const int8_t sKeyboardGuiBindings[kKeyCount][2];
  static const int8_t s_defUIBindings[kRawCount][2];
  // The localized text keys of the eight quick team messages.
  static const uint32_t kQuickMessages[8];
  // The blinking cursor of the chat line, shared by every slot.
  static uint8_t chatCursorCurTime;
  static bool chatCursorOn;
  static constexpr uint8_t chatCursorMaxTime = 10;

 private:
  // Each writes its device's raw values and says whether one of them is not 0.
  bool ReadPad();
  bool ReadMouse(float t);
  // StandardInputProcess, told whether every current and every previous raw value is 0.
  void BindingPass(bool rawQuiet, bool previousQuiet);
  void PostChatLine();
};
