#pragma once
// GuiManager: the screen stack of one viewport. Two instances exist (split screen has two
// players), in mInstances. Each knows its current screen, a stack of the screens reached by
// pushing, at most one open popup and one open error box, and a queue of events. Every frame
// UpdateAll turns each controller's interface inputs into input events (press detection and
// direction repeat), queues a frame-update event and runs the queue: each event becomes a call
// of a function of the Lua table named like the screen, popup or error box ("Enter", "Exit",
// "Update", "Input_Accept" ...), called as a method (the table first). Lua has no booleans here:
// the forward flag of Enter and Exit goes in as the number 1.
//
// Screen state per instance: 0 (set, Enter queued) -> 2 (entered; Update runs) -> 3 (change
// requested) -> 4 (exited) -> 0 with the next screen. A change of screen therefore runs Exit on
// the old screen, sets the new one and runs Enter on it within one HandleEvents.
//
// Errors: an error box has a severity from 1 to 12. A new error of equal or higher severity
// replaces the one shown, which stays pending under its own severity; an error of severity 6
// or more below the shown one waits pending and is opened when the higher ones close. Pending
// texts are copied, so a caller's buffer may go away.
//
// The interface elements and the input devices are reached through Services, so that tests
// can stand in for them. Every call into Lua is protected (LuaHelper). Main thread only.

#include <cstdint>

#include "core/MemoryPool.h"
#include "core/SKList.h"
#include "ui/elements/KeyGrabber.h"

struct GUIInputs;
class IFScreen;
class LuaScript;
struct lua_State;

class GuiManager {
 public:
  static constexpr int kInstanceCount = 2;
  static constexpr int kNameSize = 64;         // names: 63 characters and the terminator
  static constexpr int kStackSize = 32;
  static constexpr int kQueueSize = 64;        // events queued at once
  static constexpr int kSeverityCount = 13;    // pending errors, indexed by severity
  static constexpr int kMaxSeverity = kSeverityCount - 1;
  static constexpr int kMaxControllers = 10;   // the input system's joystick slots
  static constexpr int kTriggerFlags = 26;     // press flags per controller
  static constexpr int kErrorTextUnits = 1024; // pending error text, terminator included
  static constexpr int kMouseUnknown = -999;   // forces the next mouse movement to be reported
  static constexpr uint32_t kIgnoredScreenHash = 0xDE500916;

  // Input codes (the called function is "Input_" followed by the code's name).
  enum InputCode : int32_t {
    kCodeAccept = 0,
    kCodeBack = 1,
    kCodeMisc = 2,
    kCodeMisc2 = 3,
    kCodeSelect = 4,
    kCodeStart = 5,
    kCodeDPadUp = 24,
    kCodeDPadRight = 25,
    kCodeDPadDown = 26,
    kCodeDPadLeft = 27,
    kCodeGeneralUp = 28,
    kCodeGeneralRight = 29,
    kCodeGeneralDown = 30,
    kCodeGeneralLeft = 31,
    kCodeKeyDown = 32,
    kCodeCount = 33,
    kCodeMouse = 34,  // calls "HandleMouse" with the pointer position
  };
  static const char* const InputCodeToLuaFunctionExt[kCodeCount];

  enum EventKind : int32_t {
    kEventInput = 0,
    kEventEntered = 2,
    kEventChange = 3,
    kEventExit = 4,
    kEventSetScreen = 5,
    kEventUpdate = 7,
  };

  enum ScreenState : int32_t {
    kStateSet = 0,
    kStateEntered = 2,
    kStateChangeRequested = 3,
    kStateExited = 4,
  };

  using eErrorSeverity = int32_t;
  using AcceptCheck = bool (*)();
  using CloseAction = void (*)();

  // One queued event, from the pool "GuiManager::Event" (64 blocks of 76 bytes).
  struct Event {
    int32_t kind;
    union {
      int32_t code;     // kind 0: the input code
      int32_t forward;  // kinds 2 to 5: the forward flag
      float dt;         // kind 7: the frame time, seconds
    } arg;
    int32_t value;          // kind 0: the controller, -1 for the shared set, or the key code
    char name[kNameSize];   // kinds 3 and 5: the screen name

    static MemoryPool sMemoryPool;
  };
  static_assert(sizeof(Event) == 76, "events fill 76-byte pool blocks");

  // The interface elements and input devices the screen manager drives. The default forwards
  // to the real subsystems.
  class Services {
   public:
    virtual ~Services() = default;
    // The screen whose name hashes to nameHash; null when none.
    virtual IFScreen* FindScreen(uint32_t nameHash);
    virtual const char* ScreenName(const IFScreen* screen);
    virtual void ShowScreen(IFScreen* screen);
    virtual void HideScreen(IFScreen* screen);
    // Shows or hides the element name when it is a screen group.
    virtual void ShowGroup(const char* name);
    virtual void HideGroup(const char* name);
    // Shows the error box group and sets its title text; false (nothing shown) when the group
    // or its title element is missing or of the wrong kind.
    virtual bool ShowErrorBox(const char* group, const uint16_t* text);
    virtual void ShowCursor();
    virtual void StopAllRumble();
    virtual bool AnyControllerMissing();
    virtual int ControllerCount();
    // The controller's interface inputs; false when it has none. Asked only for an instance
    // that would take them (a screen or error box is up, or every controller is read).
    virtual bool ReadInputs(int controller, GUIInputs* out);
    // The key caught since the last call, cleared as it is read; false when none.
    virtual bool TakeKey(int* keyCode);
    // The screen changed: the keys and buttons down now were pressed for the screen before
    // and are read as up until released.
    virtual void IgnoreHeldInputs();
  };
  // Installs another set of services; null restores the default. The caller keeps ownership.
  static void SetServices(Services* services);

