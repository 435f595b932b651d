#include "platform/PlatformEvents.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/PlatformKey.h"
#include "platform/detail/SdlLibrary.h"

namespace {

using platform_detail::LoadedSdl;
using platform_detail::SdlLibrary;

// One hand-off request. It lives on the asking thread's stack until `done` is set under its
// own mutex; the main thread touches it only before that.
struct HandOff {
  PlatformEvents::MainThreadCall call;
  void* user;
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
};

// One record of the queue: an event as Poll will hand it out (its effects on the key map, caps
// lock and pointer are applied there, in queue order), or a hand-off to run.
struct Queued {
  PlatformEvent event;
  HandOff* handOff = nullptr;
};

// A queue this long is one that nobody drains: further posts are refused.
constexpr size_t kMaxQueued = 65535;

// Guards the open state and the queue, so that Shutdown sees every hand-off that was queued
// before it closed the queue.
std::mutex sQueueMutex;
bool sOpen = false;
int sInitCount = 0;
std::deque<Queued> sQueue;
std::atomic<std::thread::id> sMainThread{};
std::atomic<bool> sAppActive{true};
std::atomic<uint32_t> sFocusWindow{0};  // the open window (SetFocusWindow); 0 none
uint8_t sKeyMap[16] = {};
// Keys that went down since the key map was last read: a press and its release between two
// reads still shows the key down at the next read, once.
uint8_t sPressedSinceRead[16] = {};
bool sCapsLock = false;
// The pointer's last position in a window's content area, as motion events gave it; posted
// motion moves it by its distance, so synthetic and real motion agree.
int32_t sPointerX = 0;
int32_t sPointerY = 0;
// Motion events of the window's system that a warp of the pointer made or overrode, still to
// be dropped (PointerWarped).
int sWarpMotions = 0;

void RunHandOff(HandOff* request) {
  request->call(request->user);
  std::lock_guard<std::mutex> lock(request->mutex);
  request->done = true;
  request->wake.notify_all();
}

bool Push(const Queued& record) {
  std::lock_guard<std::mutex> lock(sQueueMutex);
  if (!sOpen || sQueue.size() >= kMaxQueued) return false;
  sQueue.push_back(record);
  return true;
}

bool PushEvent(const PlatformEvent& event) { return Push(Queued{event, nullptr}); }

// Whether a window holds the mouse captured; false while no window's video system is open.
bool RelativeMouseMode() {
  const SdlLibrary* sdl = LoadedSdl();
  return sdl && sdl->SDL_WasInit(SDL_INIT_VIDEO) && sdl->SDL_GetRelativeMouseMode();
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

// What an event leaves behind as Poll hands it out: keys set the key map and toggle caps lock,
// motion moves the pointer (and reports where it is now), the foreground's change is recorded.
void Apply(PlatformEvent* e) {
  switch (e->type) {
    case PlatformEventType::kKeyDown:
    case PlatformEventType::kKeyUp: {
      const bool down = e->type == PlatformEventType::kKeyDown;
      if (down && !e->repeat && e->key == kKeyCapsLock) sCapsLock = !sCapsLock;
      SetKeyBit(e->key, down);
      break;
    }
    case PlatformEventType::kMouseMotion:
      // A captured (relative) mouse holds the pointer still: only its movement is news.
      if (e->absolute) {
        sPointerX = e->x;
        sPointerY = e->y;
      } else {
        sPointerX += e->dx;
        sPointerY += e->dy;
      }
      e->x = sPointerX;
      e->y = sPointerY;
      break;
    case PlatformEventType::kActivate:
      sAppActive.store(e->active);
      if (!e->active) {  // key-ups go elsewhere now
        std::memset(sKeyMap, 0, sizeof sKeyMap);
        std::memset(sPressedSinceRead, 0, sizeof sPressedSinceRead);
      }
      break;
    default:
      break;
  }
}

// Translates one event of the window's system; false for events the engine does not use.
bool Translate(const SDL_Event& e, PlatformEvent* out) {
  *out = PlatformEvent{};
  switch (e.type) {
    case SDL_QUIT:
      out->type = PlatformEventType::kQuit;
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out->type = e.type == SDL_KEYDOWN ? PlatformEventType::kKeyDown : PlatformEventType::kKeyUp;
      out->windowId = e.key.windowID;
      out->key = PlatformKeyFromHidUsage(static_cast<int>(e.key.keysym.scancode));
      out->repeat = e.key.repeat != 0;
      return true;
    case SDL_MOUSEMOTION:
      if (sWarpMotions > 0) {  // the program's warp, or a move it overrode
        --sWarpMotions;
        return false;
      }
      out->type = PlatformEventType::kMouseMotion;
      out->windowId = e.motion.windowID;
      out->dx = e.motion.xrel;
      out->dy = e.motion.yrel;
      out->x = e.motion.x;
      out->y = e.motion.y;
      out->absolute = !RelativeMouseMode();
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
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (e.window.windowID != sFocusWindow.load()) return false;  // a window closed since
          out->type = PlatformEventType::kActivate;
          out->active = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
          return true;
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

// Installed before a window's system opens: that system then leaves these signals to us.
void InstallQuitSignals() {
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

bool PlatformEvents::Init() {
  std::lock_guard<std::mutex> lock(sQueueMutex);
  if (sInitCount++ == 0) {
    sMainThread.store(std::this_thread::get_id());
    sAppActive.store(true);
    std::memset(sKeyMap, 0, sizeof sKeyMap);
    std::memset(sPressedSinceRead, 0, sizeof sPressedSinceRead);
    sPointerX = sPointerY = 0;
    sWarpMotions = 0;
    // Only a window's system knows the keyboard's lock state; before one opens, caps lock is off.
    const SdlLibrary* sdl = LoadedSdl();
    sCapsLock = sdl && sdl->SDL_WasInit(SDL_INIT_VIDEO) && (sdl->SDL_GetModState() & KMOD_CAPS) != 0;
    sQueue.clear();
    sOpen = true;
    sSignalQuit.store(false);
    sQuitSignals.store(0);
    InstallQuitSignals();
  }
  return true;
}

void PlatformEvents::Shutdown() {
  std::deque<Queued> left;
  {
    std::lock_guard<std::mutex> lock(sQueueMutex);
    if (sInitCount == 0 || --sInitCount > 0) return;
    sOpen = false;
    left.swap(sQueue);
  }
  // Nothing can be queued any more: answer what is already waiting; the events go.
  for (const Queued& record : left) {
    if (record.handOff) RunHandOff(record.handOff);
  }
  sMainThread.store(std::thread::id{});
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
  // The queue's own records first: quit requests, hand-offs and posted input, in their order.
  for (;;) {
    Queued next;
    {
      std::lock_guard<std::mutex> lock(sQueueMutex);
      if (sQueue.empty()) break;
      next = sQueue.front();
      sQueue.pop_front();
    }
    if (next.handOff) {
      RunHandOff(next.handOff);
      continue;
    }
    *out = next.event;
    // A posted position of a free pointer, met by a captured mouse, moves nothing.
    if (out->type == PlatformEventType::kMouseMotion && out->absolute && RelativeMouseMode()) {
      out->absolute = false;
    }
    if (out->type == PlatformEventType::kQuit) sLastQuitWasSignal = false;
    Apply(out);
    return true;
  }
  // Then what a window's system sent, once something (a window, a device) opened it.
  const SdlLibrary* sdl = LoadedSdl();
  if (!sdl || !sdl->SDL_WasInit(SDL_INIT_EVENTS)) return false;
  SDL_Event e;
  while (sdl->SDL_PollEvent(&e)) {
    if (!Translate(e, out)) continue;
    if (out->type == PlatformEventType::kQuit) sLastQuitWasSignal = false;  // the window closed
    Apply(out);
    return true;
  }
  return false;
}

bool PlatformEvents::PostQuit() {
  PlatformEvent e;
  e.type = PlatformEventType::kQuit;
  return PushEvent(e);
}

bool PlatformEvents::PostKey(uint16_t key, bool down) {
  if (PlatformKeyHidUsage(static_cast<PlatformKey>(key)) == 0) return false;
  PlatformEvent e;
  e.type = down ? PlatformEventType::kKeyDown : PlatformEventType::kKeyUp;
  e.key = key;
  return PushEvent(e);
}

bool PlatformEvents::PostMouseMotion(int32_t dx, int32_t dy) {
  PlatformEvent e;
  e.type = PlatformEventType::kMouseMotion;
  e.dx = dx;
  e.dy = dy;
  return PushEvent(e);
}

bool PlatformEvents::PostMousePosition(int32_t x, int32_t y) {
  PlatformEvent e;
  e.type = PlatformEventType::kMouseMotion;
  e.x = x;
  e.y = y;
  e.absolute = true;
  return PushEvent(e);
}

bool PlatformEvents::PostMouseButton(uint8_t button, bool down) {
  if (button < 1 || button > 8) return false;
  PlatformEvent e;
  e.type = down ? PlatformEventType::kMouseButtonDown : PlatformEventType::kMouseButtonUp;
  e.button = button;
  return PushEvent(e);
}

bool PlatformEvents::PostMouseWheel(int32_t notches) {
  PlatformEvent e;
  e.type = PlatformEventType::kMouseWheel;
  e.wheel = notches;
  return PushEvent(e);
}

bool PlatformEvents::PostActivate(bool active) {
  PlatformEvent e;
  e.type = PlatformEventType::kActivate;
  e.active = active;
  return PushEvent(e);
}

bool PlatformEvents::IsCapsLockOn() { return sCapsLock; }

bool PlatformEvents::HandToMainThread(MainThreadCall call, void* user) {
  if (IsMainThread()) {
    call(user);
    return true;
  }
  HandOff request{call, user, {}, {}, false};
  if (!Push(Queued{PlatformEvent{}, &request})) return false;
  std::unique_lock<std::mutex> lock(request.mutex);
  request.wake.wait(lock, [&request] { return request.done; });
  return true;
}

bool PlatformEvents::IsMainThread() {
  std::thread::id main = sMainThread.load();
  return main != std::thread::id{} && main == std::this_thread::get_id();
}

bool PlatformEvents::IsAppActive() { return sAppActive.load(); }

void PlatformEvents::SetFocusWindow(uint32_t windowId) { sFocusWindow.store(windowId); }

void PlatformEvents::ClearFocusWindow(uint32_t windowId) { sFocusWindow.compare_exchange_strong(windowId, 0); }

void PlatformEvents::PointerWarped(int32_t x, int32_t y) {
  sPointerX = x;
  sPointerY = y;
  const SdlLibrary* sdl = LoadedSdl();
  if (!sdl || !sdl->SDL_WasInit(SDL_INIT_EVENTS)) return;
  // The warp's motion is reported by now: every motion queued up to here is the program's.
  sdl->SDL_PumpEvents();
  const int queued = sdl->SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION);
  sWarpMotions = queued > 0 ? queued : 0;
}

void PlatformEvents::GetKeyMap(uint8_t out[16]) {
  for (size_t i = 0; i < sizeof sKeyMap; ++i) out[i] = sKeyMap[i] | sPressedSinceRead[i];
  std::memset(sPressedSinceRead, 0, sizeof sPressedSinceRead);
}
