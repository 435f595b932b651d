/*
 * Turns weapon class data into the definitions that weapons share. Read goes through
 * ReadClassChunk, and each property reaches SetProperty as a key hash and a text. SetProperty
 * searches the tables first and the switch after them, and ignores a key that neither knows.
 * Several properties write the same field or build on an earlier one, so their order in the data
 * matters. A charged weapon is a chain of definitions linked by nextCharge, each a derived copy
 * that takes the properties following its NextCharge, and the last one links to itself once
 * reading ends.
 */
#include "weapon/WeaponClass.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/VekFileChunk.h"
#include "core/VekMemChunk.h"
#include "core/VekMatrix.h"
#include "effects/SKEffectClass.h"
#include "entity/GameHooks.h"
#include "entity/PropertyValue.h"
#include "render/VuvModel.h"
#include "view/CameraManager.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/Weapon.h"
#include "weapon/detail/ClassChunkRead.h"
#include "weapon/DamageKeys.h"

namespace {

using entity_detail::ReadInteger;
using entity_detail::SetDecimal;
using entity_detail::SetFlag;
using entity_detail::SetFloat;

constexpr float kDegToRad = 0.017453292f;

// Property keys (the hex values are the keys; several names do not hash to them).
enum : uint32_t {
  kOrdnance = 0x399BF05D, kOrdnanceName = 0xF8899C5E, kRoundsPerClip = 0x7BFF9EC9,
  kAmmoPerShot = 0x222090F6, kReloadTime = 0x9FC1A1AD, kAltReloadTime = 0x136A7450,
  kHeatPerShot = 0x67CFFD1A, kHeatRecoverRate = 0x57E7BBA3, kHeatThreshold = 0x5621511E,
  kZoomMin = 0x1881B1A6, kZoomMax = 0x2A96E8B4, kZoomRate = 0x9573FB20,
  kZoomTurnDivisorMin = 0xB7226D43, kZoomTurnDivisorMax = 0xAD37783D,
  kZoomFirstPerson = 0x14EC7E1D, kTriggerSingle = 0xED9D56DB, kExtremeRange = 0x8474EA2C,
  kLockOnRange = 0x7F012F70, kLockOnAngle = 0x3935C7CA, kAutoAimSize = 0x7DBE88FA,
  kExtraAngle = 0xC915B156, kSniperScope = 0xF15AAEB2, kMinRange = 0x1EF25B6C,
  kOptimalRange = 0x778F9AAE, kMaxRange = 0x43BCEBE6, kTargetAll = 0x5136C56B,
  kAnimationBank = 0xA7678F8F, kGeometryName = 0x47C86B4A, kFirePointName = 0x4274FC96,
  kHighResGeometry = 0x8B3185DD, kWeaponName = 0xFBF47DBA, kIconTexture = 0x8DDBEB4B,
  kReticuleTexture = 0x617E2F93, kScopeTexture = 0x32E2A37A, kFireAnim = 0x5C0246C4,
  kChargeSoundPitch = 0x12586DAE, kOverheatSoundPitch = 0xB52F4E1A, kFireSoundStop = 0x22624B58,
  kChargeUpEffect = 0x18C5F75D, kMuzzleFlashEffect = 0x39AAA863, kFlashModelName = 0x1F63537B,
  kFlashModelScale = 0x86FDC077, kFlashWidth = 0x94650003, kFlashLength = 0xB7B2D011,
  kFlashColor = 0xEB4230AC, kFlashLightColor = 0xF2E54D72, kFlashLightRadius = 0x83EEA041,
  kFlashLightDuration = 0xA3BFD787, kMuzzleFlash = 0xCFCCCBCE, kBarrageMin = 0x1AA5EC35,
  kBarrageMax = 0x04BAE44B, kBarrageDelay = 0xFFCC84B2, kNextCharge = 0x8316F444,
};

// Keys that read one float with "%f" into a field.
struct FloatKey {
  uint32_t key;
  // A pointer to member, so one table serves every definition: the loop in SetProperty applies it
  // to this.
  float WeaponClass::*field;
};
// Keys that read "%f" into one element of a float array field.
struct ArrayKey {
  uint32_t key;
  int which;  // 0 recoil rumble, 1 charge rumble
  int index;
};
// Keys whose integer sets or clears one bit of a mask.
struct BitKey {
  uint32_t key;
  uint32_t WeaponClass::*mask;
  uint32_t bit;
};
// Keys that name a sound.
struct SoundKey {
  uint32_t key;
  // Null in the foley rows, which write foleySounds at the index below instead.
  GameSound WeaponClass::*field;
  int foley;  // -1: field; else the foley index
};

// Only for fields stored as read. A key listed here returns before the switch, so a property that
// needs a limit, a conversion or a second field has to be handled there and left out of this
// table.
const FloatKey kFloatKeys[] = {
    {kHeatPerShot, &WeaponClass::heatPerShot},
    {kHeatThreshold, &WeaponClass::heatThreshold},
    {kZoomRate, &WeaponClass::zoomRate},
    {kMinRange, &WeaponClass::minRange},
    {kOptimalRange, &WeaponClass::optimalRange},
    {kChargeSoundPitch, &WeaponClass::chargeSoundPitch},
    {kOverheatSoundPitch, &WeaponClass::overheatSoundPitch},
    {kFlashModelScale, &WeaponClass::flashModelScale},
    {kFlashWidth, &WeaponClass::flashWidth},
    {kFlashLength, &WeaponClass::flashLength},
    {kFlashLightRadius, &WeaponClass::flashLightRadius},
    {kFlashLightDuration, &WeaponClass::flashLightDuration},
    {kBarrageDelay, &WeaponClass::mBarrageDelay},
};

const ArrayKey kArrayKeys[] = {
    {0x12BA9F01, 0, 0}, {0xCF3649E6, 0, 1}, {0x903574D1, 0, 2}, {0x4B92A06A, 0, 3},  // recoil
    {0x7CD21CEA, 0, 4}, {0xB7C581AD, 0, 5}, {0xA9B93C09, 0, 6}, {0xB97F1F52, 0, 7},
    {0xF5701D6D, 1, 0}, {0x60DDBF8E, 1, 1}, {0xA61D280F, 1, 2}, {0xE6C12D74, 1, 3},  // charge
    {0x516C9F08, 1, 4}, {0xF303AC7B, 1, 5}, {0x0EE66C41, 1, 6},
};

// Each row changes its own bit and leaves the rest of the mask alone, so an affiliation mask of 5
// means enemies and friends but not neutrals.
const BitKey kBitKeys[] = {
    {0xE10D2224, &WeaponClass::affiliationMask, 1},   // TargetEnemy
    {0x5F0AE167, &WeaponClass::affiliationMask, 2},   // TargetNeutral
    {0xCA7F5887, &WeaponClass::affiliationMask, 4},   // TargetFriendly
    {0xFAE6054D, &WeaponClass::targetKindMask, 1},    // TargetPerson
    {0x75C58748, &WeaponClass::targetKindMask, 2},    // TargetAnimal
    {0x19007F1A, &WeaponClass::targetKindMask, 4},    // TargetDroid
    {0x281B9338, &WeaponClass::targetKindMask, 8},    // TargetVehicle
    {0xC4409FF0, &WeaponClass::targetKindMask, 0x10}, // TargetBuilding
    {0x3F76AE9E, &WeaponClass::targetKindMask, 0x20}, // TargetKind6
    {0xE4AEFAB9, &WeaponClass::targetKindMask, 0x40}, // TargetKind7
};

const SoundKey kSoundKeys[] = {
    {0xCFDE2FC0, &WeaponClass::fireSound, -1},        {0xB53B908E, &WeaponClass::fireLoopSound, -1},
    {0x20E1E379, &WeaponClass::fireEmptySound, -1},   {0xEF6119F3, &WeaponClass::reloadSound, -1},
    {0x4EE58508, &WeaponClass::chargeSound, -1},      {0x352A4DB8, &WeaponClass::weaponChangeSound, -1},
    {0xF4A517D4, &WeaponClass::overheatSound, -1},
    {0xB77F3981, nullptr, 0}, {0xB989FC18, nullptr, 1}, {0x1064C0A7, nullptr, 2},  // walk, run
    {0x10A991E4, nullptr, 3}, {0x580DC4EC, nullptr, 4}, {0xAD3E89E3, nullptr, 5},  // jump, land
    {0xD211149D, nullptr, 6}, {0xCADB9D74, nullptr, 7}, {0xFC9B0358, nullptr, 8},  // roll..squat
    {0x0E8B2D62, nullptr, 9},                                                      // stand
};

// The muzzle flash presets, by the hash of the text.
struct FlashPreset {
  uint32_t text;
  float scale, width, length;
  uint8_t light[4];
};
// A preset also sets the flash colour and clears the light's radius and duration, which are the
// same for each row and so are not listed.
const FlashPreset kFlashPresets[] = {
    {0xAE94DED9, 1.8f, 0.45f, 0.3f, {191, 191, 37, 255}},
    {0x84674572, 1.0f, 0.25f, 0.15f, {127, 127, 25, 255}},
    {0xB92CF7A1, 0.6f, 0.15f, 0.1f, {63, 63, 13, 255}},
};

// The hashes of the ten animation bank names, by bank index.
const uint32_t kAnimationBankHash[10] = {
    VekHash("rifle").Get(), VekHash("bazooka").Get(), VekHash("pistol").Get(),
    VekHash("grenade").Get(), VekHash("tool").Get(), 0x4B56A14E,
    VekHash("tarsk").Get(), VekHash("velm").Get(), 0x27A2DF1C, 0x3B170D58,
};

// "%i %i %i %i", each value 255 when missing.
void ReadColor(const char* text, int (&rgba)[4]) {
  // All four values are filled with 255 before reading, which stops at the first number it cannot
  // read: "10 20" gives 10, 20, 255, 255.
  int n = 0;
  for (int i = 0; i < 4; ++i) rgba[i] = 255;
  while (n < 4 && ReadInteger(text, rgba[n])) ++n;
}

void CopyName(char (&name)[WeaponClass::kWeaponNameSize], const char* text) {
  // strncpy writes no terminator when the text fills the space, so the last byte is set by hand.
  // The parameter is a reference to the array, which makes sizeof its full size and not that of a
  // pointer.
  std::strncpy(name, text, sizeof name - 1);
  name[sizeof name - 1] = '\0';
}

}  // namespace

