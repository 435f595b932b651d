/*
 * Checks what pad, keyboard and mouse devices report through Poll and GetDeviceState. Input enters
 * as virtual pad values, posted key events, mouse events handed straight to BXMouse, or numbers
 * written into a pad's m_Values. For a pad, Poll refreshes m_Values and GetDeviceState scales them
 * by calibration, range and dead zone, so a device must be acquired and its pad calibrated before
 * axes read anything but 0. For the mouse, Poll closes one span of movement and starts the next.
 */
#include "port/IDirectInputDevice8.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/PlatformEvent.h"
#include "platform/PlatformEvents.h"
#include "platform/PlatformKey.h"
#include "port/BXGamePad.h"
#include "port/BXGamePadManager.h"
#include "port/BXMouse.h"
#include "tests/port/InputFixture.h"

namespace {

// The hat value for "not pressed". Pressed directions are angles in hundredths of a degree, so 0
// means up and cannot stand for centred.
constexpr uint32_t kCentred = 0xFFFFFFFFu;

class InputDeviceTest : public InputFixture {
 protected:
  // A connected pad's acquired device with every reported axis in -1000..1000 and a dead
  // zone of 10 %, as the engine sets them up.
  IDirectInputDevice8* AcquiredPad(uint16_t i) {
    IDirectInputDevice8* device = CreatePad(i);
    // The device is passed as its own callback reference, which lets the static SetUpAxis set
    // properties on the device being enumerated.
    device->EnumObjects(&SetUpAxis, device, 0);
    EXPECT_EQ(device->Acquire(), 0u);
    return device;
  }

  static int SetUpAxis(const DIDEVICEOBJECTINSTANCE* object, void* ref) {
    auto* device = static_cast<IDirectInputDevice8*>(ref);
    // The header carries the dwType that the enumeration reported, so each call sets up the axis
    // it was called for.
    DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), object->dwType, 1}, -1000, 1000};
    device->SetProperty(kDIPROP_RANGE, &range.diph);
    // Dead zones count in ten-thousandths of the range: 1000 is 10 %, which on a half range of
    // 1000 swallows results below 100.
    DIPROPDWORD zone{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), object->dwType, 1}, 1000};
    device->SetProperty(kDIPROP_DEADZONE, &zone.diph);
    return kDIENUM_CONTINUE;
  }

  static DIJOYSTATE2 Read(IDirectInputDevice8* device) {
    DIJOYSTATE2 state;
    // The fill makes a field that GetDeviceState forgets to write show up as garbage, where a
    // zeroed record would pass by luck. There is no Poll here, so values written into m_Values by
    // hand are read as they stand.
    std::memset(&state, 0xAB, sizeof state);
    EXPECT_EQ(device->GetDeviceState(sizeof state, &state), 0u);
    return state;
  }

  // Unlike Read, this polls first, because movement is handed over at a poll. Each call therefore
  // ends one span of movement, and two calls in a row give the movement once and then zeros.
  static DIMOUSESTATE2 ReadMouse(IDirectInputDevice8* mouse) {
    DIMOUSESTATE2 state{};
    EXPECT_EQ(mouse->Poll(), 0u);
    EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), 0u);
    return state;
  }

  // Goes straight to the mouse's handler, past the platform's event queue, so mouse tests need no
  // PlatformEvents::Init.
  static void Send(PlatformEventType type, int dx, int dy, int x = 0, int y = 0) {
    PlatformEvent event;
    event.type = type;
    event.dx = dx;
    event.dy = dy;
    event.x = x;
    event.y = y;
    BXMouse::EventHandler(event);
  }

  static void Button(int button, bool down) {
    PlatformEvent event;
    event.type = down ? PlatformEventType::kMouseButtonDown : PlatformEventType::kMouseButtonUp;
    event.button = static_cast<uint8_t>(button);
    BXMouse::EventHandler(event);
  }
};

