#pragma once
// BXMouse: the mouse behind the DirectInput-8-style mouse device. The main loop's event pump
// hands every platform event to EventHandler (buttons, motion, wheel) and to
// WindowEventHandler (focus); each acts only while installed.
//
// Modes: relative (0) keeps the cursor in the middle of the bound window and collects the
// movement; absolute (1) gives the cursor back and collects its screen position. Between
// two polls the working state accumulates the events; a poll (TakeState) moves it to the
// current state and restarts it from zero, in both modes.
//
// Beside the state, a poll takes the buttons, where a button that went down since the last
// poll reads down even when it is up again (a click between two slow frames counts once), and
// the free pointer's position in the window when a free pointer moved (m_CurrentPointer).
//
// A free pointer: in relative mode the game may leave the system's pointer free (menus), so
// that it moves as the system moves it (a touchpad, a remote desktop) and its positions reach
// the game, while the state still collects the movement.
//
// While another application has the input focus the mouse is never captured nor warped: a
// mode or free-pointer change made meanwhile is only kept, and the focus's return applies it.
//
// The cursor is the window's: without a bound, open window (a headless run) the cursor is
// never shown, hidden, warped or captured; the modes and states still work. The window is
// bound once (by the start-up code after creating it); later binds are ignored until the
// window is destroyed.
//
// BXMousePauser hands the mouse back to the system while a modal alert is up.
//
// Main thread only.

#include <cstdint>

struct PlatformEvent;
class BXWindow;

enum BXMouseMode : uint32_t { kBXMouseRelative = 0, kBXMouseAbsolute = 1 };

// What the mouse needs of the window system. The platform's is used unless a test installs
// its own.
struct BXMouseSystem {
  // The window's content area in screen coordinates; false when the window is not open.
  bool (*windowFrame)(BXWindow* window, int* x, int* y, int* width, int* height);
  // Moves the cursor to a screen position.
  void (*warp)(BXWindow* window, int x, int y);
  // Captures the mouse (true: the cursor stays put and only movement arrives) or frees it.
  void (*setRelative)(bool relative);
  void (*showCursor)(bool show);
};

class BXMouse {
 public:
  // Vertical and horizontal as signed 16-bit, in that order, then the wheel.
  struct State {
    int16_t v;
    int16_t h;
    int32_t wheel;
  };

  static BXMouseMode m_Mode;        // starts absolute
  static bool m_Hidden;             // the cursor is hidden by this layer
  static bool buttonPressed[8];     // buttons 1 to 8
  static State m_WorkingState;      // accumulated by the event handler
  static State m_CurrentState;      // taken at each poll
  static bool m_PointerFree;        // relative mode leaves the system's pointer free
  static bool m_CurrentButtons[8];  // taken at each poll: down now, or went down since the last
  static bool m_Focused;            // the window has the input focus, as its events said (from true)

  // Where the free system pointer is, in pixels of the bound window's content area, with the
  // area's size (0 by 0 without an open window).
  struct Pointer {
    int32_t x, y, width, height;
    bool moved;  // a free pointer moved since the poll before
  };
  static Pointer m_WorkingPointer;
  static Pointer m_CurrentPointer;
  static bool m_EventHandler;       // EventHandler installed
  static bool m_WindowEventHandler; // WindowEventHandler installed
  static BXWindow* m_WindowBindRef; // the bound window, null before binding

  // Mode, hide the cursor, window to bind (when none is bound yet), install EventHandler.
  static void Init(BXMouseMode mode, bool hide, BXWindow* window, bool install);
  static void SetMode(BXMouseMode mode);
  static void SetWindow(BXWindow* window);
  // Frees the system's pointer (not captured, not held in the middle) or takes it again; in
  // relative mode it acts at once (once the focus is back, without it), in absolute mode the
  // pointer is free anyway.
  static void SetPointerFree(bool free);
  // Moves the system's pointer to (x, y) of a width by height area laid over the bound
  // window's content area (the interface screen; 0 by 0 for window pixels). A free pointer, or
  // one in absolute mode, moves at once; a captured one stays held in the middle and moves
  // there when it is freed (a screen that opens centres the cursor before the pointer is
  // freed for it). Nothing moves without a bound, open window, nor while another application
  // has the input focus (a move asked then, or still waiting when the focus goes, is dropped).
  static void WarpPointer(int32_t x, int32_t y, int32_t width, int32_t height);
  // Absolute mode, the cursor shown again when this layer hid it, both handlers removed.
  static void Close();
  // The poll: current state = working state, working state = 0.
  static void TakeState();

  static void EventHandler(const PlatformEvent& event);
  static void WindowEventHandler(const PlatformEvent& event);

  // The window is going away: it is unbound if it is the bound one.
  static void WindowDestroyed(BXWindow* window);

  // Installs a window system (tests); null restores the platform's.
  static void SetSystem(const BXMouseSystem* system);
  static const BXMouseSystem& GetSystem();
};

// Hands the mouse back (absolute mode, cursor shown) for its lifetime and restores both.
class BXMousePauser {
 public:
  BXMousePauser();
  ~BXMousePauser();
  BXMousePauser(const BXMousePauser&) = delete;
  BXMousePauser& operator=(const BXMousePauser&) = delete;

 private:
  BXMouseMode mMode;
  bool mHidden;
};
