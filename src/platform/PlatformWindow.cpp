#include "platform/PlatformWindow.h"

#include <dlfcn.h>
#include <strings.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/VekError.h"
#include "platform/PlatformEvents.h"
#include "platform/detail/SdlLibrary.h"

using platform_detail::LoadedSdl;
using platform_detail::Sdl;

struct PlatformWindow::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool fullscreen = false;
};

namespace {

// The window system's client library ends the process with exit() when it loses the display
// (the server went away, the session ended) inside any of its calls: the static objects'
// destructors would then run while the mission's objects stand, as a fatal error's would
// (core/VekError.cpp says why that corrupts the heap). Its lost-connection handler ends the
// program as a fatal error does instead. The library is the one the video system has loaded;
// it is looked up rather than linked, as the video system is.
int DisplayLost(void*) {
  VekFatal("The connection to the display was lost.");
}

void GuardDisplayConnection() {
  static bool guarded = false;
  if (guarded) return;
  void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (x11 == nullptr) return;  // another video driver: its connection is not the client library's
  using Handler = int (*)(void*);
  using SetHandler = Handler (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(::dlsym(x11, "XSetIOErrorHandler"))) {
    set(&DisplayLost);
    guarded = true;  // the library stays loaded with the handler in it
  } else {
    ::dlclose(x11);
  }
}

// Requests the context every window of the engine is made for; set before each creation,
// since the display picks its visual when the window is made.
void RequestGLAttributes() {
  Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  Sdl().SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Sdl().SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  Sdl().SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  Sdl().SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  Sdl().SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  Sdl().SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Sdl().SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

// The software GL driver shades a draw's vertices on the calling thread in storage it allocates
// and frees again for every draw, megabytes for the terrain. With the C library's default the
// freed top of the heap goes back to the system at each free and comes back one page fault at
// a time on the next draw; the heap keeps this much free memory instead.
constexpr int kHeapKeptFree = 64 << 20;

void KeepFreedHeap() {
#if defined(__GLIBC__)
  static const bool kept = mallopt(M_TRIM_THRESHOLD, kHeapKeptFree) == 1;
  (void)kept;
#endif
}

// Full screen changes the display mode to the closest one of the window's size.
void ApplyFullscreen(SDL_Window* window, bool fullscreen) {
  if (fullscreen) {
    int w = 0, h = 0;
    Sdl().SDL_GetWindowSize(window, &w, &h);
    SDL_DisplayMode want{};
    want.w = w;
    want.h = h;
    SDL_DisplayMode closest{};
    int display = Sdl().SDL_GetWindowDisplayIndex(window);
    if (display >= 0 && Sdl().SDL_GetClosestDisplayMode(display, &want, &closest)) {
      Sdl().SDL_SetWindowDisplayMode(window, &closest);
    }
    Sdl().SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
  } else {
    Sdl().SDL_SetWindowFullscreen(window, 0);
  }
}

}  // namespace

PlatformWindow::PlatformWindow(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}

std::unique_ptr<PlatformWindow> PlatformWindow::Create(int width, int height, bool fullscreen) {
  if (!platform_detail::LoadSdl()) {
    VEK_WARN("no video system: its library cannot be opened");
    return nullptr;
  }
  if (Sdl().SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    VEK_WARN("no video system: %s", Sdl().SDL_GetError());
    return nullptr;
  }
  // Without a display SDL falls back to a driver that draws nowhere; a window there is no
  // window unless that driver was asked for by name (SDL_VIDEODRIVER, as tests do).
  const char* driver = Sdl().SDL_GetCurrentVideoDriver();
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(requested && strcasecmp(requested, driver) == 0)) {
    VEK_WARN("no display: the video system fell back to its \"%s\" driver", driver);
    Sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  RequestGLAttributes();
  SDL_Window* window = Sdl().SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) {
    VEK_WARN("cannot open a %dx%d window: %s", width, height, Sdl().SDL_GetError());
    Sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  GuardDisplayConnection();
  auto impl = std::make_unique<Impl>();
  impl->window = window;
  impl->fullscreen = fullscreen;
  if (fullscreen) ApplyFullscreen(window, true);
  PlatformEvents::SetFocusWindow(Sdl().SDL_GetWindowID(window));
  return std::unique_ptr<PlatformWindow>(new PlatformWindow(std::move(impl)));
}

PlatformWindow::~PlatformWindow() {
  if (mImpl->context) {
    Sdl().SDL_GL_MakeCurrent(mImpl->window, nullptr);
    Sdl().SDL_GL_DeleteContext(mImpl->context);
  }
  PlatformEvents::ClearFocusWindow(Id());
  Sdl().SDL_DestroyWindow(mImpl->window);
  Sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The video system opens helpers (the desktop bus) that only a full quit closes.
  if (Sdl().SDL_WasInit(SDL_INIT_EVERYTHING) == 0) Sdl().SDL_Quit();
}

uint32_t PlatformWindow::Id() const { return Sdl().SDL_GetWindowID(mImpl->window); }

int PlatformWindow::Width() const {
  int w = 0;
  Sdl().SDL_GetWindowSize(mImpl->window, &w, nullptr);
  return w;
}

int PlatformWindow::Height() const {
  int h = 0;
  Sdl().SDL_GetWindowSize(mImpl->window, nullptr, &h);
  return h;
}

void PlatformWindow::GetPosition(int* x, int* y) const {
  Sdl().SDL_GetWindowPosition(mImpl->window, x, y);
}

bool PlatformWindow::IsFullscreen() const { return mImpl->fullscreen; }

void PlatformWindow::SetTitle(const char* utf8) { Sdl().SDL_SetWindowTitle(mImpl->window, utf8 ? utf8 : ""); }

void PlatformWindow::SetSize(int width, int height) {
  Sdl().SDL_SetWindowSize(mImpl->window, width, height);
  if (mImpl->fullscreen) ApplyFullscreen(mImpl->window, true);
}

void PlatformWindow::SetFullscreen(bool fullscreen) {
  if (fullscreen == mImpl->fullscreen) return;
  mImpl->fullscreen = fullscreen;
  ApplyFullscreen(mImpl->window, fullscreen);
}

void PlatformWindow::Show(bool show) {
  if (show) {
    Sdl().SDL_ShowWindow(mImpl->window);
  } else {
    Sdl().SDL_HideWindow(mImpl->window);
  }
}

void PlatformWindow::Center() {
  if (mImpl->fullscreen) return;
  Sdl().SDL_SetWindowPosition(mImpl->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

bool PlatformWindow::MakeContextCurrent() {
  if (!mImpl->context) {
    mImpl->context = Sdl().SDL_GL_CreateContext(mImpl->window);
    if (!mImpl->context) {
      VEK_WARN("cannot create the GL context: %s", Sdl().SDL_GetError());
      return false;
    }
    KeepFreedHeap();
  }
  return Sdl().SDL_GL_MakeCurrent(mImpl->window, mImpl->context) == 0;
}

bool PlatformWindow::HasContext() const { return mImpl->context != nullptr; }

void PlatformWindow::SwapBuffers() { Sdl().SDL_GL_SwapWindow(mImpl->window); }

bool PlatformWindow::SetSwapInterval(int interval) {
  return Sdl().SDL_GL_SetSwapInterval(interval) == 0;
}

void* PlatformWindow::GetGLProcAddress(const char* name) {
  const platform_detail::SdlLibrary* sdl = LoadedSdl();
  return sdl ? sdl->SDL_GL_GetProcAddress(name) : nullptr;
}

namespace {
// Whether a window's video system is open (and so the library loaded).
bool VideoOpen() {
  const platform_detail::SdlLibrary* sdl = LoadedSdl();
  return sdl && sdl->SDL_WasInit(SDL_INIT_VIDEO);
}
}  // namespace

void PlatformWindow::ShowCursor(bool show) {
  if (VideoOpen()) Sdl().SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool PlatformWindow::SetRelativeMouse(bool relative) {
  if (!VideoOpen()) return false;
  return Sdl().SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE) == 0;
}

void PlatformWindow::WarpMouse(int x, int y) {
  Sdl().SDL_WarpMouseInWindow(mImpl->window, x, y);
  PlatformEvents::PointerWarped(x, y);
}

bool PlatformWindow::SetGammaRamp(const uint16_t red[256], const uint16_t green[256],
                                  const uint16_t blue[256]) {
  return Sdl().SDL_SetWindowGammaRamp(mImpl->window, red, green, blue) == 0;
}

bool PlatformWindow::GetGammaRamp(uint16_t red[256], uint16_t green[256], uint16_t blue[256]) const {
  uint16_t r[256], g[256], b[256];
  if (Sdl().SDL_GetWindowGammaRamp(mImpl->window, r, g, b) != 0) return false;
  std::copy(r, r + 256, red);
  std::copy(g, g + 256, green);
  std::copy(b, b + 256, blue);
  return true;
}

std::vector<PlatformWindow::DisplayMode> PlatformWindow::DisplayModes() {
  std::vector<DisplayMode> modes;
  if (!VideoOpen()) return modes;
  int count = Sdl().SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode{};
    if (Sdl().SDL_GetDisplayMode(0, i, &mode) == 0) modes.push_back({mode.w, mode.h, mode.refresh_rate});
  }
  return modes;
}

bool PlatformWindow::CurrentDisplayMode(DisplayMode* mode) {
  if (!VideoOpen()) return false;
  SDL_DisplayMode current{};
  if (Sdl().SDL_GetCurrentDisplayMode(0, &current) != 0) return false;
  *mode = {current.w, current.h, current.refresh_rate};
  return true;
}
