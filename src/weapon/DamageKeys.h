#pragma once
// The damage keys that ordnance and explosion definitions share: the amount and the scale per
// target category, single or by group. A group key and the single keys write the same fields;
// the last line read wins.

#include <cstdint>

#include "weapon/DamageDesc.h"

namespace weapon_detail {

// Sets the field of a damage key from "%f"; false when the key is not one of them.
bool SetDamageProperty(DamageDesc& damage, uint32_t hash, const char* value);

// Light colours: four values give R, G, B each times A / 255 and A 255; three give them as read
// with A 255; fewer leave the colour unchanged. The numbers are decimal ("%d %d %d %d", so "064"
// is 64); a weapon's muzzle light takes C integers ("%i", with "0x" and octal "0" prefixes).
enum class ColorDigits { kDecimal, kPrefixed };
void SetLightColor(uint8_t (&rgba)[4], const char* value, ColorDigits digits = ColorDigits::kDecimal);

}  // namespace weapon_detail
