/*
 * Each Update blends the stored starting colour toward black by the share of the duration gone by,
 * and the last one sets plain black before its false ends the flash.
 */
#include "weapon/LightFlash.h"

#include "core/VekSphere.h"
#include "weapon/detail/PoolBlock.h"

MemoryPool LightFlash::sMemoryPool("LightFlash");

void* LightFlash::operator new(size_t size) {
  return weapon_detail::PoolBlock(sMemoryPool, uint32_t(sizeof(LightFlash)), size);
}

LightFlash::LightFlash(const VekVector3& centre, float radius, const uint8_t (&color)[4],
                       float duration)
    : mColor(color[0], color[1], color[2], color[3]),
      mLightColor(mColor),
      mDuration(duration),
      mLight(VekSphere(centre, radius), mColor) {
  mLight.Activate();
  ActivateThread(0, kThreadFrame);
}

LightFlash::~LightFlash() { mLight.Deactivate(); }

bool LightFlash::Update(float dt) {
  mElapsed += dt;
  // This test also keeps a zero duration out of the division. After 0.5 of 2 seconds t is 0.25.
  if (mElapsed < mDuration) {
    const float t = mElapsed / mDuration;
    mLightColor = VuvColor::Interpolate(mColor, VuvColor::BLACK, t);
    mLight.SetColor(mLightColor);
    return true;
  }
  mLightColor = VuvColor::BLACK;
  mLight.SetColor(mLightColor);
  return false;
}
