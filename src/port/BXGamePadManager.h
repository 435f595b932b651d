#pragma once
// BXGamePadManager: finds the game pads, keeps one BXGamePad per physical pad for the whole
// run (under its key, never removed), and loads and saves their calibration in the file
// "gamepads.cfg".
//
// A scan (Init) walks the platform's current device list: the first four pads found become
// the connected pads, in that order. A pad found by the scan before and still plugged in is
// only marked present again; a pad seen for the first time, or again after it was gone, is
// set up (BXGamePad::Init) and keeps its calibration.
//
// The calibration file is a sequence of 388-byte records without header or count, every
// field a big-endian 32-bit integer (detail/GamePadConfigLayout.h). It is read from the save
// folder ($XDG_DATA_HOME/Korvalen/), else from the data folder, and written to the save
// folder through a temporary file renamed over the old one, so an interrupted save leaves
// the old file whole.
//
// Main thread only.

#include <cstdint>
#include <compare>
#include <map>

#include "port/BXGamePad.h"
#include "port/BXMallocNew.h"

class BXGamePadManager {
 public:
  static constexpr int kMaxConnected = 4;
  // Records read from one file at most; a longer file is not a calibration file.
  static constexpr int kMaxConfigRecords = 1024;

  // A pad's key; ordered by location, manufacturer, product and version as unsigned numbers.
  struct GamePadKey {
    uint32_t locationID = 0;
    uint32_t manufacturerID = 0;
    uint32_t productID = 0;
    uint32_t version = 0;
    auto operator<=>(const GamePadKey&) const = default;
  };

  // One record of the calibration file.
  struct GamePadConfig {
    GamePadKey key;
    int32_t min[BXGamePad::kCalibratedAxes] = {};
    int32_t center[BXGamePad::kCalibratedAxes] = {};
    int32_t max[BXGamePad::kCalibratedAxes] = {};
  };

  template <class V>
  using Map = std::map<GamePadKey, V, std::less<GamePadKey>,
                       BXMallocAllocator<std::pair<const GamePadKey, V>>>;

  static Map<BXGamePad> m_GamePads;                       // every pad seen since start
  static BXGamePad* m_ConnectedGamePads[kMaxConnected];   // in the order of the latest scan
  static uint32_t m_deviceCount;                          // valid entries of the above
  static Map<GamePadConfig> m_Config;                     // records read or written

  // Scans the pads (opening the platform's pad system on first use).
  static void Init();
  // Releases every pad's device and force feedback and closes the platform's pad system;
  // pads and calibration stay known for the next Init.
  static void Close();

  // Reads the calibration file: whole records only (bytes after the last whole one are
  // ignored, with a warning); each is kept in m_Config (a later record of the same key
  // replaces an earlier one) and applied to the connected pad of its key, which becomes
  // calibrated. A missing file loads nothing.
  static void LoadConfig(const char* name);
  // Writes one record per connected pad (records of pads not connected now are dropped).
  // On any failure the old file stays as it was (with a warning).
  static void SaveConfig(const char* name);

  // The key of a pad's device (all zero without one).
  static GamePadKey KeyOf(const BXGamePad& pad);

  // Forgets every pad and record (tests: a fresh run). Close first; no pad device may
  // outlive it.
  static void Forget();
};
