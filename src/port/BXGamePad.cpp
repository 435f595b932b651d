/*
 * Maps a platform pad's axes, hats and buttons onto one fixed slot table and copies their current
 * values into it. Init takes over the device and fills m_Elements, ReadValues then follows that
 * table, and Release lets the device go. Calibration lives outside this cycle, so it survives a
 * device being released and set up again.
 */
#include "port/BXGamePad.h"

#include <algorithm>

#include "platform/PlatformPads.h"

BXGamePad::BXGamePad() {
  std::fill(std::begin(m_Elements), std::end(m_Elements), int16_t{-1});
  std::fill(std::begin(m_CalibMin), std::end(m_CalibMin), 0);
  std::fill(std::begin(m_CalibCenter), std::end(m_CalibCenter), 0);
  std::fill(std::begin(m_CalibMax), std::end(m_CalibMax), 0);
  std::fill(std::begin(m_Values), std::end(m_Values), 0);
}

BXGamePad::~BXGamePad() { Release(); }

void BXGamePad::Init(std::unique_ptr<PlatformPad> device) {
  // Must come first: it closes force feedback on the old device before that is replaced, and it
  // clears the presence flag set again below.
  Release();
  m_Device = std::move(device);
  m_AxisCount = m_ButtonCount = m_HatCount = 0;
  std::fill(std::begin(m_Elements), std::end(m_Elements), int16_t{-1});
  std::fill(std::begin(m_Values), std::end(m_Values), 0);
  // Hats read centred until they are read, not "up".
  std::fill(m_Values + kFirstHatSlot, m_Values + kFirstButtonSlot, kHatCentred);
  if (!m_Device) return;
  m_Present = true;
  m_AxisCount = static_cast<uint32_t>(std::min(m_Device->AxisCount(), kAxisSlots));
  m_HatCount = static_cast<uint32_t>(std::min(m_Device->HatCount(), kHatSlots));
  m_ButtonCount = static_cast<uint32_t>(std::min(m_Device->ButtonCount(), kButtonSlots));
  for (uint32_t i = 0; i < m_AxisCount; ++i) m_Elements[i] = static_cast<int16_t>(i);
  for (uint32_t i = 0; i < m_HatCount; ++i) m_Elements[kFirstHatSlot + i] = static_cast<int16_t>(i);
  for (uint32_t i = 0; i < m_ButtonCount; ++i) {
    m_Elements[kFirstButtonSlot + i] = static_cast<int16_t>(i);
  }
  // A calibrated pad keeps its numbers on a reconnect. Axis slot 31 has no calibration entry, so
  // the loop ends at slot 30.
  if (!m_Calibrated) {
    for (int i = 0; i < kCalibratedAxes; ++i) {
      if (m_Elements[i] < 0) continue;
      m_CalibMin[i] = kDefaultMinimum;
      m_CalibCenter[i] = kDefaultCentre;
      m_CalibMax[i] = kDefaultMaximum;
    }
  }
  m_Device->OpenForceFeedback();
}

void BXGamePad::Release() {
  // Force feedback is closed while the device object still exists.
  if (m_Device) m_Device->CloseForceFeedback();
  m_Device.reset();
  m_Present = false;
  m_WasPresent = false;
}

void BXGamePad::ReadValues() {
  if (!m_Device) return;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const int element = m_Elements[slot];
    // Empty slots keep what Init stored: 8 for hats, 0 for axes and buttons.
    if (element < 0) continue;
    if (slot < kFirstHatSlot) {
      m_Values[slot] = m_Device->AxisValue(element);
    } else if (slot < kFirstButtonSlot) {
      m_Values[slot] = m_Device->HatValue(element);
    } else {
      m_Values[slot] = m_Device->ButtonValue(element);
    }
  }
}

bool BXGamePad::HasVibration() const { return m_Device && m_Device->HasVibration(); }

bool BXGamePad::IsConnected() const { return m_Present && m_Device && m_Device->IsAttached(); }
