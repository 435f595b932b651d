#pragma once
// BXGamePad: one physical game pad, kept for the whole run under its key (BXGamePadManager).
// Its elements sit in fixed slots: 0 to 31 axes (in the platform's order), 32 to 35 hats,
// 36 to 163 buttons 1 to 128; further elements are not mapped. Values are raw platform
// units (axes 0..255, hats 0..7 clockwise from up and 8 centred, buttons 0 or 1), slot for
// slot; they are read only once the pad is calibrated, so an uncalibrated pad reports
// centred axes and hats and no buttons.
//
// Calibration (minimum, centre, maximum per axis slot 0 to 30) defaults to 50/127/205 for
// the axes the pad has; the calibrated flag is set only by the calibration file or the
// calibration screen, which write these public arrays directly.
//
// The pad owns its opened platform device and its force feedback; both are released when the
// pad is set up again, released by the manager, or destroyed. Main thread only.

#include <cstdint>
#include <memory>

class PlatformPad;

class BXGamePad {
 public:
  static constexpr int kAxisSlots = 32;
  static constexpr int kHatSlots = 4;
  static constexpr int kButtonSlots = 128;
  static constexpr int kFirstHatSlot = kAxisSlots;                   // 32
  static constexpr int kFirstButtonSlot = kFirstHatSlot + kHatSlots;  // 36
  static constexpr int kSlotCount = kFirstButtonSlot + kButtonSlots;  // 164
  static constexpr int kCalibratedAxes = 31;
  static constexpr int kHatCentred = 8;
  static constexpr int kDefaultMinimum = 50;
  static constexpr int kDefaultCentre = 127;
  static constexpr int kDefaultMaximum = 205;

  BXGamePad();
  ~BXGamePad();
  BXGamePad(const BXGamePad&) = delete;
  BXGamePad& operator=(const BXGamePad&) = delete;

  // Takes the device (null for none), maps its elements, gives uncalibrated axes the
  // default calibration and sets up force feedback. A device and force feedback held
  // before are released first.
  void Init(std::unique_ptr<PlatformPad> device);
  // Releases force feedback and the device; the pad is no longer present.
  void Release();
  // Reads the value of every slot that holds an element (the platform's values as of its
  // last update).
  void ReadValues();

  bool HasVibration() const;
  // Present at the latest scan and its device still plugged in.
  bool IsConnected() const;
  PlatformPad* Device() const { return m_Device.get(); }

  // The platform element of each slot (its axis, hat or button number), -1 for none.
  int16_t m_Elements[kSlotCount];
  int32_t m_CalibMin[kCalibratedAxes];
  int32_t m_CalibCenter[kCalibratedAxes];
  int32_t m_CalibMax[kCalibratedAxes];
  bool m_Calibrated = false;
  int32_t m_Values[kSlotCount];
  uint32_t m_AxisCount = 0;
  uint32_t m_ButtonCount = 0;
  uint32_t m_HatCount = 0;
  bool m_Present = false;     // found by the latest scan
  bool m_WasPresent = false;  // found by the scan before

 private:
  std::unique_ptr<PlatformPad> m_Device;
};
