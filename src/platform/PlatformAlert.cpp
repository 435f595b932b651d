#include "platform/PlatformAlert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/detail/SdlLibrary.h"

namespace {

std::atomic<bool> sHeadless{false};

bool IsNullDriver(const char* driver) {
  return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

bool HasValue(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0];
}

}  // namespace

void PlatformAlert::SetHeadless(bool headless) { sHeadless.store(headless); }

bool PlatformAlert::DisplayAvailable() {
  if (sHeadless.load()) return false;
  const platform_detail::SdlLibrary* sdl = platform_detail::LoadedSdl();
  if (sdl && sdl->SDL_WasInit(SDL_INIT_VIDEO)) return !IsNullDriver(sdl->SDL_GetCurrentVideoDriver());
  // No video system open: the message box opens its own connection to the display, so go
  // by what the environment names.
  if (IsNullDriver(std::getenv("SDL_VIDEODRIVER"))) return false;
  return HasValue("DISPLAY") || HasValue("WAYLAND_DISPLAY");
}

int PlatformAlert::ShowOnStandardError(const char* title, const char* text, int defaultId) {
  std::fprintf(stderr, "alert: [%s] %s\n", title ? title : "", text ? text : "");
  std::fflush(stderr);
  return defaultId;
}

int PlatformAlert::Show(const char* title, const char* text, const PlatformAlertButton* buttons,
                        int count, int defaultId, int escapeId) {
  if (!DisplayAvailable()) return ShowOnStandardError(title, text, defaultId);
  // The message box's library is opened now if nothing opened it before; without it, the text.
  const platform_detail::SdlLibrary* sdl = platform_detail::LoadSdl();
  if (!sdl) return ShowOnStandardError(title, text, defaultId);

  std::vector<SDL_MessageBoxButtonData> data;
  if (count <= 0 || !buttons) {
    data.push_back({SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                    defaultId, "OK"});
  } else {
    for (int i = 0; i < count; ++i) {
      Uint32 flags = 0;
      if (buttons[i].id == defaultId) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
      if (buttons[i].id == escapeId) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
      data.push_back({flags, buttons[i].id, buttons[i].label ? buttons[i].label : ""});
    }
  }
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.window = nullptr;
  box.title = title ? title : "";
  box.message = text ? text : "";
  box.numbuttons = static_cast<int>(data.size());
  box.buttons = data.data();
  int pressed = defaultId;
  if (sdl->SDL_ShowMessageBox(&box, &pressed) != 0) {
    // The display refused the box after all: fall back to the text.
    return ShowOnStandardError(title, text, defaultId);
  }
  // Closing the box without a button reports -1: take it as escape.
  return pressed < 0 ? escapeId : pressed;
}
