#pragma once
// The test hooks that name a frame in an environment variable (KORVALEN_QUIT_AFTER_FRAMES,
// KORVALEN_SCREENSHOT_AFTER_FRAMES). Private to the app folder.

namespace app_detail {

// The variable's whole-number value when it is set and at least minimum; -1 when unset, and
// -1 with a warning when it holds anything else.
long FrameCountFromEnvironment(const char* name, long minimum);

// A test press that goes down after frame `at` and up after the next, so that one frame sees
// it held: 1 when it goes down after this frame, -1 when it goes up, 0 otherwise (and for a
// negative `at`, the hook unset).
int PressEdgeAfterFrame(long at, long frame);

}  // namespace app_detail
