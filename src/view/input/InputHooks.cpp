/*
 * Defines the hook pointers, which stay null until something installs them; Reset makes them null
 * again, and RawControllerInputs tests a hook before it calls it.
 */
#include "view/input/InputHooks.h"

void (*InputHooks::showChatLine)(bool, int) = nullptr;
void (*InputHooks::setChatLine)(const uint16_t*, uint8_t, uint8_t, uint8_t, uint8_t) = nullptr;
bool (*InputHooks::isPaused)() = nullptr;
bool (*InputHooks::isMouseDragging)() = nullptr;
bool (*InputHooks::isGameOver)() = nullptr;
bool (*InputHooks::isAttractMode)() = nullptr;

void InputHooks::Reset() {
  showChatLine = nullptr;
  setChatLine = nullptr;
  isPaused = nullptr;
  isMouseDragging = nullptr;
  isGameOver = nullptr;
  isAttractMode = nullptr;
}