// Starts a root type, with no base. The kind name given here is handed down to each type derived
// from it.
WeaponClass::WeaponClass(const char* kindName, uint32_t typeId)
    : Factory(nullptr, typeId), mKindName(kindName) {}

// Copies field by field, so a field added to the class must be added here too or derived types and
// charge levels start with its default. weaponName, foleySounds and nextCharge are not copied: a
// derived type takes its own name from its data and starts without further charge levels.
WeaponClass::WeaponClass(WeaponClass* base, uint32_t typeId)
    : Factory(base, typeId), mKindName(base->mKindName) {
  // Every field but the registry's is copied, then the few a derived type starts without.
  animationBank = base->animationBank;
  firePointOffset = base->firePointOffset;
  displayName = base->displayName;
  chargeThreshold = base->chargeThreshold;
  model = base->model;
  highResModel = base->highResModel;
  iconTexture = base->iconTexture;
  reticuleTexture = base->reticuleTexture;
  scopeTexture = base->scopeTexture;
  ordnance = base->ordnance;
  roundsPerClip = base->roundsPerClip;
  clipPerShot = base->clipPerShot;
  heatPerShot = base->heatPerShot;
  heatRecoverRate = base->heatRecoverRate;
  heatThreshold = base->heatThreshold;
  reloadTime = base->reloadTime;
  std::memcpy(zoomLevels, base->zoomLevels, sizeof zoomLevels);
  zoomRate = base->zoomRate;
  std::memcpy(zoomTurnFactors, base->zoomTurnFactors, sizeof zoomTurnFactors);
  zoomFirstPerson = base->zoomFirstPerson;
  std::memcpy(recoilRumble, base->recoilRumble, sizeof recoilRumble);
  std::memcpy(chargeRumble, base->chargeRumble, sizeof chargeRumble);
  mSingleShot = base->mSingleShot;
  extremeRange = base->extremeRange;
  lockOnRange = base->lockOnRange;
  lockOnAngle = base->lockOnAngle;
  extraAngle = base->extraAngle;
  sniperScope = base->sniperScope;
  minRange = base->minRange;
  optimalRange = base->optimalRange;
  maxRange = base->maxRange;
  // Travels with maxRange, so a type derived from one with an explicit MaxRange does not count as
  // defaulted.
  maxRangeDefaulted = base->maxRangeDefaulted;
  affiliationMask = base->affiliationMask;
  targetKindMask = base->targetKindMask;
  fireSound = base->fireSound;
  fireLoopSound = base->fireLoopSound;
  fireEmptySound = base->fireEmptySound;
  reloadSound = base->reloadSound;
  chargeSound = base->chargeSound;
  chargeSoundPitch = base->chargeSoundPitch;
  weaponChangeSound = base->weaponChangeSound;
  overheatSound = base->overheatSound;
  overheatSoundPitch = base->overheatSoundPitch;
  fireSoundStop = base->fireSoundStop;
  chargeUpEffect = base->chargeUpEffect;
  flashLength = base->flashLength;
  fireAnim = base->fireAnim;
  // Looked up afresh and not taken from the base, so a FlashModelName given to the base does not
  // reach derived types.
  flashModel = VuvModel::Find(VekHash("muzzleflash").Get());
  muzzleFlashEffect = base->muzzleFlashEffect;
  flashModelScale = base->flashModelScale;
  flashWidth = base->flashWidth;
  std::memcpy(flashColor, base->flashColor, sizeof flashColor);
  std::memcpy(flashLightColor, base->flashLightColor, sizeof flashLightColor);
  flashLightRadius = base->flashLightRadius;
  flashLightDuration = base->flashLightDuration;
  barrageMin = base->barrageMin;
  barrageMax = base->barrageMax;
  mBarrageDelay = base->mBarrageDelay;
}

