// The mouse and the pads: motion and buttons posted into the platform's queue, virtual pads
// whose stick moves the cursor, hat readings, and the substitute devices of a no-render run.

#include "tests/view/input/InputTestFixture.h"

#include <string>
#include <vector>

#include "port/BXWindow.h"
#include "render/SKRenderer.h"
#include "view/input/FakeDirectInput.h"

namespace {

using InputMouse = InputTest;

TEST_F(InputMouse, CursorStopsAtTheScreenEdgeAndButtonsGiveOneEdgeEach) {
  StartDevices();
  ASSERT_TRUE(Mouse().Exists());
  Mouse().SetCursorPos(600, 100);
  ASSERT_TRUE(PlatformEvents::PostMouseMotion(100, -30));
  Frame();
  EXPECT_EQ(Mouse().mDeltaX, 100);
  EXPECT_EQ(Mouse().mCursorX, int(kWidth));  // not 700
  EXPECT_EQ(Mouse().mCursorY, 70);
  EXPECT_EQ(Gui().mouseX, int(kWidth));
  // The renderer's cursor picture follows the clamped cursor.
  EXPECT_EQ(SKRenderer::GetCursorX(), float(kWidth));
  EXPECT_EQ(SKRenderer::GetCursorY(), 70.0f);
  ASSERT_TRUE(PlatformEvents::PostMouseMotion(-2000, -2000));
  Frame();
  EXPECT_EQ(Mouse().mCursorX, 0);
  EXPECT_EQ(Mouse().mCursorY, 0);

  // The right button (platform button 2, mouse button 1) held for three frames.
  ASSERT_TRUE(PlatformEvents::PostMouseButton(2, true));
  uint32_t pressed = 0, released = 0;
  for (int frame = 0; frame < 4; ++frame) {
    if (frame == 3) {
      ASSERT_TRUE(PlatformEvents::PostMouseButton(2, false));
    }
    Frame();
    pressed += (Mouse().mPressed >> 1) & 1u;
    released += (Mouse().mReleased >> 1) & 1u;
    EXPECT_EQ((Mouse().mButtons >> 1) & 1u, frame < 3 ? 1u : 0u) << frame;
  }
  EXPECT_EQ(pressed, 1u);
  EXPECT_EQ(released, 1u);

  // The wheel: one notch up reads on the frame it turned.
  ASSERT_TRUE(PlatformEvents::PostMouseWheel(1));
  Frame();
  EXPECT_EQ(Mouse().mDeltaWheel, 1);
  Frame();
  EXPECT_EQ(Mouse().mDeltaWheel, 0);
}

// A click between two slow frames: the button reads down for one frame, with one pressed and
// one released edge. A button held through a change of screen reads up until released.
TEST_F(InputMouse, AClickBetweenTwoFramesCountsOnceAndAHeldButtonWaitsForItsRelease) {
  StartDevices();
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, true));
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, false));
  Frame(0.5f);
  EXPECT_EQ(Mouse().mButtons & 1u, 1u);
  EXPECT_EQ(Mouse().mPressed & 1u, 1u);
  Frame(0.5f);
  EXPECT_EQ(Mouse().mButtons & 1u, 0u);
  EXPECT_EQ(Mouse().mPressed & 1u, 0u);
  EXPECT_EQ(Mouse().mReleased & 1u, 1u);
  Frame(0.5f);
  EXPECT_EQ(Mouse().mReleased & 1u, 0u);

  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, true));
  Frame();
  ASSERT_EQ(Mouse().mButtons & 1u, 1u);
  VuvInputManager::IgnoreHeldInputs();
  EXPECT_EQ(Mouse().mButtons, 0u);
  for (int frame = 0; frame < 3; ++frame) {
    Frame();
    EXPECT_EQ(Mouse().mButtons, 0u) << frame;
    EXPECT_EQ(Mouse().mPressed, 0u) << frame;
  }
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, false));
  Frame();
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, true));
  Frame();
  EXPECT_EQ(Mouse().mPressed & 1u, 1u);
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, false));
  Frame();
}

