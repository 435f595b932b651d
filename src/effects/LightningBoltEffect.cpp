/*
 * Reads lightning bolt classes from config and runs each as a frame task that ages its live bolts.
 * BuildEffect lists each bolt it makes in its class, Update deletes those whose life is over, and
 * the class destructor deletes the rest. The manager keeps a plain list of the classes so that
 * CreateClient can move their tasks to another world. Both lists are mutable because the const
 * build methods add to them.
 */
#include "effects/LightningBoltEffect.h"

#include <algorithm>

#include "core/VekConfig.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "effects/EffectKeys.h"
#include "effects/detail/EffectItems.h"
#include "effects/detail/EffectRandom.h"
#include "effects/detail/EffectValues.h"
#include "world/ClientWorld.h"

namespace {

using effect_values::ColorByte;

// Scope keys of a bolt class (Color and Texture are the common ones).
constexpr uint32_t kStrandColor = 0x33271ff0;
constexpr uint32_t kMaxForks = 0xfd127d8d;
constexpr uint32_t kStrandCount = 0xd80bdb3c;

struct FloatKey {
  uint32_t key;
  float LightningBoltEffectClass::*field;
};
// Float settings are matched through pointers to members, so another one needs only a row here; a
// key that is not in the table changes nothing.
constexpr FloatKey kFloatKeys[] = {
    {0x95876e1f, &LightningBoltEffectClass::width},
    {0xa40f930a, &LightningBoltEffectClass::lifeSpan},
    {0xdbe276e9, &LightningBoltEffectClass::jitter},
    {0x9b2bb6e8, &LightningBoltEffectClass::regenerateRate},
    {0xcec9b326, &LightningBoltEffectClass::forkChance},
    {0x43523a69, &LightningBoltEffectClass::forkBend},
    {0xf609f595, &LightningBoltEffectClass::forkLength},
    {0x8f813993, &LightningBoltEffectClass::segmentLength},
    {0x309878ad, &LightningBoltEffectClass::textureLength},
    {0xc37b68ab, &LightningBoltEffectClass::strandSegmentLength},
    {0x17e40be5, &LightningBoltEffectClass::strandTextureLength},
    {0x30bb2f27, &LightningBoltEffectClass::strandWidth},
    {0x8366bef1, &LightningBoltEffectClass::strandJitter},
};

// Three values set red, green and blue; a fourth the alpha, else it is 255.
void ReadColor(const VekConfig& config, VuvColor& color) {
  const uint32_t n = config.GetCount();
  // Too few values leave the colour as it was.
  if (n < 3) return;
  color.r = ColorByte(config.GetFloat(0));
  color.g = ColorByte(config.GetFloat(1));
  color.b = ColorByte(config.GetFloat(2));
  color.a = n >= 4 ? ColorByte(config.GetFloat(3)) : 255;
}

}  // namespace

// ---- LightningBoltEffectClass ----

LightningBoltEffectClass::LightningBoltEffectClass(VekConfig& config) {
  mKind = kKindLightningBolt;
  ReadConfig(config);
  forkLimit = std::min(forkLimit, kForkLimitMax);
  // Started last, once the fields that the task's bolts use have been read.
  ActivateThread(0, kThreadFrame);
}

// The loop ends because each bolt's destructor takes the bolt out of mBolts. The manager may
// already be gone, hence the test before leaving its list.
LightningBoltEffectClass::~LightningBoltEffectClass() {
  // Bolts read their class every frame and when they go: none may outlive it.
  while (LightningBoltEffectObject* bolt = mBolts.First()) delete bolt;
  if (LightningBoltEffect* manager = LightningBoltEffect::s_pInstance) manager->mClasses.Remove(&mLink);
}

void LightningBoltEffectClass::ReadConfig(VekConfig& config) {
  while (effect_items::NextFiniteItem(config, "lightning bolt")) {
    const uint32_t key = config.GetKey();
    if (key == effect_keys::kColor) {
      ReadColor(config, color);
      continue;
    }
    if (key == kStrandColor) {
      ReadColor(config, strandColor);
      continue;
    }
    // Colours check their own count above; the keys below read value 0 and need at least one.
    if (config.GetCount() < 1) continue;
    if (key == effect_keys::kTexture) {
      texture = VekHash(config.GetString(0)).Get();
    } else if (key == kMaxForks) {
      forkLimit = effect_values::ToInt(config.GetFloat(0));
    } else if (key == kStrandCount) {
      // Only the upper end is clamped; a count of 0 or less is kept and makes the bolt draw no
      // strands.
      strandCount = effect_values::ToInt(config.GetFloat(0));
      if (strandCount > kStrandCountMax) {
        VEK_WARN("lightning bolt: StrandCount %d read as %d", strandCount, kStrandCountMax);
        strandCount = kStrandCountMax;
      }
    } else {
      for (const FloatKey& k : kFloatKeys) {
        if (k.key == key) this->*k.field = config.GetFloat(0);
      }
    }
  }
}

SKEffectObject* LightningBoltEffectClass::BuildEffect() const {
  // Create returns null when the pool is full or instances are not being made, and then nothing is
  // listed.
  LightningBoltEffectObject* bolt = LightningBoltEffectObject::Create(this);
  if (bolt != nullptr) mBolts.Add(&bolt->mLink, bolt);
  return bolt;
}

bool LightningBoltEffectClass::Update(float dt) {
  const effect_random::Scope visual;  // new seeds are visual draws
  for (auto it = mBolts.Begin(); it != mBolts.End();) {
    LightningBoltEffectObject* bolt = it;
    ++it;  // the bolt may go
    if (!bolt->UpdateBolt(dt)) delete bolt;
  }
  return true;
}

// ---- LightningBoltEffect ----

LightningBoltEffect::~LightningBoltEffect() {
  // The classes outlive the manager in the registry; they only leave its list.
  mClasses.Clear();
}

SKEffectClass* LightningBoltEffect::BuildClass(VekConfig& config) const {
  auto* built = new LightningBoltEffectClass(config);
  mClasses.Add(&built->mLink, built);
  return built;
}

void LightningBoltEffect::CreateClient() {
  LightningBoltEffect* manager = s_pInstance;
  if (manager == nullptr) return;
  for (LightningBoltEffectClass* boltClass : manager->mClasses) {
    // The task leaves its present list before Enter and is started again between Enter and Leave,
    // so that it joins the client world's frame list.
    boltClass->DeactivateThread();
    ClientWorld::Enter();
    boltClass->ActivateThread(0, kThreadFrame);
    ClientWorld::Leave();
  }
}
