#include "port/BXMouse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PlatformEvent.h"
#include "port/BXWindow.h"

namespace {

// A window system that records what the mouse asks of it: an 800x600 window at (100, 50).
struct Recorder {
  bool open = true;
  std::vector<std::string> calls;
};
Recorder* gRecorder = nullptr;

bool Frame(BXWindow*, int* x, int* y, int* width, int* height) {
  if (!gRecorder->open) return false;
  *x = 100;
  *y = 50;
  *width = 800;
  *height = 600;
  return true;
}
void Warp(BXWindow*, int x, int y) {
  gRecorder->calls.push_back("warp " + std::to_string(x) + "," + std::to_string(y));
}
void SetRelative(bool relative) { gRecorder->calls.push_back(relative ? "capture" : "free"); }
void ShowCursor(bool show) { gRecorder->calls.push_back(show ? "show" : "hide"); }
constexpr BXMouseSystem kRecordingSystem = {Frame, Warp, SetRelative, ShowCursor};

using Calls = std::vector<std::string>;

class BXMouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gRecorder = &mRecorder;
    BXMouse::SetSystem(&kRecordingSystem);
  }
  void TearDown() override {
    BXMouse::Close();
    BXMouse::WindowDestroyed(BXMouse::m_WindowBindRef);
    BXMouse::SetSystem(nullptr);
    gRecorder = nullptr;
  }

  // The calls made since the last look.
  Calls Take() {
    Calls calls;
    calls.swap(mRecorder.calls);
    return calls;
  }

  static void Focus(bool active) {
    PlatformEvent event;
    event.type = PlatformEventType::kActivate;
    event.active = active;
    BXMouse::WindowEventHandler(event);
  }

  Recorder mRecorder;
  BXWindow mWindow{800, 600, false};  // never opened: the recorder stands for it
};

TEST_F(BXMouseTest, RelativeModeWarpsToTheMiddleOfTheBoundWindow) {
  BXMouse::SetWindow(&mWindow);
  BXMouse::Init(kBXMouseRelative, true, nullptr, true);
  EXPECT_EQ(Take(), (Calls{"hide", "warp 500,350", "capture"}));
  EXPECT_TRUE(BXMouse::m_Hidden);
  EXPECT_EQ(BXMouse::m_Mode, kBXMouseRelative);

  BXWindow other(640, 480, false);  // the window is bound once
  BXMouse::SetWindow(&other);
  EXPECT_EQ(BXMouse::m_WindowBindRef, &mWindow);

  BXMouse::Close();
  EXPECT_EQ(Take(), (Calls{"free", "show"}));
  EXPECT_FALSE(BXMouse::m_Hidden);
  EXPECT_EQ(BXMouse::m_Mode, kBXMouseAbsolute);
}

// The program moves the pointer to a place of the interface screen laid over the window: a free
// pointer at once, a captured one when it is freed, and none while another application has the
// focus (not when it comes back either: the pointer is where the system put it).
TEST_F(BXMouseTest, WarpPointerMovesAFreePointerAndACapturedOneWhenFreed) {
  BXMouse::SetWindow(&mWindow);
  BXMouse::Init(kBXMouseRelative, true, nullptr, true);
  Take();
  // Captured: held in the middle; the move waits for the pointer's freeing.
  BXMouse::WarpPointer(160, 120, 640, 480);
  EXPECT_EQ(Take(), Calls{});
  BXMouse::SetPointerFree(true);
  EXPECT_EQ(Take(), (Calls{"free", "warp 300,200"}));  // (100 + 200, 50 + 150)
  // Free: at once; the right and bottom edges stay inside the window.
  BXMouse::WarpPointer(640, 480, 640, 480);
  EXPECT_EQ(Take(), (Calls{"warp 899,649"}));
  EXPECT_FALSE(BXMouse::m_WorkingPointer.moved);
  // Another application has the focus: no move, then or at its return.
  Focus(false);
  Take();
  BXMouse::WarpPointer(320, 240, 640, 480);
  EXPECT_EQ(Take(), Calls{});
  Focus(true);
  EXPECT_EQ(Take(), (Calls{"free", "hide"}));
  // A move still waiting when the pointer is captured again is dropped: it goes to the middle.
  BXMouse::SetPointerFree(false);
  Take();
  BXMouse::WarpPointer(0, 0, 640, 480);
  Focus(true);
  BXMouse::SetPointerFree(true);
  EXPECT_EQ(Take(), (Calls{"warp 500,350", "capture", "hide", "free"}));
  BXMouse::SetPointerFree(false);
}

TEST_F(BXMouseTest, AbsolutePositionsAreScreenPositions) {
  BXMouse::SetWindow(&mWindow);
  BXMouse::Init(kBXMouseAbsolute, false, nullptr, true);
  PlatformEvent motion;
  motion.type = PlatformEventType::kMouseMotion;
  motion.x = 10;
  motion.y = 20;
  BXMouse::EventHandler(motion);
  BXMouse::TakeState();
  EXPECT_EQ(BXMouse::m_CurrentState.h, 110);
  EXPECT_EQ(BXMouse::m_CurrentState.v, 70);
}

