#include "props/EntityLightClass.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/VekError.h"
#include "entity/PropertyValue.h"
#include "props/EntityLight.h"

VekHashTable<2 * EntityLightClass::kTableClasses> EntityLightClass::sLightClassTable;

namespace {

MemoryPool sPool("EntityLight");

// Names of the animation modes 1 to 5 (by VekHash; "strobe", "stroberandom", "strobefade",
// "pulse", "flicker").
constexpr uint32_t kAnimationNames[] = {0xc33d6f68, 0xf56c83df, 0x135752de, 0x550bfe9e,
                                        0x0d7c428f};

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// "%f" into the field; unreadable text leaves it.
void ReadClamped(const char* value, float& field) {
  float v = 0.0f;
  if (entity_detail::ReadFloat(value, v)) field = Clamp01(v);
}

// "%f %f": two non-zero numbers give their absolute values, a zero among them gives 0 for
// both, one number gives its absolute value for both; none leaves the pair.
void ReadWidthPair(const char* value, float (&pair)[2]) {
  float a = 0.0f, b = 0.0f;
  if (!entity_detail::ReadFloat(value, a)) return;
  if (!entity_detail::ReadFloat(value, b)) {
    pair[0] = pair[1] = std::fabs(a);
    return;
  }
  const bool both = a != 0.0f && b != 0.0f;
  pair[0] = both ? std::fabs(a) : 0.0f;
  pair[1] = both ? std::fabs(b) : 0.0f;
}

// "%u %u %u %u": four numbers premultiply the channels by alpha (integer division) with an
// opaque result, three are taken as written; each result keeps its low byte.
void ReadColor(const char* value, uint8_t (&color)[4]) {
  uint32_t n[4] = {};
  int read = 0;
  for (; read < 4; ++read) {
    int v = 0;
    if (!entity_detail::ReadDecimal(value, v)) break;
    n[read] = uint32_t(std::clamp(v, 0, 255));  // out of range clamps, never wraps
  }
  if (read < 3) return;
  for (int i = 0; i < 3; ++i) color[i] = uint8_t(read == 4 ? n[i] * n[3] / 255u : n[i]);
  color[3] = 255;
}

int32_t ReadAnimation(const char* value) {
  if (*value >= '0' && *value <= '9') {
    int mode = 0;
    entity_detail::ReadDecimal(value, mode);
    return mode >= 0 && mode <= EntityLightClass::kFlicker ? mode : 0;
  }
  const uint32_t hash = VekHash(value).Get();
  for (int i = 0; i < 5; ++i) {
    if (kAnimationNames[i] == hash) return i + 1;
  }
  return 0;
}

}  // namespace

MemoryPool& EntityLightClass::GetPool() { return sPool; }

EntityLightClass::EntityLightClass(uint32_t typeId) : EntityClass(typeId) {
  if (!sPool.IsBuilt()) sPool.SetBlockType<EntityLight>();
}

EntityLightClass::EntityLightClass(EntityLightClass* base, uint32_t typeId)
    : EntityClass(base, typeId),
      beamLength(base->beamLength),
      beamFinalWidth{base->beamFinalWidth[0], base->beamFinalWidth[1]},
      beamInitialWidth{base->beamInitialWidth[0], base->beamInitialWidth[1]},
      innerAlphaFactor(base->innerAlphaFactor),
      fadeFraction(base->fadeFraction),
      flareIntensity(base->flareIntensity),
      haloIntensity(base->haloIntensity),
      flags(base->flags),
      animation(base->animation),
      animationPeriod(base->animationPeriod),
      omniRadius(base->omniRadius) {
  for (int i = 0; i < 4; ++i) color[i] = base->color[i];
  VEK_FAIL_COND(sLightClassTable.Count() >= uint32_t(kTableClasses),
                "light class table full (%d classes), class 0x%08x cannot be built by name",
                kTableClasses, typeId);
  sLightClassTable.Add(typeId, this);
}

EntityClass* EntityLightClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntityLightClass(this, typeId);
}

Entity* EntityLightClass::Build(const EntityDesc& desc) {
  if (!sPool.IsBuilt()) sPool.SetBlockType<EntityLight>();
  return sPool.New<EntityLight>(this, desc);
}

EntityLight* EntityLightClass::Build(uint32_t typeId) {
  EntityLightClass* c = FindInTable(typeId);
  if (!c) return nullptr;
  EntityDesc desc;  // identity, no name, no player
  return static_cast<EntityLight*>(c->Build(desc));
}

EntityLightClass* EntityLightClass::FindInTable(uint32_t typeId) {
  return sLightClassTable.FindAs<EntityLightClass>(typeId);
}

void EntityLightClass::Reset() { sLightClassTable.Clear(); }

void EntityLightClass::SetProperty(uint32_t hash, const char* value) {
  // Beam keys first give an unset fade fraction its default: 0.2 for beams (a), 0.5 for
  // halos (b).
  auto beamDefault = [this] {
    if (fadeFraction < 0.0f) fadeFraction = 0.2f;
  };
  auto haloDefault = [this] {
    if (fadeFraction < 0.0f) fadeFraction = 0.5f;
  };
  switch (hash) {
    case kColor: ReadColor(value, color); return;
    case kBeamLength: {
      beamDefault();
      float v = 0.0f;
      if (entity_detail::ReadFloat(value, v)) beamLength = v > 0.0f ? v : 0.0f;
      return;
    }
    case kBeamFinalWidth: beamDefault(); ReadWidthPair(value, beamFinalWidth); return;
    case kHaloRadius: {
      haloDefault();
      float v = 0.0f;
      if (entity_detail::ReadFloat(value, v)) beamFinalWidth[0] = beamFinalWidth[1] = std::fabs(v);
      return;
    }
    case kBeamInitialWidth: beamDefault(); ReadWidthPair(value, beamInitialWidth); return;
    case kBeamInnerAlpha: beamDefault(); ReadClamped(value, innerAlphaFactor); return;
    case kHaloInnerAlpha: haloDefault(); ReadClamped(value, innerAlphaFactor); return;
    case kBeamFadeFraction: beamDefault(); ReadClamped(value, fadeFraction); return;
    case kHaloFadeFraction: haloDefault(); ReadClamped(value, fadeFraction); return;
    case kFlareIntensity: ReadClamped(value, flareIntensity); return;
    case kHaloIntensity: ReadClamped(value, haloIntensity); return;
    case kStaticKey: {
      int n = 0;
      entity_detail::ReadDecimal(value, n);  // unreadable counts as 0
      flags = n != 0 ? (flags | kStatic) : (flags & ~kStatic);
      return;
    }
    case kAnimationKey: animation = ReadAnimation(value); return;
    case kAnimationPeriod: entity_detail::SetFloat(value, animationPeriod); return;
    case kOmniRadius: entity_detail::SetFloat(value, omniRadius); return;
    default: EntityClass::SetProperty(hash, value); return;
  }
}
