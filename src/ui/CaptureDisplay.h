#pragma once
// CaptureDisplay: the capture progress of a command post. Placeholder until its display is built: a task in the common display frame
// (created, bound per view, enabled and destroyed with the others) that shows nothing.

#include "ui/HudDisplay.h"

class CaptureDisplay : public PerViewportDisplay<CaptureDisplay, HudTask::kCapture> {};
