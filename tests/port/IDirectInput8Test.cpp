/*
 * Checks how the input object lists devices and creates them from the GUIDs it listed. Pads are
 * attached first, then CreateInput finds them, EnumDevices hands each record to Collect, and a
 * record's instance GUID goes back into CreateDevice. Both sides meet in BXGamePadManager's static
 * table of connected pads, whose index travels inside the GUID. The last test closes the input
 * object and opens another to show what survives in that table.
 */
#include "port/IDirectInput8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/BXGamePad.h"
#include "port/BXGamePadManager.h"
#include "port/IDirectInputDevice8.h"
#include "tests/port/InputFixture.h"

namespace {

struct Seen {
  std::vector<DIDEVICEINSTANCE> records;
  // The default of -1 matches no record index, so such a collection runs to the end.
  int stopAfter = -1;  // the callback returns 0 for this record
};

// Copies each record, so the checks do not depend on the enumerator's storage after EnumDevices
// returns. The index of the current record is the size after the push minus one: with stopAfter 0
// the first push gives 1 - 1 = 0 and the enumeration stops.
int Collect(const DIDEVICEINSTANCE* record, void* ref) {
  auto* seen = static_cast<Seen*>(ref);
  seen->records.push_back(*record);
  return static_cast<int>(seen->records.size()) - 1 == seen->stopAfter ? kDIENUM_STOP
                                                                       : kDIENUM_CONTINUE;
}

using DirectInputTest = InputFixture;

TEST_F(DirectInputTest, AllDevicesWithoutPadsAreKeyboardThenMouse) {
  IDirectInput8* input = CreateInput();
  Seen all;
  EXPECT_EQ(input->EnumDevices(kDI8DEVCLASS_ALL, Collect, &all, 0), 0u);
  ASSERT_EQ(all.records.size(), 2u);
  EXPECT_STREQ(all.records[0].tszInstanceName, "Keyboard");
  EXPECT_EQ(all.records[0].dwDevType, kDIDEVTYPE_KEYBOARD);
  EXPECT_EQ(all.records[0].guidInstance.Data1, 0x6F1D2B61u);
  EXPECT_EQ(all.records[0].guidProduct.Data1, 0xDEADBEEFu);
  // The seven characters and their terminator fill the eight bytes of Data4 exactly, which is why
  // it can be read as a C string.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(all.records[0].guidProduct.Data4)),
            "GUID^_^");
  EXPECT_EQ(all.records[0].dwSize, 572u);
  EXPECT_STREQ(all.records[1].tszInstanceName, "Mouse");
  EXPECT_EQ(all.records[1].dwDevType, kDIDEVTYPE_MOUSE);
  EXPECT_EQ(all.records[1].guidInstance.Data1, 0x6F1D2B60u);

  Seen stopped;
  stopped.stopAfter = 0;
  input->EnumDevices(kDI8DEVCLASS_ALL, Collect, &stopped, 0);
  // The record that answers with a stop has already been delivered, so one record is seen and the
  // mouse is never reached.
  ASSERT_EQ(stopped.records.size(), 1u);
  EXPECT_STREQ(stopped.records[0].tszInstanceName, "Keyboard");

  Seen forceFeedback;  // keyboard and mouse never vibrate
  input->EnumDevices(kDI8DEVCLASS_ALL, Collect, &forceFeedback, kDIEDFL_FORCEFEEDBACK);
  EXPECT_TRUE(forceFeedback.records.empty());
}

TEST_F(DirectInputTest, PadsAreReportedWithTheirIndexInTheInstanceGuid) {
  Attach("Pad One", 0x0101);
  Attach("Pad Two", 0x0202, 2, 1, 4, /*rumble=*/true);
  IDirectInput8* input = CreateInput();
  Seen pads;
  input->EnumDevices(kDI8DEVCLASS_GAMECTRL, Collect, &pads, kDIEDFL_ATTACHEDONLY);
  ASSERT_EQ(pads.records.size(), 2u);
  for (uint16_t i = 0; i < 2; ++i) {
    const DIDEVICEINSTANCE& record = pads.records[i];
    // The expected values come from the manager's table because the location part of a key is not
    // known to the test. Record i must describe table entry i.
    const BXGamePadManager::GamePadKey key =
        BXGamePadManager::KeyOf(*BXGamePadManager::m_ConnectedGamePads[i]);
    EXPECT_EQ(record.dwDevType, 23u);
    EXPECT_EQ(record.guidInstance.Data1, key.productID);
    // Data2 is 16 bits wide, so only the low half of the location fits. Data3 holds the table
    // index, the part that CreateDevice needs to find the pad again.
    EXPECT_EQ(record.guidInstance.Data2, key.locationID & 0xFFFF);
    EXPECT_EQ(record.guidInstance.Data3, i);
    EXPECT_EQ(record.guidProduct.Data1, key.productID);
    EXPECT_EQ(record.guidProduct.Data2, 0);
    EXPECT_EQ(record.guidFFDriver.Data1, 0xDEADBEEFu);
    EXPECT_STREQ(record.tszProductName, "");
  }
  EXPECT_STREQ(pads.records[0].tszInstanceName, "Pad One");
  EXPECT_EQ(pads.records[0].guidInstance.Data1, 0x0101u);
  EXPECT_EQ(pads.records[1].guidInstance.Data1, 0x0202u);

  Seen vibrating;  // only the pad that can rumble
  input->EnumDevices(kDI8DEVCLASS_ALL, Collect, &vibrating, kDIEDFL_FORCEFEEDBACK);
  ASSERT_EQ(vibrating.records.size(), 1u);
  EXPECT_STREQ(vibrating.records[0].tszInstanceName, "Pad Two");

  Seen all;
  input->EnumDevices(kDI8DEVCLASS_ALL, Collect, &all, 0);
  // Two pads plus keyboard and mouse.
  EXPECT_EQ(all.records.size(), 4u);
  Seen pointers;
  input->EnumDevices(kDI8DEVCLASS_POINTER, Collect, &pointers, 0);
  ASSERT_EQ(pointers.records.size(), 1u);
  EXPECT_STREQ(pointers.records[0].tszInstanceName, "Mouse");
}

