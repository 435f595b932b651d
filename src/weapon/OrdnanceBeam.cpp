/*
 * Casts a ray each turn, damages what it meets and draws the ray as two streaks. The definition
 * class holds the tunable values, filled from hashed properties and copied on when a type is
 * derived; the shot reads them through its class pointer. Update leaves start, direction and
 * length behind, and Render rebuilds the end point from those three, so the drawing shows the ray
 * of the latest Update.
 */
#include "weapon/OrdnanceBeam.h"

#include <algorithm>
#include <new>

#include "collision/CollisionManager.h"
#include "effects/SKEffectClass.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/LodData.h"
#include "entity/PropertyValue.h"
#include "weapon/Aimer.h"
#include "weapon/Weapon.h"
#include "weapon/detail/LaserStyle.h"
#include "weapon/detail/Streak.h"

namespace {

enum : uint32_t {
  kRange = 0xFADC0CD2, kLaserWidth = 0x6F179AB8, kLaserTexture = 0xB709B5E7, kLaserGlowColor = 0x30580110,
  kImpactEffect = 0x11727A92, kLaserStyle = 0x3F30370C, kLifeSpan = 0x7C7C544B,
};

}  // namespace

OrdnanceBeamClass::OrdnanceBeamClass(uint32_t typeId) : OrdnanceClass("OrdnanceBeamClass", typeId) {
  // The qualified call goes straight to the base, where this key would end up anyway, as the
  // switch below has no case for it.
  OrdnanceClass::SetProperty(kLifeSpan, "0");
}

// A derived type starts from its base's current values. A field added to the class must be added
// here too, or derived types fall back to its default initializer.
OrdnanceBeamClass::OrdnanceBeamClass(OrdnanceBeamClass* base, uint32_t typeId)
    : OrdnanceClass(base, typeId),
      range(base->range),
      laserWidth(base->laserWidth),
      laserTexture(base->laserTexture),
      laserGlowColor{base->laserGlowColor[0], base->laserGlowColor[1], base->laserGlowColor[2],
                     base->laserGlowColor[3]},
      impactEffect(base->impactEffect) {}

OrdnanceClass* OrdnanceBeamClass::Derive(uint32_t typeId) {
  // Gives null when memory runs out instead of throwing.
  return new (std::nothrow) OrdnanceBeamClass(this, typeId);
}

Ordnance* OrdnanceBeamClass::Build(const OrdnanceDesc& desc) {
  return Ordnance::BuildIn<OrdnanceBeam>(this, desc, false);
}

void OrdnanceBeamClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kRange: entity_detail::SetFloat(value, range); return;
    case kLaserWidth: entity_detail::SetFloat(value, laserWidth); return;
    case kLaserTexture: laserTexture = VekHash(value).Get(); return;
    case kLaserGlowColor: weapon_detail::SetGlowColor(laserGlowColor, value); return;
    case kImpactEffect:
      // An empty value keeps the inherited effect.
      if (value[0] != '\0') impactEffect = SKEffectClass::Find(VekHash(value).Get());
      return;
    case kLaserStyle:
      // A beam has no length: it keeps the style's width, texture and colour.
      if (const weapon_detail::LaserStyle* style = weapon_detail::FindLaserStyle(VekHash(value).Get())) {
        // These overwrite earlier settings, so the order of properties counts: a width set after
        // the style wins, one set before it is lost.
        laserTexture = style->texture;
        laserWidth = style->width;
        for (int i = 0; i < 4; ++i) laserGlowColor[i] = style->glow[i];
      }
      return;
    default: OrdnanceClass::SetProperty(hash, value); return;
  }
}

OrdnanceBeam::OrdnanceBeam(OrdnanceBeamClass* definition, const OrdnanceDesc& desc)
    : Ordnance(definition, desc), VuvSceneObject(&noloddata), mStart(desc.position), mDirection(desc.direction) {
  mLifeSpan = Blend(mClass->GetLifeSpan(), mClass->GetNextCharge()->GetLifeSpan());
  SetRenderPos(mStart);
  SetRenderRadius(0.0f);
  Activate();
  if (desc.weapon != nullptr && desc.weapon->GetAimer() != nullptr) {
    // The aimer of the ring whose fire point is nearest; the first found wins among equals.
    Aimer* const first = desc.weapon->GetAimer();
    // Not compared until the first aimer is taken, because the null test below comes first.
    float best = 0.0f;
    Aimer* a = first;
    do {
      const float d = SquaredLength(a->GetFirePos() - mStart);
      if (mAimer == nullptr || d < best) {
        mAimer = a;
        best = d;
      }
      // The walk ends at a null link as well as back at the start of the ring.
      a = a->GetNext();
    } while (a != nullptr && a != first);
  }
}

