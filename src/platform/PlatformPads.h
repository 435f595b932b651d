#pragma once
// PlatformPads: joysticks and game pads. The device list is the system's current one, so pads
// can come and go between two calls of Update; an opened pad (PlatformPad) notices when its
// device is unplugged and then reads nothing until it is opened again.
//
// Every pad has a stable 16-byte key: {location, vendor, product, product version}, where the
// location is a 32-bit hash of the device's path (of its GUID when it has no path, as virtual
// pads have none), so a pad keeps its key when it is plugged in again at the same place.
//
// Element values are the engine's raw units: axes 0..255 (the system's -32768..32767 shifted
// down by 8 bits, so the centre reads 127 or 128), hats 0..7 clockwise from up (0 up, 2 right,
// 4 down, 6 left) and 8 when centred, buttons 1 pressed and 0 released. Values change only in
// Update.
//
// Force feedback is one sine effect (period 200 ms, full magnitude, endless) made through the
// system's haptic interface when the pad has one; otherwise a pad whose joystick can rumble
// counts as vibrating too.
//
// Virtual pads stand in for real ones in tests: they need no device and no display.
//
// Main thread only. Init and Shutdown nest; every PlatformPad must be destroyed before the
// last Shutdown.

#include <cstdint>
#include <memory>
#include <string>

struct PlatformPadKey {
  uint32_t location = 0;  // hash of the device path (or GUID)
  uint32_t vendor = 0;    // USB vendor id, 0 when unknown
  uint32_t product = 0;   // USB product id, 0 when unknown
  uint32_t version = 0;   // product version, 0 when unknown
};

// One opened pad.
class PlatformPad {
 public:
  static constexpr int kHatCentred = 8;

  ~PlatformPad();
  PlatformPad(const PlatformPad&) = delete;
  PlatformPad& operator=(const PlatformPad&) = delete;

  const PlatformPadKey& Key() const;
  const std::string& Name() const;  // UTF-8, may be empty
  int AxisCount() const;
  int HatCount() const;
  int ButtonCount() const;
  // False once the device has been unplugged; it stays false for this object.
  bool IsAttached() const;

  // Values as of the last PlatformPads::Update; an index out of range reads as released
  // (axis 0, hat centred, button 0).
  int AxisValue(int axis) const;
  int HatValue(int hat) const;
  int ButtonValue(int button) const;

  // Sets up force feedback: the sine effect on the haptic device where there is one, else
  // the joystick's rumble. True when the pad can vibrate afterwards. Calling it again
  // releases the earlier set-up first.
  bool OpenForceFeedback();
  // Releases the effect and the haptic device; safe without them.
  void CloseForceFeedback();
  bool HasVibration() const;

 private:
  friend class PlatformPads;
  struct Impl;
  explicit PlatformPad(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> mImpl;
};

class PlatformPads {
 public:
  // Opens the joystick system (and the haptic one, whose failure only means no force
  // feedback). False when joysticks cannot be opened at all.
  static bool Init();
  static void Shutdown();
  static bool IsOpen();

  // Refreshes the device list (plugged and unplugged pads) and the values of opened pads.
  static void Update();
  // The pads in the current list, in the system's order.
  static int Count();
  // The key of pad index (0 .. Count() - 1); false for an index out of range.
  static bool GetKey(int index, PlatformPadKey* out);
  // Opens pad index; null when it cannot be opened.
  static std::unique_ptr<PlatformPad> Open(int index);

  // ---- virtual pads (tests) ----
  struct VirtualPad {
    const char* name = "";  // distinct names give distinct keys
    uint16_t vendor = 0;
    uint16_t product = 0;
    int axes = 0;
    int hats = 0;
    int buttons = 0;
    bool rumble = false;    // the pad's joystick can rumble
  };
  // Plugs a virtual pad in; returns its id (not an index), or -1. The pad stays until it is
  // detached or the last Shutdown.
  static int AttachVirtual(const VirtualPad& pad);
  static bool DetachVirtual(int id);
  // Raw system values: axes -32768..32767, hats in the engine's 0..8, buttons down or up.
  // They show after the next Update.
  static bool SetVirtualAxis(int id, int axis, int16_t value);
  static bool SetVirtualHat(int id, int hat, int value);
  static bool SetVirtualButton(int id, int button, bool down);
};
