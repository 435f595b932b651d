#include "platform/PlatformEvents.h"

#include <signal.h>
#include <unistd.h>

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/PlatformKey.h"

namespace {

// One hand-off request. It lives on the asking thread's stack until `done` is set under its
// own mutex; the main thread touches it only before that.
struct HandOff {
  PlatformEvents::MainThreadCall call;
  void* user;
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
};

// Guards the open state against posting, so that Shutdown sees every hand-off that was
// queued before it closed the queue.
std::mutex sQueueMutex;
bool sOpen = false;
int sInitCount = 0;
Uint32 sQuitEvent = 0;     // private event kinds, registered once per process
Uint32 sHandOffEvent = 0;
std::atomic<std::thread::id> sMainThread{};
std::atomic<bool> sAppActive{true};
uint8_t sKeyMap[16] = {};
// Keys that went down since the key map was last read: a press and its release between two
// reads still shows the key down at the next read, once.
uint8_t sPressedSinceRead[16] = {};
bool sCapsLock = false;
// The pointer's last position in a window's content area, as motion events gave it; posted
// motion moves it by its distance, so synthetic and real motion agree.
int32_t sPointerX = 0;
int32_t sPointerY = 0;
// Posted relative motion carries no position of the pointer: marked by this device id.
constexpr Uint32 kRelativeOnlyMouse = 0xFFFFFFFEu;

void RunHandOff(HandOff* request) {
  request->call(request->user);
  std::lock_guard<std::mutex> lock(request->mutex);
  request->done = true;
  request->wake.notify_all();
}

uint8_t MouseButton(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return sdlButton;  // the side buttons keep their numbers (4, 5, ...)
  }
}

void SetKeyBit(uint16_t key, bool down) {
  if (key >= kPlatformKeyCount) return;
  uint8_t bit = static_cast<uint8_t>(1u << (key % 8));
  if (down) {
    sKeyMap[key / 8] |= bit;
    sPressedSinceRead[key / 8] |= bit;
  } else {
    sKeyMap[key / 8] &= static_cast<uint8_t>(~bit);
  }
}

// Translates one SDL event; false for events the engine does not use.
bool Translate(const SDL_Event& e, PlatformEvent* out) {
  *out = PlatformEvent{};
  switch (e.type) {
    case SDL_QUIT:
      out->type = PlatformEventType::kQuit;
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool down = e.type == SDL_KEYDOWN;
      out->type = down ? PlatformEventType::kKeyDown : PlatformEventType::kKeyUp;
      out->windowId = e.key.windowID;
      out->key = PlatformKeyFromHidUsage(static_cast<int>(e.key.keysym.scancode));
      out->repeat = e.key.repeat != 0;
      if (down && !out->repeat && out->key == kKeyCapsLock) sCapsLock = !sCapsLock;
      SetKeyBit(out->key, down);
      return true;
    }
    case SDL_MOUSEMOTION:
      out->type = PlatformEventType::kMouseMotion;
      out->windowId = e.motion.windowID;
      out->dx = e.motion.xrel;
      out->dy = e.motion.yrel;
      // A captured (relative) mouse holds the pointer still: only its movement is news.
      if (e.motion.which == kRelativeOnlyMouse || SDL_GetRelativeMouseMode()) {
        sPointerX += e.motion.xrel;
        sPointerY += e.motion.yrel;
      } else {
        sPointerX = e.motion.x;
        sPointerY = e.motion.y;
        out->absolute = true;
      }
      out->x = sPointerX;
      out->y = sPointerY;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      out->type = e.type == SDL_MOUSEBUTTONDOWN ? PlatformEventType::kMouseButtonDown
                                                : PlatformEventType::kMouseButtonUp;
      out->windowId = e.button.windowID;
      out->button = MouseButton(e.button.button);
      out->x = e.button.x;
      out->y = e.button.y;
      return true;
    case SDL_MOUSEWHEEL:
      out->type = PlatformEventType::kMouseWheel;
      out->windowId = e.wheel.windowID;
      out->wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      return true;
    case SDL_WINDOWEVENT:
      out->windowId = e.window.windowID;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: {
          bool active = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
          sAppActive.store(active);
          if (!active) {  // key-ups go elsewhere now
            std::memset(sKeyMap, 0, sizeof sKeyMap);
            std::memset(sPressedSinceRead, 0, sizeof sPressedSinceRead);
          }
          out->type = PlatformEventType::kActivate;
          out->active = active;
          return true;
        }
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          out->type = PlatformEventType::kWindowResized;
          out->x = e.window.data1;
          out->y = e.window.data2;
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

// SIGINT and SIGTERM ask the program to quit like the quit event: the handler only sets a
// flag (all a signal handler may safely do) that Poll turns into a kQuit event. A second
// SIGINT is the user insisting: the process ends at once.
std::atomic<bool> sSignalQuit{false};
std::atomic<int> sQuitSignals{0};

void OnQuitSignal(int signal) {
  if (sQuitSignals.fetch_add(1) > 0 && signal == SIGINT) {
    static const char kMessage[] = "interrupted twice: ending at once\n";
    (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    _exit(128 + SIGINT);
  }
  sSignalQuit.store(true);
}

void InstallQuitSignals() {
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

bool PlatformEvents::Init() {
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return false;
  std::lock_guard<std::mutex> lock(sQueueMutex);
  if (sQuitEvent == 0) {
    Uint32 first = SDL_RegisterEvents(2);
    if (first == static_cast<Uint32>(-1)) {
      SDL_QuitSubSystem(SDL_INIT_EVENTS);
      return false;
    }
    sQuitEvent = first;
    sHandOffEvent = first + 1;
  }
  if (sInitCount++ == 0) {
    sMainThread.store(std::this_thread::get_id());
    sAppActive.store(true);
    std::memset(sKeyMap, 0, sizeof sKeyMap);
    std::memset(sPressedSinceRead, 0, sizeof sPressedSinceRead);
    sPointerX = sPointerY = 0;
    sCapsLock = (SDL_GetModState() & KMOD_CAPS) != 0;
    sOpen = true;
    sSignalQuit.store(false);
    sQuitSignals.store(0);
    InstallQuitSignals();
  }
  return true;
}

void PlatformEvents::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(sQueueMutex);
    if (sInitCount == 0) return;
    if (--sInitCount > 0) {
      SDL_QuitSubSystem(SDL_INIT_EVENTS);
      return;
    }
    sOpen = false;
  }
  // Nothing can be queued any more: answer what is already waiting.
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, sHandOffEvent, sHandOffEvent) > 0) {
    RunHandOff(static_cast<HandOff*>(e.user.data1));
  }
  sMainThread.store(std::thread::id{});
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