// The free system pointer's positions place the cursor (without a window, as interface
// pixels); motion alone still moves it from there.
TEST_F(InputMouse, AnAbsolutePointerMovePlacesTheCursor) {
  StartDevices();
  Mouse().SetCursorPos(10, 10);
  ASSERT_TRUE(PlatformEvents::PostMousePosition(300, 200));
  Frame();
  EXPECT_EQ(Mouse().mCursorX, 300);
  EXPECT_EQ(Mouse().mCursorY, 200);
  EXPECT_EQ(Mouse().mDeltaX, 0) << "a position is no motion";
  EXPECT_EQ(Gui().mouseX, 300);
  EXPECT_EQ(Gui().mouseY, 200);
  ASSERT_TRUE(PlatformEvents::PostMouseMotion(5, -5));
  Frame();
  EXPECT_EQ(Mouse().mCursorX, 305);
  EXPECT_EQ(Mouse().mCursorY, 195);
  ASSERT_TRUE(PlatformEvents::PostMousePosition(5000, -20));  // clamped to the screen
  Frame();
  EXPECT_EQ(Mouse().mCursorX, int(kWidth));
  EXPECT_EQ(Mouse().mCursorY, 0);
}

// A screen that centres the cursor (the pause menu) moves the free system pointer there too, so
// that the pointer's next move goes on from the middle; motion and the stick move only the
// game's cursor.
TEST_F(InputMouse, SetCursorPosMovesTheSystemPointerWithIt) {
  static std::vector<std::string> calls;
  calls.clear();
  static constexpr BXMouseSystem kWindowSystem = {
      [](BXWindow*, int* x, int* y, int* w, int* h) {  // an 800x600 window at (100, 50)
        *x = 100, *y = 50, *w = 800, *h = 600;
        return true;
      },
      [](BXWindow*, int x, int y) { calls.push_back(std::to_string(x) + "," + std::to_string(y)); },
      [](bool) {}, [](bool) {}};
  struct SystemInstalled {
    SystemInstalled() { BXMouse::SetSystem(&kWindowSystem); }
    ~SystemInstalled() {
      BXMouse::SetPointerFree(false);
      BXMouse::Close();
      BXMouse::WindowDestroyed(BXMouse::m_WindowBindRef);
      BXMouse::SetSystem(nullptr);
    }
  } installed;
  BXWindow window(800, 600, false);
  BXMouse::SetWindow(&window);
  StartDevices();
  calls.clear();
  BXMouse::SetPointerFree(true);  // a screen that takes clicks is open
  ASSERT_TRUE(PlatformEvents::PostMousePosition(100, 100));
  Frame();
  EXPECT_EQ(Mouse().mCursorX, 80);  // window pixels to the 640x480 interface screen
  EXPECT_EQ(Mouse().mCursorY, 80);
  EXPECT_TRUE(calls.empty());

  Mouse().SetCursorPos(int32_t(kWidth / 2), int32_t(kHeight / 2));
  EXPECT_EQ(calls, (std::vector<std::string>{"500,350"}));  // the window's middle
  Frame();
  EXPECT_EQ(Mouse().mCursorX, 320);
  EXPECT_EQ(Mouse().mCursorY, 240);
  ASSERT_TRUE(PlatformEvents::PostMousePosition(405, 305));  // the pointer's next small move
  Frame();
  EXPECT_EQ(Mouse().mCursorX, 324);
  EXPECT_EQ(Mouse().mCursorY, 244);
  ASSERT_TRUE(PlatformEvents::PostMouseMotion(6, -4));
  Frame();
  Mouse().MoveCursor(3, 3);
  EXPECT_EQ(calls.size(), 1u);
}

// The loss of the foreground releases the mouse (Remove); the next frame takes it again, so
// that a position, motion and a click after the focus's return all reach the game.
TEST_F(InputMouse, AReleasedMouseIsTakenAgainByItsNextFrame) {
  StartDevices();
  Mouse().SetCursorPos(10, 10);
  Frame();
  Mouse().Remove();
  ASSERT_TRUE(PlatformEvents::PostMousePosition(300, 200));
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, true));
  Frame();
  EXPECT_EQ(Mouse().mCursorX, 300);
  EXPECT_EQ(Mouse().mCursorY, 200);
  EXPECT_EQ(Mouse().mPressed & 1u, 1u);
  Mouse().Remove();
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, false));
  ASSERT_TRUE(PlatformEvents::PostMouseMotion(4, 6));
  Frame();
  EXPECT_EQ(Mouse().mCursorX, 304);
  EXPECT_EQ(Mouse().mCursorY, 206);
  EXPECT_EQ(Mouse().mReleased & 1u, 1u);
}

