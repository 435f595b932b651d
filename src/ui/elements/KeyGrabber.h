#pragma once
// KeyGrabber: a member of the input event chain that remembers the last key posted, for the
// script-driven menus: the screen manager takes it once per frame as one word (key in the top
// byte, character in the next, modifiers in the low half) and clears it, so the menus see at
// most one key per frame, the last one.
//
// Main thread only.

#include <cstdint>

#include "ui/elements/VuvInputEventHandler.h"

class KeyGrabber : public VuvInputEventHandler {
 public:
  // Stores key, character and modifiers whatever the event type; a later event of the same
  // frame overwrites an earlier one.
  void KeyboardEvent(VuvInputEventType type, VuvKeyboard* keyboard, uint8_t key,
                     uint8_t character, uint16_t modifiers) override;

  // Joins the chain the first time (the grabber starts empty) and returns the stored key as
  // one word, clearing it; 0 when no key came since the last call.
  uint32_t Take();
  // Leaves the chain and forgets the key (a new run of the screens).
  void Reset();

  uint8_t mKey = 0;
  uint8_t mCharacter = 0;
  uint16_t mModifiers = 0;
  bool mRegistered = false;
};