TEST_F(InputDeviceTest, AxesAndHatsScaleByCalibrationRangeAndDeadZone) {
  Attach("Pad", 0x0101, 2, 1, 4);
  CreateInput();
  IDirectInputDevice8* device = AcquiredPad(0);
  BXGamePad& pad = *device->GetGamePad();
  pad.m_Calibrated = true;  // calibration 50 / 127 / 205, the default

  struct AxisCase {
    int32_t min, centre, max, raw, expected;
  };
  // Each side of the centre is scaled by its own width: 135 gives 8 * 1000 / 78 = 102, and 40
  // gives -87 * 1000 / 77 = -1129. Results past the calibrated ends are not clamped, as 255 shows
  // with 128 * 1000 / 78 = 1641. The dead zone only cuts and does not rescale, so 102 stays 102
  // just outside it. In the last row the centre minus the minimum is 2^31, which does not fit in
  // 32 signed bits and needs wider arithmetic.
  const AxisCase kAxes[] = {
      {50, 127, 205, 127, 0},      {50, 127, 205, 205, 1000}, {50, 127, 205, 50, -1000},
      {50, 127, 205, 135, 102},    // 8/78 of the range, truncated
      {50, 127, 205, 133, 0},      // 76 is inside the dead zone of 100
      {50, 127, 205, 120, 0},      {50, 127, 205, 40, -1129}, {50, 127, 205, 255, 1641},
      {127, 127, 205, 50, 0},      // no lower half: reads 0, not a division by zero
      {50, 127, 127, 205, 0},      // no upper half
      {INT32_MIN, 0, INT32_MAX, INT32_MIN, -1000},  // extreme calibration words from a file
  };
  for (const AxisCase& c : kAxes) {
    pad.m_CalibMin[1] = c.min;
    pad.m_CalibCenter[1] = c.centre;
    pad.m_CalibMax[1] = c.max;
    // Written directly and read without a poll, since a poll would refill the slot from the
    // virtual pad.
    pad.m_Values[1] = c.raw;
    EXPECT_EQ(Read(device).lAxes[1], c.expected) << c.min << "/" << c.centre << "/" << c.max
                                                 << " raw " << c.raw;
  }

  struct HatCase {
    int32_t value;
    uint32_t expected;
  };
  // Hat values 0 to 7 count eighths of a turn, 4500 each: 3 * 4500 = 13500. Anything outside that
  // span, on either side, reads as centred.
  const HatCase kHats[] = {{0, 0}, {3, 13500}, {7, 31500}, {8, kCentred}, {-1, kCentred}};
  for (const HatCase& c : kHats) {
    pad.m_Values[BXGamePad::kFirstHatSlot] = c.value;
    const DIJOYSTATE2 state = Read(device);
    EXPECT_EQ(state.rgdwPOV[0], c.expected) << "hat value " << c.value;
    EXPECT_EQ(state.rgdwPOV[1], kCentred);  // the pad has one hat
  }

  pad.m_Calibrated = false;  // an uncalibrated pad reads nothing of its axes
  pad.m_Values[1] = 205;
  EXPECT_EQ(Read(device).lAxes[1], 0);
}

TEST_F(InputDeviceTest, VirtualPadValuesReachTheStateOnceCalibrated) {
  const int id = Attach("Pad", 0x0101, 2, 1, 4);
  CreateInput();
  IDirectInputDevice8* device = AcquiredPad(0);
  BXGamePad& pad = *device->GetGamePad();
  // The virtual pad is set before calibration, so the first poll already has input to hide and the
  // second shows the same input coming through.
  PlatformPads::SetVirtualAxis(id, 0, 32767);
  PlatformPads::SetVirtualHat(id, 0, 3);
  PlatformPads::SetVirtualButton(id, 2, true);

  ASSERT_EQ(device->Poll(), 0u);  // uncalibrated: centred axes and hats, no buttons
  DIJOYSTATE2 state = Read(device);
  EXPECT_EQ(state.lAxes[0], 0);
  for (uint32_t pov : state.rgdwPOV) EXPECT_EQ(pov, kCentred);
  EXPECT_EQ(state.rgbButtons[2], 0);

  pad.m_Calibrated = true;
  ASSERT_EQ(device->Poll(), 0u);
  EXPECT_EQ(pad.m_Values[0], 255);
  // Rest is one above the default centre of 127. That would scale to 1000 / 78 = 12, which the
  // dead zone turns into 0.
  EXPECT_EQ(pad.m_Values[1], 128);  // an axis at rest
  state = Read(device);
  EXPECT_EQ(state.lAxes[0], 1641);  // (255 - 127) / 78 of the range
  EXPECT_EQ(state.rgdwPOV[0], 13500u);
  // A pressed button sets the high bit of its byte, and buttons are counted from 0 on the virtual
  // pad as in the record.
  EXPECT_EQ(state.rgbButtons[2], 0x80);
  EXPECT_EQ(state.rgbButtons[1], 0);
  for (int i = 2; i < 8; ++i) EXPECT_EQ(state.lAxes[i], 0);
  for (int32_t word : state.lExtended) EXPECT_EQ(word, 0);
}