bool PlatformEvents::IsOpen() {
  std::lock_guard<std::mutex> lock(sQueueMutex);
  return sOpen;
}

bool PlatformEvents::QuitSignalPending() { return sSignalQuit.load(); }

namespace {
bool sLastQuitWasSignal = false;  // main thread only
}  // namespace

bool PlatformEvents::LastQuitWasSignal() { return sLastQuitWasSignal; }

bool PlatformEvents::Poll(PlatformEvent* out) {
  if (!IsOpen()) return false;
  if (sSignalQuit.exchange(false)) {
    *out = PlatformEvent{};
    out->type = PlatformEventType::kQuit;
    sLastQuitWasSignal = true;
    return true;
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == sHandOffEvent) {
      RunHandOff(static_cast<HandOff*>(e.user.data1));
      continue;
    }
    if (e.type == sQuitEvent) {
      *out = PlatformEvent{};
      out->type = PlatformEventType::kQuit;
      sLastQuitWasSignal = false;
      return true;
    }
    if (Translate(e, out)) return true;
  }
  return false;
}

bool PlatformEvents::PostQuit() {
  std::lock_guard<std::mutex> lock(sQueueMutex);
  if (!sOpen) return false;
  SDL_Event e{};
  e.type = sQuitEvent;
  return SDL_PushEvent(&e) == 1;
}

bool PlatformEvents::PostKey(uint16_t key, bool down) {
  int usage = PlatformKeyHidUsage(static_cast<PlatformKey>(key));
  if (usage == 0 || !IsOpen()) return false;
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = static_cast<SDL_Scancode>(usage);
  return SDL_PushEvent(&e) == 1;
}

bool PlatformEvents::PostMouseMotion(int32_t dx, int32_t dy) {
  if (!IsOpen()) return false;
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.which = kRelativeOnlyMouse;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  return SDL_PushEvent(&e) == 1;
}

bool PlatformEvents::PostMousePosition(int32_t x, int32_t y) {
  if (!IsOpen()) return false;
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return SDL_PushEvent(&e) == 1;
}

bool PlatformEvents::PostMouseButton(uint8_t button, bool down) {
  static constexpr Uint8 kSdlButtons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
  if (button < 1 || button > 8 || !IsOpen()) return false;
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.button = button <= 3 ? kSdlButtons[button - 1] : button;
  e.button.clicks = 1;
  return SDL_PushEvent(&e) == 1;
}

bool PlatformEvents::PostMouseWheel(int32_t notches) {
  if (!IsOpen()) return false;
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = notches;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  return SDL_PushEvent(&e) == 1;
}

bool PlatformEvents::IsCapsLockOn() { return sCapsLock; }

bool PlatformEvents::HandToMainThread(MainThreadCall call, void* user) {
  if (IsMainThread()) {
    call(user);
    return true;
  }
  HandOff request{call, user, {}, {}, false};
  {
    std::lock_guard<std::mutex> lock(sQueueMutex);
    if (!sOpen) return false;
    SDL_Event e{};
    e.type = sHandOffEvent;
    e.user.data1 = &request;
    if (SDL_PushEvent(&e) != 1) return false;
  }
  std::unique_lock<std::mutex> lock(request.mutex);
  request.wake.wait(lock, [&request] { return request.done; });
  return true;
}

bool PlatformEvents::IsMainThread() {
  std::thread::id main = sMainThread.load();
  return main != std::thread::id{} && main == std::this_thread::get_id();
}

bool PlatformEvents::IsAppActive() { return sAppActive.load(); }

void PlatformEvents::GetKeyMap(uint8_t out[16]) {
  for (size_t i = 0; i < sizeof sKeyMap; ++i) out[i] = sKeyMap[i] | sPressedSinceRead[i];
  std::memset(sPressedSinceRead, 0, sizeof sPressedSinceRead);
}
