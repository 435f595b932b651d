#include "port/BXMouse.h"

#include <algorithm>

#include "platform/PlatformEvent.h"
#include "platform/PlatformWindow.h"
#include "port/BXWindow.h"

namespace {

bool PlatformWindowFrame(BXWindow* window, int* x, int* y, int* width, int* height) {
  if (!window || !window->IsOpen()) return false;
  PlatformWindow* system = window->GetWindowPtr();
  system->GetPosition(x, y);
  *width = system->Width();
  *height = system->Height();
  return true;
}

void PlatformWarp(BXWindow* window, int x, int y) {
  if (!window || !window->IsOpen()) return;
  PlatformWindow* system = window->GetWindowPtr();
  int left = 0, top = 0;
  system->GetPosition(&left, &top);
  system->WarpMouse(x - left, y - top);
}

void PlatformSetRelative(bool relative) { PlatformWindow::SetRelativeMouse(relative); }
void PlatformShowCursor(bool show) { PlatformWindow::ShowCursor(show); }

constexpr BXMouseSystem kPlatformSystem = {PlatformWindowFrame, PlatformWarp,
                                           PlatformSetRelative, PlatformShowCursor};
const BXMouseSystem* sSystem = &kPlatformSystem;

struct Frame {
  int x = 0, y = 0, width = 0, height = 0;
};

// The bound window's frame; false without a bound, open window (the cursor is not ours).
bool BoundFrame(Frame* frame) {
  return BXMouse::m_WindowBindRef &&
         sSystem->windowFrame(BXMouse::m_WindowBindRef, &frame->x, &frame->y, &frame->width,
                              &frame->height);
}

bool HaveCursor() {
  Frame frame;
  return BoundFrame(&frame);
}

// Shows or hides the cursor where there is one; false (nothing done) without a window.
bool ShowCursor(bool show) {
  if (!HaveCursor()) return false;
  sSystem->showCursor(show);
  return true;
}

// Buttons that went down since the last poll (a release before the poll does not undo it).
bool sWentDown[8] = {};

// Where the program last asked the pointer to be, not yet moved there (WarpPointer).
struct PointerTarget {
  bool pending = false;
  int32_t x = 0, y = 0, width = 0, height = 0;
};
PointerTarget sTarget;

// Moves the pointer to the pending target; false (nothing done) without a window or the focus.
bool WarpToTarget() {
  Frame frame;
  if (!sTarget.pending || !BXMouse::m_Focused || !BoundFrame(&frame) || frame.width <= 0 ||
      frame.height <= 0) {
    return false;
  }
  const auto toWindow = [](int32_t v, int32_t area, int32_t size) {
    const int64_t p = area > 0 ? int64_t{v} * size / area : v;
    return static_cast<int32_t>(std::clamp<int64_t>(p, 0, size - 1));
  };
  const int32_t x = toWindow(sTarget.x, sTarget.width, frame.width);
  const int32_t y = toWindow(sTarget.y, sTarget.height, frame.height);
  sSystem->warp(BXMouse::m_WindowBindRef, frame.x + x, frame.y + y);
  // The pointer is there now: an earlier move of this frame no longer places the cursor.
  BXMouse::m_WorkingPointer = {x, y, frame.width, frame.height, false};
  sTarget.pending = false;
  return true;
}

int16_t AddClamped(int16_t a, int32_t b) {
  return static_cast<int16_t>(std::clamp<int32_t>(a + b, INT16_MIN, INT16_MAX));
}

}  // namespace

BXMouseMode BXMouse::m_Mode = kBXMouseAbsolute;
bool BXMouse::m_Hidden = false;
bool BXMouse::buttonPressed[8] = {};
BXMouse::State BXMouse::m_WorkingState = {};
BXMouse::State BXMouse::m_CurrentState = {};
bool BXMouse::m_PointerFree = false;
bool BXMouse::m_Focused = true;
bool BXMouse::m_CurrentButtons[8] = {};
BXMouse::Pointer BXMouse::m_WorkingPointer = {};
BXMouse::Pointer BXMouse::m_CurrentPointer = {};
bool BXMouse::m_EventHandler = false;
bool BXMouse::m_WindowEventHandler = false;
BXWindow* BXMouse::m_WindowBindRef = nullptr;

const BXMouseSystem& BXMouse::GetSystem() { return *sSystem; }

void BXMouse::SetSystem(const BXMouseSystem* system) {
  sSystem = system ? system : &kPlatformSystem;
}

void BXMouse::Init(BXMouseMode mode, bool hide, BXWindow* window, bool install) {
  m_Hidden = false;
  sTarget = {};
  if (hide && ShowCursor(false)) m_Hidden = true;
  SetMode(mode);
  if (install) {
    m_WorkingState = {};
    m_CurrentState = {};
    m_WorkingPointer = {};
    m_CurrentPointer = {};
    for (int b = 0; b < 8; ++b) sWentDown[b] = m_CurrentButtons[b] = buttonPressed[b] = false;
    m_EventHandler = true;
  }
  SetWindow(window);
}

