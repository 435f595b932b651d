/*
 * Turns nested key/value scopes into particle emitter definitions. LoadEmitter is the root: it
 * reads the emitter's own values, hands the spawner, transformer and geometry scopes to their
 * readers, and calls itself for the next definition of the chain. LoadGeometry calls back into
 * LoadEmitter for a per-particle emitter, and the transformer's lists are built as linked keys by
 * LoadKeyList. These recursions share two file-level counters, the nesting depth and the
 * per-particle depth, so two reads must not run at the same time. A nested scope has to be taken
 * from its parent before anything decides to ignore it, or the parent's walk would lose its place.
 */
#include "effects/PE_ChunkLoader.h"

#include <algorithm>

#include "core/VekConfig.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekNestGuard.h"
#include "effects/EffectKeys.h"
#include "effects/ParticleEmitterClass.h"
#include "effects/detail/EffectItems.h"
#include "effects/detail/EffectValues.h"
#include "view/CameraManager.h"

namespace k = effect_keys;

namespace {

// Colour channels are written 0..255 and kept 0..1.
constexpr float kColorScale = 0.003921569f;

// How deep the reader is in nested scopes, and how many per-particle emitter scopes enclose
// the definition being read.
int sDepth = 0;
// Raised by LoadGeometry around its LoadEmitter call and tested at the end of LoadEmitter. It is a
// count and not a flag, so leaving an inner per-particle scope keeps the outer one marked.
int sPerParticleDepth = 0;

// One level of nesting for its lifetime; past the limit it warns and the caller passes the
// nested scope over.
class NestGuard : public VekNestGuard {
 public:
  // Key lists, next emitters and per-particle emitters all count against the same depth, so the
  // limit holds for any mix of them. Callers must test Entered() before they recurse.
  explicit NestGuard(const char* what) : VekNestGuard(sDepth, PE_ChunkLoader::kMaxDepth) {
    if (!Entered()) {
      VEK_WARN("particle definition: %s nested deeper than %d levels, cut", what, PE_ChunkLoader::kMaxDepth);
    }
  }
};

// The scope's next item whose values are all finite numbers (a scope a passed-over item opens
// is then passed over by the walk).
bool NextItem(VekConfig& c) { return effect_items::NextFiniteItem(c, "particle definition"); }

// Range: one value fixed; two the range between them (fixed when equal). Scaled by k.
void ReadRange(VekConfig& c, RandomRange& out, float scale = 1.0f) {
  // An item without values leaves the range as it was, be it the default or what an earlier item
  // wrote.
  if (c.GetCount() == 0) return;
  if (c.GetCount() == 1) {
    out = RandomRange::Fixed(c.GetFloat(0) * scale);
  } else {
    // Both ends are scaled before the range is made: the colour item 0, 255 becomes about 0 to 1.
    // Values after the second are ignored.
    out = RandomRange::Between(c.GetFloat(0) * scale, c.GetFloat(1) * scale);
  }
}

// A slot index, truncated; every field has the one slot 0. Anything else is refused with a
// warning, since another slot would name storage that does not exist.
bool SlotZero(VekConfig& c, int slot) {
  if (slot == 0) return true;
  VEK_WARN("particle definition: item 0x%08x names slot %d; only slot 0 exists, skipped", c.GetKey(), slot);
  return false;
}

// Slot range: the slot, then a fixed value or the two ends of a range.
void ReadSlotRange(VekConfig& c, RandomRange& out, float scale = 1.0f) {
  // The slot alone carries nothing to store, so an item with fewer than two values is dropped
  // without a warning. With the colour scale, 0, 255 gives a fixed 1 in slot 0, and 0, 0, 255
  // gives the range 0 to 1.
  if (c.GetCount() < 2 || !SlotZero(c, effect_values::ToInt(c.GetFloat(0)))) return;
  if (c.GetCount() == 2) {
    out = RandomRange::Fixed(c.GetFloat(1) * scale);
  } else {
    out = RandomRange::Between(c.GetFloat(1) * scale, c.GetFloat(2) * scale);
  }
}

// Hash of the item's first value read as text; 0 stands for an item that names nothing.
uint32_t NameHash(VekConfig& c) { return c.GetCount() > 0 ? VekHash(c.GetString(0)).Get() : 0; }

// Never below 1: with no camera present, a factor of 0 would turn every burst delay into 0.
int ViewCount() { return std::max(1, CameraManager::Instance().GetNumCameras()); }

// The emitter colour keys: channel of each key.
int ColorChannel(uint32_t key) {
  // RGB and HSV keys share channels 0 to 2, so the result does not tell which model was meant;
  // LoadSpawner records that separately. -1 marks a key that is no colour and lets the caller go
  // on to its own switch.
  switch (key) {
    case k::kVuv:
    case k::kHue: return 0;
    case k::kGreen:
    case k::kSaturation: return 1;
    case k::kBlue:
    case k::kValue: return 2;
    case k::kAlpha: return 3;
    default: return -1;
  }
}

// Reads one key of a list and, through its Next scope, the rest of the chain. Kind-specific
// actions go to readAction, which returns false for keys the kind does not accept.
template <class Key, class Action>
Key* LoadKeyList(VekConfig& c, Action readAction) {
  // One scope describes one key, and the recursion through Next links the keys in reading order.
  // An empty scope still yields a key with its default values, never null. The caller owns the
  // returned head, and through it the rest.
  auto key = std::make_unique<Key>();
  while (NextItem(c)) {
    switch (c.GetKey()) {
      case k::kLifeTime: key->SetLifetime(c.GetFloat(0)); break;
      case k::kNext: {
        VekConfig scope = c.ReadNextScope();
        NestGuard nest("key list");
        // Past the depth limit the recursion is left out, so the chain simply ends at this key.
        if (nest.Entered()) key->next.reset(LoadKeyList<Key>(scope, readAction));
        break;
      }
      default: readAction(*key, c); break;
    }
  }
  return key.release();
}

void ReadVector(VekConfig& c, VekVector3& v) { v.Set(c.GetFloat(0), c.GetFloat(1), c.GetFloat(2)); }

// Shared by the size and rotation keys. The default case returns before the value is stored, so a
// foreign key changes neither mode nor value. When a scope holds several actions, the last one
// wins with both its mode and its value.
void ReadScalarKey(int& mode, float& value, VekConfig& c) {
  switch (c.GetKey()) {
    case k::kMove: mode = ParticleTransformer::kScalarMove; break;
    case k::kReach: mode = ParticleTransformer::kScalarReach; break;
    case k::kScale: mode = ParticleTransformer::kScalarScale; break;
    default: return;
  }
  value = c.GetFloat(0);
}

// A missing or unknown name falls back to the plain particle type. The geometry constant does
// double duty: here it is a type name, in LoadEmitter it is the key that opens the geometry scope.
uint32_t GeometryType(uint32_t name) {
  switch (name) {
    case k::kTypeStreak: return ParticleGeometry::kStreak;
    case k::kTypeEmitter: return ParticleGeometry::kEmitter;
    case k::kTypeAnimated: return ParticleGeometry::kAnimated;
    case k::kGeometry: return ParticleGeometry::kGeometry;
    case k::kTypeBillboard: return ParticleGeometry::kBillboard;
    case k::kTypeSpark: return ParticleGeometry::kSpark;
    default: return ParticleGeometry::kParticle;
  }
}

int BlendMode(uint32_t name) {
  switch (name) {
    case k::kAdditive: return ParticleGeometry::kAdditive;
    case k::kBlur: return ParticleGeometry::kBlur;
    default: return ParticleGeometry::kNormal;
  }
}

}  // namespace