TEST_F(InputDeviceTest, ElementsBeyondTheSlotsAreNotMapped) {
  const int id = Attach("Big pad", 0x0101, 8, 5, 130);
  CreateInput();
  IDirectInputDevice8* device = AcquiredPad(0);
  BXGamePad& pad = *device->GetGamePad();
  EXPECT_EQ(pad.m_AxisCount, 8u);
  EXPECT_EQ(pad.m_HatCount, 4u);       // no fifth hat
  EXPECT_EQ(pad.m_ButtonCount, 128u);  // no button 129
  // m_Elements maps a slot to the pad's own element number. The last slot holds button index 127,
  // so nothing beyond the 128th button has a place.
  EXPECT_EQ(pad.m_Elements[BXGamePad::kSlotCount - 1], 127);

  int reported = 0;
  // The reference is both the counter and the expected axis number, as a lambda used as a plain
  // callback cannot capture. The axis number sits above the low byte, which holds the type 3: axis
  // 0 gives 0x003 and axis 5 gives 0x503.
  device->EnumObjects([](const DIDEVICEOBJECTINSTANCE* object, void* ref) {
    EXPECT_EQ(object->dwType, 3u + (static_cast<uint32_t>(*static_cast<int*>(ref)) << 8));
    ++*static_cast<int*>(ref);
    return static_cast<int>(kDIENUM_CONTINUE);
  }, &reported, 0);
  EXPECT_EQ(reported, 6);  // at most six axes are reported

  pad.m_Calibrated = true;
  for (int axis = 0; axis < 8; ++axis) PlatformPads::SetVirtualAxis(id, axis, 32767);
  PlatformPads::SetVirtualButton(id, 128, true);  // button 129
  PlatformPads::SetVirtualHat(id, 4, 2);          // the fifth hat
  device->EnumObjects(&SetUpAxis, device, 0);
  ASSERT_EQ(device->Poll(), 0u);
  const DIJOYSTATE2 state = Read(device);
  // All eight axes are pushed to the end, but only the six reported ones reach the record.
  EXPECT_EQ(state.lAxes[5], 1641);
  EXPECT_EQ(state.lAxes[6], 0);
  EXPECT_EQ(state.lAxes[7], 0);
  for (uint8_t button : state.rgbButtons) EXPECT_EQ(button, 0);
  for (uint32_t pov : state.rgdwPOV) EXPECT_EQ(pov, kCentred);
}

