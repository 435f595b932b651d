/*
 * Appends the display modes to three parallel lists, so one index reads the width, height and
 * refresh rate of the same mode. The source is chosen at each call, so a replacement takes effect
 * at the next one.
 */
#include "port/d3d/BXRes.h"

namespace {
BXRes::ModeSource sSource = nullptr;
}  // namespace

void BXRes::SetModeSource(ModeSource source) { sSource = source; }
bool BXRes::HasModeSource() { return sSource != nullptr; }

bool BXRes::GetResolutionTable(std::vector<int>& widths, std::vector<int>& heights,
                               std::vector<int>& refreshRates) {
  const std::vector<PlatformWindow::DisplayMode> modes =
      sSource ? sSource() : PlatformWindow::DisplayModes();
  if (modes.empty()) return false;
  for (const PlatformWindow::DisplayMode& mode : modes) {
    widths.push_back(mode.width);
    heights.push_back(mode.height);
    refreshRates.push_back(mode.refreshRate);
  }
  return true;
}