// Items may come in any order, so checks that combine several of them wait until the loop has
// ended. The caller owns the result.
ParticleEmitterClass* PE_ChunkLoader::LoadEmitter(VekConfig& c) {
  auto e = std::make_unique<ParticleEmitterClass>();
  while (NextItem(c)) {
    const uint32_t key = c.GetKey();
    // Colour keys are taken out before the switch. At this level their values carry no slot,
    // unlike the spawner's colours, which go through ReadSlotRange.
    if (const int channel = ColorChannel(key); channel >= 0) {
      ReadRange(c, e->color[channel], kColorScale);
      continue;
    }
    switch (key) {
      case k::kStartDelay: ReadRange(c, e->startDelay); break;
      // Each view stretches the delay: with two views, a written 0.5 s becomes 1 s, so bursts come
      // half as often.
      case k::kBurstDelay: ReadRange(c, e->burstDelay, static_cast<float>(ViewCount())); break;
      case k::kBurstCount: ReadRange(c, e->burstCount); break;
      case k::kMaxParticles: {
        ReadRange(c, e->maxParticles);
        RandomRange& m = e->maxParticles;
        // Split screen halves the budget per view; an unlimited count (-1) stays.
        if (ViewCount() >= 2 && m.base > 0.0f && m.base + m.span != 0.0f) {
          // The factor is one half for two views and for more alike. With two views a budget of 40
          // to 80 becomes 20 to 40, and a fixed 40 becomes a fixed 20.
          m = RandomRange::Between(m.base * 0.5f, (m.base + m.span) * 0.5f);
        }
        break;
      }
      case k::kSize: ReadRange(c, e->size); break;
      case k::kBoundingRadius: {
        e->boundingRadius = c.GetFloat(0);
        // Both limits are exclusive: a radius of exactly 20 is medium and exactly 5 is small.
        e->lodSize = e->boundingRadius > 20.0f  ? ParticleEmitterClass::kLodLarge
                     : e->boundingRadius > 5.0f ? ParticleEmitterClass::kLodMedium
                                                : ParticleEmitterClass::kLodSmall;
        break;
      }
      case k::kMinLodDist: e->minLodDistance = c.GetFloat(0); break;
      case k::kMaxLodDist: e->maxLodDistance = c.GetFloat(0); break;
      case k::kUseLatestPosition: e->useLatestPosition = true; break;
      case k::kWorldAligned: e->worldAligned = true; break;
      case k::kSoundName:
        // The sound is set by an item with exactly one value; with any other count the sound keeps
        // its earlier setting.
        if (c.GetCount() == 1) {
          if (const char* name = c.GetString(0)) e->sound.SetID(name);
        }
        break;
      case k::kSpawner: {
        VekConfig scope = c.ReadNextScope();
        LoadSpawner(e->spawner, scope);
        break;
      }
      case k::kTransformer: {
        VekConfig scope = c.ReadNextScope();
        LoadTransformer(e->transformer, scope);
        break;
      }
      case k::kGeometry: {
        VekConfig scope = c.ReadNextScope();
        LoadGeometry(e->geometry, scope);
        // Runs after the whole scope is read, so Setup works on the final values whatever the
        // order of the items.
        e->geometry.Setup();
        break;
      }
      case k::kParticleEmitter: {
        VekConfig scope = c.ReadNextScope();
        NestGuard nest("next emitter");
        if (nest.Entered()) e->next.reset(LoadEmitter(scope));
        break;
      }
      default: break;
    }
  }
  // An unlimited emitter without a delay would burst every frame: every 0.1 to 0.2 s instead.
  const RandomRange& m = e->maxParticles;
  // The far end of a range is base plus span, so both ends are tested: a delay of 0 to 0.1 is left
  // alone. The replacement has base 0.1 and span 0.1, hence 0.1 to 0.2 s, and is not stretched by
  // the view count.
  const RandomRange& d = e->burstDelay;
  if (m.base == -1.0f && m.base + m.span == -1.0f && d.base == 0.0f && d.base + d.span == 0.0f) {
    e->burstDelay = RandomRange{0.1f, 0.1f, true};
  }
  // A per-particle emitter's drawing resets one shared emitter per definition; an Emitter
  // definition inside that chain would reset it again while it is drawn.
  if (sPerParticleDepth > 0 && e->geometry.type == ParticleGeometry::kEmitter && e->geometry.perParticleEmitter) {
    // Tested after the loop because the type may be written after the nested emitter. If A carries
    // B per particle and B carries C, B finishes while the depth is 1 and loses C; A finishes at
    // depth 0 and keeps B. B's next definitions are read at that depth too, so the same rule holds
    // for them.
    VEK_WARN("particle definition: an emitter inside a per-particle emitter cannot carry its own; dropped");
    e->geometry.perParticleEmitter.reset();
  }
  return e.release();
}

