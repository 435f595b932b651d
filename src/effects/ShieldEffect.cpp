/*
 * Reads shield classes from the config and runs each shield's life as one level between 0 and 1.
 * The manager's BuildClass makes a class and lists it; the class's BuildEffect makes shields,
 * which hold a reference to it, so the class must outlive them. ActivateEffect puts a shield in
 * the scene, Update moves mLevel up and later down, and Render turns the level into a scale
 * through GetScale before the platform draws. Update returns false when the vanish is over.
 */
#include "effects/ShieldEffect.h"

#include "core/VekConfig.h"
#include "core/VekHash.h"
#include "effects/EffectKeys.h"
#include "effects/detail/EffectItems.h"
#include "effects/detail/EffectValues.h"

namespace {

using effect_values::ColorByte;

// Scope keys of a shield class (Type, Texture and Color are the common ones).
constexpr uint32_t kSecondColor = 0x01e4aaf7;
constexpr uint32_t kRadius = 0x0dba4cb3;
constexpr uint32_t kHeight = 0xd5bdbb42;
constexpr uint32_t kViewAngleFactor = 0xb28af6f4;
constexpr uint32_t kAppearTime = 0x08aab3aa;
constexpr uint32_t kVanishTime = 0xc8a9e3c6;
constexpr uint32_t kScrollSpeed = 0xd8bb237e;

// Fewer than three values leave the colour as it is; a fourth sets the alpha.
void ReadColor(const VekConfig& config, VuvColor& color) {
  const uint32_t n = config.GetCount();
  if (n < 3) return;
  color.r = ColorByte(config.GetFloat(0));
  color.g = ColorByte(config.GetFloat(1));
  color.b = ColorByte(config.GetFloat(2));
  if (n >= 4) color.a = ColorByte(config.GetFloat(3));
}

// The growth curve: up to 1.06 at level 0.94, back to 1 at level 1.
constexpr float kOvershootLevel = 0.94f;

}  // namespace

// ---- ShieldEffectClass ----

ShieldEffectClass::ShieldEffectClass(VekConfig& config) {
  ReadConfig(config);
  PlatformInit();
}

ShieldEffectClass::~ShieldEffectClass() {
  // The manager may already be gone, and with it the list to leave.
  if (ShieldEffectManager* manager = ShieldEffectManager::s_pInstance) manager->mClasses.Remove(&mLink);
  PlatformCleanup();
}

void ShieldEffectClass::ReadConfig(VekConfig& config) {
  while (effect_items::NextFiniteItem(config, "shield")) {
    const uint32_t n = config.GetCount();
    const uint32_t key = config.GetKey();
    // Both colours are handled before the count check below, as ReadColor makes its own.
    if (key == effect_keys::kColor) {
      ReadColor(config, color);
      continue;
    }
    if (key == kSecondColor) {
      ReadColor(config, secondColor);
      continue;
    }
    if (n < 1) continue;
    switch (key) {
      case effect_keys::kType: {
        // Only a lower-case "f" selects the dome.
        const char* text = config.GetString(0);
        if (text != nullptr && text[0] == 'f') dome = 1;
        break;
      }
      case effect_keys::kTexture: texture = VekHash(config.GetString(0)).Get(); break;
      case kRadius: radius = config.GetFloat(0); break;
      case kHeight: height = config.GetFloat(0); break;
      case kViewAngleFactor: viewAngleFactor = config.GetFloat(0); break;
      case kAppearTime: appearTime = config.GetFloat(0); break;
      case kVanishTime: vanishTime = config.GetFloat(0); break;
      case kScrollSpeed: scrollSpeed = config.GetFloat(0); break;
      default: break;
    }
  }
}

SKEffectObject* ShieldEffectClass::BuildEffect() const {
  auto* shield = new ShieldEffect(*this);
  shield->PlatformInit();
  return shield;
}

// ---- ShieldEffect ----

ShieldEffect::ShieldEffect(const ShieldEffectClass& shieldClass)
    : VuvSceneObject(&sLodData), mClass(shieldClass) {
  // Placed at a fixed point, a shield keeps its task: it still has to appear and vanish.
  mFlags |= kDerivedBusy;
}

ShieldEffect::~ShieldEffect() {
  PlatformCleanup();
  VuvSceneObject::Deactivate();
}

bool ShieldEffect::Update(float dt) {
  mFadeTimer += dt;
  mAge += dt;
  if (mAppearing) {
    // Past appearTime the level stays at 1. An appearTime of 0 takes that branch too, so nothing
    // is divided by zero.
    mLevel = mFadeTimer < mClass.appearTime ? mFadeTimer / mClass.appearTime : 1.0f;
  } else {
    // Tested before the division, so a vanishTime of 0 ends the shield at once.
    if (!(mFadeTimer < mClass.vanishTime)) return false;
    mLevel = 1.0f - mFadeTimer / mClass.vanishTime;
  }
  return SKEffectObject::Update(dt);
}

void ShieldEffect::StopAndFinish() {
  // The timer restarts only on the first call; a second call during the vanish must not set it
  // back.
  if (mAppearing) {
    mAppearing = false;
    mFadeTimer = 0.0f;
  }
  mFinishing = true;
}

void ShieldEffect::ActivateEffect() {
  if (IsSceneActive()) return;
  // Position and radius are set before the object enters the scene.
  SetRenderPos(GetWorldMatrix().GetTranslation());
  SetRenderRadius(mClass.radius);
  VuvSceneObject::Activate();
  SKEffectObject::ActivateEffect();
}

void ShieldEffect::DeactivateEffect() {
  if (!IsSceneActive()) return;
  VuvSceneObject::Deactivate();
  SKEffectObject::DeactivateEffect();
}

void ShieldEffect::UpdatedWorldMatrix() { SetRenderPos(GetWorldMatrix().GetTranslation()); }

float ShieldEffect::GetScale() const {
  if (mClass.dome != 0) return 1.0f;
  if (!mAppearing) return mLevel;
  // Rising part: level 0.47 gives a scale of 0.53. The factors multiply to about 1.128, so at
  // level 0.94 it meets the falling part at 1.06.
  if (mLevel < kOvershootLevel) return 1.0638298f * (1.06f * mLevel);
  // Falling part: level 0.97 gives 1.03.
  return 1.0f + 16.666666f * (0.059999943f * (1.0f - mLevel));
}

void ShieldEffect::Render(uint8_t level, float, uint32_t flags) {
  VekMatrix m = GetWorldMatrix();
  const float s = GetScale();
  if (s != 1.0f) {
    // Only the axes are scaled; the translation stays, so the shield grows and shrinks about its
    // own origin.
    m.SetXAxis(m.GetXAxis() * s);
    m.SetYAxis(m.GetYAxis() * s);
    m.SetZAxis(m.GetZAxis() * s);
  }
  PlatformRender(m, level, flags);
}

// ---- ShieldEffectManager ----

ShieldEffectManager::~ShieldEffectManager() { Cleanup(); }

void ShieldEffectManager::Cleanup() {
  // The registry owns the classes and deletes them once; the list only forgets them.
  mClasses.Clear();
}

SKEffectClass* ShieldEffectManager::BuildClass(VekConfig& config) const {
  auto* built = new ShieldEffectClass(config);
  mClasses.Add(&built->mLink, built);
  return built;
}
