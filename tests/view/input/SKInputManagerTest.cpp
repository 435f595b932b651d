// The input manager's binding pass with virtual pads on the platform, and a rebound stick
// driving the move.

#include "tests/view/input/InputTestFixture.h"

#include "net/game/NetGame.h"

namespace {

class InputBinding : public InputTest {
 protected:
  // Pads plugged in before the devices open; each gets the port of its enumeration order.
  void Start(int pads) {
    for (int i = 0; i < pads; ++i) ids.push_back(AttachPad("Pad " + std::to_string(i)));
    StartDevices();
    ASSERT_EQ(VuvInputManager::GetNumJoystickPorts(), pads);
    CalibrateFullRange();
    readAll = false;
    SKInputManager::sReadAllControllers = [] { return readAll; };
  }
  // Button 0 of one pad held, the others released; true when slot 0's raw button 0 reads it.
  bool SlotSeesButtonOf(int pad) {
    for (size_t i = 0; i < ids.size(); ++i) {
      PlatformPads::SetVirtualButton(ids[i], 0, static_cast<int>(i) == pad);
    }
    Frame();
    return Raw().mCurrent[0] == 1.0f;
  }
  VuvJoystick* Port(int port) { return VuvInputManager::GetJoystick(static_cast<uint8_t>(port)); }

  std::vector<int> ids;
  static inline bool readAll = false;
};

TEST_F(InputBinding, UnboundSlotTakesThePadOfItsOwnPortOnly) {
  Start(2);
  EXPECT_TRUE(SlotSeesButtonOf(0));
  EXPECT_EQ(Raw().mPad, Port(0));
  EXPECT_FALSE(SlotSeesButtonOf(1));
  EXPECT_EQ(SKInputManager::CountControllers(), 2);
}

TEST_F(InputBinding, BoundPortWhosePadIsGoneLeavesTheSlotEmpty) {
  Start(2);
  SKInputManager::sActiveControllers[0] = 0;
  readAll = true;
  EXPECT_TRUE(SlotSeesButtonOf(0));
  PlatformPads::DetachVirtual(ids[0]);
  std::erase(mPads, ids[0]);
  ids.erase(ids.begin());
  Frame();
  Frame();
  EXPECT_FALSE(Port(0)->IsConnected());
  EXPECT_EQ(Raw().mPad, nullptr);
  EXPECT_FALSE(SlotSeesButtonOf(0));  // the pad of port 1 does not stand in
  EXPECT_FALSE(SKInputManager::AnyMissing());
}

TEST_F(InputBinding, AutoAcquireAndReadAllControllersSkipTheRecordedPort) {
  Start(3);
  PlatformPads::DetachVirtual(ids[0]);  // pads on ports 1 and 2 only
  std::erase(mPads, ids[0]);
  Frame();
  SKInputManager::SetAutoAcquire(true);
  Frame();
  EXPECT_EQ(SKInputManager::sActiveControllers[0], 1);
  Frame();
  EXPECT_EQ(Raw().mPad, nullptr);  // port 1 is not below the slot count
  readAll = true;
  Frame();
  EXPECT_EQ(Raw().mPad, Port(2));
}

TEST_F(InputBinding, UnbindingPlayerTwoOnlyClearsIgnoreMissing) {
  Start(1);
  SKInputManager::sActiveControllers[0] = 3;
  SKInputManager::sIgnoreMissing = true;
  SKInputManager::UnbindController(2);
  EXPECT_EQ(SKInputManager::sActiveControllers[0], 3);
  EXPECT_FALSE(SKInputManager::sIgnoreMissing);
  SKInputManager::sActiveControllers[0] = 0;
  SKInputManager::sIgnoreMissing = true;
  SKInputManager::UnbindController(2);
  EXPECT_TRUE(SKInputManager::sIgnoreMissing);  // still bound to port 0
  SKInputManager::UnbindController(1);
  EXPECT_EQ(SKInputManager::sActiveControllers[0], -1);
  EXPECT_FALSE(SKInputManager::sIgnoreMissing);
}

TEST_F(InputBinding, StickBoundToMoveForwardDrivesTheMove) {
  Start(1);
  // "moveforward" on "joyaxisy-" (raw 51), as a profile's binding screen would store it.
  Raw().mBindings[0][kActionMoveForward][0] = RawInputToActionKey(51);
  ASSERT_TRUE(PlatformPads::SetVirtualAxis(ids[0], 1, -32768));  // pushed away: up
  Frame();
  Frame();
  EXPECT_FLOAT_EQ(Raw().mCurrent[51], 1.0f);
  EXPECT_FLOAT_EQ(Move().axes[1], 1.0f);
  EXPECT_EQ(Move().word & 3u, kInputSourcePad);
  ASSERT_TRUE(PlatformPads::SetVirtualAxis(ids[0], 1, 0));
  Frame();
  Frame();
  EXPECT_FLOAT_EQ(Move().axes[1], 0.0f);
}

}  // namespace

