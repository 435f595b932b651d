#pragma once
// BXRes: the display modes of the main display, as the renderer's video configuration lists
// them. The modes come from a source that tests replace (a virtual X server has one mode);
// by default the platform window's list. Main thread only.

#include <vector>

#include "platform/PlatformWindow.h"

class BXRes {
 public:
  using ModeSource = std::vector<PlatformWindow::DisplayMode> (*)();

  // Appends each mode's width, height and refresh rate to the three lists, in the order the
  // display reports them (duplicates kept, nothing sorted). False, with the lists unchanged,
  // when there are no modes.
  static bool GetResolutionTable(std::vector<int>& widths, std::vector<int>& heights,
                                 std::vector<int>& refreshRates);

  // Null restores the platform's list.
  static void SetModeSource(ModeSource source);
  static bool HasModeSource();
};
