/*
 * Turns property text into damage numbers and light colours. A damage key is looked up by hash in
 * a table that maps it to the base amount or to a run of scale slots.
 */
#include "weapon/DamageKeys.h"

#include "entity/PropertyValue.h"

namespace weapon_detail {

namespace {

// One key: the amount (first -1) or the scales first..last.
struct DamageKey {
  uint32_t hash;
  int first, last;
};

// The ranges overlap, so the last property set wins: HealthScale overwrites slots 0 to 2,
// including a PersonScale read before it.
const DamageKey kDamageKeys[] = {
    {0x59E94C40, -1, -1},  // Damage
    {0x47D0E794, -1, -1},  // MaxDamage
    {0x0BB94602, 0, 0},    // PersonScale
    {0x9AA17A49, 1, 1},    // AnimalScale
    {0x338A07CD, 2, 2},    // DroidScale
    {0x6CCDC5EF, 3, 3},    // VehicleScale
    {0xD0545C72, 7, 7},    // ShieldScale
    {0xC37970CF, 0, 2},    // HealthScale
    {0xA0BB60CE, 3, 6},    // ArmorScale
    {0x02168F61, 4, 6},    // BuildingScale
};

}  // namespace

bool SetDamageProperty(DamageDesc& damage, uint32_t hash, const char* value) {
  for (const DamageKey& k : kDamageKeys) {
    if (k.hash != hash) continue;
    float f = 0.0f;
    // A known key with an unreadable number still counts as handled, and the old value stays.
    if (!entity_detail::ReadFloat(value, f)) return true;
    if (k.first < 0) {
      damage.damage = f;
    } else {
      for (int i = k.first; i <= k.last; ++i) damage.scale[i] = f;
    }
    return true;
  }
  return false;
}

void SetLightColor(uint8_t (&rgba)[4], const char* value, ColorDigits digits) {
  int read[4] = {255, 255, 255, 255};
  const auto readOne = digits == ColorDigits::kPrefixed ? entity_detail::ReadInteger : entity_detail::ReadDecimal;
  int n = 0;
  while (n < 4 && readOne(value, read[n])) ++n;
  if (n < 3) return;
  // A fourth number dims the other three: 200 with a fourth of 128 becomes 200 * 128 / 255 = 100.
  for (int i = 0; i < 3; ++i) rgba[i] = uint8_t(n == 4 ? read[i] * read[3] / 255 : read[i]);
  rgba[3] = 255;
}

}  // namespace weapon_detail
