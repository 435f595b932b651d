#pragma once
// FakeDirectInput, FakeInputDevice: the substitute input interface, installed when the game
// has no real one (no-render mode, a failed creation, a replayed run that had none, and as the
// stand-in for a replayed run's devices). Everything succeeds and nothing is reported:
// EnumDevices finds no device, GetDeviceState leaves the caller's record untouched, so the
// keyboard (which clears its state before reading) sees no key and the mouse never moves.
//
// Main thread only.

#include <cstdint>

#include "view/input/VuvDirectInput.h"

class FakeInputDevice final : public VuvDirectInputDevice {
 public:
  uint32_t AddRef() override { return static_cast<uint32_t>(++mRefs); }
  // Drops a reference; at 0 or below the device deletes itself. Returns 0.
  uint32_t Release() override;
  uint32_t Acquire() override { return kDI_OK; }
  uint32_t Unacquire() override { return kDI_OK; }
  uint32_t Poll() override { return kDI_OK; }
  uint32_t GetDeviceState(uint32_t, void*) override { return kDI_OK; }
  uint32_t SetDataFormat(const void*) override { return kDI_OK; }
  uint32_t SetCooperativeLevel(uint32_t) override { return kDI_OK; }
  uint32_t SetProperty(uint32_t, const DIPROPHEADER*) override { return kDI_OK; }
  uint32_t EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACK, void*, uint32_t) override { return kDI_OK; }

  // Substitute devices alive now (tests: each is deleted by its last Release).
  static int LiveCount();

  FakeInputDevice();
  ~FakeInputDevice() override;

 private:
  int32_t mRefs = 1;
};

class FakeDirectInput final : public VuvDirectInput {
 public:
  uint32_t AddRef() override { return static_cast<uint32_t>(++mRefs); }
  uint32_t Release() override;
  // Always a new FakeInputDevice with one reference, whatever the id; returns 0.
  uint32_t CreateDevice(const _GUID& guid, VuvDirectInputDevice** device) override;
  uint32_t EnumDevices(uint32_t, LPDIENUMDEVICESCALLBACK, void*, uint32_t) override {
    return kDI_OK;
  }

 private:
  int32_t mRefs = 1;
};