void PE_ChunkLoader::LoadSpreadData(ParticleSpawner::SpreadData& s, VekConfig& c) {
  while (NextItem(c)) {
    switch (c.GetKey()) {
      case k::kPositionX: ReadRange(c, s.x); break;
      case k::kPositionY: ReadRange(c, s.y); break;
      case k::kPositionZ: ReadRange(c, s.z); break;
      default: break;
    }
  }
}

void PE_ChunkLoader::LoadRotationData(ParticleSpawner::RotationData& r, VekConfig& c) {
  // The entry numbers fix the storage order and do not follow one pattern: X is start, index step,
  // move, while Y and Z are start, move, index step. Renumbering them by analogy would swap
  // values.
  static constexpr struct {
    uint32_t key;
    int entry;
  } kEntries[] = {{k::kStartX, 0}, {k::kIndexStepX, 1}, {k::kMoveX, 2}, {k::kStartY, 3}, {k::kMoveY, 4},
                  {k::kIndexStepY, 5}, {k::kStartZ, 6}, {k::kMoveZ, 7}, {k::kIndexStepZ, 8}};
  while (NextItem(c)) {
    for (const auto& e : kEntries) {
      if (e.key == c.GetKey()) ReadRange(c, r.entry[e.entry]);
    }
  }
}

