#pragma once
// VuvInputEventHandler: a member of the global chain of input event handlers. The keyboard
// posts one event for every key press and every key repeat; every handler of the chain sees
// it, first to last. Handlers join when their owners add them and leave when destroyed.
//
// A handler may be added, removed or destroyed while an event is being posted (a chat line
// closing, a screen going): the walk never touches a handler that has left the chain.
//
// Main thread only.

#include <cstdint>

#include "core/VekList.h"

class VuvKeyboard;
class VuvJoystick;
class VuvMouse;

// The kinds of input events; the keyboard posts kVuvInputKeyPress for a press and for each
// repeat of it. The others are declared for the chain's other event kinds, which nothing posts.
enum VuvInputEventType : int {
  kVuvInputButtonDown = 0,
  kVuvInputButtonUp = 1,
  kVuvInputKeyPress = 2,
};

class VuvInputEventHandler {
 public:
  VuvInputEventHandler() = default;
  VuvInputEventHandler(const VuvInputEventHandler&) = delete;
  VuvInputEventHandler& operator=(const VuvInputEventHandler&) = delete;
  // Leaves the chain when linked.
  virtual ~VuvInputEventHandler();

  virtual void ButtonEvent(uint32_t /*button*/, float /*value*/) {}
  // key: the DIK code (0 for a key without one); character: what the key types (0 for
  // none); modifiers: the REDKEYSTROKE_FLAG_* bits.
  virtual void KeyboardEvent(VuvInputEventType /*type*/, VuvKeyboard* /*keyboard*/,
                             uint8_t /*key*/, uint8_t /*character*/, uint16_t /*modifiers*/) {}
  virtual void JoystickEvent(VuvInputEventType /*type*/, VuvJoystick* /*joystick*/) {}
  virtual void MouseEvent(VuvInputEventType /*type*/, VuvMouse* /*mouse*/) {}

  // Appends a handler at the end of the chain; one already in it moves to the end.
  static void AddEventHandler(VuvInputEventHandler* handler);
  // Takes a handler out of the chain; nothing when it is not in it.
  static void RemoveEventHandler(VuvInputEventHandler* handler);
  // Calls KeyboardEvent on every handler of the chain, first to last.
  static void PostKeyboardEvent(VuvInputEventType type, VuvKeyboard* keyboard, uint8_t key,
                                uint8_t character, uint16_t modifiers);
  static int32_t HandlerCount() { return m_handlerList.GetCount(); }
  bool IsInChain() const { return mNode.IsLinked(); }

 private:
  static VekList<VuvInputEventHandler> m_handlerList;
  VekList<VuvInputEventHandler>::Node mNode;
};
