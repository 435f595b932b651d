#pragma once
// A fixture for the input devices: virtual pads plugged in through the platform layer (no
// device and no display needed), a save folder of its own for "gamepads.cfg", and a clean
// pad manager. Skips when physical pads are attached, whose number the tests cannot know.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PlatformPads.h"
#include "tests/platform/ScopedEnvironment.h"
#include "port/BXGamePadManager.h"
#include "port/IDirectInput8.h"
#include "port/IDirectInputDevice8.h"

class InputFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PlatformPads::Init());
    mPadsOpen = true;
    PlatformPads::Update();
    if (PlatformPads::Count() != 0) GTEST_SKIP() << "physical game pads are attached";
    BXGamePadManager::Forget();
    mEnv.Set("XDG_DATA_HOME", mHome.Folder());
  }

  void TearDown() override {
    for (IDirectInputDevice8* device : mDevices) device->Release();
    if (mInput) mInput->Release();
    for (int id : mPads) PlatformPads::DetachVirtual(id);
    BXGamePadManager::Close();
    BXGamePadManager::Forget();
    if (mPadsOpen) PlatformPads::Shutdown();
  }

  // Plugs in a virtual pad; distinct names give distinct keys.
  int Attach(const std::string& name, uint16_t product, int axes = 2, int hats = 1,
             int buttons = 4, bool rumble = false) {
    PlatformPads::VirtualPad pad;
    pad.name = name.c_str();
    pad.vendor = 0x1234;
    pad.product = product;
    pad.axes = axes;
    pad.hats = hats;
    pad.buttons = buttons;
    pad.rumble = rumble;
    int id = PlatformPads::AttachVirtual(pad);
    EXPECT_GE(id, 0);
    mPads.push_back(id);
    return id;
  }

  void Detach(int id) {
    PlatformPads::DetachVirtual(id);
    std::erase(mPads, id);
  }

  IDirectInput8* CreateInput() {
    void* input = nullptr;
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8, &input, nullptr), 0u);
    mInput = static_cast<IDirectInput8*>(input);
    return mInput;
  }

  // A device for a GUID; owned by the fixture.
  IDirectInputDevice8* Create(const _GUID& guid) {
    IDirectInputDevice8* device = nullptr;
    EXPECT_EQ(mInput->CreateDevice(guid, &device, nullptr), 0u);
    if (device) mDevices.push_back(device);
    return device;
  }

  // The device of connected pad i.
  IDirectInputDevice8* CreatePad(uint16_t i) {
    return Create(bxGenerateGUID(0, 0, i, nullptr));
  }

  ScopedEnvironment mEnv;
  TempFolder mHome;  // $XDG_DATA_HOME: the save folder is <home>/Korvalen/
  IDirectInput8* mInput = nullptr;
  std::vector<IDirectInputDevice8*> mDevices;
  std::vector<int> mPads;
  bool mPadsOpen = false;
};
