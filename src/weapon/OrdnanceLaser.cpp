/*
 * Draws a bullet as a core streak and a wider glow streak behind its head, and keeps it alive
 * after its flight ends so that it can fade. Update runs the bullet flight until that reports the
 * end or KillOrdnance is called; from then on it only lowers mFade. mDrawnLength, grown in Update,
 * caps both streaks in Render, while mFade scales their colour and width. Lengths, widths and glow
 * colour are blended between the definition and its next charge.
 */
#include "weapon/OrdnanceLaser.h"

#include <algorithm>
#include <new>

#include "collision/CollisionManager.h"
#include "entity/PropertyValue.h"
#include "weapon/detail/LaserStyle.h"
#include "weapon/detail/Streak.h"

namespace {

enum : uint32_t {
  kLaserWidth = 0x6F179AB8, kLaserTexture = 0xB709B5E7, kLaserGlowColor = 0x30580110, kLaserStyle = 0x3F30370C,
  kLaserLength = 0xBA858240, kGlowLength = 0xC3A8B510, kCullLength = 0x9D0FB7A4, kFadeOutTime = 0x798DC484,
};

}  // namespace

// The three lengths are copied as they stand and not worked out again, so a glow or cull length
// set on its own in the base carries over.
OrdnanceLaserClass::OrdnanceLaserClass(OrdnanceLaserClass* base, uint32_t typeId)
    : OrdnanceBulletClass(base, typeId),
      laserWidth(base->laserWidth),
      laserLength(base->laserLength),
      laserTexture(base->laserTexture),
      laserGlowColor{base->laserGlowColor[0], base->laserGlowColor[1], base->laserGlowColor[2],
                     base->laserGlowColor[3]},
      glowLength(base->glowLength),
      cullLength(base->cullLength),
      fadeRate(base->fadeRate) {}

OrdnanceClass* OrdnanceLaserClass::Derive(uint32_t typeId) {
  return new (std::nothrow) OrdnanceLaserClass(this, typeId);
}

Ordnance* OrdnanceLaserClass::Build(const OrdnanceDesc& desc) {
  return Ordnance::BuildIn<OrdnanceLaser>(this, desc);
}

// A length of 10 gives a glow of 30 and a cull length of 128, since 150 is over the limit. Both
// are overwritten each time, so a glow or cull key only lasts if it is read after the length or
// style key.
void OrdnanceLaserClass::SetLaserLength(float length) {
  laserLength = std::min(length, kMaxLength);
  glowLength = std::min(3.0f * laserLength, kMaxLength);
  cullLength = std::min(15.0f * laserLength, kMaxLength);
}

void OrdnanceLaserClass::SetProperty(uint32_t hash, const char* value) {
  float f = 0.0f;
  switch (hash) {
    case kLaserWidth: entity_detail::SetFloat(value, laserWidth); return;
    case kLaserTexture: laserTexture = VekHash(value).Get(); return;
    case kLaserGlowColor: weapon_detail::SetGlowColor(laserGlowColor, value); return;
    case kLaserLength:
      if (entity_detail::ReadFloat(value, f)) SetLaserLength(f);
      return;
    case kGlowLength:
      if (entity_detail::ReadFloat(value, f)) glowLength = std::min(f, kMaxLength);
      return;
    case kCullLength:
      if (entity_detail::ReadFloat(value, f)) cullLength = std::min(f, kMaxLength);
      return;
    case kFadeOutTime:
      // Stored as a rate, so 0.5 seconds becomes 2 per second. Zero and negative times give 0,
      // which makes Update end the bolt without a fade.
      if (entity_detail::ReadFloat(value, f)) fadeRate = f > 0.0f ? 1.0f / f : 0.0f;
      return;
    case kLaserStyle:
      // An unknown style name leaves texture, width, core length and glow colour as they were.
      if (const weapon_detail::LaserStyle* style = weapon_detail::FindLaserStyle(VekHash(value).Get())) {
        laserTexture = style->texture;
        laserWidth = style->width;
        laserLength = style->length;
        for (int i = 0; i < 4; ++i) laserGlowColor[i] = style->glow[i];
      }
      // The glow and cull follow the core length, also after an unknown style.
      SetLaserLength(laserLength);
      return;
    default: OrdnanceBulletClass::SetProperty(hash, value); return;
  }
}

OrdnanceLaser::OrdnanceLaser(OrdnanceLaserClass* definition, const OrdnanceDesc& desc)
    : OrdnanceBullet(definition, desc), mLaunchPosition(desc.position) {
  const OrdnanceLaserClass* c = Laser();
  const OrdnanceLaserClass* n = NextLaser();
  // The cull length counts here as well, so mDrawnLength may grow past both streaks; each streak
  // is cut to its own length when drawn.
  mMaxLength = std::max({Blend(c->laserLength, n->laserLength), Blend(c->glowLength, n->glowLength),
                         Blend(c->cullLength, n->cullLength)});
  SetRenderRadius(2.0f * mMaxLength);  // the bolt's streaks reach back from its head
}

