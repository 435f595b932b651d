#include "view/rumble/RumbleEffectClass.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/VekError.h"
#include "view/rumble/RumbleEffect.h"

namespace {

// Each range's two property keys: the first bound's, the second bound's.
constexpr uint32_t kRangeKeys[RumbleEffectClass::kRangeCount][2] = {
    {0x5A4042B1, 0x569C3E43},  // light strength
    {0x4456E84A, 0x25779A5C},  // heavy strength
    {0xA4FBDBC8, 0xF440C23A},  // heavy decay
    {0x1C5461B1, 0x78221603},  // light decay
    {0xE1C681CA, 0xE2742820},  // light delay
    {0x1CB9E68D, 0x7189DCC3},  // heavy delay
    {0xBF6413AE, 0x220ABE04},  // heavy duration
    {0x4104158D, 0x931A6A3B},  // light duration
    {0xF8C69A26, 0x8B37CAB4},  // region interval
    {0x4FB4269F, 0xC3E9C081},  // camera shake amplitude
    {0xCFF18812, 0x626EEBA0},  // camera shake duration
};

// The first word of a value, at most size - 1 characters; false (nothing written) when the value
// has no word or a longer one.
bool FirstWord(const char* value, char* out, size_t size) {
  if (value == nullptr) return false;
  while (*value == ' ' || *value == '\t') ++value;
  size_t n = std::strcspn(value, " \t\r\n");
  if (n == 0 || n >= size) return false;
  std::memcpy(out, value, n);
  out[n] = '\0';
  return true;
}

}  // namespace

RumbleEffectClass* RumbleEffectClass::sClasses[kMaxClasses] = {};
int RumbleEffectClass::sClassCount = 0;
RumbleEffect* RumbleEffectClass::sInstances[kMaxInstances] = {};
int RumbleEffectClass::sInstanceCount = 0;

RumbleEffectClass::RumbleEffectClass(uint32_t typeId) : EntityClass(typeId) {}

RumbleEffectClass::RumbleEffectClass(RumbleEffectClass* base, uint32_t typeId)
    : EntityClass(base, typeId),
      mEffectClass(base->mEffectClass),
      mSound(base->mSound) {
  std::memcpy(mRanges, base->mRanges, sizeof mRanges);
}

EntityClass* RumbleEffectClass::Derive(uint32_t typeId) {
  if (sClassCount >= kMaxClasses) {
    VEK_WARN("rumble effect class refused: the level defines more than %d", kMaxClasses);
    return nullptr;
  }
  RumbleEffectClass* derived = new (std::nothrow) RumbleEffectClass(this, typeId);
  if (derived != nullptr) sClasses[sClassCount++] = derived;
  return derived;
}

Entity* RumbleEffectClass::Build(const EntityDesc& desc) {
  if (sInstanceCount >= kMaxInstances) {
    VEK_WARN("rumble effect refused: the level places more than %d", kMaxInstances);
    return nullptr;
  }
  RumbleEffect* effect =
      new (std::nothrow) RumbleEffect(this, desc.matrix, desc.nameHash, mEffectClass);
  if (effect != nullptr) sInstances[sInstanceCount++] = effect;
  return effect;
}

void RumbleEffectClass::SetProperty(uint32_t hash, const char* value) {
  for (int r = 0; r < kRangeCount; ++r) {
    for (int b = 0; b < 2; ++b) {
      if (hash != kRangeKeys[r][b]) continue;
      // A bound that is no finite number ("nan", "inf", 1e39) would shake the camera without
      // end or never fire a region: the bound keeps its value.
      float f = 0.0f;
      if (value != nullptr && std::sscanf(value, "%f", &f) == 1 && std::isfinite(f)) {
        mRanges[r][b] = f;
      } else {
        VEK_WARN("rumble effect class: \"%.40s\" is not a finite number", value ? value : "");
      }
      return;
    }
  }
  if (hash == kEffectKey || hash == kSoundKey) {
    char word[128];
    const bool named = FirstWord(value, word, sizeof word);
    if (!named && value != nullptr && *value != '\0') {
      VEK_WARN("rumble effect class: name \"%.40s\" is too long or empty", value);
    }
    if (hash == kEffectKey) {
      mEffectClass = named ? VekHash(word).Get() : 0;
    } else {
      mSound.SetID(named ? word : "");
    }
    return;
  }
  EntityClass::SetProperty(hash, value);
}

RumbleEffectClass* RumbleEffectClass::GetClass(int i) {
  return i >= 0 && i < sClassCount ? sClasses[i] : nullptr;
}

RumbleEffectClass* RumbleEffectClass::FindClass(uint32_t typeId) {
  for (int i = 0; i < sClassCount; ++i) {
    if (sClasses[i]->GetTypeId() == typeId) return sClasses[i];
  }
  return nullptr;
}

RumbleEffect* RumbleEffectClass::GetInstance(int i) {
  return i >= 0 && i < sInstanceCount ? sInstances[i] : nullptr;
}

void RumbleEffectClass::Reset() {
  sClassCount = 0;
  sInstanceCount = 0;
}
