#include "platform/PlatformWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "core/VekError.h"

struct PlatformWindow::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool fullscreen = false;
};

namespace {

// Requests the context every window of the engine is made for; set before each creation,
// since the display picks its visual when the window is made.
void RequestGLAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

// Full screen changes the display mode to the closest one of the window's size.
void ApplyFullscreen(SDL_Window* window, bool fullscreen) {
  if (fullscreen) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_DisplayMode want{};
    want.w = w;
    want.h = h;
    SDL_DisplayMode closest{};
    int display = SDL_GetWindowDisplayIndex(window);
    if (display >= 0 && SDL_GetClosestDisplayMode(display, &want, &closest)) {
      SDL_SetWindowDisplayMode(window, &closest);
    }
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
  } else {
    SDL_SetWindowFullscreen(window, 0);
  }
}

}  // namespace

PlatformWindow::PlatformWindow(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}

std::unique_ptr<PlatformWindow> PlatformWindow::Create(int width, int height, bool fullscreen) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    VEK_WARN("no video system: %s", SDL_GetError());
    return nullptr;
  }
  // Without a display SDL falls back to a driver that draws nowhere; a window there is no
  // window unless that driver was asked for by name (SDL_VIDEODRIVER, as tests do).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* requested = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(requested && SDL_strcasecmp(requested, driver) == 0)) {
    VEK_WARN("no display: the video system fell back to its \"%s\" driver", driver);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  RequestGLAttributes();
  SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) {
    VEK_WARN("cannot open a %dx%d window: %s", width, height, SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->window = window;
  impl->fullscreen = fullscreen;
  if (fullscreen) ApplyFullscreen(window, true);
  return std::unique_ptr<PlatformWindow>(new PlatformWindow(std::move(impl)));
}

PlatformWindow::~PlatformWindow() {
  if (mImpl->context) {
    SDL_GL_MakeCurrent(mImpl->window, nullptr);
    SDL_GL_DeleteContext(mImpl->context);
  }
  SDL_DestroyWindow(mImpl->window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The video system opens helpers (the desktop bus) that only a full quit closes.
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

uint32_t PlatformWindow::Id() const { return SDL_GetWindowID(mImpl->window); }

int PlatformWindow::Width() const {
  int w = 0;
  SDL_GetWindowSize(mImpl->window, &w, nullptr);
  return w;
}

int PlatformWindow::Height() const {
  int h = 0;
  SDL_GetWindowSize(mImpl->window, nullptr, &h);
  return h;
}

void PlatformWindow::GetPosition(int* x, int* y) const {
  SDL_GetWindowPosition(mImpl->window, x, y);
}

bool PlatformWindow::IsFullscreen() const { return mImpl->fullscreen; }

void PlatformWindow::SetTitle(const char* utf8) { SDL_SetWindowTitle(mImpl->window, utf8 ? utf8 : ""); }

void PlatformWindow::SetSize(int width, int height) {
  SDL_SetWindowSize(mImpl->window, width, height);
  if (mImpl->fullscreen) ApplyFullscreen(mImpl->window, true);
}

void PlatformWindow::SetFullscreen(bool fullscreen) {
  if (fullscreen == mImpl->fullscreen) return;
  mImpl->fullscreen = fullscreen;
  ApplyFullscreen(mImpl->window, fullscreen);
}

void PlatformWindow::Show(bool show) {
  if (show) {
    SDL_ShowWindow(mImpl->window);
  } else {
    SDL_HideWindow(mImpl->window);
  }
}

void PlatformWindow::Center() {
  if (mImpl->fullscreen) return;
  SDL_SetWindowPosition(mImpl->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

bool PlatformWindow::MakeContextCurrent() {
  if (!mImpl->context) {
    mImpl->context = SDL_GL_CreateContext(mImpl->window);
    if (!mImpl->context) {
      VEK_WARN("cannot create the GL context: %s", SDL_GetError());
      return false;
    }
  }
  return SDL_GL_MakeCurrent(mImpl->window, mImpl->context) == 0;
}

bool PlatformWindow::HasContext() const { return mImpl->context != nullptr; }

void PlatformWindow::SwapBuffers() { SDL_GL_SwapWindow(mImpl->window); }

bool PlatformWindow::SetSwapInterval(int interval) {
  return SDL_GL_SetSwapInterval(interval) == 0;
}

void* PlatformWindow::GetGLProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

void PlatformWindow::ShowCursor(bool show) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool PlatformWindow::SetRelativeMouse(bool relative) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  return SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE) == 0;
}

void PlatformWindow::WarpMouse(int x, int y) { SDL_WarpMouseInWindow(mImpl->window, x, y); }

bool PlatformWindow::SetGammaRamp(const uint16_t red[256], const uint16_t green[256],
                                  const uint16_t blue[256]) {
  return SDL_SetWindowGammaRamp(mImpl->window, red, green, blue) == 0;
}

bool PlatformWindow::GetGammaRamp(uint16_t red[256], uint16_t green[256], uint16_t blue[256]) const {
  uint16_t r[256], g[256], b[256];
  if (SDL_GetWindowGammaRamp(mImpl->window, r, g, b) != 0) return false;
  std::copy(r, r + 256, red);
  std::copy(g, g + 256, green);
  std::copy(b, b + 256, blue);
  return true;
}

std::vector<PlatformWindow::DisplayMode> PlatformWindow::DisplayModes() {
  std::vector<DisplayMode> modes;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return modes;
  int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode{};
    if (SDL_GetDisplayMode(0, i, &mode) == 0) modes.push_back({mode.w, mode.h, mode.refresh_rate});
  }
  return modes;
}

bool PlatformWindow::CurrentDisplayMode(DisplayMode* mode) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  SDL_DisplayMode current{};
  if (SDL_GetCurrentDisplayMode(0, &current) != 0) return false;
  *mode = {current.w, current.h, current.refresh_rate};
  return true;
}
