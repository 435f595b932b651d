#include "app/detail/LoadDisplayHooksSetup.h"

#include "app/GameState.h"
#include "app/LoadUtil.h"
#include "app/Skarnel.h"
#include "app/detail/FrameCountHook.h"
#include "render/Screenshot.h"
#include "ui/LoadDisplay.h"

namespace {

// The test hook KORVALEN_SCREENSHOT_LOADING_FRAME=n: one screenshot of the n-th frame the
// loading screen draws in the run (counted from 1); -1 without it.
long LoadingScreenshotFrame() {
  return app_detail::FrameCountFromEnvironment("KORVALEN_SCREENSHOT_LOADING_FRAME", 1);
}

}  // namespace

void InstallLoadDisplayHooks() {
  LoadDisplay::Hooks::isShell = [] { return GameState::GetState() == GameState::kShellHash; };
  LoadDisplay::Hooks::missionScript = [] { return Skarnel::GetNextMission(); };
  LoadDisplay::Hooks::levelFilePath = [](const char* name, char* out, size_t size) {
    return LoadUtil::MakeFullName(name, LoadUtil::kFileLevel, out, size, false);
  };
  if (LoadingScreenshotFrame() > 0) {
    // Asked while the frame is open, the shot is taken when the frame is presented.
    LoadDisplay::Hooks::frameDrawn = [](const LoadDisplay&) {
      static const long frame = LoadingScreenshotFrame();
      static long drawn = 0;
      if (++drawn == frame) Screenshot::RequestScreenshot();
    };
  }
}