bool OrdnanceLaser::Update(float dt) {
  if (mKilled) {
    // With a rate of 2 and steps of 0.25 s, mFade goes 1, 0.5, 0 and the bolt ends on the second
    // step.
    const float rate = Laser()->fadeRate;
    if (rate <= 0.0f) return false;
    mFade -= dt * rate;
    return mFade > 0.0f;
  }
  // The end of the flight becomes the start of the fade: returning true keeps the bolt alive, and
  // the next update takes the branch above.
  if (!OrdnanceBullet::Update(dt)) {
    KillOrdnance();
    return true;
  }
  if (mDying) {
    // Measured from the launch point, so the streak cannot reach back past where the bolt started.
    mDrawnLength = std::min(Length(mPosition - mLaunchPosition), mMaxLength);
  } else {
    // Grows by the definition's speed, not the current velocity: at 200 and a step of 0.05 s it
    // gains 10 per update until mMaxLength stops it.
    mDrawnLength = std::min(mDrawnLength + dt * Laser()->velocity, mMaxLength);
  }
  return true;
}

void OrdnanceLaser::KillOrdnance() {
  mKilled = true;
  mDrawnLength = std::min(Length(mPosition - mLaunchPosition), mMaxLength);
  // Only a bolt still linked in the collision list is removed, so a repeated call does not remove
  // it twice.
  if (mCollisionLink.GetOwner() != nullptr) CollisionManager::RemoveOrdnance(this);
}

float OrdnanceLaser::GetCoreLength() const {
  return std::min(Blend(Laser()->laserLength, NextLaser()->laserLength), mDrawnLength);
}

float OrdnanceLaser::GetGlowLength() const {
  return std::min(Blend(Laser()->glowLength, NextLaser()->glowLength), mDrawnLength);
}

void OrdnanceLaser::Render(uint8_t, float, uint32_t) {
  const OrdnanceLaserClass* c = Laser();
  const OrdnanceLaserClass* n = NextLaser();
  const float speed = Length(mVelocity);
  // A bolt without speed has no direction of its own, so +Z stands in and avoids a division by
  // zero.
  const VekVector3 d = speed > 0.0f ? mVelocity * (1.0f / speed) : VekVector3(0.0f, 0.0f, 1.0f);
  float core = Blend(c->laserLength, n->laserLength);
  float glowLength = Blend(c->glowLength, n->glowLength);
  float width = Blend(c->laserWidth, n->laserWidth);
  uint8_t glow[4];
  for (int i = 0; i < 4; ++i) {
    float v = float(c->laserGlowColor[i]) * (1.0f - mChargeFraction) + float(n->laserGlowColor[i]) * mChargeFraction;
    // Rounds to the nearest value, since the conversion to a byte cuts off the fraction. Channels
    // of 100 and 200 at charge 0.25 give 125; at half fade that becomes 62.
    v += 0.5f;
    if (mFade < 1.0f) v = float(uint8_t(v)) * mFade;
    glow[i] = uint8_t(v);
  }
  // The bolt thins as it fades, but down to a tenth of its width and not to nothing; at mFade 0.5
  // the factor is 0.55.
  width *= 0.9f * mFade + 0.1f;
  core = std::min(core, mDrawnLength);
  glowLength = std::min(glowLength, mDrawnLength);
  // A cube around the head, large enough for streaks in any direction: a drawn length of 10 and a
  // width of 0.5 reach 23 each way.
  const float reach = 2.0f * (mDrawnLength + 3.0f * width);
  const VekVector3 margin(reach, reach, reach);
  VuvParticleRenderer::SubmitBounds(mPosition - margin, mPosition + margin);
  // Right after launch the drawn length is still 0, and a streak without length is skipped.
  if (core > 0.0f) {
    const VuvColor white(255, 255, 255, uint8_t(255.0f * mFade));
    weapon_detail::SubmitStreak(c->laserTexture, VuvBlendMode_Normal, white, mPosition, width, mPosition - d * core,
                                0.5f * width);
  }
  if (glowLength > 0.0f) {
    // Starts at the same head as the core but at twice its width, and adds its light on top.
    weapon_detail::SubmitStreak(weapon_detail::kLaserGlowTexture, VuvBlendMode_Additive,
                                VuvColor(glow[0], glow[1], glow[2], glow[3]), mPosition, 2.0f * width,
                                mPosition - d * glowLength, 1.6f * width);
  }
}
