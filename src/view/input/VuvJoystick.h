#pragma once
// VuvJoystick: one game-pad slot. A pad found at start-up is opened into the next free slot
// (axes set to -16384 .. 16384 with a dead zone of 3276/10000); every frame it reads the pad
// through the journal into eight normalised axes (-1 .. 1) and a 64-bit mask of buttons 0-31
// (bits 0-31) and hat directions (bit 32 + 4h up, + 1 right, + 2 down, + 3 left), with the
// edges of the frame. Its left stick also moves the mouse cursor, about 256 pixels a second
// at full deflection.
//
// The whole pad state is journalled (presence at start-up, the poll and read results, the
// mask and the eight axis values each frame), so a run recorded with pads replays with
// stand-in devices.
//
// Main thread only.

#include <cstdint>

class VuvDirectInputDevice;
struct DIDEVICEINSTANCE;
struct DIDEVICEOBJECTINSTANCE;

class VuvJoystick {
 public:
  static constexpr int kAxisCount = 8;
  static constexpr int32_t kAxisRange = 16384;
  static constexpr uint32_t kDeadZone = 3276;

  VuvJoystick() = default;
  virtual ~VuvJoystick();
  VuvJoystick(const VuvJoystick&) = delete;
  VuvJoystick& operator=(const VuvJoystick&) = delete;

  // No device, the port stored, not acquired.
  void Init(uint8_t port);
  // Opens the pad of an enumerated instance into this slot; false when the slot is taken or
  // the device cannot be created or set up.
  bool pcCreateDevice(const DIDEVICEINSTANCE* instance);
  // Playback: the slot gets a silent stand-in for the recorded pad.
  void InsertStandIn();
  void Insert();
  void Release();
  void Update(float dt);
  bool Exists() const { return mDevice != nullptr; }
  // A pad is in the slot (the binding pass asks whether a port's pad is connected).
  bool IsConnected() const { return mDevice != nullptr && mAcquired; }
  void SetLightEngine(float) {}
  void SetHeavyEngine(float) {}

  // The mask bits of a hat reading (hundredths of a degree clockwise from up) for hat h.
  static uint64_t HatBits(uint32_t reading, int hat);
  static int EnumObjectsCallback(const DIDEVICEOBJECTINSTANCE* object, void* joystick);

  uint8_t mPort = 0;
  bool mAcquired = false;
  float mAxes[kAxisCount] = {};  // X, Y, Z, Rx, Ry, Rz, slider 0, slider 1; -1 .. 1
  uint64_t mButtons = 0;
  uint64_t mPressed = 0, mReleased = 0;

 private:
  VuvDirectInputDevice* mDevice = nullptr;
  uint8_t mState[272] = {};  // the device's DIJOYSTATE2 record
};