  GuiManager();
  GuiManager(const GuiManager&) = delete;
  GuiManager& operator=(const GuiManager&) = delete;

  // --- All instances -----------------------------------------------------------------------
  // Sizes the event pool when it has no size yet.
  static void InitAll();
  // The screens' Lua state; instance 0 on controller 0 and viewport 0, instance 1 on 1 and 1.
  static void InitAll(lua_State* L);
  static void ResetAll();
  static void UpdateAll(float dt);
  // Closes an interface script (the shell's or the mission's) and forgets it; the screens stop
  // calling into its state first. Null does nothing.
  static void CloseScript(LuaScript*& script);
  // The controller of the instance of that viewport; -1 for another viewport.
  static int GetJoystickFromViewport(int viewport);
  static GuiManager& Get(int index) { return mInstances[index]; }

  // --- One instance ------------------------------------------------------------------------
  void Reset();
  // Pushes a screen on the stack; a non-negative controller drives this instance from now on.
  // Refused when the stack is full.
  void PushScreen(const char* name, int controller, int unused);
  // Without a name: back to the screen below. With a name: back to the nearest screen below of
  // that name (ignoring case); nothing when none is on the stack.
  void PopScreen(const char* name);
  // Replaces the current stack entry; the depth is unchanged.
  IFScreen* ChangeToScreen(const char* name, bool forward);
  void SetCurrentScreen(const char* name, bool forward);
  void OpenPopup(const char* name);
  void ClosePopup(bool clearLua);
  bool OpenError(eErrorSeverity severity, const uint16_t* text, AcceptCheck accept,
                 CloseAction close);
  void CloseError(bool unused);
  // The error box when open, else the popup when open, else the current screen ("" for none).
  const char* GetCurrentFocus() const;
  void HandleEvents();
  // Calls function on the focus with one number (rules in the .cpp); true when it was called.
  bool CallLuaFunctionOfScope(const char* function, float value, bool popupOnly);
  void CollectInputs(int viewport, const GUIInputs* inputs, int controller, float dt);

  const char* GetCurrentScreenName() const { return mCurrentScreen; }
  const char* GetPopupName() const { return mPopup; }
  const char* GetErrorBoxName() const { return mErrorBox; }
  int32_t GetScreenState() const { return mScreenState; }
  int32_t GetDepth() const { return mDepth; }
  IFScreen* GetStackEntry(int index) const;
  int32_t GetErrorSeverity() const { return mErrorSeverity; }
  int32_t GetController() const { return mController; }
  // The input collections to ignore from now on (scripts set it while a screen settles).
  void SetIgnoreInputs(int32_t count) { mInputSkipCount = count; }
  int32_t GetViewport() const { return mViewport; }
  int GetQueuedCount() const { return mQueue.GetCount(); }
  // The text pending under severity; null when none or out of range.
  const uint16_t* GetPendingErrorText(int severity) const;

  static lua_State* sState;
  // Catches the last key posted in a frame for the screens (joins the input event chain on
  // first use).
  static KeyGrabber sKeyGrabber;
  static int32_t mCurViewport;
  static bool mReadAllControllers;
  static bool m_InputTriggered[kMaxControllers][kTriggerFlags];
  static int32_t mMouseX;
  static int32_t mMouseY;
  static GuiManager mInstances[kInstanceCount];

 private:
  struct PendingError {
    bool used = false;
    uint16_t text[kErrorTextUnits] = {};
    AcceptCheck accept = nullptr;
    CloseAction close = nullptr;
  };

  void QueueEvent(int32_t kind, int32_t arg, int32_t value, const char* name);
  void QueueInput(int32_t code, int32_t value);
  void QueueUpdate(float dt);
  void ClearQueue();
  void RunEvent(const Event& event);
  // Calls function without arguments on the error box, else the popup, else the screen.
  void CallOnFocus(const char* function);
  // Enter or Exit without the forward flag: the error box alone, else popup and screen.
  void CallWithoutForward(const char* function);
  // The screen reached by a push or pop: queued behind the current one, or set at once.
  void GoToScreen(const char* name, bool forward);
  void StorePending(int severity, const uint16_t* text, AcceptCheck accept, CloseAction close);

  SKList<Event*> mQueue;
  char mCurrentScreen[kNameSize] = {};
  char mPopup[kNameSize] = {};
  char mErrorBox[kNameSize] = {};
  int32_t mScreenState = kStateSet;
  IFScreen* mStack[kStackSize] = {};
  int32_t mDepth = 0;
  float mRepeatTimers[4] = {0.65f, 0.65f, 0.65f, 0.65f};  // up, down, left, right; seconds
  int32_t mController = 0;
  int32_t mViewport = 0;
  int32_t mInputSkipCount = 0;
  int32_t mErrorSeverity = 0;
  AcceptCheck mErrorAccept = nullptr;
  CloseAction mErrorClose = nullptr;
  PendingError mPending[kSeverityCount];
};
