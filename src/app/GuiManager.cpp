/*
 * Runs the script-driven menu screens, one instance per viewport, each with a current screen, a
 * screen stack, and at most one popup and one error box. UpdateAll turns controller readings into
 * queued events, adds an update event and drains each queue; the events become calls into Lua
 * tables named after the screen, popup or error box. Screen changes use the same queue, so exit,
 * switch and entry keep their order. The Lua state, mouse position and press flags are shared
 * between instances. InitAll(L) must supply the Lua state, or script calls do nothing. Other
 * subsystems are reached through gServices.
 */
#include "app/GuiManager.h"

#include <lua.hpp>
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/GameMemory.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekNotBuilt.h"
#include "core/VuvMemory.h"
#include "render/SKRenderer.h"
#include "script/LuaHelper.h"
#include "script/LuaScript.h"
#include "ui/elements/IFScreen.h"
#include "ui/elements/VuvGroupElement.h"
#include "ui/elements/VuvTextElement.h"
#include "view/input/GUIInputs.h"
#include "view/input/SKInputManager.h"
#include "view/input/VuvInputManager.h"

// Indexed by input code, so the order must match the codes. RunEvent puts "Input_" in front: code
// 10 calls "Input_LTrigger".
const char* const GuiManager::InputCodeToLuaFunctionExt[kCodeCount] = {
    "Accept",    "Back",       "Misc",       "Misc2",       "Select",       "Start",
    "Action1",   "Action2",    "Action3",    "Action4",     "LTrigger",     "RTrigger",
    "LTrigger2", "RTrigger2",  "LTrigger3",  "RTrigger3",   "LAJoyUp",      "LAJoyRight",
    "LAJoyDown", "LAJoyLeft",  "RAJoyUp",    "RAJoyRight",  "RAJoyDown",    "RAJoyLeft",
    "DPadUp",    "DPadRight",  "DPadDown",   "DPadLeft",    "GeneralUp",    "GeneralRight",
    "GeneralDown", "GeneralLeft", "KeyDown",
};

MemoryPool GuiManager::Event::sMemoryPool("GuiManager::Event");
// Set by InitAll(L) and cleared by ResetAll, or by CloseScript when the script that owns it goes.
lua_State* GuiManager::sState = nullptr;
KeyGrabber GuiManager::sKeyGrabber;
// The viewport whose queue is being run; mouse events find the instance with the focus through it.
int32_t GuiManager::mCurViewport = 0;
// When set, the readings of the instances' controllers all go to instance 0, and input events
// carry the controller number as their value instead of -1.
bool GuiManager::mReadAllControllers = false;
// What was flagged as pressed at the last collection, per controller. An input is queued only when
// its flag here is clear.
bool GuiManager::m_InputTriggered[kMaxControllers][kTriggerFlags] = {};
// Goes back to kMouseUnknown when a screen, popup or error box changes, so that the next reading
// counts as a move and the new focus hears of the pointer even if it rests.
int32_t GuiManager::mMouseX = kMouseUnknown;
int32_t GuiManager::mMouseY = kMouseUnknown;
GuiManager GuiManager::mInstances[kInstanceCount];

