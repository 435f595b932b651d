// The input manager's binding pass with virtual pads on the platform, and a rebound stick
// driving the move.

#include "tests/view/input/InputTestFixture.h"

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