bool OrdnanceBeam::Update(float dt) {
  if (mFinished) return false;
  // Without an aimer or a living owner the beam goes on casting from its last start and direction.
  if (mAimer != nullptr && mOwner.Get() != nullptr) {
    mStart = mAimer->GetFirePos();
    mDirection = mAimer->GetDir();
    // Cleared before the early return, so that an idle beam has no length left to draw.
    mLength = 0.0f;
    // A weapon that stops firing feeds no more rays; the beam only counts down its life.
    if (!mAimer->WeaponShouldFire()) return Ordnance::Update(dt);
  }
  const float range = Beam()->range;
  const GameObject* owner = mOwner.Get();
  const GameObject* ignore[1] = {owner};
  CollisionObject* hit = nullptr;
  const float fraction = CollisionManager::RayHit(mStart, mDirection, range, hit, nullptr, ignore,
                                                  owner ? 1 : 0, kBeamRayMask, false);
  // With range 150 and a fraction of 0.3 the length is 45, the sphere's centre lies 22.5 along the
  // ray and its radius is 46.
  mLength = fraction * range;
  SetRenderPos(mStart + mDirection * (0.5f * mLength));
  SetRenderRadius(1.0f + mLength);
  if (hit != nullptr && fraction < 1.0f) {
    const VekVector3 end = mStart + mDirection * mLength;
    if (GameObject* target = hit->GetGameObject()) {
      DamageDesc damage = GetDamage();
      // Spread over the life; a beam of life 0 deals it whole in every turn it lives.
      if (mLifeSpan > 0.0f) damage.damage *= dt / mLifeSpan;
      // Must be read before another ray is cast, since it describes the last one.
      const int body = CollisionManager::GetInstance() ? CollisionManager::GetInstance()->GetLastRayBody() : 0;
      target->ApplyDamage(damage, mDirection, end, body, Damageable::kDamageAll);
    }
    // Runs in every turn with a hit, so a lasting beam starts a new effect each time.
    if (Beam()->impactEffect != nullptr && GameHooks::MakesLocalEffects()) {
      if (SKEffectObject* effect = Beam()->impactEffect->BuildEffect()) {
        VekMatrix at;
        at.Reset();
        at.SetTranslation(end);
        effect->AttachEffectToMatrix(at, false);
      }
    }
  }
  // The turn that spends the life still reports true; the next call returns false at the top.
  if (!Ordnance::Update(dt)) mFinished = true;
  return true;
}

void OrdnanceBeam::Render(uint8_t, float, uint32_t) {
  const OrdnanceBeamClass* c = Beam();
  const float w = c->laserWidth;
  const VekVector3 end = mStart + mDirection * mLength;
  // Wider than the glow streak, which is 2.5 times the core.
  const VekVector3 margin(4.0f * w, 4.0f * w, 4.0f * w);
  // Sorted per axis because the ray may run towards negative coordinates: from x 10 along -X for
  // 45 it ends at -35, which is then the low corner.
  const VekVector3 low(std::min(mStart.x, end.x), std::min(mStart.y, end.y), std::min(mStart.z, end.z));
  const VekVector3 high(std::max(mStart.x, end.x), std::max(mStart.y, end.y), std::max(mStart.z, end.z));
  VuvParticleRenderer::SubmitBounds(low - margin, high + margin);
  weapon_detail::SubmitStreak(c->laserTexture, VuvBlendMode_Normal, VuvColor::WHITE, mStart, w, end, w);
  const VuvColor glow(c->laserGlowColor[0], c->laserGlowColor[1], c->laserGlowColor[2], c->laserGlowColor[3]);
  weapon_detail::SubmitStreak(weapon_detail::kLaserGlowTexture, VuvBlendMode_Additive, glow, mStart, 2.5f * w, end,
                              2.5f * w);
}
