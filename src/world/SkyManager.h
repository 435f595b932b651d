#pragma once
// SkyManager: the entry point of a level's sky. Read takes one "sky_" chunk, a compiled
// configuration, and hands its top-level scopes on: the sky information (render ranges,
// ambient colours, reflection fog colour) and the sun information (direction, colour, shadow
// colour) end in the renderer's and light system's settings at once, in file order, and stay
// until something else sets them; the manager keeps no state of its own. The sky information
// can make the dome (SkyDome), which then reads the dome scope; each sky object scope is one
// class of SkyObjectManager. Main thread only.

#include <cstdint>

class VekConfig;
class VekFileChunk;

class SkyManager {
 public:
  // Top-level keys of the "sky_" configuration.
  static constexpr uint32_t kSkyInfo = 0x06C0D3E6;
  static constexpr uint32_t kSunInfo = 0x3780C8F9;
  static constexpr uint32_t kDomeInfo = 0x185AB6C2;
  static constexpr uint32_t kSkyObject = 0xB7E0C3F5;
  static constexpr uint32_t kSkyName = 0xA99AEB4F;  // the only top-level key without a scope
  // Sun information.
  static constexpr uint32_t kAngle = 0xAD544418;  // 1 or 2 angles in degrees
  static constexpr uint32_t kColor = 0x3D7E6258;
  static constexpr uint32_t kShadowColor = 0x6E793144;
  // Sky information.
  static constexpr uint32_t kDomeEnable = 0xAF8BB8CE;
  static constexpr uint32_t kReflectionFogColor = 0x91E9C28B;
  static constexpr uint32_t kNearSceneRange = 0x50551C9A;
  static constexpr uint32_t kFarSceneRange = 0x01192B7B;
  static constexpr uint32_t kAmbientColor = 0x627EBB4A;
  static constexpr uint32_t kCharacterAmbientColor = 0xCDA12257;
  static constexpr uint32_t kVehicleAmbientColor = 0x47C6806C;
  static constexpr uint32_t kTopAmbientColor = 0xF03EE75F;
  static constexpr uint32_t kBottomAmbientColor = 0xBE437671;

  // Reads a "sky_" chunk. Unknown top-level keys lose their scope, read and dropped.
  static void Read(VekFileChunk& chunk);
  // The items of a sun information scope, in file order; other keys are ignored.
  static void ReadSunInfo(VekConfig& scope);
  // The items of a sky information scope, in file order; other keys and value counts are
  // ignored.
  static void ReadSkyInfo(VekConfig& scope);
  // Mission start: builds the dome, if there is one.
  static void Activate();
  // State start: nothing to do.
  static void Init();
  // State end: the dome, its stars and its fog plane go.
  static void Reset();
};
