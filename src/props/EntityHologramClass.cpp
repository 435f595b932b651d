/*
 * Turns the text properties of a hologram definition into typed fields and makes holograms from
 * them. Derive copies a parent's current values and files the copy by type id; SetProperty then
 * overrides single fields, and Build hands the definition to a new EntityHologram. Holograms keep
 * a pointer to their definition and read most fields from it while running, so it must outlive
 * them.
 */
#include "props/EntityHologramClass.h"

#include <new>
#include <strings.h>

#include "core/VekError.h"
#include "entity/PropertyValue.h"
#include "props/EntityHologram.h"
#include "render/VuvModel.h"

VekHashTable<2 * EntityHologramClass::kTableClasses> EntityHologramClass::sHologramClassTable;

namespace {

// "%u %u %u %u": three or four numbers as written (alpha 255 when three), each its low byte;
// fewer give black.
void ReadColor(const char* value, uint8_t (&color)[4]) {
  // The preset alpha of 255 survives when only three numbers are read.
  uint32_t n[4] = {0, 0, 0, 255};
  int read = 0;
  for (; read < 4; ++read) {
    int v = 0;
    if (!entity_detail::ReadDecimal(value, v)) break;
    n[read] = uint32_t(v);
  }
  // Too few numbers discard those already read: "10 20" gives opaque black, not a partial colour.
  if (read < 3) {
    n[0] = n[1] = n[2] = 0;
    n[3] = 255;
  }
  // Only the low byte is kept, so 300 becomes 44 and -1 becomes 255.
  for (int i = 0; i < 4; ++i) color[i] = uint8_t(n[i]);
}

// The first five letters in any case: "align..." gives aligned, "build..." build; anything
// else (shorter words too) leaves the mode.
void ReadDisplayMode(const char* value, int32_t& mode) {
  // A text that matches neither word keeps the mode copied from the base class.
  if (strncasecmp(value, "aligned", 5) == 0) {
    mode = EntityHologramClass::kAligned;
  } else if (strncasecmp(value, "build", 5) == 0) {
    mode = EntityHologramClass::kBuild;
  }
}

}  // namespace

EntityHologramClass::EntityHologramClass(uint32_t typeId) : EntityClass(typeId) {}

// The values are taken once; changing the base later does not reach this class. A new field must
// be added to this list, or derived classes fall back to its default.
EntityHologramClass::EntityHologramClass(EntityHologramClass* base, uint32_t typeId)
    : EntityClass(base, typeId),
      model(base->model),
      visibleDistance(base->visibleDistance),
      height(base->height),
      size(base->size),
      beamWidth(base->beamWidth),
      beamAlpha(base->beamAlpha),
      lightAlpha(base->lightAlpha),
      modelAlpha(base->modelAlpha),
      flareIntensity(base->flareIntensity),
      lightRadius(base->lightRadius),
      spin(base->spin),
      glitchRate(base->glitchRate),
      dropoutRate(base->dropoutRate),
      dropoutMin(base->dropoutMin),
      dropoutMax(base->dropoutMax),
      fadeTime(base->fadeTime),
      spareDistance(base->spareDistance),
      displayMode(base->displayMode) {
  for (int i = 0; i < 4; ++i) color[i] = base->color[i];
  // Checked before adding. A class refused here is still a complete definition that can build
  // holograms; only Find misses it.
  VEK_FAIL_COND(sHologramClassTable.Count() >= uint32_t(kTableClasses),
                "hologram class table full (%d classes), class 0x%08x cannot be found by name",
                kTableClasses, typeId);
  sHologramClassTable.Add(typeId, this);
}

// Gives null when memory runs out, as does Build.
EntityClass* EntityHologramClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntityHologramClass(this, typeId);
}

Entity* EntityHologramClass::Build(const EntityDesc& desc) {
  return new (std::nothrow) EntityHologram(this, desc);
}

EntityHologramClass* EntityHologramClass::Find(uint32_t typeId) {
  return sHologramClassTable.FindAs<EntityHologramClass>(typeId);
}

// Drops only the references; the classes themselves are not deleted here.
void EntityHologramClass::Reset() { sHologramClassTable.Clear(); }

void EntityHologramClass::SetProperty(uint32_t hash, const char* value) {
  struct FloatKey {
    uint32_t key;
    float EntityHologramClass::*field;
  };
  static constexpr FloatKey kFloats[] = {
      {kVisibleDistance, &EntityHologramClass::visibleDistance},
      {kHeight, &EntityHologramClass::height},
      {kSize, &EntityHologramClass::size},
      {kBeamWidth, &EntityHologramClass::beamWidth},
      {kBeamAlpha, &EntityHologramClass::beamAlpha},
      {kLightAlpha, &EntityHologramClass::lightAlpha},
      {kModelAlpha, &EntityHologramClass::modelAlpha},
      {kFlareIntensity, &EntityHologramClass::flareIntensity},
      {kLightRadius, &EntityHologramClass::lightRadius},
      {kGlitchRate, &EntityHologramClass::glitchRate},
      {kDropoutRate, &EntityHologramClass::dropoutRate},
      {kDropoutMin, &EntityHologramClass::dropoutMin},
      {kDropoutMax, &EntityHologramClass::dropoutMax},
      {kFadeTime, &EntityHologramClass::fadeTime},
      {kSpareDistance, &EntityHologramClass::spareDistance},
  };
  // Plain numbers share one path through member pointers, so a new float property needs just a row
  // in the table. Keys not found there go on to the switch.
  for (const FloatKey& k : kFloats) {
    if (k.key == hash) {
      entity_detail::SetFloat(value, this->*k.field);
      return;
    }
  }
  switch (hash) {
    // The lookup happens once, here. A hologram copies the pointer when built, so a later change
    // affects only new ones.
    case kModel: model = VuvModel::Find(VekHash(value).Get()); return;
    case kColor: ReadColor(value, color); return;
    case kSpin: {
      float turns = 0.0f;
      // The text gives turns per second: 0.5 is stored as about 3.14 radians per second.
      // Unreadable text leaves the spin as it was.
      if (entity_detail::ReadFloat(value, turns)) spin = turns * 6.2831855f;
      return;
    }
    case kDisplayMode: ReadDisplayMode(value, displayMode); return;
    default: EntityClass::SetProperty(hash, value); return;
  }
}
