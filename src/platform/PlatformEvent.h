#pragma once
// PlatformEvent: one record of the platform's event queue, as the main loop drains it. The
// record is plain data in engine terms: key codes are the engine's key codes (PlatformKey),
// mouse positions are window pixels with the origin at the top-left of the content area.

#include <cstdint>

enum class PlatformEventType : uint8_t {
  kNone = 0,
  kQuit,            // the program is asked to end (quit request, last window closed, signal)
  kActivate,        // the application gained (active) or lost (!active) the foreground
  kKeyDown,         // key went down (repeat set for auto-repeat)
  kKeyUp,           // key went up
  kMouseMotion,     // x, y: the pointer's position (see absolute); dx, dy: movement since the
                    // last motion event
  kMouseButtonDown, // button 1 left, 2 right, 3 middle, 4 and 5 the side buttons
  kMouseButtonUp,
  kMouseWheel,      // wheel: notches, positive away from the user
  kWindowResized,   // x, y: the new content size in pixels
};

struct PlatformEvent {
  PlatformEventType type = PlatformEventType::kNone;
  uint32_t windowId = 0;   // PlatformWindow::Id of the window concerned, 0 for none
  uint16_t key = 0;        // PlatformKey value for key events; kPlatformKeyNone when unmapped
  bool repeat = false;     // key events: auto-repeat
  bool active = false;     // kActivate: the new foreground state
  bool absolute = false;   // kMouseMotion: x, y are where the free system pointer is now; false
                           // for a captured mouse, whose x, y only add up its movement
  uint8_t button = 0;      // mouse button events: 1..8
  int32_t x = 0;           // mouse motion: position; kWindowResized: width
  int32_t y = 0;           // mouse motion: position; kWindowResized: height
  int32_t dx = 0;          // mouse motion: relative movement in pixels
  int32_t dy = 0;
  int32_t wheel = 0;       // kMouseWheel: vertical notches
};
