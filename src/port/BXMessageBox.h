#pragma once
// Modal alerts of the port layer, with up to three buttons.
//
// Button flags and results share their bits: bit 0 the default button, bit 1 the cancel
// button, bit 2 the third button. A shown button uses its label, or the standard label
// ("OK", "Cancel") when the label is null; the third button has no standard label and shows
// as "Other". The result is the bit of the pressed button (1, 2 or 4).
//
// Without a display (see PlatformAlert) the title and text go to standard error and the
// result is the default button's bit (or the first shown button's, when no default is shown).

#include <cstdint>

enum : uint32_t {
  kBXMsgBoxDefault = 1,
  kBXMsgBoxCancel = 2,
  kBXMsgBoxThird = 4,
};

// Callable from any thread. Prints "[title]\ntext\n" on standard output, then shows the
// alert on the main thread: directly when called there, otherwise handed to the main
// thread's event pump while the calling thread waits. Any number of threads may ask at
// once; each gets its own answer. While no event loop is open (PlatformEvents), there is no
// main thread to wait for: every caller gets the no-display answer at once.
uint32_t bxMessageBox(const char* title, const char* text, uint32_t flags, const char* first,
                      const char* second, const char* third);

// Shows the alert on the calling thread, which must be the main thread. The alert hooks run
// around it.
uint32_t bxDisplayMessageBox(const char* title, const char* text, uint32_t flags,
                             const char* first, const char* second, const char* third);

// Called with true before an alert is shown and with false after it was answered, on the
// main thread: the mouse and the back buffer hand the screen to the alert meanwhile.
using bxAlertHook = void (*)(bool starting);
void bxSetAlertHook(bxAlertHook hook);