void PE_ChunkLoader::LoadSpawner(ParticleSpawner& s, VekConfig& c) {
  while (NextItem(c)) {
    const uint32_t key = c.GetKey();
    if (const int channel = ColorChannel(key); channel >= 0) {
      // The first channel's key decides the colour model. Green, blue, saturation, value and alpha
      // fill their channel and leave the model alone, so the last first-channel key read settles
      // how all of them are taken.
      if (key == k::kVuv) s.hsv = false;
      if (key == k::kHue) s.hsv = true;
      ReadSlotRange(c, s.color[channel], kColorScale);
      continue;
    }
    switch (key) {
      case k::kSpread:
      case k::kCircle: {
        s.shape = key == k::kSpread ? ParticleSpawner::kSpread : ParticleSpawner::kCircle;
        VekConfig scope = c.ReadNextScope();
        // The four shapes share one block of entries, and the shape tells how to read it: entry 1
        // is the Y spread here but the X index step for a vortex or rotator. Copying the entries
        // out first lets an axis the scope omits keep its value when all three are written back.
        ParticleSpawner::SpreadData spread{s.shapeBlock.entry[0], s.shapeBlock.entry[1], s.shapeBlock.entry[2]};
        LoadSpreadData(spread, scope);
        s.shapeBlock.entry[0] = spread.x;
        s.shapeBlock.entry[1] = spread.y;
        s.shapeBlock.entry[2] = spread.z;
        break;
      }
      case k::kVortex:
      case k::kRotator: {
        s.shape = key == k::kVortex ? ParticleSpawner::kVortex : ParticleSpawner::kRotator;
        VekConfig scope = c.ReadNextScope();
        LoadRotationData(s.shapeBlock, scope);
        break;
      }
      case k::kOffset: {
        VekConfig scope = c.ReadNextScope();
        LoadSpreadData(s.offset, scope);
        break;
      }
      case k::kPositionScale: ReadRange(c, s.positionScale); break;
      case k::kVelocityScale: ReadRange(c, s.velocityScale); break;
      case k::kInheritVelocityFactor: ReadRange(c, s.inheritVelocityFactor); break;
      case k::kSize: ReadSlotRange(c, s.size); break;
      case k::kFadeInTime: s.fadeInTime = c.GetFloat(0); break;
      case k::kStartRotation: ReadSlotRange(c, s.startRotation); break;
      case k::kRotationVelocity: ReadSlotRange(c, s.rotationVelocity); break;
      default: break;
    }
  }
}

ParticleTransformer::ColorTransformer* PE_ChunkLoader::LoadColorTrans(VekConfig& config) {
  return LoadKeyList<ParticleTransformer::ColorTransformer>(
      config, [](ParticleTransformer::ColorTransformer& key, VekConfig& c) {
        // Other keys return before anything is written. Both accepted actions take four channels:
        // 255, 128, 0, 255 is stored as about 1, 0.5, 0, 1.
        if (c.GetKey() != k::kMove && c.GetKey() != k::kReach) return;
        key.mode = c.GetKey() == k::kMove ? ParticleTransformer::kColorMove : ParticleTransformer::kColorReach;
        for (int i = 0; i < 4; ++i) key.value[i] = c.GetFloat(static_cast<uint32_t>(i)) * kColorScale;
      });
}

