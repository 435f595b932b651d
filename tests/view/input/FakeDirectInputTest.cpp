// The substitute input interface: silent devices, no pads, deleted by their last release.

#include <gtest/gtest.h>

#include "view/input/FakeDirectInput.h"

TEST(InputFake, DevicesSucceedAndReportNothing) {
  auto* input = new FakeDirectInput;
  VuvDirectInputDevice* device = nullptr;
  ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &device), 0u);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(FakeInputDevice::LiveCount(), 1);
  uint8_t state[256];
  for (uint8_t& b : state) b = 0x5A;
  EXPECT_EQ(device->Acquire(), 0u);
  EXPECT_EQ(device->Poll(), 0u);
  EXPECT_EQ(device->GetDeviceState(sizeof state, state), 0u);
  for (uint8_t b : state) ASSERT_EQ(b, 0x5A);  // the caller's record stays as it was
  int found = 0;
  input->EnumDevices(kDI8DEVCLASS_GAMECTRL, [](const DIDEVICEINSTANCE*, void* n) {
    ++*static_cast<int*>(n);
    return 1;
  }, &found, kDIEDFL_ATTACHEDONLY);
  EXPECT_EQ(found, 0);
  // Created once, deleted by its first release.
  EXPECT_EQ(device->Release(), 0u);
  EXPECT_EQ(FakeInputDevice::LiveCount(), 0);
  input->Release();
}
