#pragma once
// StatIconDisplay: the statistics icons. Placeholder until its display is built: a task in the common display frame
// (created, bound per view, enabled and destroyed with the others) that shows nothing.

#include "ui/HudDisplay.h"

class StatIconDisplay : public PerViewportDisplay<StatIconDisplay, HudTask::kStatIcon> {};
