/*
 * Replaces the platform's input devices beneath the device manager. Make hands out an interface
 * whose EnumDevices offers the pads; CreateDevice ties each device to one static record, and
 * GetDeviceState copies that record out at every read, so a test changes the input by writing the
 * statics between frames. The statics outlive a single test, so Clear comes before a test sets its
 * own count and records.
 */
#pragma once
// A scripted input interface for the binding tables: it enumerates a given number of pads and
// its devices return the records the test writes into ScriptedInput's statics (the keyboard's
// 256 bytes by platform key code, the mouse's record, each pad's record). Installed through
// VuvInputManager::SetInterfaceFactory.

#include <cstring>

#include "view/input/VuvDirectInput.h"
#include "view/input/VuvKeyboard.h"

struct ScriptedInput {
  static inline int padCount = 0;
  static inline uint8_t keys[256] = {};
  static inline DIMOUSESTATE2 mouse = {};
  static inline DIJOYSTATE2 pads[16] = {};

  static void Clear() {
    padCount = 0;
    std::memset(keys, 0, sizeof keys);
    mouse = DIMOUSESTATE2{};
    for (DIJOYSTATE2& pad : pads) {
      pad = DIJOYSTATE2{};
      // All ones is a centred hat; zero would read as pushed up.
      for (uint32_t& hat : pad.rgdwPOV) hat = 0xFFFFFFFFu;
    }
  }
  // Holds or releases a key given by its DIK code.
  static void Hold(uint8_t dik, bool down) {
    // The table is indexed by platform code, hence the translation; the high bit marks a key as
    // down.
    keys[VuvKeyboard::VuvKeyToMacKey[dik]] = down ? 0x80 : 0;
  }

  // Borrows its record and never frees it. It starts with one reference, held by whoever created
  // it, and deletes itself when the last is released.
  class Device final : public VuvDirectInputDevice {
   public:
    explicit Device(void* record, uint32_t size) : mRecord(record), mSize(size) {}
    uint32_t AddRef() override { return static_cast<uint32_t>(++mRefs); }
    uint32_t Release() override {
      if (--mRefs <= 0) delete this;
      return 0;
    }
    uint32_t Acquire() override { return 0; }
    uint32_t Unacquire() override { return 0; }
    uint32_t Poll() override { return 0; }
    uint32_t GetDeviceState(uint32_t size, void* state) override {
      // A reader whose structure has another size gets an error and no partial copy.
      if (size != mSize) return kDIERR_INVALIDPARAM;
      std::memcpy(state, mRecord, size);
      return 0;
    }
    uint32_t SetDataFormat(const void*) override { return 0; }
    uint32_t SetCooperativeLevel(uint32_t) override { return 0; }
    uint32_t SetProperty(uint32_t, const DIPROPHEADER*) override { return 0; }
    uint32_t EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACK, void*, uint32_t) override { return 0; }

   private:
    void* mRecord;
    uint32_t mSize;
    int mRefs = 1;
  };

  class Interface final : public VuvDirectInput {
   public:
    uint32_t AddRef() override { return static_cast<uint32_t>(++mRefs); }
    uint32_t Release() override {
      if (--mRefs <= 0) delete this;
      return 0;
    }
    uint32_t CreateDevice(const _GUID& guid, VuvDirectInputDevice** device) override {
      // The first GUID field picks out keyboard and mouse; a pad is found by the index in Data3.
      if (guid.Data1 == GUID_SysKeyboard.Data1) {
        *device = new Device(keys, sizeof keys);
      } else if (guid.Data1 == GUID_SysMouse.Data1) {
        *device = new Device(&mouse, sizeof mouse);
      } else if (guid.Data3 < 16) {
        *device = new Device(&pads[guid.Data3], sizeof(DIJOYSTATE2));
      } else {
        *device = nullptr;
        return kDIERR_INVALIDPARAM;
      }
      return 0;
    }
    uint32_t EnumDevices(uint32_t, LPDIENUMDEVICESCALLBACK callback, void* ref,
                         uint32_t) override {
      // A count above 16 is still enumerated in full, but CreateDevice refuses pads beyond the
      // sixteenth record.
      for (int i = 0; i < padCount; ++i) {
        DIDEVICEINSTANCE instance{};
        instance.dwSize = sizeof instance;
        // CreateDevice gets this index back to choose the record; Data1 stays zero, so no pad
        // passes for the keyboard or mouse.
        instance.guidInstance.Data3 = static_cast<uint16_t>(i);
        instance.dwDevType = kDIDEVTYPE_GAMEPAD;
        if (callback(&instance, ref) == kDIENUM_STOP) break;
      }
      return 0;
    }

   private:
    int mRefs = 1;
  };

  static uint32_t Make(VuvDirectInput** out) {
    *out = new Interface;
    return 0;
  }
};
