#pragma once
// The test hooks read from environment variables: frames to act after
// (KORVALEN_QUIT_AFTER_FRAMES, KORVALEN_SCREENSHOT_AFTER_FRAMES), numbers (a key code, a camera
// shot) and switches (KORVALEN_NET_NO_RELAY). Private to the app folder.

namespace app_detail {

// The variable's whole-number value when it is set and lies from minimum to maximum; -1 when
// unset, and -1 with a warning that it is not `what` (such as "a key code") otherwise.
long NumberFromEnvironment(const char* name, long minimum, long maximum, const char* what);

// A frame count of at least minimum, read as NumberFromEnvironment reads it.
long FrameCountFromEnvironment(const char* name, long minimum);

// A switch: true when the variable is 1; false when it is unset or 0, and false with a warning
// when it holds anything else.
bool SwitchFromEnvironment(const char* name);

// A test press that goes down after frame `at` and up `held` frames later (at least 1), so
// that that many frames see it held: 1 when it goes down after this frame, -1 when it goes
// up, 0 otherwise (and for a negative `at`, the hook unset).
int PressEdgeAfterFrame(long at, long frame, long held = 1);

}  // namespace app_detail
