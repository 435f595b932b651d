/*
 * Makes rumble regions from a level's type texts and fires them around players' units. Create
 * looks its class up by name, so the rumble effect classes must be filed before the regions are
 * made. In a frame Update has to run before CheckForRumble: it moves the countdowns, and the check
 * only reads them. Regions point at classes they do not own, and markers are looked up in
 * RumbleEffectClass's list when a region fires; Reset empties both.
 */
#include "view/rumble/RumbleRegionManager.h"

#include <cstring>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "effects/SKEffectClass.h"
#include "entity/GameHooks.h"
#include "render/VuvRegion.h"
#include "view/ChaseCamera.h"
#include "view/rumble/RumbleEffect.h"
#include "view/rumble/RumbleEffectClass.h"

namespace {

class RumbleRegion : public VuvRegion {
 public:
  RumbleRegion(const VuvRegionDesc& desc, RumbleEffectClass* rumbleClass, uint32_t classWord,
               uint32_t effectWord)
      : VuvRegion(desc), mClass(rumbleClass), mClassWord(classWord), mEffectWord(effectWord) {}

  // Starts as run out, so the first Update draws an interval; a check made before that Update
  // would already find the region ready to fire.
  float countdown = -1.0f;
  RumbleEffectClass* mClass;
  uint32_t mClassWord;
  uint32_t mEffectWord;
};

// The first gCount slots hold the live regions, owned here until Reset deletes them.
RumbleRegion* gRegions[RumbleRegionManager::kMaxRegions] = {};
int gCount = 0;

// The regions' own generator, seeded at the program's start as a default-made generator is:
// a draw of the global one (two steps) mixed with the seeding constant. (The states reseed the
// global generator afterwards.)
const uint32_t gStartState = VekRandom::_Global.GetUInt32() ^ 0xC71C2830u;
// Must stay below gStartState: variables of one file are initialised in order of definition, and
// the seed has to exist first.
VekRandom gRandom(gStartState);
VekRandom& RegionRandom() { return gRandom; }

constexpr char kTypeName[] = "rumble";

// The next word of text (after spaces) into out, at most size - 1 characters. Returns the text
// after the word; null when there is no word or it is too long.
const char* NextWord(const char* text, char* out, size_t size) {
  while (*text == ' ' || *text == '\t') ++text;
  const size_t n = std::strcspn(text, " \t");
  if (n == 0 || n >= size) return nullptr;
  std::memcpy(out, text, n);
  out[n] = '\0';
  return text + n;
}

// A type hash that already names a shape wins; otherwise the word after the effect word is hashed
// as the shape. A missing or overlong word gives a box.
uint32_t ShapeOf(uint32_t typeHash, const char* rest) {
  for (uint32_t shape : {VuvRegion::kBoxHash, VuvRegion::kSphereHash, VuvRegion::kCylinderHash,
                         VuvRegion::kPlaneHash}) {
    if (typeHash == shape) return shape;
  }
  char word[RumbleRegionManager::kMaxWord];
  return rest != nullptr && NextWord(rest, word, sizeof word) ? VekHash(word).Get()
                                                             : VuvRegion::kBoxHash;
}

}  // namespace

RumbleRegionManager& RumbleRegionManager::Instance() {
  static RumbleRegionManager factory;
  return factory;
}

int RumbleRegionManager::Create(const VuvRegionDesc& desc, const char* type) {
  const size_t prefix = sizeof kTypeName - 1;
  if (type == nullptr || std::strncmp(type, kTypeName, prefix) != 0) return 0;
  char classWord[kMaxWord], effectWord[kMaxWord];
  // For "rumble quake dust sphere" rest ends as " sphere"; a failure on either word leaves it
  // null, so one test covers both.
  const char* rest = NextWord(type + prefix, classWord, sizeof classWord);
  if (rest != nullptr) rest = NextWord(rest, effectWord, sizeof effectWord);
  if (rest == nullptr) {
    VEK_WARN("rumble region \"%.80s\" refused: expected \"rumble <class> <effect>\" with words "
             "of at most %d characters", type, kMaxWord - 1);
    return 0;
  }
  const uint32_t classHash = VekHash(classWord).Get();
  RumbleEffectClass* rumbleClass = RumbleEffectClass::FindClass(classHash);
  if (rumbleClass == nullptr) {
    VEK_WARN("rumble region refused: no rumble effect class \"%s\"", classWord);
    return 0;
  }
  if (gCount >= kMaxRegions) {
    VEK_WARN("rumble region refused: the level has more than %d", kMaxRegions);
    return 0;
  }
  VuvRegionDesc shaped = desc;
  shaped.typeHash = ShapeOf(desc.typeHash, rest);
  gRegions[gCount++] = new RumbleRegion(shaped, rumbleClass, classHash, VekHash(effectWord).Get());
  return 1;
}

