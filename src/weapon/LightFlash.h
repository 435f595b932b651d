#pragma once
// LightFlash: a short point light that fades from its colour to black and then deletes itself
// (an explosion's flash). It runs on the frame list. The light it feeds comes with the
// renderer's lights; until then the flash keeps the colour it would give it. Instances live in
// the "LightFlash" pool.

#include <cstdint>

#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekVector3.h"

class LightFlash : public Thread {
 public:
  static MemoryPool sMemoryPool;
  static void* operator new(size_t size);
  static void operator delete(void* block) { sMemoryPool.Free(block); }

  // centre and radius in metres, colour RGBA, duration in seconds.
  LightFlash(const VekVector3& centre, float radius, const uint8_t (&color)[4], float duration);

  // Fades; false once the duration is over (the light is then black).
  bool Update(float dt) override;

  const uint8_t* GetLightColor() const { return mLight; }
  const VekVector3& GetCentre() const { return mCentre; }
  float GetRadius() const { return mRadius; }

 private:
  VekVector3 mCentre;
  float mRadius;
  uint8_t mColor[4];
  uint8_t mLight[4];  // the colour the light has now
  float mDuration;
  float mElapsed = 0.0f;
};