// Virtual, so a subclass makes its own kind here, for charge levels too. Gives null when memory
// runs out, which callers have to test.
WeaponClass* WeaponClass::Derive(uint32_t typeId) {
  return new (std::nothrow) WeaponClass(this, typeId);
}

Weapon* WeaponClass::Build(const WeaponDesc& desc) {
  // A full pool gives null and no weapon is made.
  if (Weapon::PoolFull()) return nullptr;
  return new Weapon(this, desc);
}

// Only the first two underscores become dots, so "aaa_bbb_ccc_ddd" gives
// "weapons.aaa.bbb.ccc_ddd". A name too long for the buffer is cut short but still terminated; a
// size of 0 or less writes nothing.
void WeaponClass::MakeDisplayNameKey(const char* typeName, char* key, int size) {
  if (size <= 0) return;
  std::snprintf(key, static_cast<size_t>(size), "weapons.%s", typeName);
  int replaced = 0;
  for (char* c = key; *c != '\0' && replaced < 2; ++c) {
    if (*c == '_') {
      *c = '.';
      ++replaced;
    }
  }
}

void WeaponClass::SetModelFirePoint(uint32_t nodeKey) {
  // The node's place from its parent bone; a node the model lacks, or one without a parent,
  // leaves the offset as it was.
  if (model != nullptr) model->GetParentBoneAndOffset(nodeKey, firePointOffset);
}