TEST_F(InputMouse, StickMovesTheCursorAboutTwoHundredFiftySixPixelsASecond) {
  const int id = AttachPad("Stick");
  StartDevices();
  ASSERT_EQ(VuvInputManager::GetNumJoystickPorts(), 1);
  CalibrateFullRange();
  Mouse().SetCursorPos(0, 200);

  // Inside the dead zone (about a quarter of the way over): nothing moves.
  ASSERT_TRUE(PlatformPads::SetVirtualAxis(id, 0, 8000));
  for (int frame = 0; frame < 10; ++frame) Frame(0.1f);
  EXPECT_EQ(Mouse().mCursorX, 0);
  EXPECT_FLOAT_EQ(VuvInputManager::GetJoystick(0)->mAxes[0], 0.0f);

  // Fully over for one second.
  ASSERT_TRUE(PlatformPads::SetVirtualAxis(id, 0, 32767));
  for (int frame = 0; frame < 10; ++frame) Frame(0.1f);
  EXPECT_FLOAT_EQ(VuvInputManager::GetJoystick(0)->mAxes[0], 1.0f);
  EXPECT_GE(Mouse().mCursorX, 240);
  EXPECT_LE(Mouse().mCursorX, 256);
  EXPECT_EQ(Mouse().mCursorY, 200);
  EXPECT_EQ(SKRenderer::GetCursorX(), float(Mouse().mCursorX));
}

TEST_F(InputMouse, HatReadingsSetDirectionBitsOnlyOnTheEightSteps) {
  struct Case {
    uint32_t reading;
    int hat;
    uint64_t bits;
  } cases[] = {
      {0, 0, 0x1ull << 32},          {4500, 0, 0x3ull << 32},  {4501, 0, 0},
      {9000, 1, 0x2ull << 36},       {13500, 0, 0x6ull << 32}, {22500, 2, 0xCull << 40},
      {31500, 3, 0x9ull << 44},      {0xFFFFFFFFu, 0, 0},      {36000, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VuvJoystick::HatBits(c.reading, c.hat), c.bits) << c.reading << " hat " << c.hat;
  }
}

TEST_F(InputMouse, PadButtonsAndHatReachTheMaskThroughTheDevice) {
  const int id = AttachPad("Buttons");
  StartDevices();
  CalibrateFullRange();
  ASSERT_TRUE(PlatformPads::SetVirtualButton(id, 2, true));
  ASSERT_TRUE(PlatformPads::SetVirtualHat(id, 0, 1));  // up and right: 4500
  Frame();
  const VuvJoystick& pad = *VuvInputManager::GetJoystick(0);
  EXPECT_EQ(pad.mButtons, (uint64_t{1} << 2) | (uint64_t{3} << 32));
  EXPECT_EQ(pad.mPressed, pad.mButtons);
  Frame();
  EXPECT_EQ(pad.mPressed, 0u);
}

TEST_F(InputMouse, NoRenderRunsHaveSilentSubstitutes) {
  AttachPad("Ignored");
  VuvInputManager::sNoRender = true;
  StartDevices();
  EXPECT_EQ(VuvInputManager::GetNumJoystickPorts(), 0);
  EXPECT_TRUE(Keyboard().Exists());
  EXPECT_TRUE(Mouse().Exists());
  EXPECT_GT(FakeInputDevice::LiveCount(), 0);
  KeyRecorder recorder;
  VuvInputEventHandler::AddEventHandler(&recorder);
  Key(kKeyW, true);
  ASSERT_TRUE(PlatformEvents::PostMouseMotion(50, 50));
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, true));
  Frame();
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_FALSE(Keyboard().IsKeyDown(17));
  EXPECT_EQ(Mouse().mDeltaX, 0);
  EXPECT_EQ(Mouse().mButtons, 0u);
  EXPECT_EQ(Move().axes[1], 0.0f);
  Key(kKeyW, false);
  VuvInputManager::Shutdown();
  EXPECT_EQ(FakeInputDevice::LiveCount(), 0);
}

}  // namespace