// The rumble front end: requests by player, through the network game's pad index and world.
namespace {

class InputRumbleFrontEnd : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    if (IsSkipped()) return;
    AttachPad("Pad");
    StartDevices();
    Frame();
    // Player 3 plays on this machine's pad 0; nobody else is local.
    NetGame::sJoystickIndexHook = [](int player) { return player == 3 ? 0 : -1; };
  }
  void TearDown() override {
    NetGame::sJoystickIndexHook = nullptr;
    netEnabled = false;
    NetGame::LeaveClient();
    InputTest::TearDown();
  }
  static const Rumble& Slot0() { return SKInputManager::GetRumble(0); }
};

TEST_F(InputRumbleFrontEnd, RequestsReachTheLocalPlayersSlotWithLightAndHeavyInTheirPlaces) {
  // Third argument heavy, fourth light.
  SKInputManager::SetConstantRumble(3, 1.0f, 2.0f, 1.0f, 0.5f, 0.0f, 0.0f);
  EXPECT_EQ(Slot0().GetState(), Rumble::kRunning);
  EXPECT_EQ(Slot0().GetPad(), Raw().mPad);
  EXPECT_FLOAT_EQ(Slot0().GetLight(), 0.5f);
  EXPECT_FLOAT_EQ(Slot0().GetHeavy(), 0.7f);
  EXPECT_FLOAT_EQ(Slot0().GetLightDuration(), 1.0f);
  EXPECT_FLOAT_EQ(Slot0().GetHeavyDuration(), 2.0f);
  SKInputManager::SetRumble(3, 0.5f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(Slot0().GetLightDecay(), 2.0f);
  EXPECT_FLOAT_EQ(Slot0().GetHeavyDecay(), 1.0f);
  SKInputManager::SetRumbleAndDecay(3, 1.0f, 1.0f, 0.2f, 0.4f, 0.0f, 0.0f, 5.0f, 6.0f);
  EXPECT_FLOAT_EQ(Slot0().GetLight(), 0.4f);
  EXPECT_FLOAT_EQ(Slot0().GetLightDecay(), 5.0f);
  EXPECT_FLOAT_EQ(Slot0().GetHeavyDecay(), 6.0f);
  SKInputManager::SetRumble(3, RumbleDesc{0.3f, 0.6f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f});
  EXPECT_FLOAT_EQ(Slot0().GetHeavy(), 0.6f);
  // The frame runs it down.
  Frame(0.25f);
  EXPECT_FLOAT_EQ(Slot0().GetLightDuration(), 0.75f);
}

TEST_F(InputRumbleFrontEnd, APlayerWithoutALocalPadChangesNothing) {
  SKInputManager::SetConstantRumble(2, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
  SKInputManager::SetRumble(-1, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(Slot0().GetState(), Rumble::kOff);
  EXPECT_EQ(Slot0().GetLight(), 0.0f);
}

TEST_F(InputRumbleFrontEnd, InNetworkPlayOnlyTheClientWorldsRequestsCount) {
  netEnabled = true;
  ASSERT_FALSE(NetGame::IsInClient());
  SKInputManager::SetRumble(3, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(Slot0().GetState(), Rumble::kOff);
  NetGame::EnterClient();
  SKInputManager::SetRumble(3, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(Slot0().GetState(), Rumble::kRunning);
  NetGame::LeaveClient();
}

TEST_F(InputRumbleFrontEnd, ADisabledSlotKeepsStillAndStopAllClearsSlotZero) {
  SKInputManager::SetConstantRumble(3, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f);
  SKInputManager::EnableRumble(0, false);
  Frame(0.25f);
  EXPECT_FLOAT_EQ(Slot0().GetLightDelay(), 0.5f);
  SKInputManager::EnableRumble(0, true);
  Frame(0.25f);
  EXPECT_FLOAT_EQ(Slot0().GetLightDelay(), 0.25f);
  SKInputManager::StopAllRumble();
  EXPECT_EQ(Slot0().GetState(), Rumble::kOff);
  EXPECT_EQ(Slot0().GetLight(), 0.0f);
  EXPECT_EQ(Slot0().GetLightDelay(), 0.0f);
}

}  // namespace

// A second one-time set-up after the devices were shut down and opened again: no slot keeps the
// old keyboard or mouse; the next frame binds the new ones.
TEST_F(InputBinding, ASecondSetUpForgetsTheOldKeyboardAndMouse) {
  StartDevices();
  Frame();
  ASSERT_NE(Raw().mKeyboard, nullptr);
  VuvInputManager::Shutdown();
  StartDevices();
  for (int slot = 0; slot < SKInputManager::kSlotCount; ++slot) {
    EXPECT_EQ(SKInputManager::GetPlayerJoystick(slot)->mKeyboard, nullptr) << slot;
    EXPECT_EQ(SKInputManager::GetPlayerJoystick(slot)->mMouse, nullptr) << slot;
  }
  Frame();
  EXPECT_EQ(Raw().mKeyboard, VuvInputManager::GetKeyboard(0));
}