// Subclasses handle their own keys first and pass the others on to this one. The order is the heat
// recovery rate, the tables, then the switch.
void WeaponClass::SetProperty(uint32_t hash, const char* value) {
  if (hash == kHeatRecoverRate) {
    // A negative rate would heat the weapon for ever once it overheats: refused, the rate kept.
    float rate = heatRecoverRate;
    // The copy starts at the current rate, so a text that cannot be read leaves the rate as it
    // was, and a refused value never reaches the field.
    SetFloat(value, rate);
    if (rate < 0.0f) {
      VEK_WARN("weapon \"%s\": heat recovery rate %s is negative; %g kept", weaponName, value,
               heatRecoverRate);
      return;
    }
    heatRecoverRate = rate;
    return;
  }
  for (const FloatKey& k : kFloatKeys) {
    if (k.key == hash) return SetFloat(value, this->*k.field);
  }
  for (const ArrayKey& k : kArrayKeys) {
    if (k.key == hash) return SetFloat(value, (k.which == 0 ? recoilRumble : chargeRumble)[k.index]);
  }
  for (const BitKey& k : kBitKeys) {
    if (k.key != hash) continue;
    const int on = std::atoi(value);
    // With a mask of 1, TargetFriendly "1" gives 5, and TargetEnemy "0" after it gives 4. A text
    // that is not a number reads as 0 and clears the bit.
    this->*k.mask = on ? (this->*k.mask | k.bit) : (this->*k.mask & ~k.bit);
    return;
  }
  for (const SoundKey& k : kSoundKeys) {
    if (k.key == hash) return (k.field ? this->*k.field : foleySounds[k.foley]).SetID(value);
  }
  float f = 0.0f;
  const char* text = value;
  switch (hash) {
    case kOrdnance:
    case kOrdnanceName:
      ordnance = OrdnanceClass::Find(VekHash(value).Get());
      // The ordnance's range replaces an ExtremeRange read earlier, so that property has to come
      // after this one to count. An ordnance not found leaves the range alone but still clears the
      // pointer.
      if (ordnance != nullptr) extremeRange = ordnance->GetRange();
      break;
    case kRoundsPerClip: {
      int rounds = 0;
      if (!entity_detail::ReadDecimal(text, rounds)) break;
      if (rounds > 0) {
        roundsPerClip = rounds;
        // The part of the clip one shot takes. The small addition makes it slightly less than an
        // exact share: with 30 rounds, thirty shots use 0.999997 of a full clip, so rounding does
        // not cost the last round.
        clipPerShot = 1.0f / (float(rounds) + 0.0001f);
      } else {
        roundsPerClip = kUnlimitedRounds;
        // Zero or fewer rounds means an unlimited clip, and a shot that takes nothing never drains
        // it.
        clipPerShot = 0.0f;
      }
      break;
    }
    case kAmmoPerShot:
      // With 30 rounds, 5 per shot takes 0.1667 of the clip. RoundsPerClip must come first: it
      // supplies the divisor and overwrites clipPerShot.
      if (entity_detail::ReadFloat(text, f)) clipPerShot = f / (float(roundsPerClip) + 0.0001f);
      break;
    case kReloadTime:
    case kAltReloadTime:
      SetFloat(value, reloadTime);
      // Both reload keys write the same field, so the later one wins, and neither can bring it
      // below the minimum.
      if (reloadTime < kMinReloadTime) reloadTime = kMinReloadTime;
      break;
    case kZoomMin:
    case kZoomMax: {
      const int i = hash == kZoomMin ? 0 : 1;
      SetFloat(value, zoomLevels[i]);
      // A zoom of 0 is taken as 1, no magnification.
      if (zoomLevels[i] == 0.0f) zoomLevels[i] = 1.0f;
      // The turn factor follows the zoom until its own property is read, so the divisor has to
      // come after the zoom: ZoomMax 4 sets both to 4, and a ZoomTurnDivisorMax of 2 then changes
      // only the factor.
      zoomTurnFactors[i] = zoomLevels[i];
      break;
    }
    case kZoomTurnDivisorMin:
    case kZoomTurnDivisorMax: {
      const int i = hash == kZoomTurnDivisorMin ? 0 : 1;
      SetFloat(value, zoomTurnFactors[i]);
      if (zoomTurnFactors[i] == 0.0f) zoomTurnFactors[i] = 1.0f;
      break;
    }
    case kZoomFirstPerson: zoomFirstPerson = std::atoi(value) != 0; break;
    case kTriggerSingle: mSingleShot = std::atoi(value) != 0; break;
    case kSniperScope: sniperScope = std::atoi(value) != 0; break;
    case kExtremeRange:
      SetFloat(value, extremeRange);
      // The extreme range is kept at or above the lock-on range whichever of the two is read last:
      // with a lock-on range of 100, an extreme range of 80 becomes 100.
      if (extremeRange < lockOnRange) extremeRange = lockOnRange;
      break;
    case kLockOnRange:
      SetFloat(value, lockOnRange);
      if (extremeRange < lockOnRange) extremeRange = lockOnRange;
      break;
    case kLockOnAngle:
      if (entity_detail::ReadFloat(text, f)) lockOnAngle = f * kDegToRad;
      break;
    case kAutoAimSize:
      // Writes the same field as LockOnAngle with another scale, so the later of the two
      // properties holds.
      if (entity_detail::ReadFloat(text, f)) lockOnAngle = f * 0.072f;
      break;
    case kExtraAngle:
      if (entity_detail::ReadFloat(text, f)) extraAngle = f * kDegToRad;
      break;
    case kMaxRange:
      SetFloat(value, maxRange);
      // Marks the range as given by the data, even if the text could not be read.
      maxRangeDefaulted = false;
      break;
    // Replaces the whole mask, including bits set earlier. TargetAll "0" followed by TargetVehicle
    // "1" leaves 8, vehicles alone; in the other order nothing is left.
    case kTargetAll: targetKindMask = std::atoi(value) ? 0xFFFFFFFFu : 0u; break;
    case kAnimationBank: {
      const uint32_t bank = VekHash(value).Get();
      // A name missing from the table ends up as bank 0, the same as "rifle".
      animationBank = 0;
      for (int i = 0; i < 10; ++i) {
        if (kAnimationBankHash[i] == bank) {
          animationBank = i;
          break;
        }
      }
      break;
    }
    case kGeometryName: {
      // A weapon without a name takes the last part of its model's name: "aaa_bbb_blaster" gives
      // "blaster". A WeaponName replaces it if read later and keeps it from being set if read
      // earlier.
      if (weaponName[0] == '\0') {
        const char* last = std::strrchr(value, '_');
        CopyName(weaponName, last ? last + 1 : value);
      }
      model = VuvModel::Find(VekHash(value).Get());
      // The new model's default fire node is taken at once, so a FirePointName must follow
      // GeometryName; before it, the node would be sought in the previous model or not at all.
      SetModelFirePoint(VekTEMPHash("hp_fire"));
      break;
    }
    case kFirePointName: SetModelFirePoint(VekTEMPHash(value)); break;
    case kHighResGeometry: highResModel = VuvModel::Find(VekHash(value).Get()); break;
    case kWeaponName: CopyName(weaponName, value); break;
    case kIconTexture: iconTexture = VekHash(value).Get(); break;
    case kReticuleTexture: reticuleTexture = VekHash(value).Get(); break;
    case kScopeTexture: scopeTexture = VekHash(value).Get(); break;
    case kFireAnim: ReadInteger(text, fireAnim); break;
    case kFireSoundStop: SetDecimal(value, fireSoundStop); break;
    case kChargeUpEffect: chargeUpEffect = SKEffectClass::Find(VekHash(value).Get()); break;
    case kMuzzleFlashEffect: muzzleFlashEffect = SKEffectClass::Find(VekHash(value).Get()); break;
    case kFlashModelName: flashModel = VuvModel::Find(VekHash(value).Get()); break;
    case kFlashColor: {
      int rgba[4];
      ReadColor(value, rgba);
      for (int i = 0; i < 4; ++i) flashColor[i] = uint8_t(rgba[i]);
      break;
    }
    case kFlashLightColor:
      weapon_detail::SetLightColor(flashLightColor, value, weapon_detail::ColorDigits::kPrefixed);
      break;
    case kMuzzleFlash: {
      const uint32_t preset = VekHash(value).Get();
      for (const FlashPreset& p : kFlashPresets) {
        if (p.text != preset) continue;
        // The preset overwrites the flash values read before it, so single flash properties that
        // adjust it have to follow. A text that matches no preset changes nothing.
        flashModelScale = p.scale;
        flashWidth = p.width;
        flashLength = p.length;
        std::memcpy(flashLightColor, p.light, sizeof flashLightColor);
        flashLightRadius = 0.0f;
        flashLightDuration = 0.0f;
        const uint8_t colour[4] = {255, 255, 50, 255};
        std::memcpy(flashColor, colour, sizeof flashColor);
      }
      break;
    }
    case kBarrageMin: entity_detail::SetIntegerWithin(value, barrageMin, 0, kMaxBarrage, "BarrageMin"); break;
    case kBarrageMax: entity_detail::SetIntegerWithin(value, barrageMax, 0, kMaxBarrage, "BarrageMax"); break;
    case kNextCharge: {
      // The new level is a copy of this one as read so far, under the same type id, so only what
      // differs has to follow in the data. If it cannot be made, the following properties stay
      // with this level.
      WeaponClass* level = Derive(GetTypeId());
      if (level == nullptr) break;
      // The threshold belongs to the level being entered, not to the one this property was sent
      // to.
      SetFloat(value, level->chargeThreshold);
      nextCharge = level;
      break;
    }
    default: break;
  }
}

