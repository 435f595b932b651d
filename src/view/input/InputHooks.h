#pragma once
// InputHooks: what the input layer asks of the interface above it, installed by the program
// at start-up (the interface stands beside the input layer and is wired by the program).
// Every hook may be left empty: the chat line then shows nowhere, no pause menu is up, and no
// interface script drags the mouse.
//
// Main thread only.

#include <cstdint>

struct InputHooks {
  // The chat display: the typing line on (with chat mode 1 everyone, 2 own side) or off.
  static void (*showChatLine)(bool on, int chatMode);
  // The chat display: the typing line's text and its colour (red, green, blue, alpha).
  static void (*setChatLine)(const uint16_t* text, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  // Viewport 0's pause menu is up.
  static bool (*isPaused)();
  // The interface scripts drag a slider or a list box with the mouse (their drag globals
  // are tables), so that accept repeats while held.
  static bool (*isMouseDragging)();
  // The match is over, and the program runs its attract mode: the rumbles keep still.
  static bool (*isGameOver)();
  static bool (*isAttractMode)();

  static void Reset();
};
