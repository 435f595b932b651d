#pragma once
// PlatformEvents: the one event queue of the program. Input, window changes, quit requests
// and hand-offs from other threads arrive here; the main loop drains it once per frame
// with Poll, which never waits.
//
// Threads: Init, Shutdown, Poll and the key map belong to the main thread (the thread that
// called Init). PostQuit and HandToMainThread may be called from any thread.
//
// The queue is the layer's own: quit requests, hand-offs and posted input never need the window
// library, so a headless run does not load it. Once a window or device has opened that library,
// Poll hands out what the window's system sends after the queue's own records.
//
// Hand-off: a thread other than the main thread that needs something done on the main
// thread (an alert) calls HandToMainThread; the call is queued as a private event, run by
// the main thread inside its next Poll, and the asking thread sleeps until it has run. Each
// request carries its own record, so any number of threads may ask at once; the main thread
// serves them one after another in the order they were queued.

#include <cstdint>

#include "platform/PlatformEvent.h"

class PlatformEvents {
 public:
  using MainThreadCall = void (*)(void* user);

  // Opens the event queue and records the calling thread as the main thread. Opens no
  // window and needs neither a display nor the window library. Always true. Calls nest: each
  // Init needs one Shutdown.
  static bool Init();
  // Closes the queue. Hand-offs still queued are run first, so no asking thread is left
  // waiting; later hand-offs are refused (HandToMainThread returns false).
  static void Shutdown();
  static bool IsOpen();

  // Takes the next event off the queue without waiting. False when the queue is empty.
  // Hand-offs met on the way are run here and not returned. Main thread only.
  static bool Poll(PlatformEvent* out);

  // Queues a quit event (any thread). False when the queue is closed or full.
  static bool PostQuit();
  // Queues a key event as the keyboard would send it (synthetic input and tests); it takes
  // effect, key map included, when Poll returns it. False when the queue is closed or full,
  // or the key has no keyboard usage. Main thread only.
  static bool PostKey(uint16_t key, bool down);
  // Queue mouse events as the mouse would send them (synthetic input and tests): motion by
  // (dx, dy) pixels, a button (1 left, 2 right, 3 middle, 4 and 5 the side buttons) going
  // down or up, the wheel turned by notches (positive away from the user). They come out of
  // Poll as the records a real mouse gives. False when the queue is closed or full, or the
  // button is out of range. Main thread only.
  static bool PostMouseMotion(int32_t dx, int32_t dy);
  // Queues the system pointer's move to (x, y) pixels of the window's content area, as a
  // free (not captured) pointer sends it: a touchpad, a remote desktop, a tablet. The event's
  // dx and dy are 0. Main thread only.
  static bool PostMousePosition(int32_t x, int32_t y);
  static bool PostMouseButton(uint8_t button, bool down);
  static bool PostMouseWheel(int32_t notches);
  // Queues the window's loss (false) or gain (true) of the input focus, as the window's
  // system sends it; IsAppActive follows when Poll returns it. False when the queue is closed
  // or full. Main thread only.
  static bool PostActivate(bool active);
  // The caps lock state: the system's when the queue opened, toggled by every caps lock key
  // press drained since. Main thread only.
  static bool IsCapsLockOn();
  // True from a SIGINT or SIGTERM until Poll hands it out as a quit event. Any thread; code
  // that runs long without polling (a script) asks this to stop early. A second SIGINT ends
  // the process at once with status 130.
  static bool QuitSignalPending();
  // True when the last quit event Poll returned came from a quit signal (SIGINT, SIGTERM),
  // false when it was posted (the window closed, PostQuit). Main thread only.
  static bool LastQuitWasSignal();

  // Runs call(user) on the main thread and returns once it has run. On the main thread it
  // runs at once. From any other thread it is queued and waits without time limit for the
  // main thread's Poll. False, without running the call, when the queue is closed or full.
  static bool HandToMainThread(MainThreadCall call, void* user);

  // True on the thread that called Init (false for every thread while no queue is open).
  static bool IsMainThread();

  // Whether the application has the foreground: false after a window lost the input focus,
  // true again when one gains it. True before any window exists. Any thread may read it.
  static bool IsAppActive();

  // The window whose focus changes count (0: none open). A window's system may still hand out
  // the focus loss of a window closed earlier, long after: that window is gone, and its loss
  // says nothing of the foreground. The window layer sets it as it opens and closes its window.
  static void SetFocusWindow(uint32_t windowId);
  // Back to none, if windowId is still the one whose focus counts.
  static void ClearFocusWindow(uint32_t windowId);
  // The window layer has just moved the pointer to (x, y) of its window's content area: the
  // pointer is there at once, and the motion the window's system reports up to that move (the
  // move's own, and older moves it overrides) is not handed out: the program moved the
  // pointer, the user did not. Motion after it comes as usual. Main thread only.
  static void PointerWarped(int32_t x, int32_t y);

  // The key map: bit k (bit k % 8 of byte k / 8) set while key code k is down, as the key
  // events drained so far left it, and also for a key that went down since the last call and
  // is up again: a press and release between two reads (a slow frame) shows once as down
  // instead of never. Reading clears that memory of presses. Main thread only.
  static void GetKeyMap(uint8_t out[16]);
};