void WeaponClass::Read(VekFileChunk& chunk) { ReadChunk(chunk); }
void WeaponClass::Read(VekMemChunk& chunk) { ReadChunk(chunk); }

// One body serves file and memory chunks, which offer the same reading calls.
template <class Chunk>
void WeaponClass::ReadChunk(Chunk& chunk) {
  // Runs for the new type with its name: the display name is looked up by the hash of the key that
  // MakeDisplayNameKey builds.
  auto onType = [](WeaponClass* made, const char* name) {
    char key[256];
    MakeDisplayNameKey(name, key, sizeof key);
    made->displayName = GameHooks::Localize(VekHash(key).Get());
  };
  // A property that made a charge level sends the following ones to it.
  auto nextTarget = [](WeaponClass* target) { return target->nextCharge ? target->nextCharge : target; };
  const auto read = weapon_detail::ReadClassChunk<WeaponClass>(chunk, "wpnc", false, onType, nextTarget);
  // Without a new type there is nothing to finish.
  if (read.derived == nullptr) return;
  // Finishes each charge level from the first up. The walk ends at a null link or at a level
  // linked to itself, which would otherwise keep it going for ever.
  for (WeaponClass* level = read.derived; level != nullptr;
       level = level->nextCharge == level ? nullptr : level->nextCharge) {
    level->PostReadInit();
  }
  // The highest level links to itself, so stepping to the next charge from there stays put. A
  // weapon without charge levels links to itself as well. This comes after the loop, when the
  // levels have been finished.
  read.target->nextCharge = read.target;
}

void WeaponClass::CreateMuzzleFlash(const VekVector3& muzzle, const VekVector3& direction) const {
  // The camera test comes before the effect is built, so a flash that no camera would show takes
  // no effect object.
  if (muzzleFlashEffect == nullptr || !CameraManager::IsInsideAnyCamera(muzzle, 30.0f, 70.0f)) return;
  SKEffectObject* flash = muzzleFlashEffect->BuildEffect();
  // BuildEffect can give nothing; the shot then simply goes without its flash.
  if (flash == nullptr) return;
  flash->AttachEffectToVector(&muzzle, false);
  flash->SetOrientation(direction);
}
