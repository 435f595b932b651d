#pragma once
// PlatformAlert: modal alerts. With a display the alert is a system message box; without one
// (no display, a dummy or off-screen video driver, a headless run, or no window library to
// open) the title and text go to standard error and the default button is taken as pressed.
//
// Threads: Show belongs to the main thread (message boxes must be run there); other threads
// hand their alerts to it (PlatformEvents::HandToMainThread). ShowOnStandardError is safe
// from any thread.

#include <cstdint>

struct PlatformAlertButton {
  const char* label;  // UTF-8; not null
  int id;             // what Show returns when this button is pressed
};

class PlatformAlert {
 public:
  // Shows the alert and returns the id of the pressed button; defaultId when no display can
  // show it. buttons: count entries, in the order they are laid out (count may be 0: the
  // alert then has one "OK" button with the default id). escapeId is returned for the
  // escape key. title and text are UTF-8 and may be null (read as empty).
  static int Show(const char* title, const char* text, const PlatformAlertButton* buttons,
                  int count, int defaultId, int escapeId);

  // Writes "alert: [title] text" to standard error and returns defaultId.
  static int ShowOnStandardError(const char* title, const char* text, int defaultId);

  // True when Show would put up a message box now.
  static bool DisplayAvailable();

  // A headless run never shows message boxes, whatever display there is.
  static void SetHeadless(bool headless);
};