namespace {

constexpr int kEventPoolBlocks = 64;
constexpr float kHeld = 0.125f;          // a button counts as held from here
constexpr float kStickHeld = 0.5f;       // a stick direction counts as held from here
constexpr float kFirstRepeat = 0.65f;    // seconds before a held direction repeats
constexpr float kNextRepeat = 0.15f;     // seconds between later repeats
constexpr int kSkipAfterReset = 5;       // collections ignored after a reset
constexpr const char* kErrorBoxName = "Popup_Error";

// Press-flag slots: the input code for buttons and triggers, then the four directions.
enum Direction : int { kDirUp, kDirDown, kDirLeft, kDirRight };
// Directions take flags 16 to 19, left being 18. These are flags only: code 16 is "LAJoyUp", while
// a held up direction reports kCodeGeneralUp.
constexpr int DirectionFlag(int direction) { return 16 + direction; }

GuiManager::Services gDefaultServices;
// Never null: SetServices puts the defaults back when given null.
GuiManager::Services* gServices = &gDefaultServices;

// The buffer must hold kNameSize bytes. A longer name is cut, and null becomes an empty name.
void CopyName(char* out, const char* name) {
  std::snprintf(out, GuiManager::kNameSize, "%s", name ? name : "");
}

// True when the global name of L is a table (raw access: no metamethod runs outside a
// protected call).
bool GlobalIsTable(lua_State* L, const char* name) {
  if (!L) return false;
  lua_pushstring(L, name);
  lua_rawget(L, LUA_GLOBALSINDEX);
  const bool table = lua_istable(L, -1);
  // Pops the value whatever its type, so the Lua stack is left as it was found.
  lua_pop(L, 1);
  return table;
}

// The state must not be null here, unlike in GlobalIsTable.
void SetGlobalNil(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_pushnil(L);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

}  // namespace

// ---- default services: the real subsystems ----

IFScreen* GuiManager::Services::FindScreen(uint32_t nameHash) { return IFScreen::Find(nameHash); }
const char* GuiManager::Services::ScreenName(const IFScreen* screen) {
  return screen ? screen->GetName() : "";
}
void GuiManager::Services::ShowScreen(IFScreen* screen) {
  if (screen) screen->AddToVuvScreen();
}
void GuiManager::Services::HideScreen(IFScreen* screen) {
  if (screen) screen->RemoveFromVuvScreen();
}
namespace {

// The top-level screen group of that name (a popup or the error box); null when none.
VuvScreenGroupElement* TopGroup(const char* name) {
  // The lookup can find an element of another kind, so the type is checked before the cast.
  VuvInterfaceElement* element = VuvInterfaceElement::Find(name);
  return element && element->IsScreenGroup() ? static_cast<VuvScreenGroupElement*>(element)
                                             : nullptr;
}

}  // namespace

void GuiManager::Services::ShowGroup(const char* name) {
  if (VuvScreenGroupElement* group = TopGroup(name)) group->AddToVuvScreen();
}
void GuiManager::Services::HideGroup(const char* name) {
  if (VuvScreenGroupElement* group = TopGroup(name)) group->RemoveFromVuvScreen();
}
// The error box is the screen group of that name with a text element "<name>.title".
bool GuiManager::Services::ShowErrorBox(const char* name, const uint16_t* title) {
  VuvScreenGroupElement* group = TopGroup(name);
  // The extra 8 bytes leave room for ".title" and the terminator after a name of kNameSize - 1
  // characters.
  char path[kNameSize + 8];
  std::snprintf(path, sizeof path, "%s.title", name ? name : "");
  VuvInterfaceElement* text = VuvInterfaceElement::Find(path);
  // Checked before anything is shown, so a false result leaves no half-made box on the screen.
  if (!group || !text || !(text->IsText() || text->IsFlashyText())) return false;
  group->AddToVuvScreen();
  static_cast<VuvTextElement*>(text)->SetText(title);
  return true;
}
// The drawn cursor, which a script may have hidden (ScriptCB_EnableCursor): a pushed screen or
// an error box wants the pointer back. The system's own cursor stays with the mouse layer.
void GuiManager::Services::ShowCursor() { SKRenderer::EnableCursor(true); }
void GuiManager::Services::StopAllRumble() { SKInputManager::StopAllRumble(); }
bool GuiManager::Services::AnyControllerMissing() { return SKInputManager::AnyMissing(); }
int GuiManager::Services::ControllerCount() { return SKInputManager::kSlotCount; }
bool GuiManager::Services::ReadInputs(int controller, GUIInputs* out) {
  if (!out || controller < 0 || controller >= SKInputManager::kSlotCount) return false;
  *out = *SKInputManager::GetPlayerGuiInputs(controller);
  return true;
}
void GuiManager::Services::IgnoreHeldInputs() { VuvInputManager::IgnoreHeldInputs(); }
// A word of 0 means that no key was waiting; the 0 is still written to keyCode.
bool GuiManager::Services::TakeKey(int* keyCode) {
  const uint32_t word = sKeyGrabber.Take();
  if (keyCode) *keyCode = static_cast<int>(word);
  return word != 0;
}

// The pointer is kept, not copied: the object must outlive its use here.
void GuiManager::SetServices(Services* services) {
  gServices = services ? services : &gDefaultServices;
}

// ---- all instances ----

GuiManager::GuiManager() : mQueue(kQueueSize) {}

void GuiManager::InitAll() {
  // The pool is configured only while it has no block size and is not built, so calling this again
  // changes nothing.
  if (Event::sMemoryPool.GetBlockSize() == 0 && !Event::sMemoryPool.IsBuilt()) {
    Event::sMemoryPool.SetBlockType<Event>();
    Event::sMemoryPool.SetCount(kEventPoolBlocks);
  }
}

// Gives each instance its own controller and viewport. Reset sets the controller to 0, so this has
// to run again after ResetAll.
void GuiManager::InitAll(lua_State* L) {
  sState = L;
  for (int i = 0; i < kInstanceCount; ++i) {
    mInstances[i].mController = i;
    mInstances[i].mViewport = i;
  }
}

// Takes the script over: it is deleted and the caller's pointer cleared. The shared state is
// dropped only if it belongs to this script, and that is compared before the delete, while the
// script can still be asked.
void GuiManager::CloseScript(LuaScript*& script) {
  if (!script) return;
  if (sState == script->GetState()) sState = nullptr;
  delete script;
  script = nullptr;
}

// Forgets screens, popups and errors without hiding them, calling Lua or running close actions.
void GuiManager::ResetAll() {
  for (GuiManager& instance : mInstances) instance.Reset();
  mReadAllControllers = false;
  sState = nullptr;
}

int GuiManager::GetJoystickFromViewport(int viewport) {
  if (viewport < 0 || viewport >= kInstanceCount) return -1;
  return mInstances[viewport].mController;
}

// Works in two passes: first inputs are collected, then queues are run. A missing controller stops
// only the first, which includes the accept checks of error boxes; queued screen changes and
// updates go on.
void GuiManager::UpdateAll(float dt) {
  if (!gServices->AnyControllerMissing()) {
    const int controllers = gServices->ControllerCount();
    for (int i = 0; i < kInstanceCount; ++i) {
      GuiManager& instance = mInstances[i];
      // The accept check is polled once per frame while the box is open. Closing may bring up a
      // pending error at once, and the instance then still wants its inputs.
      if (instance.mErrorBox[0] && instance.mErrorAccept && instance.mErrorAccept()) {
        instance.CloseError(false);
      }
      const int controller = instance.mController;
      if (controller < 0 || controller >= controllers || controller >= kMaxControllers) continue;
      // Inputs that no screen, error box or shared reading would take are not read.
      const bool wanted = mReadAllControllers || instance.mCurrentScreen[0] || instance.mErrorBox[0];
      if (!wanted) continue;
      GUIInputs inputs;
      if (!gServices->ReadInputs(controller, &inputs)) continue;
      GuiManager& collector = mReadAllControllers ? mInstances[0] : instance;
      collector.CollectInputs(i, &inputs, controller, dt);
    }
  }
  for (GuiManager& instance : mInstances) {
    // Alone in the queue, the update would run on a screen not entered and call nothing: it is
    // not queued. Behind other events it is, as one of them may enter the screen.
    if (instance.mQueue.IsEmpty() && instance.mScreenState != kStateEntered) continue;
    const int32_t saved = mCurViewport;
    // Restored after the queue has run, so the value holds just while this instance's events are
    // handled.
    mCurViewport = instance.mViewport;
    // Queued behind this frame's inputs, so scripts see the input first. If a screen change is
    // waiting in front, the exit and switch it queues land behind this update, which is then
    // skipped because the screen is no longer in the entered state.
    instance.QueueUpdate(dt);
    instance.HandleEvents();
    mCurViewport = saved;
  }
}

// ---- one instance ----

void GuiManager::Reset() {
  mCurrentScreen[0] = '\0';
  mPopup[0] = '\0';
  mErrorBox[0] = '\0';
  mScreenState = kStateSet;
  for (IFScreen*& entry : mStack) entry = nullptr;
  mDepth = 0;
  mErrorSeverity = 0;
  mErrorAccept = nullptr;
  mErrorClose = nullptr;
  for (PendingError& pending : mPending) pending = PendingError{};
  mController = 0;
  // The repeat timers of all instances are restarted, not just those of the one being reset.
  for (GuiManager& instance : mInstances) {
    for (float& timer : instance.mRepeatTimers) timer = kFirstRepeat;
  }
  mInputSkipCount = kSkipAfterReset;
  ClearQueue();
}

IFScreen* GuiManager::GetStackEntry(int index) const {
  if (index < 0 || index >= kStackSize) return nullptr;
  return mStack[index];
}

// Points into the pending table, so the text lasts only until that severity is stored again or
// closed.
const uint16_t* GuiManager::GetPendingErrorText(int severity) const {
  if (severity < 0 || severity >= kSeverityCount || !mPending[severity].used) return nullptr;
  return mPending[severity].text;
}

// The queue holds pointers to pool events; whoever takes one out returns it to the pool. The
// number stored as arg.code is read back as arg.forward for screen events.
void GuiManager::QueueEvent(int32_t kind, int32_t arg, int32_t value, const char* name) {
  Event* event = Event::sMemoryPool.New<Event>();
  if (!event) {
    VEK_WARN("screen manager: no memory for an event of kind %d; dropped", kind);
    return;
  }
  event->kind = kind;
  event->arg.code = arg;
  event->value = value;
  CopyName(event->name, name);
  if (!mQueue.Add(event)) Event::sMemoryPool.Delete(event);  // full: warned by the list
}

void GuiManager::QueueInput(int32_t code, int32_t value) {
  QueueEvent(kEventInput, code, value, nullptr);
}

void GuiManager::QueueUpdate(float dt) {
  Event* event = Event::sMemoryPool.New<Event>();
  // Given up without a warning: the loss is one frame's update.
  if (!event) return;
  event->kind = kEventUpdate;
  event->arg.dt = dt;
  event->value = 0;
  event->name[0] = '\0';
  if (!mQueue.Add(event)) Event::sMemoryPool.Delete(event);
}

void GuiManager::ClearQueue() {
  while (!mQueue.IsEmpty()) {
    Event* event = *mQueue.Begin();
    mQueue.RemoveFirst();
    Event::sMemoryPool.Delete(event);
  }
}

// With a screen open the change is queued, so that the old screen's "Exit" runs first. With none
// there is nothing to leave, and the new screen is set at once.
void GuiManager::GoToScreen(const char* name, bool forward) {
  if (mCurrentScreen[0]) {
    QueueEvent(kEventChange, forward ? 1 : 0, 0, name);
  } else {
    SetCurrentScreen(name, forward);
  }
}

// A negative controller keeps the present one. When the stack is full nothing changes, not even
// the popup.
void GuiManager::PushScreen(const char* name, int controller, int) {
  if (mDepth + 1 >= kStackSize) {
    VEK_WARN("screen manager: stack of %d screens is full; \"%s\" not pushed", kStackSize,
             name ? name : "");
    return;
  }
  if (controller >= 0) mController = controller;
  ClosePopup(true);
  ++mDepth;
  GoToScreen(name, true);
  // Recorded at once, although the change itself may still be waiting in the queue.
  mStack[mDepth] = gServices->FindScreen(VekHash(name ? name : ""));
  mMouseX = mMouseY = kMouseUnknown;
  gServices->ShowCursor();
  gServices->StopAllRumble();
}

// Without a name it goes back one entry. With a name it takes the nearest match below the top,
// ignoring case: in a stack A, B, C at depth 2, "a" leads to depth 0. A name that is not found
// changes nothing.
void GuiManager::PopScreen(const char* name) {
  if (mDepth <= 0) return;
  if (!name) {
    --mDepth;
  } else {
    int found = -1;
    for (int i = mDepth - 1; i >= 0; --i) {
      if (mStack[i] && strcasecmp(gServices->ScreenName(mStack[i]), name) == 0) {
        found = i;
        break;
      }
    }
    if (found < 0) return;
    mDepth = found;
  }
  IFScreen* screen = mStack[mDepth];
  char target[kNameSize];
  CopyName(target, screen ? gServices->ScreenName(screen) : "");
  ClosePopup(true);
  // Backwards, so the scripts' "Exit" and "Enter" are called without the forward argument.
  GoToScreen(target, false);
  mStack[mDepth] = screen;
  mMouseX = mMouseY = kMouseUnknown;
}

// Replaces the top of the stack and leaves the depth alone. The screen returned may not be entered
// yet, and is null when the name is not found.
IFScreen* GuiManager::ChangeToScreen(const char* name, bool forward) {
  ClosePopup(true);
  GoToScreen(name, forward);
  IFScreen* screen = gServices->FindScreen(VekHash(name ? name : ""));
  mStack[mDepth] = screen;
  mMouseX = mMouseY = kMouseUnknown;
  return screen;
}

void GuiManager::SetCurrentScreen(const char* name, bool forward) {
  ClosePopup(true);
  CopyName(mCurrentScreen, name);
  IFScreen* screen = gServices->FindScreen(VekHash(mCurrentScreen));
  if (screen) {
    // Takes the screen's own spelling, because this name is later used to find the Lua table.
    CopyName(mCurrentScreen, gServices->ScreenName(screen));
  } else {
    mCurrentScreen[0] = '\0';
  }
  // There are two slots for current screens; viewports other than 1 share slot 0.
  const int viewport = (mViewport == 1) ? 1 : 0;
  IFScreen* old = IFScreen::spCurrentScreen[viewport];
  IFScreen::spCurrentScreen[viewport] = screen;
  if (old && old != screen) gServices->HideScreen(old);
  // A screen takes only the presses that began while it was open.
  if (old != screen) gServices->IgnoreHeldInputs();
  // Stays so until the entered event has run, which keeps "Update" from reaching a screen before
  // its "Enter".
  mScreenState = kStateSet;
  mMouseX = mMouseY = kMouseUnknown;
  // An unknown name leaves the instance without a current screen, the old one being hidden
  // already.
  if (!screen) return;
  // An event that the pool cannot hold comes from a heap: the per-state "Runtime" one, never a
  // loading heap that goes away before the event runs.
  const uint32_t runtime = GameMemory::RunTimeHeap();
  const bool switchHeap = runtime != kVuvNoHeap;
  const uint32_t previous = switchHeap ? VuvSetCurrentHeap(runtime) : 0;
  QueueEvent(kEventEntered, forward ? 1 : 0, 0, nullptr);
  if (switchHeap) VuvSetCurrentHeap(previous);
}

void GuiManager::OpenPopup(const char* name) {
  // The popup that is open keeps its place; a second name is ignored until it has been closed.
  if (!mPopup[0] && name && name[0]) {
    CopyName(mPopup, name);
    gServices->ShowGroup(mPopup);
  }
  mMouseX = mMouseY = kMouseUnknown;
}

// With clearLua the script's own record goes too: the "Open" field of the popup's table and the
// global gCurPopup. This needs mPopup, so the name is cleared last.
void GuiManager::ClosePopup(bool clearLua) {
  if (mPopup[0]) {
    if (clearLua && sState) {
      lua_State* L = sState;
      lua_pushstring(L, mPopup);
      lua_rawget(L, LUA_GLOBALSINDEX);
      if (lua_istable(L, -1)) {
        lua_pushstring(L, "Open");
        lua_pushnil(L);
        // The table lies at -3, under the key and the value just pushed.
        lua_rawset(L, -3);
      }
      lua_pop(L, 1);
      SetGlobalNil(L, "gCurPopup");
    }
    gServices->HideGroup(mPopup);
    mPopup[0] = '\0';
  }
  mMouseX = mMouseY = kMouseUnknown;
}

// The severity must already be checked, as it indexes the table. Text beyond kErrorTextUnits - 1
// units is cut, and null is stored as empty text.
void GuiManager::StorePending(int severity, const uint16_t* text, AcceptCheck accept,
                              CloseAction close) {
  PendingError& pending = mPending[severity];
  pending.used = true;
  pending.text[0] = 0;
  if (text) {
    int n = 0;
    for (; n < kErrorTextUnits - 1 && text[n]; ++n) pending.text[n] = text[n];
    pending.text[n] = 0;
  }
  pending.accept = accept;
  pending.close = close;
}

// True means shown or kept for later. An error of equal or higher severity replaces the one on
// show; a lower one waits from severity 6 up and is refused below that. With a 7 on show, a 6
// waits and a 5 returns false.
bool GuiManager::OpenError(eErrorSeverity severity, const uint16_t* text, AcceptCheck accept,
                           CloseAction close) {
  // The severity indexes the pending table: scripts pass it, so it is checked first.
  VEK_FAIL_COND_V(severity < 1 || severity > kMaxSeverity, false,
                  "screen manager: error severity %d is outside 1 to %d; error refused",
                  severity, kMaxSeverity);
  if (severity >= 6 && severity < mErrorSeverity) {
    StorePending(severity, text, accept, close);
    return true;
  }
  if (severity < mErrorSeverity) return false;

  // The text may be the pending entry that is opened again: keep a copy across the store.
  uint16_t title[kErrorTextUnits];
  int n = 0;
  if (text) {
    for (; n < kErrorTextUnits - 1 && text[n]; ++n) title[n] = text[n];
  }
  title[n] = 0;
  // Tried before any member changes, so a failure leaves the previous error in force.
  if (!gServices->ShowErrorBox(kErrorBoxName, title)) return false;

  mMouseX = mMouseY = kMouseUnknown;
  CopyName(mErrorBox, kErrorBoxName);
  mErrorSeverity = severity;
  mErrorAccept = accept;
  mErrorClose = close;
  // The error on show is stored as well, so it can return after a higher one. If a 5 covers a 3,
  // closing the 5 finds the 3 still pending and opens it again.
  StorePending(severity, title, accept, close);
  // Needs mErrorBox set above, since the call goes to the error box first.
  CallLuaFunctionOfScope("fnActivate", float(severity), true);
  gServices->ShowCursor();
  return true;
}

void GuiManager::CloseError(bool) {
  if (!mErrorBox[0]) return;
  mMouseX = mMouseY = kMouseUnknown;
  gServices->HideGroup(mErrorBox);
  mErrorBox[0] = '\0';
  const int closed = mErrorSeverity;
  // Cleared before the search below, or the closed error would be found and opened again.
  mPending[closed] = PendingError{};
  // With the severity at 0, the close action can open an error of any valid severity.
  mErrorSeverity = 0;
  mErrorAccept = nullptr;
  if (mErrorClose) {
    CloseAction close = mErrorClose;
    // Cleared before the call, so a nested CloseError cannot run the same action twice.
    mErrorClose = nullptr;
    close();
  }
  // The close action may have opened another error meanwhile; then the search finds nothing
  // above it to show again, and anything below it stays pending.
  for (int severity = closed; severity >= 1; --severity) {
    if (!mPending[severity].used) continue;
    const PendingError pending = mPending[severity];
    OpenError(severity, pending.text, pending.accept, pending.close);
    break;
  }
}

// The error box comes before the popup, and the popup before the screen. The pointer is to the
// instance's own buffer, so callers copy it before they call a script.
const char* GuiManager::GetCurrentFocus() const {
  if (mErrorBox[0]) return mErrorBox;
  if (mPopup[0]) return mPopup;
  return mCurrentScreen;
}

// An error box takes the call alone, except "Enter", which also goes on to what lies beneath. A
// popup takes it next; with popupOnly it stops there, otherwise the screen is called too. So
// "Update" reaches both popup and screen, but only the error box while one is open.
bool GuiManager::CallLuaFunctionOfScope(const char* function, float value, bool popupOnly) {
  lua_State* L = sState;
  if (!L) return false;
  // Names are copied before each call: a script may change screens from inside it.
  char target[kNameSize];
  if (mErrorBox[0]) {
    CopyName(target, mErrorBox);
    const bool called = LuaHelper::CallTableProcWThis(L, target, function, value);
    if (std::strcmp(function, "Enter") != 0) return called;
  }
  if (!mCurrentScreen[0]) return false;
  if (mPopup[0]) {
    CopyName(target, mPopup);
    const bool called = LuaHelper::CallTableProcWThis(L, target, function, value);
    if (popupOnly) return called;
  }
  // Checked again because the popup's function may have closed the screen.
  if (!mCurrentScreen[0]) return false;
  CopyName(target, mCurrentScreen);
  return LuaHelper::CallTableProcWThis(L, target, function, value);
}

void GuiManager::CallOnFocus(const char* function) {
  if (!sState) return;
  char target[kNameSize];
  CopyName(target, GetCurrentFocus());
  if (target[0]) LuaHelper::CallTableProcWThis(sState, target, function);
}

// For going backwards: no value is passed. An error box takes the call alone, here even for
// "Enter"; otherwise popup and screen both get it.
void GuiManager::CallWithoutForward(const char* function) {
  if (!sState) return;
  char target[kNameSize];
  if (mErrorBox[0]) {
    CopyName(target, mErrorBox);
    LuaHelper::CallTableProcWThis(sState, target, function);
    return;
  }
  if (mPopup[0]) {
    CopyName(target, mPopup);
    LuaHelper::CallTableProcWThis(sState, target, function);
  }
  if (mCurrentScreen[0]) {
    CopyName(target, mCurrentScreen);
    LuaHelper::CallTableProcWThis(sState, target, function);
  }
}

void GuiManager::HandleEvents() {
  while (!mQueue.IsEmpty()) {
    Event* event = *mQueue.Begin();
    mQueue.RemoveFirst();
    // The event is copied and freed before it runs, so a script may queue more events or clear the
    // queue from inside. The loop also runs events added meanwhile, so a screen change is
    // completed within one call.
    const Event copy = *event;
    Event::sMemoryPool.Delete(event);
    RunEvent(copy);
  }
}

void GuiManager::RunEvent(const Event& event) {
  switch (event.kind) {
    case kEventInput: {
      const int32_t code = event.arg.code;
      if (code == kCodeMouse) {
        const int viewport = (mCurViewport == 1) ? 1 : 0;
        GuiManager& focusOwner = mInstances[viewport];
        char target[kNameSize];
        CopyName(target, focusOwner.GetCurrentFocus());
        if (sState && target[0]) {
          LuaHelper::CallTableProcWThis(sState, target, "HandleMouse", float(mMouseX),
                                        float(mMouseY));
        }
        break;
      }
      // Keeps the code within the name table.
      if (code < 0 || code >= kCodeCount) break;
      char function[kNameSize];
      std::snprintf(function, sizeof function, "Input_%s", InputCodeToLuaFunctionExt[code]);
      // A value of 0 or more is a controller number and is passed on. The -1 of separate reading
      // selects the call without a value. A key press passes its key in either case.
      if (code == kCodeKeyDown || event.value >= 0) {
        CallLuaFunctionOfScope(function, float(event.value), true);
      } else {
        CallOnFocus(function);
      }
      break;
    }
    case kEventEntered:
      if (event.arg.forward) {
        CallLuaFunctionOfScope("Enter", 1.0f, false);
      } else {
        CallWithoutForward("Enter");
      }
      // Shown after "Enter", so the script can prepare the screen before it appears.
      if (IFScreen* screen = IFScreen::spCurrentScreen[mViewport == 1 ? 1 : 0]) {
        gServices->ShowScreen(screen);
      }
      mScreenState = kStateEntered;
      break;
    case kEventChange:
      mScreenState = kStateChangeRequested;
      // Exit goes before the switch, since the "Exit" call uses the current screen's name, which
      // the switch overwrites.
      QueueEvent(kEventExit, event.arg.forward, 0, nullptr);
      QueueEvent(kEventSetScreen, event.arg.forward, 0, event.name);
      break;
    case kEventExit:
      if (event.arg.forward) {
        CallLuaFunctionOfScope("Exit", 1.0f, false);
      } else {
        CallWithoutForward("Exit");
      }
      mScreenState = kStateExited;
      break;
    case kEventSetScreen:
      SetCurrentScreen(event.name, event.arg.forward != 0);
      break;
    case kEventUpdate:
      if (mScreenState == kStateEntered) CallLuaFunctionOfScope("Update", event.arg.dt, false);
      break;
    default:
      break;
  }
}

void GuiManager::CollectInputs(int /*viewport*/, const GUIInputs* inputs, int controller,
                               float dt) {
  if (mInputSkipCount > 0) {
    --mInputSkipCount;
    return;
  }
  if (!inputs || controller < 0 || controller >= kMaxControllers) return;
  bool* triggered = m_InputTriggered[controller];
  // Starts clear at each collection and replaces the stored flags at the end. An input held but
  // passed over for a more important one stays unflagged, and so reports as new once the other is
  // released.
  bool pressed[kTriggerFlags] = {};
  const int32_t value = mReadAllControllers ? controller : -1;
  const float* now = inputs->processed;
  auto held = [now](int index) { return now[index] >= kHeld; };
  // A held input: flagged as pressed; queued only when it was not held at the last collection.
  auto report = [&](int flag, int32_t code) {
    // Flagged even when nothing is queued, otherwise a held button would report again at every
    // second collection.
    pressed[flag] = true;
    if (triggered[flag]) return false;
    QueueInput(code, value);
    return true;
  };

  bool taken = false;
  // Start counts only in the reading where it goes down, so holding it does not block the accept
  // button.
  if (held(GUIInputs::kStart) && inputs->previous[GUIInputs::kStart] < kHeld) {
    report(kCodeStart, kCodeStart);
    taken = true;
  }
  if (!taken && held(GUIInputs::kAccept)) {
    taken = true;
    // Over a slider the accept button repeats every frame while held.
    if (GlobalIsTable(sState, "gMouseListBoxSlider") || GlobalIsTable(sState, "gMouseOverHorz")) {
      triggered[kCodeAccept] = false;
    }
    report(kCodeAccept, kCodeAccept);
  }
  // With a screen open, back is reported even alongside start or accept.
  if ((!taken || mCurrentScreen[0]) && held(GUIInputs::kBack)) {
    taken = true;
    report(kCodeBack, kCodeBack);
  }
  // Only the controller of instance 0 moves the shared mouse position.
  if (mInstances[0].mController == controller &&
      (inputs->mouseX != mMouseX || inputs->mouseY != mMouseY)) {
    mMouseX = inputs->mouseX;
    mMouseY = inputs->mouseY;
    QueueInput(kCodeMouse, value);
  }
  if (held(GUIInputs::kSelect)) report(kCodeSelect, kCodeSelect);
  // Each number is at once the index of the reading, the press flag and the code; the left
  // triggers are reported before the right ones.
  static constexpr int kTriggerOrder[] = {10, 12, 14, 11, 13, 15};
  for (int index : kTriggerOrder) {
    if (held(index)) report(index, index);
  }
  if (!taken && held(GUIInputs::kMisc)) {
    taken = true;
    report(kCodeMisc, kCodeMisc);
  }
  if (!taken && held(GUIInputs::kMisc2)) report(kCodeMisc2, kCodeMisc2);

  // A held direction reports at once, again after 0.65 s, then every 0.15 s.
  auto direction = [&](int dir, bool button, bool stick, int32_t general, int32_t pad) {
    float& timer = mRepeatTimers[dir];
    if (!(button || stick)) {
      timer = kFirstRepeat;
      return false;
    }
    timer -= dt;
    if (timer < 0.0f) {
      // Clearing the flag makes report treat the held direction as a new press. With dt at 0.1,
      // the first report comes at once, the next at the seventh collection (0.65 - 0.7 is below
      // 0), then one at every second.
      triggered[DirectionFlag(dir)] = false;
      timer = kNextRepeat;
    }
    if (!report(DirectionFlag(dir), general)) return false;
    // A button sends the pad code after the general one; the stick sends the general code alone.
    if (button) QueueInput(pad, value);
    return true;
  };
  const float vertical = now[GUIInputs::kStickVertical];
  const float horizontal = now[GUIInputs::kStickHorizontal];
  const bool upButton = held(GUIInputs::kUp), upStick = vertical >= kStickHeld;
  const bool leftButton = held(GUIInputs::kLeft), leftStick = horizontal <= -kStickHeld;
  direction(kDirUp, upButton, upStick, kCodeGeneralUp, kCodeDPadUp);
  // Up wins over down and left over right while both are held.
  if (upButton || upStick) {
    // Down is passed over and its flag stays clear, so if it is still held when up is released it
    // reports at once, with a full first delay.
    mRepeatTimers[kDirDown] = kFirstRepeat;
  } else {
    direction(kDirDown, held(GUIInputs::kDown), vertical <= -kStickHeld, kCodeGeneralDown,
              kCodeDPadDown);
  }
  direction(kDirLeft, leftButton, leftStick, kCodeGeneralLeft, kCodeDPadLeft);
  if (leftButton || leftStick) {
    mRepeatTimers[kDirRight] = kFirstRepeat;
  } else {
    direction(kDirRight, held(GUIInputs::kRight), horizontal >= kStickHeld, kCodeGeneralRight,
              kCodeDPadRight);
  }

  for (int flag = 0; flag < kTriggerFlags; ++flag) triggered[flag] = pressed[flag];

  int key = 0;
  // Takes at most one key per collection. During the collections skipped after a reset this is not
  // reached, and the key is left with the services.
  if (gServices->TakeKey(&key) && key != 0) QueueInput(kCodeKeyDown, key);
}
