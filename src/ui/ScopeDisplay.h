#pragma once
// ScopeDisplay: the view through a weapon's scope. Placeholder until its display is built: a task in the common display frame
// (created, bound per view, enabled and destroyed with the others) that shows nothing.

#include "ui/HudDisplay.h"

class ScopeDisplay : public PerViewportDisplay<ScopeDisplay, HudTask::kScope> {};