TEST_F(BXMouseTest, PauserHandsTheMouseBackAndRestoresModeAndCursor) {
  BXMouse::SetWindow(&mWindow);
  BXMouse::Init(kBXMouseRelative, true, nullptr, true);
  Take();
  {
    BXMousePauser pauser;
    EXPECT_EQ(Take(), (Calls{"free", "show"}));
    EXPECT_EQ(BXMouse::m_Mode, kBXMouseAbsolute);
    EXPECT_FALSE(BXMouse::m_Hidden);
  }
  EXPECT_EQ(Take(), (Calls{"warp 500,350", "capture", "hide"}));
  EXPECT_EQ(BXMouse::m_Mode, kBXMouseRelative);
  EXPECT_TRUE(BXMouse::m_Hidden);

  BXMouse::Close();  // a free, visible mouse is left alone
  Take();
  { BXMousePauser pauser; }
  EXPECT_EQ(Take(), (Calls{}));
}

TEST_F(BXMouseTest, FocusLostFreesTheCursorAndFocusGainedTakesItAgain) {
  BXMouse::SetWindow(&mWindow);
  BXMouse::Init(kBXMouseRelative, true, nullptr, true);
  Take();
  Focus(false);
  EXPECT_EQ(Take(), (Calls{"free", "show"}));
  EXPECT_EQ(BXMouse::m_Mode, kBXMouseRelative);  // the mode stays what the game asked
  Focus(true);
  EXPECT_EQ(Take(), (Calls{"warp 500,350", "capture", "hide"}));

  BXMouse::SetMode(kBXMouseAbsolute);
  Take();
  Focus(true);  // an absolute mouse stays free
  EXPECT_EQ(Take(), (Calls{"hide"}));
}

// Menus: the relative mouse leaves the system's pointer free; its positions in the window
// reach the poll, its movement still adds up in the state; focus regained keeps it free.
TEST_F(BXMouseTest, AFreePointerIsNotCapturedAndItsPositionsReachThePoll) {
  BXMouse::SetWindow(&mWindow);
  BXMouse::Init(kBXMouseRelative, true, nullptr, true);
  Take();
  BXMouse::SetPointerFree(true);
  EXPECT_EQ(Take(), (Calls{"free"}));
  EXPECT_EQ(BXMouse::m_Mode, kBXMouseRelative);
  PlatformEvent motion;
  motion.type = PlatformEventType::kMouseMotion;
  motion.absolute = true;
  motion.x = 40;
  motion.y = 30;
  motion.dx = 4;
  motion.dy = 3;
  BXMouse::EventHandler(motion);
  BXMouse::TakeState();
  EXPECT_TRUE(BXMouse::m_CurrentPointer.moved);
  EXPECT_EQ(BXMouse::m_CurrentPointer.x, 40);
  EXPECT_EQ(BXMouse::m_CurrentPointer.y, 30);
  EXPECT_EQ(BXMouse::m_CurrentPointer.width, 800);
  EXPECT_EQ(BXMouse::m_CurrentPointer.height, 600);
  EXPECT_EQ(BXMouse::m_CurrentState.h, 4);
  EXPECT_EQ(BXMouse::m_CurrentState.v, 3);
  BXMouse::TakeState();
  EXPECT_FALSE(BXMouse::m_CurrentPointer.moved) << "no move since the poll before";

  Focus(false);
  Focus(true);
  EXPECT_EQ(Take(), (Calls{"free", "show", "free", "hide"}));
  BXMouse::SetPointerFree(false);
  EXPECT_EQ(Take(), (Calls{"warp 500,350", "capture"}));
}

// Another application's focus: nothing captures or warps the pointer it uses. A free pointer
// chosen meanwhile (the pause menu the loss opened) stays free when the focus returns; a
// capture chosen meanwhile waits for that return.
TEST_F(BXMouseTest, ChoicesMadeWithoutTheFocusWaitForItsReturn) {
  BXMouse::SetWindow(&mWindow);
  BXMouse::Init(kBXMouseRelative, true, nullptr, true);
  Take();
  Focus(false);
  EXPECT_EQ(Take(), (Calls{"free", "show"}));
  BXMouse::SetPointerFree(true);
  BXMouse::SetMode(kBXMouseRelative);
  EXPECT_EQ(Take(), (Calls{"free", "free"}));
  Focus(true);
  EXPECT_EQ(Take(), (Calls{"free", "hide"})) << "no warp over the system pointer's position";

  Focus(false);
  Take();
  BXMouse::SetPointerFree(false);
  EXPECT_EQ(Take(), (Calls{"free"}));
  Focus(true);
  EXPECT_EQ(Take(), (Calls{"warp 500,350", "capture", "hide"}));
}

TEST_F(BXMouseTest, WithoutAnOpenWindowTheCursorIsLeftAlone) {
  mRecorder.open = false;  // headless: the window is never opened
  BXMouse::SetWindow(&mWindow);
  BXMouse::Init(kBXMouseRelative, true, nullptr, true);
  Focus(false);
  Focus(true);
  { BXMousePauser pauser; }
  BXMouse::Close();
  EXPECT_EQ(Take(), (Calls{}));
  EXPECT_FALSE(BXMouse::m_Hidden);

  BXMouse::WindowDestroyed(&mWindow);  // no window bound at all
  mRecorder.open = true;
  BXMouse::Init(kBXMouseRelative, true, nullptr, true);
  EXPECT_EQ(Take(), (Calls{}));
}

TEST_F(BXMouseTest, ADestroyedWindowIsUnbound) {
  {
    BXWindow window(800, 600, false);
    BXMouse::SetWindow(&window);
    EXPECT_EQ(BXMouse::m_WindowBindRef, &window);
  }
  EXPECT_EQ(BXMouse::m_WindowBindRef, nullptr);
  BXMouse::SetWindow(&mWindow);  // a new window can be bound
  EXPECT_EQ(BXMouse::m_WindowBindRef, &mWindow);
}

}  // namespace