TEST_F(DirectInputTest, CreateDeviceFollowsTheEnumeratedGuids) {
  Attach("Pad One", 0x0101, 8, 2, 12);
  Attach("Pad Two", 0x0202, 3, 1, 4);
  IDirectInput8* input = CreateInput();
  Seen pads;
  input->EnumDevices(kDI8DEVCLASS_GAMECTRL, Collect, &pads, 0);
  ASSERT_EQ(pads.records.size(), 2u);

  IDirectInputDevice8* keyboard = Create(GUID_SysKeyboard);
  IDirectInputDevice8* mouse = Create(GUID_SysMouse);
  // The second pad is created before the first, so a device bound by order of creation instead of
  // by the index in its GUID would fail the checks below.
  IDirectInputDevice8* second = Create(pads.records[1].guidInstance);
  IDirectInputDevice8* first = Create(pads.records[0].guidInstance);
  ASSERT_TRUE(keyboard && mouse && first && second);
  EXPECT_EQ(keyboard->GetKind(), IDirectInputDevice8::kKeyboard);
  EXPECT_EQ(mouse->GetKind(), IDirectInputDevice8::kMouse);
  EXPECT_EQ(second->GetGamePad(), BXGamePadManager::m_ConnectedGamePads[1]);
  EXPECT_EQ(second->GetAxisCount(), 3u);
  EXPECT_EQ(second->GetProduct(), 0x0202u);
  EXPECT_EQ(first->GetGamePad(), BXGamePadManager::m_ConnectedGamePads[0]);
  EXPECT_EQ(first->GetAxisCount(), 6u);  // eight axes, six reported
  EXPECT_EQ(first->GetPOVCount(), 2u);
  EXPECT_EQ(first->GetButtonCount(), 12u);
  for (IDirectInputDevice8* device : {keyboard, mouse, first, second}) {
    EXPECT_FALSE(device->IsAcquired());
  }

  IDirectInputDevice8* none = nullptr;  // a pad number that is not connected
  // The connected pads have indices 0 and 1, so 2 is the first one past the end. The product
  // number is that of a connected pad, which shows that a matching product does not make up for a
  // bad index.
  EXPECT_EQ(input->CreateDevice(bxGenerateGUID(0x0101, 0, 2, nullptr), &none, nullptr),
            kDIERR_INVALIDPARAM);
  EXPECT_EQ(none, nullptr);
}

TEST_F(DirectInputTest, TheInputObjectReleasesThePadsWhenItCloses) {
  Attach("Pad One", 0x0101, 2, 1, 4, /*rumble=*/true);
  CreateInput();
  BXGamePad* pad = BXGamePadManager::m_ConnectedGamePads[0];
  ASSERT_NE(pad, nullptr);
  EXPECT_TRUE(pad->HasVibration());
  // A mark on this pad record, by which the second input object can be seen to reuse it instead of
  // starting a new one.
  pad->m_Calibrated = true;
  mInput->Release();
  // Cleared so that TearDown does not release the same object again.
  mInput = nullptr;
  // The pad record outlives the input object: the device handle, the vibration and the count go,
  // but the pointer can still be read.
  EXPECT_EQ(pad->Device(), nullptr);
  EXPECT_FALSE(pad->HasVibration());
  EXPECT_EQ(BXGamePadManager::m_deviceCount, 0u);

  CreateInput();  // the next input object finds the same pad, calibration and all
  EXPECT_EQ(BXGamePadManager::m_ConnectedGamePads[0], pad);
  EXPECT_TRUE(pad->m_Calibrated);
  EXPECT_TRUE(pad->HasVibration());
}

}  // namespace