TEST_F(InputDeviceTest, UnacquiredDevicesAndWrongSizesLeaveTheRecordUntouched) {
  Attach("Pad", 0x0101);
  CreateInput();
  IDirectInputDevice8* devices[] = {Create(GUID_SysMouse), Create(GUID_SysKeyboard), CreatePad(0)};
  // In the order of the devices above: the mouse record is three 4-byte axes and eight button
  // bytes, the keyboard one byte for each of 256 keys, and the pad a whole DIJOYSTATE2.
  const uint32_t sizes[] = {20, 256, 272};
  for (int k = 0; k < 3; ++k) {
    IDirectInputDevice8* device = devices[k];
    // Larger than the biggest record of 272 bytes, so the byte after each record can be checked
    // and the wrong size 300 still lies within the array.
    uint8_t record[300];
    std::memset(record, 0xAB, sizeof record);
    EXPECT_EQ(device->GetDeviceState(sizes[k], record), kDIERR_NOTACQUIRED);
    // A result of 1 means that nothing changed: here there was nothing to release, and the second
    // Acquire below finds the device already acquired.
    EXPECT_EQ(device->Unacquire(), 1u);
    EXPECT_EQ(device->Acquire(), 0u);
    EXPECT_EQ(device->Acquire(), 1u);
    // The size must match exactly. A buffer that is too large is refused like one that is too
    // small, and so is 16, the size of the mouse record with four buttons.
    for (uint32_t wrong : {0u, 16u, sizes[k] - 1, sizes[k] + 1, 300u}) {
      EXPECT_EQ(device->GetDeviceState(wrong, record), kDIERR_INVALIDPARAM) << "kind " << k;
    }
    for (uint8_t byte : record) ASSERT_EQ(byte, 0xAB);
    EXPECT_EQ(device->GetDeviceState(sizes[k], record), 0u);
    EXPECT_EQ(record[sizes[k]], 0xAB);  // nothing past the record
    EXPECT_EQ(device->Unacquire(), 0u);
  }
  EXPECT_EQ(devices[0]->Poll(), 0u);  // keyboard and mouse polls do not look at the flag
  EXPECT_EQ(devices[1]->Poll(), 0u);
  EXPECT_EQ(devices[2]->Poll(), kDIERR_NOTACQUIRED);
}

TEST_F(InputDeviceTest, AnUnpluggedPadIsLostUntilARescanFindsItWithItsCalibration) {
  int id = Attach("Pad", 0x0101, 2, 1, 4);
  CreateInput();
  IDirectInputDevice8* device = AcquiredPad(0);
  BXGamePad* pad = device->GetGamePad();
  pad->m_Calibrated = true;
  // Differs from the default calibration on purpose: after the rescan a pad with default values
  // would read 1641 instead of 1550.
  pad->m_CalibMin[0] = 0;
  pad->m_CalibCenter[0] = 100;
  pad->m_CalibMax[0] = 200;

  Detach(id);
  DIJOYSTATE2 state;
  EXPECT_EQ(device->Poll(), kDIERR_INPUTLOST);
  EXPECT_EQ(device->GetDeviceState(sizeof state, &state), kDIERR_INPUTLOST);
  // Here 1 means the pad is gone, the same result as for a device that is already acquired. Only
  // IsAcquired tells the two apart.
  EXPECT_EQ(device->Acquire(), 1u);
  EXPECT_FALSE(device->IsAcquired());

  // The id is taken anew because SetVirtualAxis below must address the pad just attached.
  id = Attach("Pad", 0x0101, 2, 1, 4);  // plugged in again: the same key
  // Scans at once, since polls look for new pads only now and then. The device object needs no
  // replacing: it still refers to the same pad record, and Acquire works again.
  BXGamePadManager::Init();
  ASSERT_EQ(BXGamePadManager::m_deviceCount, 1u);
  EXPECT_EQ(BXGamePadManager::m_ConnectedGamePads[0], pad);
  EXPECT_EQ(device->Acquire(), 0u);
  PlatformPads::SetVirtualAxis(id, 0, 32767);
  ASSERT_EQ(device->Poll(), 0u);
  EXPECT_EQ(Read(device).lAxes[0], 1550);  // (255 - 100) / (200 - 100): the old calibration
}

TEST_F(InputDeviceTest, PadPollsRescanAboutOncePerSecondPerPad) {
  Attach("Pad One", 0x0101);
  CreateInput();
  IDirectInputDevice8* device = AcquiredPad(0);
  Attach("Pad Two", 0x0202);
  EXPECT_EQ(BXGamePadManager::m_deviceCount, 1u);
  // The second pad stays unnoticed until a poll rescans, and 121 polls of one device are enough to
  // include a rescan.
  for (int i = 0; i < 121; ++i) device->Poll();
  EXPECT_EQ(BXGamePadManager::m_deviceCount, 2u);
}

