/*
 * Counts references for the substitute objects and keeps one program-wide tally of live devices.
 */
#include "view/input/FakeDirectInput.h"

namespace {
int sLiveDevices = 0;
}  // namespace

FakeInputDevice::FakeInputDevice() { ++sLiveDevices; }
FakeInputDevice::~FakeInputDevice() { --sLiveDevices; }
int FakeInputDevice::LiveCount() { return sLiveDevices; }

uint32_t FakeInputDevice::Release() {
  // The count starts at 1, so a Release without any AddRef deletes the device.
  if (--mRefs <= 0) delete this;
  return 0;
}

uint32_t FakeDirectInput::Release() {
  if (--mRefs <= 0) delete this;
  return 0;
}

uint32_t FakeDirectInput::CreateDevice(const _GUID&, VuvDirectInputDevice** device) {
  *device = new FakeInputDevice;
  return kDI_OK;
}