ParticleTransformer::SizeTransformer* PE_ChunkLoader::LoadSizeTrans(VekConfig& config) {
  return LoadKeyList<ParticleTransformer::SizeTransformer>(
      config, [](ParticleTransformer::SizeTransformer& key, VekConfig& c) { ReadScalarKey(key.mode, key.value, c); });
}

ParticleTransformer::RotationTransformer* PE_ChunkLoader::LoadRotationTrans(VekConfig& config) {
  return LoadKeyList<ParticleTransformer::RotationTransformer>(
      config,
      [](ParticleTransformer::RotationTransformer& key, VekConfig& c) { ReadScalarKey(key.mode, key.value, c); });
}

ParticleTransformer::PositionTransformer* PE_ChunkLoader::LoadPositionTrans(VekConfig& config) {
  return LoadKeyList<ParticleTransformer::PositionTransformer>(
      config, [](ParticleTransformer::PositionTransformer& key, VekConfig& c) {
        switch (c.GetKey()) {
          case k::kAccelerate:
            key.mode = ParticleTransformer::kPositionAccelerate;
            ReadVector(c, key.vector);
            break;
          case k::kReach:
            key.mode = ParticleTransformer::kPositionReach;
            ReadVector(c, key.vector);
            break;
          case k::kScale:
            key.mode = ParticleTransformer::kPositionScale;
            // A scale needs a single factor, which travels in x; y and z keep what they held.
            key.vector.x = c.GetFloat(0);
            break;
          default: break;
        }
      });
}

void PE_ChunkLoader::LoadTransformer(ParticleTransformer& t, VekConfig& c) {
  // A list item: the optional slot, then the list's scope (taken even when refused).
  auto list = [&c](auto& lists, int& count, auto load) {
    // A list item without values means slot 0.
    const int slot = c.GetCount() > 0 ? effect_values::ToInt(c.GetFloat(0)) : 0;
    VekConfig scope = c.ReadNextScope();
    if (!SlotZero(c, slot)) return;
    lists[0].reset(load(scope));
    // Only slot 0 gets this far, so the count becomes at least 1. A second list of the same kind
    // replaces the first, whose keys are freed by the reset above.
    count = std::max(count, slot + 1);
  };
  while (NextItem(c)) {
    switch (c.GetKey()) {
      case k::kPosition: {
        VekConfig scope = c.ReadNextScope();
        t.position.reset(LoadPositionTrans(scope));
        break;
      }
      case k::kSize: list(t.sizeLists, t.sizeCount, &LoadSizeTrans); break;
      case k::kRotation: list(t.rotationLists, t.rotationCount, &LoadRotationTrans); break;
      case k::kColor: list(t.colorLists, t.colorCount, &LoadColorTrans); break;
      // ParticleEmitter::Update adds this lifetime to a burst's birth to decide when the burst has
      // expired.
      case k::kLifeTime: t.lifetime = c.GetFloat(0); break;
      default: break;
    }
  }
}

void PE_ChunkLoader::LoadGeometry(ParticleGeometry& g, VekConfig& c) {
  while (NextItem(c)) {
    switch (c.GetKey()) {
      case k::kType: g.type = static_cast<int>(GeometryType(NameHash(c))); break;
      case k::kBlendMode: g.blendMode = BlendMode(NameHash(c)); break;
      case k::kTexture:
      // Texture and model share one hash field, so the later of the two items wins.
      case k::kModel: g.nameHash = NameHash(c); break;
      case k::kTimePerFrame: g.timePerFrame = c.GetFloat(0); break;
      case k::kTotalFrames: g.totalFrames = c.GetFloat(0); break;
      case k::kBlurLength: g.blurLength = c.GetFloat(0); break;
      case k::kBlurStepCount: g.blurStepCount = effect_values::ToInt(c.GetFloat(0)); break;
      case k::kSparkLength: g.sparkLength = c.GetFloat(0); break;
      case k::kParticleEmitter: {
        VekConfig scope = c.ReadNextScope();
        NestGuard nest("per-particle emitter");
        // Leaves the switch before the counter is touched, which keeps the increment and decrement
        // below paired.
        if (!nest.Entered()) break;
        ++sPerParticleDepth;
        g.perParticleEmitter.reset(LoadEmitter(scope));
        --sPerParticleDepth;
        break;
      }
      default: break;
    }
  }
}
