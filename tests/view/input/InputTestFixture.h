#pragma once
// A fixture for the input layer: the platform's event queue (keys and mouse events go in as
// the system would post them, through SDL's queue), virtual pads through the platform layer,
// a state folder of its own for journals, a 640 x 480 interface screen, and every input static
// back to start-up. A frame drains the queue as the program's pump does, then runs the input
// manager. Skips when physical pads are attached, whose number the tests cannot know.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/VekJournal.h"
#include "core/VekStateFolder.h"
#include "core/VekValues.h"
#include "platform/PlatformEvents.h"
#include "platform/PlatformKey.h"
#include "platform/PlatformPads.h"
#include "port/BXGamePad.h"
#include "port/BXGamePadManager.h"
#include "port/BXMouse.h"
#include "tests/platform/ScopedEnvironment.h"
#include "ui/elements/VuvInputEventHandler.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "view/input/InputHooks.h"
#include "view/input/SKInputManager.h"
#include "view/input/VuvInputManager.h"
#include "view/input/VuvJoystick.h"
#include "view/input/VuvKeyboard.h"
#include "view/input/VuvMouse.h"

// Every keyboard event of the chain: DIK code, character, modifiers.
class KeyRecorder : public VuvInputEventHandler {
 public:
  using Event = std::tuple<int, int, int>;
  void KeyboardEvent(VuvInputEventType, VuvKeyboard*, uint8_t key, uint8_t character,
                     uint16_t modifiers) override {
    events.emplace_back(key, character, modifiers);
  }
  std::vector<Event> events;
};

class InputTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kWidth = 640;
  static constexpr uint32_t kHeight = 480;

  void SetUp() override {
    ASSERT_TRUE(PlatformEvents::Init());
    mEventsOpen = true;
    ASSERT_TRUE(PlatformPads::Init());
    mPadsOpen = true;
    PlatformPads::Update();
    if (PlatformPads::Count() != 0) GTEST_SKIP() << "physical game pads are attached";
    BXGamePadManager::Forget();
    mEnv.Set("XDG_DATA_HOME", mHome.Folder());
    VekStateFolder::Set(mState.Folder().c_str());
    VekJournal::Reset();
    VekValues::Reset();
    VuvInterfaceScreen::s_screenFull.SetDimensions(kWidth, kHeight);
    VuvKeyboard::s_keyRepeatDelay = VuvKeyboard::kDefaultRepeatDelay;
    VuvKeyboard::s_keyRepeatSpeed = VuvKeyboard::kDefaultRepeatInterval;
    SKInputManager::Reset();
    InputHooks::Reset();
  }

  void TearDown() override {
    VuvInputManager::Shutdown();
    VuvInputManager::SetInterfaceFactory(nullptr);
    VuvInputManager::sNoRender = false;
    SKInputManager::Reset();
    InputHooks::Reset();
    VekJournal::End();
    VekValues::End();
    VekJournal::Reset();
    VekValues::Reset();
    VekStateFolder::Set(nullptr);
    for (int id : mPads) PlatformPads::DetachVirtual(id);
    BXGamePadManager::Close();
    BXGamePadManager::Forget();
    if (mPadsOpen) PlatformPads::Shutdown();
    if (mEventsOpen) {
      PlatformEvent drained;
      while (PlatformEvents::Poll(&drained)) {}
      PlatformEvents::Shutdown();
    }
    VuvInterfaceScreen::s_screenFull.SetDimensions(0, 0);
  }

  // Opens the devices and wires slot 0, as the state start-up does.
  void StartDevices() {
    VuvInputManager::Init();
    SKInputManager::Create(1);
  }

  // Plugs in a virtual pad with two axes, one hat and eight buttons; before StartDevices.
  int AttachPad(const std::string& name) {
    PlatformPads::VirtualPad pad;
    pad.name = name.c_str();
    pad.vendor = 0x1234;
    pad.product = static_cast<uint16_t>(0x0100 + mPads.size());
    pad.axes = 2;
    pad.hats = 1;
    pad.buttons = 8;
    const int id = PlatformPads::AttachVirtual(pad);
    EXPECT_GE(id, 0);
    mPads.push_back(id);
    return id;
  }

  // Calibrates every connected pad over the platform's whole range, so that a stick held
  // fully over reads 1.0; after StartDevices.
  static void CalibrateFullRange() {
    for (uint32_t i = 0; i < BXGamePadManager::m_deviceCount; ++i) {
      BXGamePad* pad = BXGamePadManager::m_ConnectedGamePads[i];
      pad->m_Calibrated = true;
      for (int a = 0; a < BXGamePad::kCalibratedAxes; ++a) {
        pad->m_CalibMin[a] = 0;
        pad->m_CalibCenter[a] = 127;
        pad->m_CalibMax[a] = 255;
      }
    }
  }

  // Drains the event queue as the program's pump does.
  static void Pump() {
    PlatformEvent event;
    while (PlatformEvents::Poll(&event)) {
      BXMouse::EventHandler(event);
      BXMouse::WindowEventHandler(event);
    }
  }

  // One frame of dt seconds: the queue drained, then the input manager's pass.
  static void Frame(float dt = 0.1f) {
    Pump();
    SKInputManager::Update(dt);
  }

  static void Key(PlatformKey key, bool down) { ASSERT_TRUE(PlatformEvents::PostKey(key, down)); }

  static VuvKeyboard& Keyboard() { return *VuvInputManager::GetKeyboard(0); }
  static VuvMouse& Mouse() { return *VuvInputManager::GetMouse(0); }
  static const ProcessedInputs& Move() { return *SKInputManager::GetPlayerInputs(0); }
  static const GUIInputs& Gui() { return *SKInputManager::GetPlayerGuiInputs(0); }
  static RawControllerInputs& Raw() { return *SKInputManager::GetPlayerJoystick(0); }

  ScopedEnvironment mEnv;
  TempFolder mHome;   // $XDG_DATA_HOME
  TempFolder mState;  // journals and value checks
  std::vector<int> mPads;
  bool mPadsOpen = false;
  bool mEventsOpen = false;
};