void BXMouse::SetMode(BXMouseMode mode) {
  Frame frame;
  if (mode == kBXMouseAbsolute) {
    if (BoundFrame(&frame)) sSystem->setRelative(false);
  } else if (mode == kBXMouseRelative) {
    // The cursor waits in the middle of the window while the movement keeps arriving; a free
    // pointer stays where it is, and so does the pointer of another application's focus.
    if (m_PointerFree || !m_Focused) {
      if (BoundFrame(&frame)) sSystem->setRelative(false);
      WarpToTarget();
    } else if (BoundFrame(&frame)) {
      sTarget.pending = false;
      sSystem->warp(m_WindowBindRef, frame.x + frame.width / 2, frame.y + frame.height / 2);
      sSystem->setRelative(true);
    }
  }
  m_Mode = mode;
}

void BXMouse::WarpPointer(int32_t x, int32_t y, int32_t width, int32_t height) {
  // Another application's pointer is the user's: when the focus comes back it is where the
  // system put it.
  sTarget = {m_Focused, x, y, width, height};
  if (m_Mode == kBXMouseRelative && !m_PointerFree) return;  // held in the middle until freed
  WarpToTarget();
  if (m_Mode == kBXMouseAbsolute) sTarget.pending = false;
}

void BXMouse::SetPointerFree(bool free) {
  if (free == m_PointerFree) return;
  m_PointerFree = free;
  if (m_Mode == kBXMouseRelative) SetMode(kBXMouseRelative);
}

void BXMouse::SetWindow(BXWindow* window) {
  if (m_WindowBindRef) return;
  m_WindowEventHandler = false;
  if (window) {
    m_WindowBindRef = window;
    m_WindowEventHandler = true;
  }
}

void BXMouse::Close() {
  sTarget = {};
  SetMode(kBXMouseAbsolute);
  if (m_Hidden) {
    ShowCursor(true);
    m_Hidden = false;
  }
  m_EventHandler = false;
  m_WindowEventHandler = false;
}

void BXMouse::TakeState() {
  m_CurrentState = m_WorkingState;
  m_WorkingState = {};
  for (int b = 0; b < 8; ++b) {
    m_CurrentButtons[b] = buttonPressed[b] || sWentDown[b];
    sWentDown[b] = false;
  }
  m_CurrentPointer = m_WorkingPointer;
  m_WorkingPointer.moved = false;
}

void BXMouse::WindowDestroyed(BXWindow* window) {
  if (!window || window != m_WindowBindRef) return;
  m_WindowBindRef = nullptr;
  m_WindowEventHandler = false;
  m_Focused = true;  // the focus was that window's; the next one's events will tell
}

void BXMouse::EventHandler(const PlatformEvent& event) {
  if (!m_EventHandler) return;
  switch (event.type) {
    case PlatformEventType::kMouseButtonDown:
    case PlatformEventType::kMouseButtonUp:
      if (event.button >= 1 && event.button <= 8) {
        const bool down = event.type == PlatformEventType::kMouseButtonDown;
        buttonPressed[event.button - 1] = down;
        if (down) sWentDown[event.button - 1] = true;
      }
      break;
    case PlatformEventType::kMouseMotion:
      if (event.absolute) {
        Frame frame;
        BoundFrame(&frame);
        m_WorkingPointer = {event.x, event.y, frame.width, frame.height, true};
      }
      if (m_Mode == kBXMouseAbsolute) {
        // Screen position: the window's corner plus the position in the window.
        Frame frame;
        BoundFrame(&frame);
        m_WorkingState.v = AddClamped(0, frame.y + event.y);
        m_WorkingState.h = AddClamped(0, frame.x + event.x);
      } else {
        m_WorkingState.v = AddClamped(m_WorkingState.v, event.dy);
        m_WorkingState.h = AddClamped(m_WorkingState.h, event.dx);
      }
      break;
    case PlatformEventType::kMouseWheel:
      m_WorkingState.wheel = static_cast<int32_t>(std::clamp<int64_t>(
          int64_t{m_WorkingState.wheel} + event.wheel, INT32_MIN, INT32_MAX));
      break;
    default:
      break;
  }
}

void BXMouse::WindowEventHandler(const PlatformEvent& event) {
  if (!m_WindowEventHandler || event.type != PlatformEventType::kActivate) return;
  m_Focused = event.active;
  if (event.active) {
    if (m_Mode == kBXMouseRelative) SetMode(kBXMouseRelative);
    if (m_Hidden) ShowCursor(false);
  } else {
    // Another application has the input: it gets a free, visible cursor, left where it is.
    sTarget.pending = false;
    if (HaveCursor()) {
      sSystem->setRelative(false);
      sSystem->showCursor(true);
    }
  }
}

BXMousePauser::BXMousePauser() : mMode(BXMouse::m_Mode), mHidden(BXMouse::m_Hidden) {
  if (mMode == kBXMouseRelative) BXMouse::SetMode(kBXMouseAbsolute);
  if (mHidden) {
    ShowCursor(true);
    BXMouse::m_Hidden = false;
  }
}

BXMousePauser::~BXMousePauser() {
  if (mMode == kBXMouseRelative) BXMouse::SetMode(kBXMouseRelative);
  if (mHidden && !BXMouse::m_Hidden && ShowCursor(false)) BXMouse::m_Hidden = true;
}