void RumbleRegionManager::Update(float t) {
  for (int i = 0; i < gCount; ++i) {
    RumbleRegion& r = *gRegions[i];
    // A countdown that ran out (at or below 0) fired last frame, if ever: it draws a new one,
    // so a countdown that lands exactly on 0 fires once, not twice.
    if (r.countdown > 0.0f) {
      // A countdown of 0.01 with t = 0.03 drops to -0.02 and stays there for this frame's checks;
      // the next Update draws again.
      r.countdown -= t;
    } else {
      r.countdown = r.mClass->Pick(RumbleEffectClass::kRegionInterval, RegionRandom().GetFloat());
    }
  }
}

void RumbleRegionManager::CheckForRumble(unsigned int player, const VekVector3& position,
                                         ChaseCamera* camera, float) {
  RumbleRegion* fired = nullptr;
  for (int i = 0; i < gCount && fired == nullptr; ++i) {
    // Firing leaves the countdown alone, so the units of two players inside one region can both
    // set it off in the same frame.
    if (gRegions[i]->countdown <= 0.0f && gRegions[i]->IsPointInside(position)) fired = gRegions[i];
  }
  if (fired == nullptr) return;
  const RumbleEffectClass& c = *fired->mClass;
  // One t serves every range of a firing, so its values move together between their bounds: t =
  // 0.25 on bounds 2 and 4 gives 0.5 + 3 = 3.5.
  const float t = RegionRandom().GetFloat();
  float envelope[8];
  // Relies on the first eight Range values standing in the envelope's order.
  for (int k = 0; k < 8; ++k) envelope[k] = c.Pick(static_cast<RumbleEffectClass::Range>(k), t);

  const float amplitude = c.Pick(RumbleEffectClass::kShakeAmplitude, t);
  if (camera != nullptr && camera->GetShakeCount() < ChaseCamera::kMaxShakes) {
    camera->AddShake(amplitude, c.Pick(RumbleEffectClass::kShakeDuration, t));
  }
  if (GameHooks::rumbleEnvelope != nullptr) {
    GameHooks::rumbleEnvelope(static_cast<int>(player), envelope);
  }
  c.GetSound().Play(&position, nullptr, false, false);

  if (fired->mEffectWord == 0) return;
  // The loop does not stop at a match: markers sharing a name each start an effect of their own.
  for (int i = 0; i < RumbleEffectClass::GetInstanceCount(); ++i) {
    const RumbleEffect& marker = *RumbleEffectClass::GetInstance(i);
    if (marker.GetNameHash() != fired->mEffectWord) continue;
    if (SKEffectClass* effect = SKEffectClass::Find(marker.GetEffectClass())) {
      if (SKEffectObject* shown = effect->BuildEffect()) {
        shown->AttachEffectToMatrix(&marker.GetMatrix(), false);
      }
    }
  }
}

void RumbleRegionManager::Reset() {
  // The regions hold pointers to classes, so they go before the class lists are emptied.
  for (int i = 0; i < gCount; ++i) {
    delete gRegions[i];
    gRegions[i] = nullptr;
  }
  gCount = 0;
  RumbleEffectClass::Reset();
}

int RumbleRegionManager::GetRegionCount() { return gCount; }

float RumbleRegionManager::GetCountdown(int region) {
  return region >= 0 && region < gCount ? gRegions[region]->countdown : 0.0f;
}

VekRandom& RumbleRegionManager::GetRandom() { return RegionRandom(); }
uint32_t RumbleRegionManager::GetStartState() { return gStartState; }
