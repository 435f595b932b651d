#include "weapon/LightFlash.h"

#include <cmath>
#include <cstring>

#include "weapon/detail/PoolBlock.h"

MemoryPool LightFlash::sMemoryPool("LightFlash");

void* LightFlash::operator new(size_t size) {
  return weapon_detail::PoolBlock(sMemoryPool, uint32_t(sizeof(LightFlash)), size);
}

LightFlash::LightFlash(const VekVector3& centre, float radius, const uint8_t (&color)[4],
                       float duration)
    : mCentre(centre), mRadius(radius), mDuration(duration) {
  std::memcpy(mColor, color, sizeof mColor);
  std::memcpy(mLight, color, sizeof mLight);
  ActivateThread(0, kThreadFrame);
}

bool LightFlash::Update(float dt) {
  mElapsed += dt;
  if (mElapsed < mDuration) {
    const float t = mElapsed / mDuration;
    for (int i = 0; i < 4; ++i) {
      // Toward black (all bytes 0).
      mLight[i] = uint8_t(std::floor(0.5f + float(mColor[i]) * (1.0f - t) + 0.0f * t));
    }
    return true;
  }
  std::memset(mLight, 0, sizeof mLight);
  return false;
}
