#pragma once
// The water's configuration keys: the items of the water manager's scope in an effect chunk
// ("fx__", an "Effect" item naming "Water"). The hex values are the keys the data carries.

#include <cstdint>

namespace water_keys {

// Read by VuvWater::ReadConfig.
inline constexpr uint32_t kOscillationEnable = 0x12E39AF3;  // 1 integer
inline constexpr uint32_t kOceanEnable = 0xA69C431A;        // 1 integer
inline constexpr uint32_t kFlatOceanEnable = 0xA015E2FF;    // 1 integer
inline constexpr uint32_t kLowResRatio = 0x807B1583;        // 1 integer
inline constexpr uint32_t kPatchDivisions = 0x009036EB;     // 2 integers
inline constexpr uint32_t kWindDirection = 0x415E2B30;      // 2 numbers x, z
inline constexpr uint32_t kWindSpeed = 0x13901A72;          // 1 number
inline constexpr uint32_t kPhillipsConstant = 0xD25EF90A;   // 1 number
inline constexpr uint32_t kScrollVelocity = 0x32741C32;     // 2 numbers u, v
inline constexpr uint32_t kTextureTiles = 0x713A7CC9;       // 2 numbers u, v
inline constexpr uint32_t kTextureName = 0x35A83D43;        // 1 name
inline constexpr uint32_t kFoamTextureName = 0x56E7ACB7;    // 1 name
inline constexpr uint32_t kFoamTiles = 0xDCB91B88;          // 2 numbers u, v

// Read by the device half (colours, fresnel range, animated texture sets).
inline constexpr uint32_t kRefractionColor = 0x5AA5A3BD;     // 3 or 4 numbers 0..255
inline constexpr uint32_t kRefractionColorAlt = 0x72E43B50;  // the same
inline constexpr uint32_t kReflectionColor = 0x8A81DE8B;     // 3 or 4 numbers
inline constexpr uint32_t kUnderwaterColor = 0x362C5FFF;     // 3 or 4 numbers
inline constexpr uint32_t kFresnelMinMax = 0x8F7CFA82;       // 2 numbers
inline constexpr uint32_t kNormalMapTextures = 0xEAC587AC;   // base name, frame count, rate
inline constexpr uint32_t kBumpMapTextures = 0x11D65039;     // base name, frame count, rate
inline constexpr uint32_t kSpecularMaskTextures = 0xC0311180;  // base name, frame count, rate
inline constexpr uint32_t kSpecularMaskTiles = 0xE938342C;   // 2 numbers
inline constexpr uint32_t kSpecularMaskScroll = 0xDD976C44;  // 2 numbers
inline constexpr uint32_t kFarSceneRange = 0x01192B7B;       // 1 number

}  // namespace water_keys
