/*
 * Keeps the latest keyboard event in three fields until Take packs and clears them.
 */
#include "ui/elements/KeyGrabber.h"

void KeyGrabber::KeyboardEvent(VuvInputEventType, VuvKeyboard*, uint8_t key, uint8_t character,
                               uint16_t modifiers) {
  mKey = key;
  mCharacter = character;
  mModifiers = modifiers;
}

uint32_t KeyGrabber::Take() {
  if (!mRegistered) {
    AddEventHandler(this);
    mRegistered = true;
    mKey = 0;
    mCharacter = 0;
    mModifiers = 0;
  }
  // Key 0x41, character 0x61 and modifiers 2 give 0x41610002; the fields cannot overlap, as their
  // widths add up to 32 bits.
  const uint32_t word = (uint32_t{mKey} << 24) | (uint32_t{mCharacter} << 16) | mModifiers;
  mKey = 0;
  mCharacter = 0;
  mModifiers = 0;
  return word;
}

void KeyGrabber::Reset() {
  RemoveEventHandler(this);
  mRegistered = false;
  mKey = 0;
  mCharacter = 0;
  mModifiers = 0;
}