TEST_F(InputDeviceTest, KeyboardReadsTheKeysOfThePlatformsEvents) {
  ASSERT_TRUE(PlatformEvents::Init());
  CreateInput();
  IDirectInputDevice8* keyboard = Create(GUID_SysKeyboard);
  ASSERT_EQ(keyboard->Acquire(), 0u);
  // Taking events off the platform queue is what updates the keys, so the queue is emptied before
  // the keyboard is polled, though the events themselves are not looked at. The array is taken by
  // reference to keep sizeof at 256; as a pointer it would give a size that GetDeviceState
  // refuses.
  auto drainAndRead = [&](uint8_t (&keys)[256]) {
    PlatformEvent event;
    while (PlatformEvents::Poll(&event)) {
    }
    EXPECT_EQ(keyboard->Poll(), 0u);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), 0u);
  };
  uint8_t keys[256];
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyReturn, true));
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyA, true));
  drainAndRead(keys);
  for (int k = 0; k < 256; ++k) {
    EXPECT_EQ(keys[k], k == kKeyReturn || k == kKeyA ? 0x80 : 0) << "key " << k;
  }
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyReturn, false));
  drainAndRead(keys);
  EXPECT_EQ(keys[kKeyReturn], 0);
  EXPECT_EQ(keys[kKeyA], 0x80);
  // Down and up between two reads: down at the next read, once.
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyReturn, true));
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyReturn, false));
  drainAndRead(keys);
  EXPECT_EQ(keys[kKeyReturn], 0x80);
  drainAndRead(keys);
  EXPECT_EQ(keys[kKeyReturn], 0);
  PlatformEvents::Shutdown();
}

TEST_F(InputDeviceTest, MouseMovementAddsUpAndRestartsAtEachPoll) {
  CreateInput();  // relative mode
  IDirectInputDevice8* mouse = Create(GUID_SysMouse);
  ASSERT_EQ(mouse->Acquire(), 0u);
  Send(PlatformEventType::kMouseMotion, 3, -2);
  Send(PlatformEventType::kMouseMotion, 4, 1);
  PlatformEvent wheel;
  wheel.type = PlatformEventType::kMouseWheel;
  wheel.wheel = 2;
  BXMouse::EventHandler(wheel);
  DIMOUSESTATE2 state = ReadMouse(mouse);
  // Relative movement is summed: 3 + 4 = 7 and -2 + 1 = -1.
  EXPECT_EQ(state.lX, 7);
  EXPECT_EQ(state.lY, -1);
  EXPECT_EQ(state.lZ, 2);
  state = ReadMouse(mouse);
  EXPECT_EQ(state.lX, 0);
  EXPECT_EQ(state.lY, 0);
  EXPECT_EQ(state.lZ, 0);

  BXMouse::SetMode(kBXMouseAbsolute);
  Send(PlatformEventType::kMouseMotion, 5, 5, 10, 20);
  Send(PlatformEventType::kMouseMotion, 5, 5, 30, 40);  // positions replace each other
  state = ReadMouse(mouse);
  EXPECT_EQ(state.lX, 30);
  EXPECT_EQ(state.lY, 40);
  state = ReadMouse(mouse);  // no movement since: (0, 0), also in absolute mode
  EXPECT_EQ(state.lX, 0);
  EXPECT_EQ(state.lY, 0);

  // Button 3 goes down and up between two polls: it reads down at the next poll, once.
  Button(1, true);
  Button(3, true);
  Button(3, false);
  Button(9, true);  // no ninth button
  // Button events count from 1, so button n lands in rgbButtons[n - 1]. A 0 must be dropped, as it
  // would otherwise address the byte before the array.
  Button(0, true);
  state = ReadMouse(mouse);
  EXPECT_EQ(state.rgbButtons[0], 0x80);
  EXPECT_EQ(state.rgbButtons[2], 0x80);
  for (int b : {1, 3, 4, 5, 6, 7}) EXPECT_EQ(state.rgbButtons[b], 0) << "button " << b + 1;
  // Button 1 was held across the last poll and goes up through this event. Button 3 needs none:
  // its short press was used up by that poll.
  Button(1, false);
  state = ReadMouse(mouse);
  EXPECT_EQ(state.rgbButtons[0], 0);
  EXPECT_EQ(state.rgbButtons[2], 0);
}

}  // namespace
